#include <windows.h>

#include "common/wide_text.h"
#include "platform/instance_guard.h"

std::string SingleInstanceLockPath(const std::string& name) {
    // A named mutex; without a prefix it lives in the session's namespace, per log-on,
    // like the guard must be.
    return name;
}

bool AcquireSingleInstance(const std::string& name) {
    const std::wstring wideName = toWide(SingleInstanceLockPath(name));
    // Creating and testing are one step: the one that creates the mutex wins.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wideName.c_str());
    if (!mutex) {
        // Without the mutex we cannot tell; running is better than refusing to.
        return true;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    // The handle stays open on purpose: Windows releases it when the process ends,
    // however it ends.
    return true;
}
