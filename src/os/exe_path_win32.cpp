#include <vector>
#include <windows.h>

#include "base/wide_text.h"
#include "os/exe_path.h"

namespace {

std::string& pathOverride() {
    static std::string path;
    return path;
}

}  // namespace

std::string ExecutablePath() {
    if (!pathOverride().empty()) {
        return pathOverride();
    }
    // The wide call, so that a folder named outside the ANSI code page comes through;
    // it truncates silently, so grow until the answer is shorter than the buffer.
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            return {};
        }
        if (n < buf.size()) {
            return fromWide(std::wstring_view(buf.data(), n));
        }
        buf.resize(buf.size() * 2);
    }
}

void SetExecutablePath(const std::string& path) {
    pathOverride() = path;
}

void SetExecutablePathForTesting(const std::string& path) {
    SetExecutablePath(path);
}
