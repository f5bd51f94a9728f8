#pragma once

#include <string>

// A base folder of the XDG layout: the variable's value when it is an absolute path
// (relative values are invalid and ignored), else $HOME/`fallbackUnderHome`.
// XdgFolder("XDG_CONFIG_HOME", ".config") is ~/.config by default.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome);
