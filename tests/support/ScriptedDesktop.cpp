/*
 * Takes the place of the desktop in tests: calls are recorded in public members and return at
 * once, with a queued answer or a fixed default where one is due. The constructor makes the object
 * the installed Desktop and the destructor removes it, so it has to outlive the code that prompts.
 * Queues are used up from the front, in the order the prompts come.
 */
#include "ScriptedDesktop.h"

ScriptedDesktop::ScriptedDesktop()
{
    Desktop::install(this);
}

ScriptedDesktop::~ScriptedDesktop()
{
    Desktop::install(nullptr);
}

QStringList ScriptedDesktop::messageTexts() const
{
    QStringList texts;
    for (const Prompt &p : prompts) {
        if (p.kind == Prompt::Message)
            texts << p.text;
    }
    return texts;
}

// Queued answers, hooks and result switches stay. So does waitCursor, which is a present state and
// not a record.
void ScriptedDesktop::clear()
{
    prompts.clear();
    beeps = 0;
    endedWith = -1;
    startedPrograms.clear();
    openedFiles.clear();
    previews.clear();
    waitCursorsShown = 0;
}

int ScriptedDesktop::messageBox(const QString &prompt, const QString &title, int code)
{
    // Recorded before the hook runs, so the hook finds this box last in prompts; it can also still
    // queue the answer to it.
    prompts.append({Prompt::Message, prompt, title, code, {}});
    if (onMessage)
        onMessage(prompt);
    if (!answers.isEmpty())
        return answers.takeFirst();
    // Unanswered, a box answers with its default button: the first, or the
    // second where the code says so.
    const bool second = code & DefaultButton2;
    // The low three bits select the set of buttons. YesNo with DefaultButton2 gives No, without it
    // Yes.
    switch (code & 7) {
    case YesNo:
        return second ? No : Yes;
    case OkCancel:
        return second ? Cancel : Ok;
    case RetryCancel:
        return second ? Cancel : Retry;
    default:
        return Ok;
    }
}

QString ScriptedDesktop::inputBox(const QString &prompt, const QString &title,
                                  const QString &proposed)
{
    prompts.append({Prompt::Input, prompt, title, 0, proposed});
    return inputs.isEmpty() ? QString() : inputs.takeFirst();
}

int ScriptedDesktop::chooseItem(const QString &prompt, const QString &title,
                                const QStringList &items)
{
    prompts.append({Prompt::Choice, prompt, title, 0, items.join(u'\n')});
    return choices.isEmpty() ? -1 : choices.takeFirst();
}

QString ScriptedDesktop::passwordBox(const QString &prompt, const QString &title)
{
    prompts.append({Prompt::Password, prompt, title, 0, {}});
    return inputs.isEmpty() ? QString() : inputs.takeFirst();
}

void ScriptedDesktop::beep()
{
    ++beeps;
}

void ScriptedDesktop::endProcess(int exitCode)
{
    // Control returns to the caller, which runs on after this.
    endedWith = exitCode;
}

bool ScriptedDesktop::startProgram(const QString &executable)
{
    startedPrograms << executable;
    return startProgramResult;
}

bool ScriptedDesktop::openFile(const QString &path)
{
    openedFiles << path;
    return openFileResult;
}

void ScriptedDesktop::showWaitCursor(bool on)
{
    // Counts only the change from off to on: on, on, off, on makes two.
    if (on && !waitCursor)
        ++waitCursorsShown;
    waitCursor = on;
}

QString ScriptedDesktop::chooseFile(FileDialog kind, const QString &title, const QString &proposed,
                                    const QString &)
{
    prompts.append({Prompt::File, title, title, int(kind), proposed});
    if (onChooseFile)
        onChooseFile();
    return files.isEmpty() ? QString() : files.takeFirst();
}

bool ScriptedDesktop::previewPrint(const QString &title, const PaintPages &paint)
{
    // The painter is kept and not run here.
    previews << Preview{title, paint};
    return previewResult;
}
