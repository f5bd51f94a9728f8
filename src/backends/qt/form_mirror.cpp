#include "backends/qt/form_mirror.h"

#include <algorithm>
#include <string>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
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
#include <QTimer>

#include "backends/qt/app_icon.h"
#include "widgets/application.h"
#include "widgets/controls.h"
#include "widgets/forms.h"
#include "widgets/menus.h"

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QRect rectOf(const TRect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

// An edit laid out with no area is the program's hidden field: it holds text but is
// never seen or focused, and has no widget.
bool isHiddenField(const TControl& control) {
    return control.bounds().width == 0 || control.bounds().height == 0;
}

// A radio button whose state only the model changes. A click asks the model to check
// it; the model's exclusivity, which may also leave a group with none checked, comes
// back through sync.
class ModelRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override {}
};

// An edit that stands in for a label. It looks and lays out exactly as the edit it
// replaces; only a screen reader, and the focus, treat it as a label.
class LabelEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // The field it names, once that is built.
    QPointer<QWidget> field;
};

// Qt takes a check box for any radio button that is not auto-exclusive, and ours are
// not (the model keeps them exclusive): a reader must still hear a radio button of its
// group. Pressing it through the reader goes to the model as a click does; Qt's own
// toggle would change the widget behind the model's back.
class ModelRadioAccessible : public QAccessibleWidget {
public:
    explicit ModelRadioAccessible(ModelRadioButton* button)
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

QAccessibleInterface* formAccessible(const QString& /*className*/, QObject* object) {
    if (auto* radio = dynamic_cast<ModelRadioButton*>(object)) {
        return new ModelRadioAccessible(radio);
    }
    if (auto* label = dynamic_cast<LabelEdit*>(object)) {
        return new LabelAccessible(label);
    }
    return nullptr;
}

// An edit with arrows. Any whole number may be typed, but one outside the range only
// counts as half typed: when editing ends (Enter, leaving the field) it falls back to
// the last valid value, so the position never takes an out-of-range number, nor one
// that merely passed by while typing (2000 on the way to 20000).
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

// Paints the text area of `widget` in the button-face colour or the usual one.
void setButtonFace(QWidget* widget, bool buttonFace) {
    const QPalette standard = QApplication::palette(widget);
    const QColor want = standard.color(buttonFace ? QPalette::Button : QPalette::Base);
    if (widget->palette().color(QPalette::Base) != want) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, want);
        widget->setPalette(palette);
    }
}

void setFocusPolicy(QWidget* widget, Qt::FocusPolicy policy) {
    if (widget->focusPolicy() != policy) {
        widget->setFocusPolicy(policy);
    }
}

// Controls left out of the tab chain can still be clicked into, as on the desktop the
// program was made for; an edit that stands in for a label takes no focus at all.
Qt::FocusPolicy focusPolicyOf(const TControl& control) {
    if (auto* edit = dynamic_cast<const TEdit*>(&control); edit && edit->labelFor()) {
        return Qt::NoFocus;
    }
    return control.tabStop() ? Qt::StrongFocus : Qt::ClickFocus;
}

void setShown(QWidget* widget, bool shown) {
    if (widget->isHidden() == shown) {
        widget->setVisible(shown);
    }
}

// Runs each typed character through the edit's key filter, byte by byte as the filter
// sees text. Returns what the edit should take; equal to `typed` when all passed.
QString filterTyped(TEdit& edit, const QString& typed) {
    if (!Application) {
        return typed;
    }
    QString kept;
    for (char32_t codePoint : typed.toUcs4()) {
        const QByteArray bytes = QString::fromUcs4(&codePoint, 1).toUtf8();
        QByteArray out;
        bool dropped = false;
        for (char byte : bytes) {
            // A filter that fails refuses the key; the guard has reported why.
            char result = '\0';
            Application->invokeGuarded([&] { result = edit.keyPress(byte); });
            if (result == '\0') {
                dropped = true;
                break;
            }
            out += result;
        }
        if (!dropped) {
            kept += QString::fromUtf8(out);
        }
    }
    return kept;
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

}  // namespace

