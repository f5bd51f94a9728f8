/*
 * Resolves the comctl32.dll functions at run time into one table that every caller of
 * commonControls() shares, registering the control classes before the table is handed out.
 */
#include "backends/win32/common_controls.h"

#include <stdexcept>

namespace win32 {

namespace {

template <class Function>
void bind(HMODULE library, const char* name, Function& function) {
    // The cast takes its type from the variable passed in, so that declaration must match the
    // export's real signature.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    if (!function) {
        throwLastError(std::string("GetProcAddress comctl32 ") + name);
    }
}

CommonControls load() {
    // Stays loaded for the rest of the run: the form's controls live in it.
    HMODULE library = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) {
        throwLastError("LoadLibraryExW comctl32.dll");
    }
    CommonControls controls;
    bind(library, "SetWindowSubclass", controls.setWindowSubclass);
    bind(library, "DefSubclassProc", controls.defSubclassProc);
    bind(library, "RemoveWindowSubclass", controls.removeWindowSubclass);
    decltype(&::InitCommonControlsEx) init = nullptr;
    bind(library, "InitCommonControlsEx", init);
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    // The form's arrows and its tips.
    classes.dwICC = ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_TAB_CLASSES;
    if (!init(&classes)) {
        throw std::runtime_error("InitCommonControlsEx failed");
    }
    return controls;
}

}  // namespace

const CommonControls& commonControls() {
    // Built on the first call, with concurrent callers waiting; if load() throws, nothing is kept
    // and the next call tries again.
    static const CommonControls loaded = load();
    return loaded;
}

}  // namespace win32
