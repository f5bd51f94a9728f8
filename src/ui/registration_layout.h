#pragma once

#include "widgets/registration_dialog.h"

// The registration form's layout, in the program's language as it is set now: every
// control's place and size at 96 DPI, its tab order (the table's), caption, accelerator,
// and what it is called for a screen reader. The Qt and the Win32 dialog are both built
// from it; the reminder's row sits below everything that was there before it, so no
// other control moved for it.
DialogLayout RegistrationLayout();
