#pragma once

#include <string>

// The full path of the running executable (/proc/self/exe), or the one set below.
std::string ExecutablePath();

// Makes ExecutablePath() answer `path`: the tray program runs as the launcher that
// started it, whose folder holds (or names) its files.
void SetExecutablePath(const std::string& path);

// Makes ExecutablePath() answer `path`; the empty text restores the real one.
void SetExecutablePathForTesting(const std::string& path);
