#pragma once

#include <string>

// The full path of the running executable (/proc/self/exe), or the one a test set.
std::string ExecutablePath();

// Makes ExecutablePath() answer `path`; the empty text restores the real one.
void SetExecutablePathForTesting(const std::string& path);
