#include "backends/qt/registration_dialog.h"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>

#include "backends/qt/app_icon.h"
#include "widgets/menus.h"

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QRect rectOf(const DialogRect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

// A radio button whose check mark only the dialog sets: a click asks for it, and the
// dialog checks it and unchecks the others of its group. Qt's own exclusivity would
// toggle it behind the dialog's back.
class ChoiceButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override {}
};

// An edit that stands in for a label. It looks and lays out exactly as the edit the
// layout was made with; only a screen reader, and the focus, treat it as a label.
class LabelEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // The field it names.
    QPointer<QWidget> field;
};

// Qt takes a check box for any radio button that is not auto-exclusive, and ours are
// not: a reader must still hear a radio button of its group. Pressing it through the
// reader clicks it, as a person does.
class ChoiceAccessible : public QAccessibleWidget {
public:
    explicit ChoiceAccessible(ChoiceButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return QString::fromStdString(SpokenCaption(button()->text().toStdString()));
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) {
            names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction() || name == toggleAction()) {
            if (widget()->isEnabled()) {
                button()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QRadioButton* button() const { return static_cast<QRadioButton*>(widget()); }
};

// The label's own text is its name, and it names the field beside it.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(LabelEdit* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return static_cast<LabelEdit*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        QWidget* field = static_cast<LabelEdit*>(widget())->field;
        if ((match & QAccessible::Labelled) && field) {
            if (QAccessibleInterface* named = QAccessible::queryAccessibleInterface(field)) {
                found.append({named, QAccessible::Labelled});
            }
        }
        return found;
    }
};

QAccessibleInterface* dialogAccessible(const QString& /*className*/, QObject* object) {
    if (auto* choice = dynamic_cast<ChoiceButton*>(object)) {
        return new ChoiceAccessible(choice);
    }
    if (auto* label = dynamic_cast<LabelEdit*>(object)) {
        return new LabelAccessible(label);
    }
    return nullptr;
}

// An edit with arrows. Any whole number may be typed, but one outside the range only
// counts as half typed: when editing ends (Enter, leaving the field) it falls back to
// the last valid value, so the value never takes an out-of-range number, nor one that
// merely passed by while typing (2000 on the way to 20000).
class SpinBox : public QSpinBox {
public:
    explicit SpinBox(QWidget* parent) : QSpinBox(parent) { setKeyboardTracking(false); }

    QLineEdit* edit() const { return lineEdit(); }

    QValidator::State validate(QString& input, int& pos) const override {
        const QValidator::State state = QSpinBox::validate(input, pos);
        if (state == QValidator::Invalid && isWholeNumber(input)) {
            return QValidator::Intermediate;
        }
        return state;
    }

private:
    static bool isWholeNumber(const QString& text) {
        if (text.isEmpty() || text.size() > 9) {
            return false;
        }
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    }
};

// A group box drawn the way the layout was made for: an etched frame with the caption
// on its top line. Styles that put the caption on a row of its own above the frame
// leave a 40-pixel box no room for its radio buttons.
class EtchedGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(frame);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.translated(1, 1));
        if (!title().isEmpty()) {
            const QRect caption(6, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
            painter.fillRect(caption, palette().color(QPalette::Window));
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(caption, Qt::AlignCenter, title());
        }
    }
};

// Paints the text area of `widget` in the button-face colour or the usual one.
void setButtonFace(QWidget* widget, bool buttonFace) {
    const QPalette standard = QApplication::palette(widget);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base,
                     standard.color(buttonFace ? QPalette::Button : QPalette::Base));
    widget->setPalette(palette);
}

// The fields were sized for a font whose digits are six pixels wide at 12 pixels; the
// proportional stand-in's are wider and "2006/08/18 09:05:03" would not fit. Its
// fixed-pitch sibling has exactly those digits, set a little tighter to leave room for
// the field's own margins.
QFont numberFont(const QFont& dialogFont) {
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(dialogFont.pixelSize());
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    return font;
}

// The character a key press would put into an edit, or nothing for keys that move,
// delete or belong to the dialog (Tab, Enter, Escape), which no filter ever sees.
QString typedText(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Backspace:
            return QString(QChar(8));
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Delete:
            return {};
        default:
            return key.text();
    }
}

// What the edit takes of `typed`, character by character.
QString keptOf(const DialogControl& control, const QString& typed) {
    QString kept;
    for (char32_t codePoint : typed.toUcs4()) {
        if (TakesTyped(control, codePoint)) {
            kept += QString::fromUcs4(&codePoint, 1);
        }
    }
    return kept;
}

}  // namespace

