#pragma once

#include <string>
#include <vector>

// What the entry point needs of Windows before any window exists.

// The process's arguments after its name, in UTF-8, split as the C runtime splits them.
std::vector<std::string> ProcessArguments();
// An error box of its own, before (or without) any window of ours.
void ShowStartupError(const std::string& text, const std::string& caption);
