#pragma once

#include "Desktop.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The desktop seam of the tests: it records every prompt and answers from a
// queue. Constructing one installs it; destroying it uninstalls it.
class ScriptedDesktop : public Desktop
{
public:
    struct Prompt
    {
        enum Kind { Message, Input, Password, File, Choice } kind = Message;
        QString text;
        QString title;
        int code = 0;
        QString proposed; // input boxes and file dialogs; a choice's items, one a line
    };

    ScriptedDesktop();
    ~ScriptedDesktop() override;

    // Answers for the next message boxes, in order. With none queued a message
    // box answers with its default button (OK, Yes or Retry; No or Cancel
    // with DefaultButton2).
    QList<int> answers;
    // Answers for the next input and password boxes, in order; with none
    // queued, the empty text.
    QStringList inputs;
    // Answers for the next choice lists (the index chosen, -1 for Cancel), in
    // order; with none queued, Cancel.
    QList<int> choices;
    // Answers for the next file dialogs, in order; with none queued, the empty text.
    QStringList files;
    // Run while a file dialog is open, as if another copy acted meanwhile.
    std::function<void()> onChooseFile;
    // Run while a message box is open, with its text: a clerk who reads it a while.
    std::function<void(const QString &)> onMessage;
    bool openFileResult = true;
    bool startProgramResult = true;

    QList<Prompt> prompts;
    int beeps = 0;
    int endedWith = -1; // the exit code of endProcess, -1 while not called
    QStringList startedPrograms;
    QStringList openedFiles;
    // The print previews asked for, with what draws their pages: a test draws
    // them onto a PDF file to read them.
    struct Preview
    {
        QString title;
        PaintPages paint;
    };
    QList<Preview> previews;
    bool previewResult = true;
    int waitCursorsShown = 0; // how often the wait cursor came up
    bool waitCursor = false;  // whether it is up now

    bool ended() const { return endedWith >= 0; }
    QStringList messageTexts() const;
    // Forgets what was recorded so far.
    void clear();

    int messageBox(const QString &prompt, const QString &title, int code) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &proposed) override;
    QString passwordBox(const QString &prompt, const QString &title) override;
    int chooseItem(const QString &prompt, const QString &title, const QStringList &items) override;
    void beep() override;
    void endProcess(int exitCode) override;
    bool startProgram(const QString &executable) override;
    bool openFile(const QString &path) override;
    void showWaitCursor(bool on) override;
    bool previewPrint(const QString &title, const PaintPages &paint) override;
    QString chooseFile(FileDialog kind, const QString &title, const QString &proposed,
                       const QString &filter) override;
};
