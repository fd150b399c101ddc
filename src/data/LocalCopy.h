#pragma once

#include "DbError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class DbConnection;

// A counter's local copy of what selling needs, beside the program, for when
// the server cannot be reached: the members, levels, groups, categories,
// books with their codes, prices and stock, the payment kinds and the users'
// rows (their passwords as the salted hashes the server keeps). A file of the
// program's own schema, holding nothing else: no sales, no ledger. The server
// stays the record; the copy is only read, and refreshed from it.
namespace LocalCopy {

// The tables the copy holds. The server keeps a change number for each of
// them (Schema::changeNumberStatements): a table added here needs a schema
// step that gives it its number, and until it has one it is read whole at
// every refresh.
const QStringList &tables();

// Brings the copy at path up to the server's present state. The copy records
// the server's change number of each table it holds; only the tables whose
// number has moved since are read again, in one transaction of the server
// (one state of it) and one of the copy's file, so that the copy holds the
// old state or the new one whole. When nothing has moved the refresh costs
// one query of the server and the new time in the copy. A copy that is
// missing, unreadable or of another schema version is made anew, in full,
// in a new file beside path that then takes its place. A refresh that fails
// leaves the copy that was there as it was. A write to the copy of another
// kind (a sale recorded on it offline) makes the next refresh read that table
// again. From a file, which keeps no change numbers, every refresh reads
// every table.
bool refresh(DbConnection &server, const QString &path, DbError *error);

// When the copy at path was last refreshed; invalid when there is none, or it
// cannot be read.
QDateTime refreshedAt(const QString &path);

} // namespace LocalCopy
