#pragma once

#include <QKeyEvent>

#include <functional>
#include <memory>

class QFocusEvent;
class QObject;
class QWidget;

// True when every required field of form holds text. A required field is a
// UsrText, a usrCombo, a line edit or a multi-line text box whose dynamic
// property "Tag" is the text "1"; a field of blanks holds text. The fields are
// visited in the form's own order: its children in creation order, each
// container's children right after the container, depth first, visible or not
// (raise() and lower() move a control in that order). The first empty one gets
// the message "必填项,不允许为空!" and the focus, and the result is false.
// Date pickers, check boxes, combo boxes other than usrCombo and grids are
// never checked, nor the boxes inside a control.
bool CheckRequiredFields(QWidget *form);

// True when no field of form (the same fields, in the same order) holds a
// control or direction character (UnsafeCharacters; line breaks only in the
// multi-line boxes; password boxes are not looked at). The first that does
// gets a message naming the character, and the focus.
bool CheckTextCharacters(QWidget *form);

// While the counter works on its local copy because the server cannot be
// reached: tells that the work waits for the server (OfflineText()) and
// answers true. The guard of whatever needs the server, as HasPermission is
// of whatever needs a right; false at once when the server is in use.
bool WaitsForServer();

// Mode -1 keeps window above every window that is not itself topmost; -2
// returns it to the normal order; any other mode does nothing. The window
// neither moves nor resizes.
void SetTopMost(QWidget *window, int mode);

// The key events of UsrText and usrCombo carry the key as the older toolkit
// numbered it: KeyCode the virtual-key code (65 for A, 13 for Enter, 37 to 40
// for the arrows, 112 for F1), Shift 1 Shift + 2 Ctrl + 4 Alt, and KeyAscii
// the character code of a key that types one (13 Enter, 8 Backspace, 27
// Escape, 1 to 26 for Ctrl with a letter), 0 for a key that types none.
short KeyCodeOf(const QKeyEvent &event);
short ShiftOf(Qt::KeyboardModifiers modifiers);
short KeyAsciiOf(const QKeyEvent &event);
// The key press that types keyAscii in place of the character of event, for a
// host that changed KeyAscii.
std::unique_ptr<QKeyEvent> ReplacedKey(const QKeyEvent &event, short keyAscii);

// Enter presses whichever of form's buttons has the focus, as Space does; Qt
// does that by itself only inside a dialog. The main window's buttons do the same.
void PressButtonsWithEnter(QWidget *form);

// Once the event being handled now is done, moves the focus on as a Tab key
// pressed in the focused control would. Nothing happens when control is gone
// by then or the focus is no longer in control's window (a message box opened
// meanwhile keeps its own focus).
void QueueTabKey(QWidget *control);

// A check or message that falls due when the focus leaves a control, made so
// that it never swallows the click that moved the focus: when the focus left
// for a mouse press, step runs once that click has been delivered (its button
// released and its action done); otherwise at once. A step put off is
// dropped when the click's own action showed a message meanwhile (it has told
// the person about the entries already) or when context is gone.
// TrackClicks() must have run before the press: the controls that use this
// call it when they are made.
void AfterClick(QObject *context, const QFocusEvent *leaving, std::function<void()> step);
void TrackClicks();
