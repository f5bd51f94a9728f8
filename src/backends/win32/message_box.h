#pragma once

#include "widgets/message_boxes.h"

struct HWND__;

// Shows `request` as a modal MessageBoxW owned by `owner` (may be nullptr) and
// returns the button chosen, Cancel for Escape or a closed box.
BoxAnswer showWin32MessageBox(HWND__* owner, const MessageBoxRequest& request);
