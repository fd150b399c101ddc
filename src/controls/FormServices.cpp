#include "FormServices.h"

#include "Desktop.h"
#include "Messages.h"
#include "Session.h"
#include "TextCharacters.h"
#include "UsrText.h"
#include "clsCurrentDb.h"
#include "usrCombo.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>

namespace {

bool isRequired(const QWidget *field)
{
    return field->property("Tag").toString() == u"1";
}

// A field of a form and the text it holds.
struct Field
{
    QWidget *widget = nullptr;
    QString text;
    bool multiLine = false;
    bool secret = false; // a password box: never checked for its characters
};

// When child is a field or a control with boxes of its own (*checked), the
// field it is, if any; the boxes inside such a control are never fields.
std::optional<Field> fieldOf(QWidget *child, bool *checked)
{
    *checked = true;
    if (auto *text = qobject_cast<UsrText *>(child))
        return Field{text, text->text()};
    if (auto *combo = qobject_cast<usrCombo *>(child))
        return Field{combo, combo->text()};
    if (auto *edit = qobject_cast<QLineEdit *>(child))
        return Field{edit, edit->text(), false, edit->echoMode() != QLineEdit::Normal};
    if (auto *edit = qobject_cast<QPlainTextEdit *>(child))
        return Field{edit, edit->toPlainText(), true};
    if (auto *edit = qobject_cast<QTextEdit *>(child))
        return Field{edit, edit->toPlainText(), true};
    // Controls whose inner boxes belong to them: date pickers, plain combos, grids.
    if (qobject_cast<QAbstractSpinBox *>(child) || qobject_cast<QComboBox *>(child) ||
        qobject_cast<QAbstractItemView *>(child))
        return std::nullopt;
    *checked = false;
    return std::nullopt;
}

// The first field, in the form's order, that the test picks.
QWidget *firstField(const QWidget *parent, const std::function<bool(const Field &)> &test)
{
    for (QObject *object : parent->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow()) // a dialog the form owns is not one of its controls
            continue;
        bool checked = false;
        if (const std::optional<Field> field = fieldOf(child, &checked); field && test(*field))
            return field->widget;
        if (checked)
            continue;
        if (QWidget *found = firstField(child, test))
            return found;
    }
    return nullptr;
}

void tell(QWidget *field, const QString &message)
{
    QPointer<QWidget> shown(field);
    ShowMessage(message, 64);
    if (shown)
        shown->setFocus(Qt::OtherFocusReason);
}

} // namespace

bool CheckRequiredFields(QWidget *form)
{
    if (!form)
        return true;
    QWidget *empty = firstField(
        form, [](const Field &field) { return isRequired(field.widget) && field.text.isEmpty(); });
    if (!empty)
        return true;
    tell(empty, QStringLiteral("必填项,不允许为空!"));
    return false;
}

bool CheckTextCharacters(QWidget *form)
{
    if (!form)
        return true;
    QString unsafe;
    QWidget *field = firstField(form, [&](const Field &field) {
        if (!field.secret)
            unsafe = UnsafeCharacters(field.text,
                                      field.multiLine ? TextLines::Multi : TextLines::Single);
        return !unsafe.isEmpty();
    });
    if (!field)
        return true;
    tell(field, QStringLiteral("输入的文字%1,请删去它再试一次。").arg(unsafe));
    return false;
}

bool WaitsForServer()
{
    if (!HasCurrentDb() || !CurrentDb().isOnCopy())
        return false;
    ShowMessage(OfflineText(), Desktop::Information);
    return true;
}