// The dialog's window: fixed, whose only ways out are the program's. Escape is bound to
// nothing, and a close from the window manager is the program's to decide.
class RegistrationDialog::Window : public QDialog {
public:
    explicit Window(std::function<bool()> closeAsked)
        : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
          m_closeAsked(std::move(closeAsked)) {}

    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        if (m_closeAsked && m_closeAsked()) {
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    std::function<bool()> m_closeAsked;
};

// Lets through only what an edit takes of every typed character, before the widget
// takes it, and checks the choice that typing into it stands for. It sits on the widget
// that receives the keys: the line edit, or the spin box (its line edit only gets keys
// forwarded past event filters).
class RegistrationDialog::KeyFilter : public QObject {
public:
    KeyFilter(const DialogControl& control, QLineEdit* lineEdit, std::function<void()> typed)
        : m_control(control), m_lineEdit(lineEdit), m_typed(std::move(typed)) {}

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (m_reinjecting) {
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            const QString typed = typedText(*static_cast<QKeyEvent*>(event));
            if (typed.isEmpty()) {
                return false;
            }
            const QString kept = keptOf(m_control, typed);
            if (kept != QString(QChar(8)) && !kept.isEmpty()) {
                m_typed();
            }
            if (kept == typed) {
                return false;
            }
            if (!kept.isEmpty() && kept.at(0).isPrint()) {
                m_lineEdit->insert(kept);
            }
            return true;
        }
        if (event->type() == QEvent::InputMethod) {
            auto* input = static_cast<QInputMethodEvent*>(event);
            const QString committed = input->commitString();
            if (committed.isEmpty()) {
                return false;
            }
            const QString kept = keptOf(m_control, committed);
            if (!kept.isEmpty()) {
                m_typed();
            }
            if (kept == committed) {
                return false;
            }
            QInputMethodEvent replaced(input->preeditString(), input->attributes());
            replaced.setCommitString(kept, input->replacementStart(), input->replacementLength());
            m_reinjecting = true;
            QCoreApplication::sendEvent(m_lineEdit, &replaced);
            m_reinjecting = false;
            return true;
        }
        return false;
    }

private:
    const DialogControl& m_control;
    QLineEdit* m_lineEdit;
    std::function<void()> m_typed;
    bool m_reinjecting = false;
};

RegistrationDialog::RegistrationDialog(const DialogLayout& layout, Hooks hooks)
    : m_layout(layout),
      m_hooks(std::move(hooks)),
      m_window(std::make_unique<Window>(m_hooks.closeAsked)) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&dialogAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    m_window->setObjectName(qs(m_layout.name));
    // Each window of ours carries the mark itself: one for the whole program would be
    // drawn into the tray icon's own window too, seven sizes on the way to the panel.
    m_window->setWindowIcon(appIcon());
    m_window->setFixedSize(m_layout.width, m_layout.height);
    m_window->setWindowTitle(qs(m_layout.caption));
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    m_window->setPalette(palette);
    if (!m_layout.font.face.empty()) {
        if (!m_layout.font.fallback.empty()) {
            QFont::insertSubstitution(qs(m_layout.font.face), qs(m_layout.font.fallback));
        }
        QFont font(qs(m_layout.font.face));
        font.setPixelSize(m_layout.font.pixelHeight);
        m_window->setFont(font);
    }

    // In the table's order, which a screen reader lists: each group or panel before what
    // it holds.
    for (const DialogControl& control : m_layout.controls) {
        QWidget* parent = control.parent.empty() ? m_window.get() : widget(control.parent);
        create(control, parent ? parent : m_window.get());
    }
    for (const DialogControl& control : m_layout.controls) {
        if (control.kind == ControlKind::Label) {
            static_cast<LabelEdit*>(widget(control.name))->field = widget(control.names);
        }
    }
    // Tab follows the table's tab order, skipping what takes no focus from Tab now (a
    // label, the status, an unchecked choice).
    QWidget* previous = nullptr;
    for (const DialogControl* control : m_layout.inTabOrder()) {
        QWidget* w = widget(control->name);
        if (!w || w->focusPolicy() == Qt::NoFocus || control->kind == ControlKind::Frame ||
            control->kind == ControlKind::Group || control->kind == ControlKind::Panel) {
            continue;
        }
        if (previous) {
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
    }
    // As the table's defaults show until a slot is shown.
    RegistrationFields defaults;
    defaults.caption = m_layout.caption;
    fill(defaults);
}

