/*
 * Reads a string value of the current user's Run key with RegGetValueW.
 */
#include "behaviour/run_key_win32.h"

// clang-format off
#include <windows.h>
// clang-format on

std::optional<std::wstring> RunKeyValue(const wchar_t* name) {
    wchar_t data[1024];
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", name,
                     RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) {
        // Also reached for a value of another type or one too long for the buffer.
        return std::nullopt;
    }
    return std::wstring(data);
}
