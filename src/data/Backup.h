#pragma once

#include "DbError.h"

#include <QDate>
#include <QDateTime>
#include <QString>

class DbConnection;

// Backups of the shop's database file and restoring one. Every copy is taken
// with the engine's online backup, so it is one consistent state while other
// copies of the program go on reading and writing, and every copy is checked
// before it is trusted.
namespace Backup {

// How many automatic backups of the day are kept.
inline constexpr int KeepAutomatic = 14;

// The "备份" folder beside the database file.
QString defaultFolder(const QString &databasePath);
// A new file in that folder named after the database, the time and, when
// given, what the copy is for: "Data-升级前-第1版-20261222-080400.mdb".
QString proposedPath(const QString &databasePath, const QDateTime &now,
                     const QString &purpose = QString());

// How a copy is checked before it is trusted. Verified, for every copy the
// program takes or restores: the engine's quick check (every page and every
// record whole, which finds a damaged page) and, for a new backup, each
// table's row count and the total of its row ids the same as in the live
// file at the moment of the copy. Full, on request, adds the comparison of
// every index with its table (the engine's integrity check), which takes
// many times longer on a large file.
enum class Check { Verified, Full };

// What a backup does when a file of the destination's name is there. A name
// the person chose replaces that file; the copies the program names itself
// never overwrite an earlier one: they take the next free name, the time's
// name followed by -2, -3, … (NextFree), or leave the file that is there
// and make none (KeepExisting: another counter made today's copy first).
enum class Naming { Replace, NextFree, KeepExisting };

// Writes a copy of the open database to destination, checks it (integrity,
// schema version) and only then puts it in place; a failed or interrupted
// backup leaves no file behind. The copy is readable and writable by the
// owner and the group only. A destination that is the live file itself,
// under any name or link, is refused. *written gets the path of the copy
// made (empty when KeepExisting found one there).
bool backup(DbConnection &live, const QString &destination, DbError *error,
            Check check = Check::Verified, Naming naming = Naming::Replace,
            QString *written = nullptr);

// Whether two paths name one file (also through links or "..").
bool sameFile(const QString &a, const QString &b);

// True when path is an intact database of this program, of this version or
// an older one.
bool checkBackup(const QString &path, DbError *error, Check check = Check::Verified);

// Puts the backup at source in place of the live database: makes a safety
// backup of the live file in the default folder (its path in *safetyCopy),
// then copies the backup into the live file in one all-or-nothing step that
// ends only once the backup has been checked and found fit.
// The live file is never left half restored. Afterwards nothing read from the
// live file before is valid any more: the program starts again.
bool restore(DbConnection &live, const QString &source, DbError *error,
             QString *safetyCopy = nullptr, Check check = Check::Verified);

// restore for the database file at path, also where there is none yet (a
// shop moving into the program folder): a file there is opened first, which
// plays back a journal of its own, then restored; with no file there, the
// backup is copied in as a new file, and a journal the database left behind
// when it was removed is taken away first, so that the engine never plays
// it into the new file. *safetyCopy stays empty when there was no file.
bool restoreFile(const QString &path, const QString &source, DbError *error,
                 QString *safetyCopy = nullptr, Check check = Check::Verified);

// The automatic backup of the day, taken at the first login of the day: when
// the default folder holds no automatic backup of today, makes one (its path
// in *made) and removes the automatic backups beyond the newest KeepAutomatic.
bool dailyBackup(DbConnection &live, const QDate &today, QString *made, DbError *error);

} // namespace Backup