RegistrationDialog::~RegistrationDialog() = default;

QDialog* RegistrationDialog::window() const {
    return m_window.get();
}

QWidget* RegistrationDialog::widget(const std::string& name) const {
    const auto found = m_widgets.find(name);
    return found == m_widgets.end() ? nullptr : found->second;
}

QWidget* RegistrationDialog::create(const DialogControl& control, QWidget* parent) {
    QWidget* widget = nullptr;
    QRect geometry = rectOf(control.place);
    bool numbers = false;
    switch (control.kind) {
        case ControlKind::Frame: {
            auto* frame = new QFrame(parent);
            frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
            frame->setLineWidth(1);
            widget = frame;
            break;
        }
        case ControlKind::Group:
            widget = new EtchedGroupBox(parent);
            break;
        case ControlKind::Panel: {
            auto* frame = new QFrame(parent);
            frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            frame->setLineWidth(1);
            widget = frame;
            break;
        }
        case ControlKind::Label: {
            auto* label = new LabelEdit(parent);
            label->setText(qs(control.caption));
            label->setFrame(false);
            setButtonFace(label, true);
            label->setFocusPolicy(Qt::NoFocus);
            widget = label;
            break;
        }
        case ControlKind::Text:
        case ControlKind::Status: {
            auto* line = new QLineEdit(parent);
            const bool status = control.kind == ControlKind::Status;
            line->setReadOnly(status);
            setButtonFace(line, status);
            // Left out of the tab chain, the status can still be clicked into, as on the
            // desktop the program was made for.
            line->setFocusPolicy(status ? Qt::ClickFocus : Qt::StrongFocus);
            numbers = status;
            if (!status) {
                const std::string chooses = control.typingChooses;
                auto filter = std::make_unique<KeyFilter>(control, line, [this, chooses] {
                    if (!chooses.empty()) {
                        choose(chooses);
                    }
                });
                line->installEventFilter(filter.get());
                m_filters.push_back(std::move(filter));
            }
            widget = line;
            break;
        }
        case ControlKind::Number: {
            auto* spin = new SpinBox(parent);
            spin->setGroupSeparatorShown(false);
            spin->setRange(control.min, control.max);
            setButtonFace(spin, false);
            spin->setFocusPolicy(Qt::StrongFocus);
            // One widget for both rectangles: the edit and its arrows beside it.
            geometry = geometry.united(rectOf(control.arrows));
            auto filter = std::make_unique<KeyFilter>(control, spin->edit(), [] {});
            spin->installEventFilter(filter.get());
            m_filters.push_back(std::move(filter));
            numbers = true;
            widget = spin;
            break;
        }
        case ControlKind::Memo: {
            auto* memo = new QPlainTextEdit(parent);
            memo->setReadOnly(true);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            memo->document()->setDocumentMargin(1);
            memo->setFrameShape(QFrame::NoFrame);
            memo->setFocusPolicy(Qt::ClickFocus);
            setButtonFace(memo, true);
            widget = memo;
            break;
        }
        case ControlKind::Choice: {
            auto* button = new ChoiceButton(parent);
            button->setText(qs(control.caption));
            button->setAutoExclusive(false);
            const std::string name = control.name;
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [this, name] { choose(name); });
            widget = button;
            break;
        }
        case ControlKind::Check: {
            auto* check = new QCheckBox(qs(control.caption), parent);
            check->setFocusPolicy(Qt::StrongFocus);
            widget = check;
            break;
        }
        case ControlKind::Button: {
            auto* push = new QPushButton(qs(control.caption), parent);
            // Enter presses it wherever the focus is in the dialog.
            push->setDefault(control.isDefault);
            const DialogButton stands = control.button;
            QObject::connect(push, &QAbstractButton::clicked, push, [this, stands] {
                // An accelerator (Alt+O) clicks without moving the focus, so a number
                // still being typed has not ended its edit: the program must see it.
                endNumberEdits();
                if (m_hooks.pressed) {
                    m_hooks.pressed(stands);
                }
            });
            widget = push;
            break;
        }
    }
    widget->setObjectName(qs(control.name));
    widget->setGeometry(geometry);
    widget->setFont(numbers ? numberFont(m_window->font()) : m_window->font());
    if (!control.spokenName.empty()) {
        widget->setAccessibleName(qs(control.spokenName));
    }
    if (!control.tip.empty()) {
        widget->setToolTip(qs(control.tip));
    }
    if (control.kind == ControlKind::Frame) {
        widget->lower();
    }
    m_widgets[control.name] = widget;
    return widget;
}