// The form's window: a fixed dialog whose only ways out are the model's. Escape is not
// bound to anything, and a close from the window manager becomes the model's close
// request, which decides whether anything closes at all.
class FormMirror::Window : public QDialog {
public:
    explicit Window(TForm& form)
        : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
          m_form(form) {}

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
        // While the program ends, Qt may close every window on its way out; the model
        // has already said yes by then.
        if (!Application || Application->terminated()) {
            event->accept();
            return;
        }
        event->ignore();
        // Queued, so the close request (which may show boxes or end the loop) does not
        // run inside the window system's event.
        QTimer::singleShot(0, this, [this] {
            if (!Application) {
                return;
            }
            // Closing the main window ends the program: taken like any close request,
            // after a handler that may be running.
            if (Application->mainForm() == &m_form) {
                Application->RequestClose(TApplication::CloseSource::User);
            } else {
                Application->invokeGuarded([this] { m_form.Close(); });
            }
        });
    }

private:
    TForm& m_form;
};

// Applies an edit's key filter to every character before the widget takes it. It sits
// on the widget that receives the keys: the line edit, or the spin box (its line edit
// only gets keys forwarded past event filters).
class FormMirror::KeyFilter : public QObject {
public:
    KeyFilter(TEdit& edit, QLineEdit* lineEdit) : m_edit(edit), m_lineEdit(lineEdit) {}

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (m_reinjecting) {
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            const QString typed = typedText(*static_cast<QKeyEvent*>(event));
            if (typed.isEmpty()) {
                return false;
            }
            const QString kept = filterTyped(m_edit, typed);
            if (kept == typed) {
                return false;
            }
            // The filter swapped the character for another: type that one instead.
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
            const QString kept = filterTyped(m_edit, committed);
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
    TEdit& m_edit;
    QLineEdit* m_lineEdit;
    bool m_reinjecting = false;
};

namespace {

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

// Spin boxes and the read-only count status hold numbers and date-time text.
bool holdsNumbers(const TControl& control) {
    const auto* edit = dynamic_cast<const TEdit*>(&control);
    return edit && (edit->upDown() || edit->readOnly());
}

// The fields were sized for a font whose digits are six pixels wide at 12 pixels; the
// proportional stand-in's are wider and "2006/08/18 09:05:03" would not fit. Its
// fixed-pitch sibling has exactly those digits, set a little tighter to leave room
// for the field's own margins.
QFont numberFont(const QFont& formFont) {
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(formFont.pixelSize());
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    return font;
}

}  // namespace

FormMirror::FormMirror(TForm& form) : m_form(form), m_window(std::make_unique<Window>(form)) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&formAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    m_window->setObjectName(qs(form.name()));
    // Each window of ours carries the mark itself: one for the whole program would be
    // drawn into the tray icon's own window too, seven sizes on the way to the panel.
    m_window->setWindowIcon(appIcon());
    m_window->setFixedSize(form.clientWidth(), form.clientHeight());

    if (form.buttonFace()) {
        QPalette palette = m_window->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Button));
        m_window->setPalette(palette);
    }

    const TFont& font = form.font();
    if (!font.name.empty()) {
        if (!font.fallback.empty()) {
            QFont::insertSubstitution(qs(font.name), qs(font.fallback));
        }
        QFont qfont(qs(font.name));
        qfont.setPixelSize(font.pixelHeight);
        m_window->setFont(qfont);
    }

    m_syncing = true;
    build(form, m_window.get());
    m_syncing = false;
    for (const auto& [control, widget] : m_widgets) {
        if (auto* label = dynamic_cast<LabelEdit*>(widget)) {
            label->field = widgetFor(*static_cast<const TEdit*>(control)->labelFor());
        }
    }
    applyTabOrder();
    sync(form);
}

