#pragma once

#include <optional>
#include <string>

// The text of value `name` of the user's Run key, or nothing when it is missing. Kept
// apart so that the tests need no Windows header beside the program's own names.
std::optional<std::wstring> RunKeyValue(const wchar_t* name);
