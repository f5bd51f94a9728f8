#include "os/xdg_folders.h"

#include <cstdlib>
#include <stdexcept>

#include "base/language.h"

std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value && *value == '/') {
        return value;
    }
    return HomeFolder() + "/" + fallbackUnderHome;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // The user database is asked only when HOME does not say: every menu refresh looks for
    // the login entry, and a lookup reads /etc/passwd.
    const bool homeSet = home != nullptr && *home != '\0';
    return HomeFolderFrom(home, homeSet ? std::nullopt : PasswordDatabaseHome());
}

std::string HomeFolderFrom(const char* home, const std::optional<std::string>& passwordHome) {
    if (home != nullptr && *home != '\0') {
        return home;
    }
    if (passwordHome && !passwordHome->empty()) {
        return *passwordHome;
    }
    throw std::runtime_error(
        Tr("ホームフォルダが分かりません (HOME が設定されておらず、ユーザーの登録にもありません)"));
}
