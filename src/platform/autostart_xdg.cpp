#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "common/file_io.h"
#include "common/language.h"
#include "common/xdg_folders.h"
#include "platform/autostart.h"

namespace {

std::string autostartFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config") + "/autostart";
}

[[noreturn]] void fail(const std::string& what, int error) {
    throw EAutostartError(what + " (" + std::strerror(error) + ")");
}

// A value of a desktop entry: backslashes doubled, so that the reader's unescaping
// gives back exactly this text.
std::string escapeValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

// The program as the one argument of an Exec line. A path from a USB stick or a home
// folder may hold blanks, quotes or shell characters; quoted and escaped, none of them
// can split the command or add to it. '%' would start a field code, so it is doubled.
std::string execArgument(const std::string& program) {
    static constexpr const char* reserved = " \t\"'\\><~|&;$*?#()`";
    std::string arg;
    for (char c : program) {
        if (c == '%') {
            arg += "%%";
        } else {
            arg += c;
        }
    }
    if (arg.find_first_of(reserved) == std::string::npos) {
        return arg;
    }
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string entryText(const AutostartEntry& entry) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           escapeValue(entry.name) +
           "\n"
           "Icon=" +
           escapeValue(entry.icon) +
           "\n"
           "Exec=" +
           escapeValue(execArgument(entry.program)) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string AutostartEntryPath(const std::string& appId) {
    return autostartFolder() + "/" + appId + ".desktop";
}

bool AutostartEnabled(const std::string& appId) {
    struct stat info {};
    return stat(AutostartEntryPath(appId).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void EnableAutostart(const AutostartEntry& entry) {
    const std::string path = AutostartEntryPath(entry.appId);
    // A line break in a value would end the line and start a key of its own.
    if (hasControlCharacter(entry.program) || hasControlCharacter(entry.name) ||
        hasControlCharacter(entry.icon)) {
        throw EAutostartError(TrFormat("'%s' は自動起動の項目に書けません", {entry.program}));
    }
    std::error_code folderError;
    std::filesystem::create_directories(autostartFolder(), folderError);
    if (folderError) {
        fail(TrFormat("%s に書き込めません", {path}), folderError.value());
    }
    try {
        ReplaceFileAtomically(path, {entryText(entry)});
    } catch (const std::system_error& e) {
        fail(TrFormat("%s に書き込めません", {path}), e.code().value());
    }
}

void DisableAutostart(const std::string& appId) {
    const std::string path = AutostartEntryPath(appId);
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        fail(TrFormat("%s を削除できません", {path}), errno);
    }
}
