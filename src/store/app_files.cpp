#include "store/app_files.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "common/exe_path.h"

namespace {

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string xdgFolder(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value && *value == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/" + fallbackUnderHome;
}

}  // namespace

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    const auto nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        return path + extension;
    }
    return path.substr(0, dot) + extension;
}

AppFiles ResolveAppFiles(const std::string& executablePath) {
    AppFiles files;
    const std::string absolute =
        std::filesystem::absolute(executablePath).lexically_normal().string();
    const std::string folder = folderOf(absolute);
    const std::string fileName = fileNameOf(absolute);
    files.sectionName = ChangeFileExt(fileName, "");
    files.helpFileName = folder + "plaudex11a.txt";
    files.installedHelpFileName = folder + "../share/plaudex/plaudex11a.txt";

    if (access(folder.c_str(), W_OK) == 0) {
        files.iniFileName = ChangeFileExt(absolute, ".ini");
        files.logFileName = ChangeFileExt(absolute, ".log");
    } else {
        files.installed = true;
        files.iniFileName =
            xdgFolder("XDG_CONFIG_HOME", ".config") + "/plaudex/" + ChangeFileExt(fileName, ".ini");
        files.logFileName = xdgFolder("XDG_STATE_HOME", ".local/state") + "/plaudex/" +
                            ChangeFileExt(fileName, ".log");
    }
    return files;
}

AppFiles CurrentAppFiles() {
    return ResolveAppFiles(ExecutablePath());
}

void EnsureParentFolder(const std::string& path) {
    std::error_code ignored;  // a failure shows up as the write error that follows
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
}
