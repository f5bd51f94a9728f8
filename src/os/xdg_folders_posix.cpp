/*
 * Looks up the effective user's entry; no entry or no folder gives nullopt.
 */
#include <pwd.h>
#include <unistd.h>

#include "os/xdg_folders.h"

std::optional<std::string> PasswordDatabaseHome() {
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return std::string(entry->pw_dir);
    }
    return std::nullopt;
}
