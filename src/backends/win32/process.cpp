/*
 * Turns the UTF-16 command line into UTF-8 strings, and UTF-8 text into an ownerless error box
 * that blocks until dismissed.
 */
#include "backends/win32/process.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "base/wide_text.h"

std::vector<std::string> ProcessArguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    // A failed split leaves `wide` null and the result empty; index 0 is the program's name.
    for (int i = 1; wide && i < count; ++i) {
        result.push_back(fromWide(wide[i]));
    }
    LocalFree(wide);
    return result;
}

void ShowStartupError(const std::string& text, const std::string& caption) {
    MessageBoxW(nullptr, toWide(text).c_str(), toWide(caption).c_str(), MB_OK | MB_ICONERROR);
}
