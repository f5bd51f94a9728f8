/*
 * Derives the places of the program's files from the path of its executable. ResolveAppFiles
 * chooses between a portable layout, with everything beside the executable, and an installed one
 * in the user's XDG folders, by looking at which files exist. It creates nothing itself;
 * EnsureParentFolder makes a missing folder before a write.
 */
#include "store/app_files.h"

#include <filesystem>
#include <system_error>

#include "common/exe_path.h"
#include "common/xdg_folders.h"

namespace {

// The trailing slash stays on, since ResolveAppFiles appends file names directly.
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFile(const std::string& path) {
    std::error_code ignored;  // unreadable counts as absent
    return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    const auto nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const auto dot = path.rfind('.');
    // A dot in a folder name is no extension: "/opt/app.d/plaudex" with ".ini" becomes
    // "/opt/app.d/plaudex.ini".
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
    files.executablePath = absolute;
    // Section, INI and log are all named after the executable, so a renamed copy uses its own set.
    files.sectionName = ChangeFileExt(fileName, "");
    files.helpFileName = folder + HelpFileBaseName;
    // The executable's path has its links resolved, so "bin/.." is its real parent.
    files.installedHelpFileName =
        std::filesystem::path(folder + "../share/plaudex/" + HelpFileBaseName)
            .lexically_normal()
            .string();

    const std::string portableIni = ChangeFileExt(absolute, ".ini");
    // An INI beside the executable wins even where the installed help file exists. With neither
    // file present the layout is portable, so a first run puts its INI beside the program.
    files.installed = !isFile(portableIni) && isFile(files.installedHelpFileName);
    if (files.installed) {
        files.iniFileName =
            XdgFolder("XDG_CONFIG_HOME", ".config") + "/plaudex/" + ChangeFileExt(fileName, ".ini");
        files.logFileName = XdgFolder("XDG_STATE_HOME", ".local/state") + "/plaudex/" +
                            ChangeFileExt(fileName, ".log");
    } else {
        files.iniFileName = portableIni;
        files.logFileName = ChangeFileExt(absolute, ".log");
    }
    return files;
}

std::string AutostartProgram(const AppFiles& files) {
    // An installed program is given by bare name, which the starter must find through its search
    // path; a portable one needs its full path.
    return files.installed ? fileNameOf(files.executablePath) : files.executablePath;
}

AppFiles CurrentAppFiles() {
    return ResolveAppFiles(ExecutablePath());
}

void EnsureParentFolder(const std::string& path) {
    std::error_code ignored;  // a failure shows up as the write error that follows
    // Makes the whole chain of missing folders; one that already exists is no error.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
}
