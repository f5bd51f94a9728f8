#pragma once

#include <string>
#include <string_view>

#include "base/language.h"

// Captions of menu items that sentences elsewhere name (the report's hint): the menu and
// the sentence take the one text, so they never drift apart.
inline constexpr const char* OptionsMenuCaption = TrNoop("オプション(&O)");
inline constexpr const char* ClickHistoryMenuCaption = TrNoop("クリックの履歴をログに残す(&L)");

// A caption as the eye reads it in the menu, for a sentence that names the item: the
// accelerator marker goes ("&Options" reads "Options", "オプション(&O)" reads
// "オプション(O)"), and "&&" is the one "&" it stands for.
inline std::string CaptionAsShown(std::string_view caption) {
    std::string shown;
    shown.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            shown += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
            shown += '&';
            ++i;
        }
    }
    return shown;
}
