#pragma once

#include <optional>
#include <string>

// A base folder of the XDG layout: the variable's value when it is an absolute path
// (relative values are invalid and ignored), else HomeFolder()/`fallbackUnderHome`.
// XdgFolder("XDG_CONFIG_HOME", ".config") is ~/.config by default. Throws as HomeFolder
// does.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome);

// The user's home folder: $HOME when it is set, else the user's entry in the password
// database. With neither, throws std::runtime_error: a shared folder such as /tmp,
// which anyone may write, is no place for the user's files.
std::string HomeFolder();

// The rule behind HomeFolder, given $HOME (or null) and the database's answer.
std::string HomeFolderFrom(const char* home, const std::optional<std::string>& passwordHome);

// The home folder the password database gives the user of this process; none on Windows.
std::optional<std::string> PasswordDatabaseHome();
