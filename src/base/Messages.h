#pragma once

#include <QString>

// The program's title, as every window and message carries it.
inline constexpr char16_t ProgramTitle[] = u"Vellomar";

// The fixed tag that ends every caption and message title: "2007 ".
QString YearTag();

// The message box of every screen: title "Vellomar-" and the year tag, buttons
// and icon by code (see Desktop::Code); returns the Desktop::Answer pressed.
int ShowMessage(const QString &prompt, int code = 0);

// The plain message box: the program's title alone, an OK button, no icon.
void ShowPlainMessage(const QString &prompt);

// How many message boxes have been shown so far: a step put off until a click
// is done can tell whether that click's own action spoke to the person.
quint64 MessagesShown();

// While work the person waits for runs (a commit kept off the window's
// thread, with the windows painting meanwhile), the steps put off until a
// click is done wait too: they would speak in the middle of that work.
class WaitingForWork
{
public:
    WaitingForWork();
    ~WaitingForWork();
    WaitingForWork(const WaitingForWork &) = delete;
    WaitingForWork &operator=(const WaitingForWork &) = delete;

    static bool active();
};