void RegistrationDialog::fill(const RegistrationFields& fields) {
    m_shown = fields;
    m_window->setWindowTitle(qs(fields.caption));
    for (const DialogControl& control : m_layout.controls) {
        QWidget* w = widget(control.name);
        if (!w) {
            continue;
        }
        if (ShownWith(control, fields) == w->isHidden()) {
            w->setVisible(ShownWith(control, fields));
        }
        switch (control.kind) {
            case ControlKind::Group:
                static_cast<QGroupBox*>(w)->setTitle(qs(CaptionWith(control, fields)));
                break;
            case ControlKind::Text:
            case ControlKind::Status: {
                auto* line = static_cast<QLineEdit*>(w);
                line->setText(qs(TextOf(fields, control.field)));
                // A set text shows from its start, as a freshly filled edit does.
                line->setCursorPosition(0);
                break;
            }
            case ControlKind::Number: {
                auto* spin = static_cast<SpinBox*>(w);
                spin->setValue(NumberOf(fields, control.field));
                spin->edit()->setText(QString::number(NumberOf(fields, control.field)));
                break;
            }
            case ControlKind::Memo: {
                auto* memo = static_cast<QPlainTextEdit*>(w);
                memo->setPlainText(qs(fields.version));
                // The newest lines at the bottom, in view.
                memo->moveCursor(QTextCursor::End);
                memo->ensureCursorVisible();
                break;
            }
            case ControlKind::Choice: {
                auto* button = static_cast<QRadioButton*>(w);
                button->setChecked(Checked(control, fields));
                // Tab reaches a group of choices at its checked one only.
                button->setFocusPolicy(TabStopWith(control, fields) ? Qt::StrongFocus
                                                                    : Qt::ClickFocus);
                break;
            }
            case ControlKind::Check:
                static_cast<QCheckBox*>(w)->setChecked(Checked(control, fields));
                break;
            default:
                break;
        }
    }
}

void RegistrationDialog::choose(const std::string& name) {
    const DialogControl* chosen = m_layout.find(name);
    if (!chosen || chosen->kind != ControlKind::Choice) {
        return;
    }
    for (const DialogControl& control : m_layout.controls) {
        if (control.kind != ControlKind::Choice || control.parent != chosen->parent) {
            continue;
        }
        auto* button = static_cast<QRadioButton*>(widget(control.name));
        const bool checked = &control == chosen;
        button->setChecked(checked);
        button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void RegistrationDialog::endNumberEdits() {
    for (const DialogControl& control : m_layout.controls) {
        if (control.kind == ControlKind::Number) {
            static_cast<SpinBox*>(widget(control.name))->interpretText();
        }
    }
}

RegistrationFields RegistrationDialog::read() {
    endNumberEdits();
    RegistrationFields fields = m_shown;
    for (const DialogControl& control : m_layout.controls) {
        QWidget* w = widget(control.name);
        switch (control.kind) {
            case ControlKind::Text:
                SetText(fields, control.field, static_cast<QLineEdit*>(w)->text().toStdString());
                break;
            case ControlKind::Number:
                SetNumber(fields, control.field, static_cast<SpinBox*>(w)->value());
                break;
            case ControlKind::Choice:
                if (static_cast<QRadioButton*>(w)->isChecked()) {
                    SetChoice(fields, control.field, control.choice);
                }
                break;
            case ControlKind::Check:
                SetFlag(fields, control.field, control.choice,
                        static_cast<QCheckBox*>(w)->isChecked());
                break;
            default:
                break;
        }
    }
    return fields;
}

void RegistrationDialog::show(const RegistrationFields& fields, const std::string& focusOn) {
    fill(fields);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        m_window->move(area.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    focus(focusOn);
}

void RegistrationDialog::focus(const std::string& name) {
    QWidget* w = widget(name);
    if (!w || w->focusPolicy() == Qt::NoFocus) {
        return;
    }
    w->setFocus(Qt::OtherFocusReason);
    // Our edits select their whole text when they take the focus.
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->selectAll();
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        spin->selectAll();
    }
}

void RegistrationDialog::hide() {
    m_window->hide();
}

void RegistrationDialog::raise() {
    if (m_window->isVisible()) {
        m_window->raise();
        m_window->activateWindow();
    }
}
