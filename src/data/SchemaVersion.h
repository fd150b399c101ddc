#pragma once

#include "DbError.h"

#include <QString>

class DbConnection;

// Which version of this program's schema a database file holds, and the one
// ordered path of upgrades from the older versions to the present one.
//
// The version lives in the file's header (PRAGMA user_version) and the
// file's owner in its application id: both are read without a table, are set
// inside the same transaction as the change they describe, and are copied with
// the file by every backup. Files written before versions were recorded carry
// neither; they are recognised by the nine tables of version 1 and count as version 1.
// On a server both are one row of a small table, vellomar_version; a server
// database is upgraded along the same path, each step in its server form.
namespace SchemaVersion {

inline constexpr int Unversioned = 1;
inline constexpr int Current = 16;
// "VLMR": marks a file as this program's database.
inline constexpr int ApplicationId = 0x564C4D52;

enum class FileKind {
    Current, // holds the present schema
    Older,   // one of ours, from an older version: upgrade() brings it up to date
    Newer,   // written by a newer version of the program: must be left untouched
    Foreign, // an SQLite database, but not one of this program
};

struct FileVersion
{
    FileKind kind = FileKind::Foreign;
    int version = 0;
};

// Reads the version of the open file; false when it cannot be read.
bool read(DbConnection &connection, FileVersion *version, DbError *error);

// The refusal for a file that is newer or foreign, in the program's words and
// naming the file; empty text for a file that may be used.
QString refusal(const FileVersion &version, const QString &path);

// Runs every upgrade step from the file's version to Current, each step in one
// transaction with the new version number, so that an interrupted upgrade
// leaves the file at the last finished step. A file already current is left
// alone. Another copy upgrading at the same moment is harmless: each step
// checks the version again inside its transaction.
bool upgrade(DbConnection &connection, DbError *error);

// Marks a new file made with the present schema; runs inside its transaction.
bool stampNew(DbConnection &connection, DbError *error);

} // namespace SchemaVersion
