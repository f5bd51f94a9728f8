#include "backends/qt/message_box.h"

#include <vector>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "backends/qt/app_icon.h"
#include "base/language.h"

namespace {

const char* const kResultProperty = "plaudexBoxAnswer";

struct BoxButton {
    BoxAnswer answer;
    const char* caption;
};

// The order the program's boxes have always shown, in the program's language, with the
// accelerators the English captions had (Y, N); Escape answers Cancel. The English ones
// are Qt's own.
constexpr BoxButton kYes{BoxAnswer::Yes, TrNoop("はい(&Y)")};
constexpr BoxButton kNo{BoxAnswer::No, TrNoop("いいえ(&N)")};
constexpr BoxButton kOk{BoxAnswer::Ok, "OK"};
constexpr BoxButton kCancel{BoxAnswer::Cancel, TrNoop("キャンセル")};

std::vector<BoxButton> buttonsOf(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::YesNoCancel:
            return {kYes, kNo, kCancel};
        case BoxButtons::YesNo:
            return {kYes, kNo};
        case BoxButtons::Ok:
            break;
    }
    return {kOk};
}

// Boxes are plain text; CR LF line ends would otherwise show as stray glyphs.
QString boxText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

}  // namespace

std::unique_ptr<QMessageBox> buildMessageBox(const MessageBoxRequest& request) {
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(QString::fromStdString(request.caption));
    box->setWindowIcon(appIcon());
    box->setTextFormat(Qt::PlainText);
    box->setText(boxText(request.text));
    box->setIcon(request.kind == MessageBoxRequest::Kind::Error ? QMessageBox::Critical
                                                                : QMessageBox::NoIcon);

    const BoxButtons buttons =
        request.kind == MessageBoxRequest::Kind::Question ? request.buttons : BoxButtons::Ok;
    const BoxAnswer escape = EscapeAnswerOf(buttons);
    // All buttons share one role, so the desktop's button-box convention (GNOME puts
    // Cancel first) cannot reorder them. The first is the default: Yes, or a lone OK.
    bool first = true;
    for (const BoxButton& entry : buttonsOf(buttons)) {
        QPushButton* button =
            box->addButton(QString::fromUtf8(Tr(entry.caption)), QMessageBox::ActionRole);
        button->setProperty(kResultProperty, static_cast<int>(entry.answer));
        if (first) {
            box->setDefaultButton(button);
            first = false;
        }
        if (entry.answer == escape) {
            box->setEscapeButton(button);
        }
    }
    return box;
}

BoxAnswer messageBoxResult(const QMessageBox& box) {
    if (QAbstractButton* clicked = box.clickedButton()) {
        QVariant result = clicked->property(kResultProperty);
        if (result.isValid()) {
            return static_cast<BoxAnswer>(result.toInt());
        }
    }
    return BoxAnswer::Cancel;
}
