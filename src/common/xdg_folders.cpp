/*
 * Reads the environment afresh on each call, ending at /tmp when HOME is unset or empty.
 */
#include "common/xdg_folders.h"

#include <cstdlib>

std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value && *value == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/" + fallbackUnderHome;
}
