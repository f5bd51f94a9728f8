/*
 * Replaces the launcher's process with the tray program. StartTrayProgram goes through
 * TrayProgramCandidates in order, beside the launcher first and then the install tree, and execs
 * the first path it may execute. It returns only on failure, with 1, after writing the reason to
 * err.
 */
#include "main/tray_launcher.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // For "/plaudex" the folder is empty, and adding "/plaudex-tray" still gives a path at the
    // root.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> TrayProgramCandidates(const std::string& launcherPath) {
    const std::string folder = folderOf(launcherPath);
    return {folder + "/plaudex-tray", folder + "/../lib/plaudex/plaudex-tray"};
}

int StartTrayProgram(const std::string& launcherPath, std::ostream& err) {
    if (launcherPath.empty()) {
        err << "plaudex: cannot tell where this program is (/proc/self/exe)\n";
        return 1;
    }
    for (const std::string& tray : TrayProgramCandidates(launcherPath)) {
        if (access(tray.c_str(), X_OK) != 0) {
            continue;
        }
        // The tray keeps the launcher's name in argv[0]: the desktop takes the window's
        // class from it, and people find the process by it.
        const char* const argv[] = {"plaudex", LaunchedAsOption, launcherPath.c_str(), nullptr};
        execv(tray.c_str(), const_cast<char* const*>(argv));
        // Reached only when execv failed; the other candidate is not tried then.
        err << "plaudex: cannot start " << tray << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    const std::vector<std::string> looked = TrayProgramCandidates(launcherPath);
    err << "plaudex: the tray program was not found: neither " << looked[0] << " nor " << looked[1]
        << " exists\n";
    return 1;
}
