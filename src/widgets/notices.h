#pragma once

#include <string>

// A notice the program shows on its own (a reminder, a merge of another machine's file),
// outside any menu or box; it never waits for anyone. `id` names it for the program:
// showing a notice with the id of one still on screen replaces it, and withdrawing takes
// it away.
struct Notice {
    int id = 0;
    std::string title;
    std::string body;
    // The name of the icon image, as the tray icon's; "MAINICON" is the program's own.
    std::string icon = "MAINICON";
    // Offer a "Count" button where the desktop's notices can carry one.
    bool offerCount = false;
    // Asks to be looked at: it stays until the person closes it and is not kept quiet,
    // where the desktop can do that.
    bool needsAttention = false;
    // Stays on screen until the program withdraws it: it never expires, a click on it or
    // its button leaves it there, and a notification server that starts late or anew
    // shows it again, where the desktop can do these.
    bool stays = false;
};
