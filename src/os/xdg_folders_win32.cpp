#include "os/xdg_folders.h"

// Windows keeps no password database; its programs keep their files beside themselves.
std::optional<std::string> PasswordDatabaseHome() {
    return std::nullopt;
}
