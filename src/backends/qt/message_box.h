#pragma once

#include <memory>

#include "widgets/message_boxes.h"

class QMessageBox;

// The box a request asks for, ready to exec: caption, plain text, icon, buttons in the
// order Yes, No, OK, Cancel whatever the desktop's button order, the default button,
// and the button that Escape and the close button answer.
std::unique_ptr<QMessageBox> buildMessageBox(const MessageBoxRequest& request);

// The answer of a box built above, from the button that was clicked; Cancel when it
// closed without one.
BoxAnswer messageBoxResult(const QMessageBox& box);
