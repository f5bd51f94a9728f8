#include "os/app_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/language.h"
#include "os/exe_path.h"
#include "os/file_io.h"
#include "os/installed_layout.h"

namespace {

// Windows takes either slash between folders; POSIX only its own.
constexpr char kSeparators[] = {'/', static_cast<char>(std::filesystem::path::preferred_separator),
                                '\0'};
// A login entry on Windows names the executable in full: nothing searches PATH for it.
constexpr bool kWindows = std::filesystem::path::preferred_separator == '\\';

// Paths are UTF-8 text; on Windows a narrow path would go through the ANSI code page.
std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of(kSeparators);
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) {
    auto slash = path.find_last_of(kSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFile(const std::string& path) {
    std::error_code ignored;  // unreadable counts as absent
    return std::filesystem::is_regular_file(fsPath(path), ignored);
}

}  // namespace

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    const auto slash = path.find_last_of(kSeparators);
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        return path + extension;
    }
    return path.substr(0, dot) + extension;
}

AppFiles ResolveAppFiles(const std::string& executablePath) {
    AppFiles files;
    const std::string absolute =
        utf8Of(std::filesystem::absolute(fsPath(executablePath)).lexically_normal());
    const std::string folder = folderOf(absolute);
    const std::string fileName = fileNameOf(absolute);
    files.executablePath = absolute;
    files.sectionName = ChangeFileExt(fileName, "");
    const std::string help =
        CurrentLanguage() == Language::Japanese ? HelpFileBaseName : EnglishHelpFileBaseName;
    files.helpFileName = folder + help;
    // The executable's path has its links resolved, so "bin/.." is its real parent.
    const auto installedData = [&folder](const char* name) {
        return std::filesystem::path(folder + "../share/plaudex/" + name)
            .lexically_normal()
            .string();
    };
    files.installedHelpFileName = installedData(help.c_str());

    const std::string portableIni = ChangeFileExt(absolute, ".ini");
    const InstalledLayout layout =
        isFile(portableIni) ? InstalledLayout{} : InstalledLayoutOf(folder);
    files.installed = layout.installed;
    if (files.installed) {
        files.iniFileName = layout.iniFolder + ChangeFileExt(fileName, ".ini");
        files.logFileName = layout.logFolder + ChangeFileExt(fileName, ".log");
    } else {
        files.iniFileName = portableIni;
        files.logFileName = ChangeFileExt(absolute, ".log");
    }
    return files;
}

std::string AutostartProgram(const AppFiles& files, const std::string& searchPath,
                             const std::string& appImage) {
    if (!appImage.empty() && appImage.front() == '/' && isFile(appImage)) {
        return appImage;
    }
    // Nothing searches PATH for a Windows login entry: it always names the executable.
    if (kWindows) {
        return files.executablePath;
    }
    const std::string name = fileNameOf(files.executablePath);
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        const std::size_t end = std::min(searchPath.find(':', start), searchPath.size());
        const std::string folder = searchPath.substr(start, end - start);
        start = end + 1;
        // An empty or relative entry depends on the folder the session starts in.
        if (folder.empty() || folder.front() != '/') {
            continue;
        }
        const std::string candidate = folder + "/" + name;
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(fsPath(candidate), ignored)) {
            continue;
        }
        // The first one found is what the name would start: ours, or another program.
        return std::filesystem::equivalent(fsPath(candidate), fsPath(files.executablePath), ignored)
                   ? name
                   : files.executablePath;
    }
    return files.executablePath;
}

std::string AutostartProgram(const AppFiles& files) {
    const char* searchPath = std::getenv("PATH");
    const char* appImage = std::getenv("APPIMAGE");
    return AutostartProgram(files, searchPath ? searchPath : "", appImage ? appImage : "");
}

AppFiles CurrentAppFiles() {
    return ResolveAppFiles(ExecutablePath());
}

bool LogShowsUse(const AppFiles& files) {
    const FileContents log = ReadWholeFile(files.logFileName);
    return log.exists && !log.bytes.empty();
}

namespace {

// A box's lines end in CR LF, a terminal's in LF.
std::string missingIniReason(const AppFiles& files, const char* lineEnd) {
    return TrFormat("設定ファイル %s が見つかりません。", {files.iniFileName}) + lineEnd +
           TrFormat("このフォルダの記録 %s があるため、初めての起動とはみなしません。",
                    {files.logFileName}) +
           lineEnd;
}

}  // namespace

std::string MissingIniText(const AppFiles& files) {
    return missingIniReason(files, "\r\n") +
           Tr("ファイルを元に戻してください。戻さずに操作すると、新しいファイルに書き込みます。");
}

std::string MissingIniCommandText(const AppFiles& files) {
    return missingIniReason(files, "\n") +
           Tr("何もせずに終了しました。ファイルを元に戻してから実行してください。");
}

void EnsureParentFolder(const std::string& path) {
    std::error_code ignored;  // a failure shows up as the write error that follows
    std::filesystem::create_directories(fsPath(path).parent_path(), ignored);
}

bool IniFileExists(const AppFiles& files) {
    std::error_code ignored;  // what cannot be looked at counts as there
    return std::filesystem::symlink_status(fsPath(files.iniFileName), ignored).type() !=
           std::filesystem::file_type::not_found;
}

std::string UnsavableFolderText(const AppFiles& files, const std::string& reason) {
    std::string text =
        TrFormat("%s には設定を保存できないため、この実行ではカウントも設定も保存されません。",
                 {folderOf(files.iniFileName)});
    if (!files.installed) {
        // A portable copy keeps its files beside itself: it needs a folder it may write.
        text += "\r\n" + TrFormat(
                             "記録を残すには、%s を書き込めるフォルダ（たとえばホームフォルダの"
                             "中）にコピーして、そこから起動してください。",
                             {fileNameOf(files.executablePath)});
    }
    return text + "\r\n(" + reason + ")";
}
