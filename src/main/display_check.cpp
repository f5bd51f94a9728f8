#include <algorithm>
#include <iterator>
#include <string_view>

#include "base/language.h"
#include "main/command_line.h"

// Apart from the rest of the command line, so that the tray links only this of it.

bool DisplayAvailable(const std::function<const char*(const char*)>& getenv) {
    const auto set = [&getenv](const char* name) {
        const char* value = getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) {
        return true;
    }
    // Some systems set QT_QPA_PLATFORM=wayland for every program; that names a screen
    // it does not give. Only a platform that draws without X or Wayland counts: Qt
    // tries the ';'-separated names in turn, each perhaps with ":options".
    static constexpr std::string_view standalone[] = {
        "offscreen", "minimal", "minimalegl", "vnc", "linuxfb", "eglfs", "vkkhrdisplay", "directfb",
    };
    const char* chosen = getenv("QT_QPA_PLATFORM");
    std::string_view rest = chosen != nullptr ? chosen : "";
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        std::string_view entry = rest.substr(0, end);
        entry = entry.substr(0, std::min(entry.find(':'), entry.size()));
        if (std::find(std::begin(standalone), std::end(standalone), entry) !=
            std::end(standalone)) {
            return true;
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return false;
}

std::string NoDisplayText() {
    return Tr("plaudex: 画面が見つかりません (DISPLAY も WAYLAND_DISPLAY も設定されていません)");
}
