#pragma once

#include <string>

// The version the program shows, "1.1a": the digits and the letter of its help file's
// name, joined with a dot.
std::string VersionNumberText();
