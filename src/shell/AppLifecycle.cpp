/*
 * Ends or restarts the program, in both cases clearing the session first.
 */
#include "AppLifecycle.h"

#include "Desktop.h"
#include "Session.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QFileInfo>

QString ProgramExecutablePath()
{
    return AppFolder() + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void ExitProgram()
{
    ClearSession();
    Desktop::instance().endProcess(0);
}

void LoginAgain()
{
    ClearSession();
    // Has to come before endProcess, since an ended process can no longer start the copy.
    Desktop::instance().startProgram(ProgramExecutablePath());
    Desktop::instance().endProcess(0);
}
