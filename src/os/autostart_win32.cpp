/*
 * Keeps the login entry as one value under the current user's Run key, named by the application ID
 * and holding the quoted program. Enabling creates the key if needed, while the query and the
 * removal open only an existing one. Opened handles pass to a Key, which closes them on return or
 * throw.
 */
#include <memory>
#include <type_traits>

#include "os/autostart.h"

// clang-format off
#include <windows.h>
// clang-format on

#include "base/wide_text.h"

namespace {

// Where Windows looks for what to start at log-on, for this user alone.
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// unique_ptr calls this only for a non-null handle.
struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// Registry functions return their error code instead of setting GetLastError, so the status is
// handed in.
[[noreturn]] void fail(const std::string& what, LSTATUS status) {
    throw AutostartError(what + " (" + systemErrorText(static_cast<unsigned long>(status)) + ")");
}

Key openRunKey(REGSAM access) {
    HKEY key = nullptr;
    const LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, access, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        fail("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", status);
    }
    return Key(key);
}

}  // namespace

std::string AutostartEntryPath(const std::string& appId) {
    return "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\" + appId;
}

bool AutostartEnabled(const std::string& appId) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    const Key owner(key);
    // Null buffers ask only whether the value exists; its type and the command it holds are not
    // looked at.
    return RegQueryValueExW(key, toWide(appId).c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

void EnableAutostart(const AutostartEntry& entry) {
    const Key key = openRunKey(KEY_SET_VALUE);
    // Quoted, so that a path with blanks stays one program.
    const std::wstring command = L"\"" + toWide(entry.program) + L"\"";
    // REG_SZ data is sized in bytes, including the terminating NUL. For C:\a.exe that is 8
    // characters, 2 quotes and the NUL: 11 units, 22 bytes.
    const LSTATUS status =
        RegSetValueExW(key.get(), toWide(entry.appId).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
        fail(AutostartEntryPath(entry.appId), status);
    }
}

void DisableAutostart(const std::string& appId) {
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &raw) != ERROR_SUCCESS) {
        return;
    }
    const Key key(raw);
    const LSTATUS status = RegDeleteValueW(key.get(), toWide(appId).c_str());
    // A value that is already gone counts as removed, so disabling twice succeeds.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        fail(AutostartEntryPath(appId), status);
    }
}
