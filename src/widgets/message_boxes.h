#pragma once

#include <string>

// The buttons a box offers, in the order the program's boxes have always shown them.
enum class BoxButtons { Ok, YesNo, YesNoCancel };

// What the person answered; Cancel also for Escape or a box closed without a button (No
// where the box has no Cancel).
enum class BoxAnswer { Ok, Cancel, Yes, No };

// What a message box shows. The caption is the program's title.
struct MessageBoxRequest {
    enum class Kind {
        Plain,     // a message with OK
        Question,  // a question with the buttons given; Yes (or OK) is the default
        Error,     // a failed command, with the error's mark
    };
    Kind kind = Kind::Plain;
    std::string text;
    std::string caption;
    BoxButtons buttons = BoxButtons::Ok;
};

// The answer a box gives to Escape: Cancel where it has one, else No, else OK.
inline BoxAnswer EscapeAnswerOf(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::YesNoCancel:
            return BoxAnswer::Cancel;
        case BoxButtons::YesNo:
            return BoxAnswer::No;
        case BoxButtons::Ok:
            break;
    }
    return BoxAnswer::Ok;
}
