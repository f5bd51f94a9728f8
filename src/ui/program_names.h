#pragma once

#include "base/language.h"

// Shown through Tr(): the title of boxes, the tray and the form.
inline constexpr const char* ApplicationTitle = TrNoop("Plaudexカウンタ");

// Names the launcher, the icon, the metainfo and the login entry alike.
inline constexpr const char* ApplicationId = PLAUDEX_APP_ID;

#include <string>

#include "model/version_text.h"

// What the version box and the form's memo say of the program.
inline std::string ProgramVersionText() {
    return std::string(Tr(ApplicationTitle)) + "\r\n" + "plaudex" + ".exe" + "\r\n" + "version " +
           VersionNumberText();
}