FormMirror::~FormMirror() = default;

QDialog* FormMirror::window() const {
    return m_window.get();
}

QWidget* FormMirror::widgetFor(const TControl& control) const {
    if (&control == &m_form) {
        return m_window.get();
    }
    auto it = m_widgets.find(&control);
    return it == m_widgets.end() ? nullptr : it->second;
}

void FormMirror::build(TWinControl& parent, QWidget* parentWidget) {
    for (const auto& child : parent.controls()) {
        create(*child, parentWidget);
    }
}

QWidget* FormMirror::create(TControl& control, QWidget* parent) {
    if (isHiddenField(control)) {
        // The model alone holds it: a hidden widget would still reach a screen reader,
        // as an empty field.
        return nullptr;
    }
    QWidget* widget = nullptr;
    QRect geometry = rectOf(control.bounds());
    bool container = false;

    if (dynamic_cast<TBevel*>(&control)) {
        auto* frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        frame->setLineWidth(1);
        widget = frame;
    } else if (dynamic_cast<TGroupBox*>(&control)) {
        widget = new EtchedGroupBox(parent);
        container = true;
    } else if (auto* panel = dynamic_cast<TPanel*>(&control)) {
        auto* frame = new QFrame(parent);
        switch (panel->bevelOuter()) {
            case TBevelCut::bvLowered:
                frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                break;
            case TBevelCut::bvRaised:
                frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
                break;
            case TBevelCut::bvNone:
            case TBevelCut::bvSpace:
                frame->setFrameStyle(QFrame::NoFrame);
                break;
        }
        frame->setLineWidth(1);
        widget = frame;
        container = true;
    } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        if (TUpDown* upDown = edit->upDown()) {
            auto* spin = new SpinBox(parent);
            spin->setGroupSeparatorShown(false);
            spin->setRange(upDown->min(), upDown->max());
            // One widget for both rectangles: the edit and its arrows beside it.
            if (upDown->parent() == edit->parent()) {
                geometry = geometry.united(rectOf(upDown->bounds()));
            } else {
                geometry.setWidth(geometry.width() + upDown->bounds().width);
            }
            // A step of the arrows and the end of typing hand the edit's text to the
            // model, which decides whether it moves the position.
            auto commit = [this, edit, spin] {
                if (m_syncing || !Application) {
                    return;
                }
                const std::string text = spin->edit()->text().toStdString();
                Application->invokeGuarded([&] { edit->setText(text); });
            };
            QObject::connect(spin, &QSpinBox::valueChanged, spin, commit);
            QObject::connect(spin, &QAbstractSpinBox::editingFinished, spin, commit);
            auto filter = std::make_unique<KeyFilter>(*edit, spin->edit());
            spin->installEventFilter(filter.get());
            m_filters.push_back(std::move(filter));
            m_widgets[upDown] = spin;
            widget = spin;
        } else {
            auto* line = edit->labelFor() ? new LabelEdit(parent) : new QLineEdit(parent);
            QObject::connect(line, &QLineEdit::textEdited, line, [this, edit](const QString& text) {
                if (m_syncing || !Application) {
                    return;
                }
                Application->invokeGuarded([&] { edit->setText(text.toStdString()); });
            });
            auto filter = std::make_unique<KeyFilter>(*edit, line);
            line->installEventFilter(filter.get());
            m_filters.push_back(std::move(filter));
            widget = line;
        }
    } else if (dynamic_cast<TUpDown*>(&control)) {
        // Shown by the spin box of its edit.
        return nullptr;
    } else if (auto* radio = dynamic_cast<TRadioButton*>(&control)) {
        auto* button = new ModelRadioButton(parent);
        // The model keeps its group exclusive; Qt's own exclusivity could not show a
        // group with none checked.
        button->setAutoExclusive(false);
        QObject::connect(button, &QAbstractButton::clicked, button, [radio] {
            if (Application) {
                Application->invokeGuarded([radio] { radio->setChecked(true); });
            }
        });
        widget = button;
    } else if (dynamic_cast<TMemo*>(&control)) {
        auto* memo = new QPlainTextEdit(parent);
        memo->setReadOnly(true);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->document()->setDocumentMargin(1);
        widget = memo;
    } else if (auto* button = dynamic_cast<TButton*>(&control)) {
        auto* push = new QPushButton(parent);
        // Enter presses it wherever the focus is in the form.
        push->setDefault(button->isDefault());
        QObject::connect(push, &QAbstractButton::clicked, push, [this, button] {
            if (Application) {
                // An accelerator (Alt+O) clicks without moving the focus, so a number
                // still being typed has not ended its edit: the button must see it.
                flushSpinBoxes();
                Application->invokeGuarded([button] { button->Click(); });
            }
        });
        widget = push;
    } else {
        widget = new QWidget(parent);
        container = dynamic_cast<TWinControl*>(&control) != nullptr;
    }

    widget->setObjectName(qs(control.name()));
    widget->setGeometry(geometry);
    widget->setFont(holdsNumbers(control) ? numberFont(m_window->font()) : m_window->font());
    m_widgets[&control] = widget;
    if (dynamic_cast<TBevel*>(&control)) {
        widget->lower();
    }
    sync(control);
    if (container) {
        build(static_cast<TWinControl&>(control), widget);
    }
    return widget;
}

