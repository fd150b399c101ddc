#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QPagedPaintDevice;

// Everything that blocks on a person or ends the process goes through this one
// interface. The program installs the Qt implementation at start-up; tests
// install a scripted double, so no test ever shows a modal dialog or ends the
// test process. Only Qt Core types cross it, so every layer may use it.
class Desktop
{
public:
    // Answer codes of messageBox().
    enum Answer { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };
    // Parts of the button-and-icon code of messageBox(). DefaultButton2 makes
    // the second button (No, Cancel) the one that Enter and Space press, for
    // the questions whose first answer cannot be undone (a delete).
    enum Code {
        OkOnly = 0,
        OkCancel = 1,
        YesNo = 4,
        RetryCancel = 5,
        Question = 32,
        Information = 64,
        DefaultButton2 = 256
    };

    virtual ~Desktop();

    // A modal message box. code is one button set (0, 1, 4, 5) plus at most
    // one icon (32, 64), and DefaultButton2; the result is one of Answer.
    virtual int messageBox(const QString &prompt, const QString &title, int code) = 0;
    // A modal input box proposing proposed. Cancel gives the empty text.
    virtual QString inputBox(const QString &prompt, const QString &title,
                             const QString &proposed) = 0;
    // A modal input box for a password: what is typed shows as dots and is
    // never proposed. Cancel gives the empty text, as does a desktop that
    // cannot ask.
    virtual QString passwordBox(const QString &prompt, const QString &title);
    // A modal list to choose one of items from (two books of one barcode);
    // the index chosen, or -1 for Cancel, as on a desktop that cannot ask.
    virtual int chooseItem(const QString &prompt, const QString &title, const QStringList &items);
    virtual void beep() = 0;
    // Ends the process at once; no further window event runs. The test double
    // records the call and returns, so callers return right after calling it.
    virtual void endProcess(int exitCode) = 0;
    // Starts a new copy of a program with a normal, focused window.
    virtual bool startProgram(const QString &executable) = 0;
    // Opens a file in the desktop's application for its type.
    virtual bool openFile(const QString &path) = 0;
    // Shows the wait cursor over every window of the program while on is true
    // (the database waiting for another copy); a desktop without a pointer
    // does nothing.
    virtual void showWaitCursor(bool on);
    // A modal file dialog: the file to read (OpenFile) or to write (SaveFile).
    // proposed is the file proposed, or the folder to start in; filter is in
    // Qt's form ("数据库文件 (*.mdb)"). Cancel gives the empty text.
    enum FileDialog { OpenFile, SaveFile };
    virtual QString chooseFile(FileDialog kind, const QString &title, const QString &proposed,
                               const QString &filter) = 0;

    // A print preview of a document that paint draws page by page onto the
    // device it is given (the printer whose pages the preview shows, and
    // prints when the person asks), named title; false when this desktop
    // cannot print. The device is the one type of Qt Gui that crosses here,
    // by pointer.
    using PaintPages = std::function<void(QPagedPaintDevice *device)>;
    virtual bool previewPrint(const QString &title, const PaintPages &paint);

    static Desktop &instance();
    static bool isInstalled();
    // Does not take ownership; pass nullptr to uninstall.
    static void install(Desktop *desktop);
};
