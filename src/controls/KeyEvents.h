#pragma once

#include "FormServices.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <memory>

// The key events of a control's inner box, raised by the control that owns it
// (UsrText, usrCombo): KeyDown before the box sees a key, KeyPress for a key
// that types a character, KeyUp when the key is let go, with the codes of
// KeyCodeOf, ShiftOf and KeyAsciiOf. The handlers run before the box handles
// the key and may change it: KeyCode 0 keeps a key that types nothing (Delete,
// the arrows) out of the box, KeyAscii 0 discards the key, another KeyAscii
// types that character instead. Enter that reaches the box stays with the
// control, so a dialog does not press its default button as well.
//
// Box is the Qt widget of the inner box, Owner the control with the signals
// KeyDown(short &, short), KeyPress(short &) and KeyUp(short &, short). What
// differs between the controls goes into the hooks; a handler may delete the
// control, which ends the key's handling at once.
template<class Box, class Owner> class KeyEvents : public Box
{
public:
    explicit KeyEvents(Owner *owner)
        : Box(owner)
        , m_owner(owner)
    {}

protected:
    // Runs right before KeyPress of a key that types keyAscii.
    virtual void beforeKeyPress(short keyAscii) { Q_UNUSED(keyAscii) }
    // Runs right after KeyPress, with the code as the host left it (not 0).
    virtual void afterKeyPress(short keyAscii) { Q_UNUSED(keyAscii) }
    // The box's own handling of a key press.
    virtual void handleKey(QKeyEvent *event) { Box::keyPressEvent(event); }

    void keyPressEvent(QKeyEvent *event) override
    {
        QPointer<QWidget> self(this);
        Owner *owner = m_owner;
        const short pressedCode = KeyCodeOf(*event);
        short keyCode = pressedCode;
        if (keyCode != 0) {
            emit owner->KeyDown(keyCode, ShiftOf(event->modifiers()));
            if (!self)
                return;
        }
        short keyAscii = KeyAsciiOf(*event);
        if (keyAscii == 0) {
            if (pressedCode != 0 && keyCode == 0)
                return; // the host kept the key out
            handleKey(event);
            return;
        }
        beforeKeyPress(keyAscii);
        if (!self)
            return;
        const short typed = keyAscii;
        emit owner->KeyPress(keyAscii);
        if (!self || keyAscii == 0)
            return;
        afterKeyPress(keyAscii);
        if (!self)
            return;
        if (keyAscii == typed) {
            handleKey(event);
        } else {
            const std::unique_ptr<QKeyEvent> replaced = ReplacedKey(*event, keyAscii);
            handleKey(replaced.get());
            event->setAccepted(replaced->isAccepted());
        }
        if (keyAscii == 13)
            event->accept();
    }

    void keyReleaseEvent(QKeyEvent *event) override
    {
        short keyCode = KeyCodeOf(*event);
        if (keyCode != 0 && !event->isAutoRepeat()) {
            QPointer<QWidget> self(this);
            emit m_owner->KeyUp(keyCode, ShiftOf(event->modifiers()));
            if (!self)
                return;
        }
        Box::keyReleaseEvent(event);
    }

    Owner *const m_owner;
};
