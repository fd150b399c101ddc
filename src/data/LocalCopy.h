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

// The tables the copy holds.
const QStringList &tables();

// Makes the copy at path anew from the server: every row of its tables, read
// in one transaction of the server (one state of it), written into a new file
// beside path, which then takes the old copy's place. A refresh that fails
// leaves the copy that was there as it was. (Every refresh is a full one.)
bool refresh(DbConnection &server, const QString &path, DbError *error);

// When the copy at path was last refreshed; invalid when there is none, or it
// cannot be read.
QDateTime refreshedAt(const QString &path);

} // namespace LocalCopy
