#include <shlobj.h>
#include <stdexcept>
#include <windows.h>

#include "base/wide_text.h"
#include "os/installed_layout.h"

namespace {

// %APPDATA%: the variable when it holds an absolute path (as the shell sets it, and as
// tests do), else the shell's roaming application-data folder.
std::wstring appDataFolder() {
    wchar_t value[MAX_PATH + 1] = {};
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", value, MAX_PATH + 1);
    if (n > 2 && n <= MAX_PATH && (value[1] == L':' || (value[0] == L'\\' && value[1] == L'\\'))) {
        return std::wstring(value, n);
    }
    // The older call: the newer one's result is freed by ole32, which a start should
    // not load for this.
    wchar_t folder[MAX_PATH] = {};
    const HRESULT result =
        SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    if (FAILED(result)) {
        throw std::runtime_error("SHGetFolderPathW(CSIDL_APPDATA) failed: " +
                                 systemErrorText(static_cast<unsigned long>(result)));
    }
    return folder;
}

}  // namespace

InstalledLayout InstalledLayoutOf(const std::string& folder) {
    InstalledLayout layout;
    const DWORD attributes = GetFileAttributesW(toWide(folder + InstalledMarkerName).c_str());
    layout.installed =
        attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (layout.installed) {
        std::string data = fromWide(appDataFolder());
        if (data.back() != '\\' && data.back() != '/') {
            data += '\\';
        }
        layout.iniFolder = data + "plaudex\\";
        layout.logFolder = layout.iniFolder;
    }
    return layout;
}