void SetTopMost(QWidget *window, int mode)
{
    if (!window || !window->isWindow() || (mode != -1 && mode != -2))
        return;
    const bool onTop = mode == -1;
    Qt::WindowFlags flags = window->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (window->isVisible() && window->windowHandle()) {
        // setWindowFlags() would hide the window and make it anew; the platform
        // window takes the new order in place, so it keeps its place, size and focus.
        window->overrideWindowFlags(flags);
        // Both copies of the flags must change: the override records them in the widget, where the
        // comparison above reads them on the next call, and this call passes them to the platform
        // window.
        window->windowHandle()->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

// Ranges are shifted by arithmetic and single keys are looked up; a key in neither group gives 0,
// for which KeyEvents raises neither KeyDown nor KeyUp. Keypad 5 becomes 96 + 5 = 101, and F5
// becomes 112 + 4 = 116.
short KeyCodeOf(const QKeyEvent &event)
{
    const int key = event.key();
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return short(keypad ? 96 + (key - Qt::Key_0) : key);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return short(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return short(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Clear:
        return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Asterisk:
        // Off the keypad, 56 is also what the digit 8 gives, just as Plus and Equal share 187.
        return keypad ? 106 : 56;
    case Qt::Key_Plus:
        return keypad ? 107 : 187;
    case Qt::Key_Minus:
        return keypad ? 109 : 189;
    case Qt::Key_Period:
        return keypad ? 110 : 190;
    case Qt::Key_Slash:
        return keypad ? 111 : 191;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    case Qt::Key_Semicolon:
        return 186;
    case Qt::Key_Equal:
        return 187;
    case Qt::Key_Comma:
        return 188;
    case Qt::Key_QuoteLeft:
        return 192;
    case Qt::Key_BracketLeft:
        return 219;
    case Qt::Key_Backslash:
        return 220;
    case Qt::Key_BracketRight:
        return 221;
    case Qt::Key_Apostrophe:
        return 222;
    default:
        return 0;
    }
}

short ShiftOf(Qt::KeyboardModifiers modifiers)
{
    return short((modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) |
                 (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
                 (modifiers.testFlag(Qt::AltModifier) ? 4 : 0));
}

short KeyAsciiOf(const QKeyEvent &event)
{
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // These keys are settled before the modifiers are looked at, so Ctrl+Enter still gives 13
    // rather than 0.
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // moves the focus, types nothing
    case Qt::Key_Delete:  // some platforms give it the text DEL
        return 0;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    if (modifiers.testFlag(Qt::AltModifier))
        return 0;
    if (modifiers.testFlag(Qt::ControlModifier)) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return short(key - Qt::Key_A + 1);
        return 0;
    }
    const QString text = event.text();
    if (text.isEmpty())
        return 0;
    // Just the first UTF-16 unit is reported. A unit above 32767 turns negative in a short: 39033
    // becomes -26503, and ReplacedKey gets it back by casting through ushort.
    return short(text.at(0).unicode());
}

// Takes nothing but the auto-repeat flag from event; key, modifiers and text follow from keyAscii,
// so a Shift or Ctrl held during the original press does not carry over.
std::unique_ptr<QKeyEvent> ReplacedKey(const QKeyEvent &event, short keyAscii)
{
    const char16_t code = char16_t(ushort(keyAscii));
    int key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text(QChar{code});
    // 8 and 13 also lie between 1 and 26, so they must be tested before the Ctrl range or they
    // would become Ctrl+H and Ctrl+M.
    if (code == 8) {
        key = Qt::Key_Backspace;
    } else if (code == 13) {
        key = Qt::Key_Return;
    } else if (code == 27) {
        key = Qt::Key_Escape;
    } else if (code >= 1 && code <= 26) {
        key = Qt::Key_A + (code - 1);
        modifiers = Qt::ControlModifier;
    } else if (code >= u'a' && code <= u'z') {
        // Qt has one key number per letter, equal to the capital's code; the text keeps the small
        // letter.
        key = Qt::Key_A + (code - u'a');
    } else if (code >= 32 && code < 127) {
        key = code; // Qt numbers the other printable ASCII keys by their character
    }
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, key, modifiers, text,
                                       event.isAutoRepeat());
}

void PressButtonsWithEnter(QWidget *form)
{
    // The search covers every depth but finds just the buttons that exist now; ones added later
    // need another call.
    for (QPushButton *button : form->findChildren<QPushButton *>())
        button->setAutoDefault(true);
}

void QueueTabKey(QWidget *control)
{
    // Naming control as the context makes Qt drop the queued call if control is destroyed first,
    // so the captured pointer is valid whenever the body runs.
    QMetaObject::invokeMethod(
        control,
        [control] {
            QWidget *focus = QApplication::focusWidget();
            if (!focus || focus->window() != control->window())
                return;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(focus, &press);
            // The press may have moved the focus or destroyed the old widget, so the focus is
            // asked for again and the release goes to whichever widget holds it now.
            if (QWidget *now = QApplication::focusWidget()) {
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
                QApplication::sendEvent(now, &release);
            }
        },
        Qt::QueuedConnection);
}

namespace {

// Waits for the release of the click under way, then runs the step after it.
class AfterRelease : public QObject
{
public:
    AfterRelease(QObject *context, std::function<void()> step)
        : QObject(context)
        , m_step(std::move(step))
        , m_shown(MessagesShown())
    {
        // The focus moves before the press itself is delivered: this sees it.
        QCoreApplication::instance()->installEventFilter(this);
        // Once the event under way is done: the focus moved by a call, with
        // no press, runs the step then.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_pressed && !m_released && QGuiApplication::mouseButtons() == Qt::NoButton)
                    finish();
            },
            Qt::QueuedConnection);
        // A release that never comes (the press grabbed elsewhere) does not
        // keep the step for ever.
        QTimer::singleShot(3000, this, [this] { finish(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick)
            m_pressed = true;
        // The release is about to be delivered; the step comes after it.
        if (event->type() == QEvent::MouseButtonRelease && !m_released) {
            m_released = true;
            QMetaObject::invokeMethod(
                this, [this] { finish(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void finish()
    {
        if (m_done)
            return;
        if (WaitingForWork::active()) {
            // Once the work the click started is done.
            QTimer::singleShot(20, this, [this] { finish(); });
            return;
        }
        m_done = true;
        QCoreApplication::instance()->removeEventFilter(this);
        if (MessagesShown() == m_shown)
            m_step();
        deleteLater();
    }

    std::function<void()> m_step;
    quint64 m_shown;
    bool m_pressed = false;
    bool m_released = false;
    bool m_done = false;
};

} // namespace

void AfterClick(QObject *context, const QFocusEvent *leaving, std::function<void()> step)
{
    if (leaving->reason() != Qt::MouseFocusReason || !QCoreApplication::instance()) {
        step();
        return;
    }
    new AfterRelease(context, std::move(step));
}
