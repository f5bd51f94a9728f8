#include "backends/qt/message_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "backends/qt/app_icon.h"
#include "base/language.h"

namespace {

const char* const kResultProperty = "plaudexModalResult";

struct BoxButton {
    TMsgDlgBtn button;
    const char* caption;
    TModalResult result;
};

// The order the program's dialogs have always shown, in the program's language, with
// the accelerators the English captions had (Y, N); Escape answers Cancel. The English
// ones are Qt's own.
constexpr BoxButton kButtons[] = {
    {mbYes, TrNoop("はい(&Y)"), mrYes},
    {mbNo, TrNoop("いいえ(&N)"), mrNo},
    {mbOK, "OK", mrOk},
    {mbCancel, TrNoop("キャンセル"), mrCancel},
};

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

    TMsgDlgButtons buttons = mbOK;
    TMsgDlgBtn defaultButton = mbOK;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (request.kind) {
        case MessageBoxRequest::Kind::Simple:
            break;
        case MessageBoxRequest::Kind::Error:
            icon = QMessageBox::Critical;
            break;
        case MessageBoxRequest::Kind::Dialog:
            buttons = request.buttons ? request.buttons : TMsgDlgButtons{mbOK};
            defaultButton = request.defaultButton;
            switch (request.type) {
                case TMsgDlgType::mtWarning:
                    icon = QMessageBox::Warning;
                    break;
                case TMsgDlgType::mtError:
                    icon = QMessageBox::Critical;
                    break;
                case TMsgDlgType::mtInformation:
                    icon = QMessageBox::Information;
                    break;
                case TMsgDlgType::mtConfirmation:
                    icon = QMessageBox::Question;
                    break;
                case TMsgDlgType::mtCustom:
                    break;
            }
            break;
    }
    box->setIcon(icon);

    // All buttons share one role, so the desktop's button-box convention (GNOME puts
    // Cancel first) cannot reorder them.
    QPushButton* escape = nullptr;
    QPushButton* fallbackEscape = nullptr;
    for (const BoxButton& entry : kButtons) {
        if (!(buttons & entry.button)) {
            continue;
        }
        QPushButton* button =
            box->addButton(QString::fromUtf8(Tr(entry.caption)), QMessageBox::ActionRole);
        button->setProperty(kResultProperty, static_cast<int>(entry.result));
        if (entry.button == defaultButton) {
            box->setDefaultButton(button);
        }
        if (entry.button == mbCancel) {
            escape = button;
        }
        // Without Cancel, Escape answers No, and a lone OK answers OK.
        if (entry.button == mbNo || (entry.button == mbOK && !fallbackEscape)) {
            fallbackEscape = button;
        }
    }
    box->setEscapeButton(escape ? escape : fallbackEscape);
    return box;
}

TModalResult messageBoxResult(const QMessageBox& box) {
    if (QAbstractButton* clicked = box.clickedButton()) {
        QVariant result = clicked->property(kResultProperty);
        if (result.isValid()) {
            return static_cast<TModalResult>(result.toInt());
        }
    }
    return mrCancel;
}
