#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "base/language.h"
#include "os/autostart.h"
#include "os/file_io.h"
#include "os/xdg_folders.h"

namespace {

std::string autostartFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config") + "/autostart";
}

[[noreturn]] void fail(const std::string& what, int error) {
    throw AutostartError(what + " (" + std::strerror(error) + ")");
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

// Desktops read entries as UTF-8 and drop one that is not; a path with other bytes
// (a stick formatted elsewhere) cannot be named in one.
bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x06 ? 2
                                   : (lead >> 4) == 0x0E ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and what lies beyond Unicode are no UTF-8.
        static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

// `text` as a box can show it: bytes that are no UTF-8 become U+FFFD.
std::string shown(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        while (n <= 4 && i + n <= text.size() && !isUtf8(text.substr(i, n))) {
            ++n;
        }
        if (n > 4 || i + n > text.size()) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out += text.substr(i, n);
            i += n;
        }
    }
    return out;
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
        throw AutostartError(TrFormat("'%s' は自動起動の項目に書けません", {shown(entry.program)}));
    }
    if (!isUtf8(entry.program) || !isUtf8(entry.name) || !isUtf8(entry.icon)) {
        throw AutostartError(
            TrFormat("'%s' は UTF-8 で表せない文字を含むため、自動起動の項目に書けません",
                     {shown(entry.program)}));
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