void FormMirror::sync(const TControl& control) {
    if (&control == &m_form) {
        const QString title = qs(m_form.caption());
        if (m_window->windowTitle() != title) {
            m_window->setWindowTitle(title);
        }
        return;
    }
    QWidget* widget = widgetFor(control);
    if (!widget) {
        return;
    }
    const bool wasSyncing = m_syncing;
    m_syncing = true;

    const TControl* shownBy = &control;
    if (auto* upDown = dynamic_cast<const TUpDown*>(&control)) {
        // The spin box stands for the edit; the edit's own settings rule it.
        shownBy = upDown->associate();
    }
    setShown(widget, shownBy->visible());
    if (!dynamic_cast<const TBevel*>(&control) && !dynamic_cast<const TGroupBox*>(&control) &&
        !dynamic_cast<const TPanel*>(&control)) {
        setFocusPolicy(widget, focusPolicyOf(*shownBy));
    }
    const QString accessibleName = qs(shownBy->accessibleName());
    if (widget->accessibleName() != accessibleName) {
        widget->setAccessibleName(accessibleName);
    }
    const QString hint = qs(shownBy->hint());
    if (widget->toolTip() != hint) {
        widget->setToolTip(hint);
    }

    if (auto* spin = dynamic_cast<SpinBox*>(widget)) {
        const TEdit& edit = *static_cast<const TEdit*>(shownBy);
        const TUpDown& upDown = *edit.upDown();
        if (spin->minimum() != upDown.min() || spin->maximum() != upDown.max()) {
            spin->setRange(upDown.min(), upDown.max());
        }
        if (spin->value() != upDown.position()) {
            spin->setValue(upDown.position());
        }
        // The edit may hold text that is no position (half typed, or out of range).
        const QString text = qs(edit.text());
        if (spin->edit()->text() != text) {
            spin->edit()->setText(text);
        }
        if (spin->isReadOnly() != edit.readOnly()) {
            spin->setReadOnly(edit.readOnly());
        }
        if (spin->hasFrame() != edit.bordered()) {
            spin->setFrame(edit.bordered());
        }
        setButtonFace(spin, edit.buttonFace());
    } else if (auto* line = dynamic_cast<QLineEdit*>(widget)) {
        const auto& edit = static_cast<const TEdit&>(control);
        const QString text = qs(edit.text());
        if (line->text() != text) {
            line->setText(text);
            // A set text shows from its start, as a freshly filled edit does.
            line->setCursorPosition(0);
        }
        if (line->isReadOnly() != edit.readOnly()) {
            line->setReadOnly(edit.readOnly());
        }
        if (line->hasFrame() != edit.bordered()) {
            line->setFrame(edit.bordered());
        }
        setButtonFace(line, edit.buttonFace());
    } else if (auto* group = dynamic_cast<QGroupBox*>(widget)) {
        const QString title = qs(static_cast<const TGroupBox&>(control).caption());
        if (group->title() != title) {
            group->setTitle(title);
        }
    } else if (auto* radioButton = dynamic_cast<QRadioButton*>(widget)) {
        const auto& radio = static_cast<const TRadioButton&>(control);
        const QString caption = qs(radio.caption());
        if (radioButton->text() != caption) {
            radioButton->setText(caption);
        }
        if (radioButton->isChecked() != radio.checked()) {
            radioButton->setChecked(radio.checked());
        }
    } else if (auto* memo = dynamic_cast<QPlainTextEdit*>(widget)) {
        const auto& model = static_cast<const TMemo&>(control);
        const QString text = qs(model.text());
        if (memo->toPlainText() != text) {
            memo->setPlainText(text);
            // Appended lines scroll into view, the newest at the bottom.
            memo->moveCursor(QTextCursor::End);
            memo->ensureCursorVisible();
        }
        const QFrame::Shape frame = model.bordered() ? QFrame::StyledPanel : QFrame::NoFrame;
        if (memo->frameShape() != frame) {
            memo->setFrameShape(frame);
        }
        setButtonFace(memo, control.buttonFace());
    } else if (auto* push = dynamic_cast<QPushButton*>(widget)) {
        const QString caption = qs(static_cast<const TButton&>(control).caption());
        if (push->text() != caption) {
            push->setText(caption);
        }
    }

    m_syncing = wasSyncing;
}

