#pragma once

#include <QString>

// The program's own executable in the program folder, for re-login: the
// folder and the executable's file name with exactly one separator between.
QString ProgramExecutablePath();

// Logs out, closes the database and ends the process at once.
void ExitProgram();
// Logs out, closes the database, starts a new copy of the program (which
// begins again at the splash) and ends this process.
void LoginAgain();
