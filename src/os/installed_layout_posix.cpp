#include <filesystem>
#include <system_error>

#include "os/app_files.h"
#include "os/installed_layout.h"
#include "os/xdg_folders.h"

InstalledLayout InstalledLayoutOf(const std::string& folder) {
    InstalledLayout layout;
    // An install tree: the executable's ../share/plaudex/ holds the help text. The
    // executable's path has its links resolved, so "bin/.." is its real parent.
    std::error_code ignored;  // unreadable counts as absent
    layout.installed = std::filesystem::is_regular_file(
        std::filesystem::path(folder + "../share/plaudex/" + HelpFileBaseName), ignored);
    if (layout.installed) {
        layout.iniFolder = XdgFolder("XDG_CONFIG_HOME", ".config") + "/plaudex/";
        layout.logFolder = XdgFolder("XDG_STATE_HOME", ".local/state") + "/plaudex/";
    }
    return layout;
}