void FormMirror::flushSpinBoxes() {
    for (const auto& [control, widget] : m_widgets) {
        auto* spin = dynamic_cast<SpinBox*>(widget);
        if (!spin || dynamic_cast<const TUpDown*>(control)) {
            continue;
        }
        // Ends the edit as Enter would: a whole number in range becomes the position,
        // anything else falls back to the last valid one. The text the box then shows
        // is what the model takes, also when the value itself did not change.
        spin->interpretText();
        const std::string text = spin->edit()->text().toStdString();
        auto* edit = const_cast<TEdit*>(static_cast<const TEdit*>(control));
        Application->invokeGuarded([&] { edit->setText(text); });
    }
}

void FormMirror::collectTabChain(const TWinControl& parent, std::vector<QWidget*>& chain) const {
    std::vector<const TControl*> children;
    for (const auto& child : parent.controls()) {
        children.push_back(child.get());
    }
    std::stable_sort(children.begin(), children.end(), [](const TControl* a, const TControl* b) {
        return a->tabOrder() < b->tabOrder();
    });
    for (const TControl* child : children) {
        if (dynamic_cast<const TGroupBox*>(child) || dynamic_cast<const TPanel*>(child)) {
            collectTabChain(static_cast<const TWinControl&>(*child), chain);
            continue;
        }
        if (dynamic_cast<const TUpDown*>(child) || !child->tabStop()) {
            continue;
        }
        QWidget* widget = widgetFor(*child);
        if (widget && widget->focusPolicy() != Qt::NoFocus) {
            chain.push_back(widget);
        }
    }
}

void FormMirror::applyTabOrder() {
    std::vector<QWidget*> chain;
    collectTabChain(m_form, chain);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

void FormMirror::show() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        m_window->move(area.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void FormMirror::hide() {
    m_window->hide();
}

void FormMirror::focus(const TWinControl& control) {
    QWidget* widget = widgetFor(control);
    if (!widget || widget->focusPolicy() == Qt::NoFocus) {
        return;
    }
    widget->setFocus(Qt::OtherFocusReason);
    // Our edits select their whole text when they take the focus.
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->selectAll();
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
        spin->selectAll();
    }
}
