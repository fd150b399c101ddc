#pragma once

#include <QString>

class clsCurrentDb;

// Finds the database file: Data.mdb in the program folder, else the path kept
// in the settings file when something is there, else the person's answer to
// the prompt (repeated until it names a file that may be opened as a database;
// an answer that does not is told why, and proposed at the next prompt). The
// accepted answer is kept in the settings file. An empty answer ends the
// process through the desktop seam and gives the empty text.
QString GetDatabasePath();

// Opens CurrentDb for the login: the server named in the settings, else the
// file GetDatabasePath() finds. A file or server that is busy (another program
// holds it) is told with 重试 and 取消; one that cannot be opened otherwise is
// told, with the file and the reason, and the prompt comes again with that
// path, so that the right file can be named (it is kept in the settings once
// it opens). Cancel or an empty answer leaves CurrentDb closed, with the
// reason in its lastError(); the next attempt opens it afresh. A server that
// cannot be reached, at a counter that keeps a local copy of it, leaves
// CurrentDb offline on the copy (CounterLink), with nothing told.
clsCurrentDb &OpenCurrentDb();

// Tells a busy database's reason with 重试 and 取消; true for 重试.
bool AskRetryBusy(const QString &reason);

// Shows what the settings reader kept to tell (a settings file too large to be
// read), each notice once.
void TellSettingsNotices();
