/*
 * Converts text in two passes, one call to measure and one to fill, and words Windows errors on
 * top of fromWide.
 */
#include <windows.h>

#include "base/wide_text.h"

std::wstring toWide(std::string_view utf8) {
    // MultiByteToWideChar fails on a length of 0, so empty text is answered here.
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // The explicit length keeps a terminator out of the count, so n is exactly the size of the
    // result.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string fromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string systemErrorText(unsigned long error) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0 || !buffer) {
        return "error " + std::to_string(error);
    }
    // The system allocated this buffer, so it is copied first and then released with LocalFree.
    std::wstring text(buffer, n);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return fromWide(text);
}

std::string lastErrorMessage(std::string_view call) {
    // Read before any string is built, since later calls may overwrite the thread's last error.
    const DWORD error = GetLastError();
    return std::string(call) + " failed: " + systemErrorText(error);
}
