#pragma once

#include "backends/win32/win32_handles.h"

namespace win32 {

// The common controls (comctl32, version 6 through the manifest), loaded when the
// registration form is first built. The tray, its menus and the message boxes never
// need them, and loading them with their visual styles is a good share of a start
// that should end with the icon.
struct CommonControls {
    decltype(&::SetWindowSubclass) setWindowSubclass = nullptr;
    decltype(&::DefSubclassProc) defSubclassProc = nullptr;
    decltype(&::RemoveWindowSubclass) removeWindowSubclass = nullptr;
};

// Loaded and initialised (the arrows' class registered) on the first call; throws
// when the library or one of its functions cannot be had.
const CommonControls& commonControls();

}  // namespace win32
