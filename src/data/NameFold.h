#pragma once

#include "DbError.h"

#include <QString>
#include <QStringList>
#include <QStringView>

class DbConnection;
namespace Schema {
struct Table;
}

// Letter case as the program tells names apart. Two names are the same when
// they are equal with every letter in its lower case, one character at a time
// (Unicode's simple mapping): Élan and élan, ΑΒΓ and αβγ, and the full-width
// ＪＡＶＡ and ｊａｖａ of Chinese titles. A server compares its text (citext)
// this way. A file's NOCASE folds A-Z alone, and cannot do more without a
// collation of the program's own, which the sqlite3 tool and every other
// program reading the file would lack (an index with a collation they do not
// know refuses their queries and writes). So the checks that a name is given
// once compare with this fold on either engine, and a file never comes to
// hold two names that a server takes for one.
QString FoldCase(QStringView text);
// The same, appended to a text.
void AppendFoldCase(QString *to, QStringView text);
// One part of a key made of several names: the name folded, then a separator
// that no name holds, so that the parts of two keys line up.
void AppendFoldedKeyPart(QString *key, QStringView name);
// Whether the text has a letter with a case outside A-Z and a-z: one that a
// file's NOCASE compares as it stands, and FoldCase does not.
bool HasCaseOutsideAToZ(QStringView text);

// A row about to be saved: its ID (0 for a new one) and its values of one
// set of distinct names (Schema::distinctNames), in that set's order.
struct NamedRow
{
    qint64 id = 0;
    QStringList names;
};
// Refuses, in the words the engine uses for a unique index, a row of these
// that shares the names under FoldCase with another row, stored or among
// them. A row whose names are as stored is left alone, so that a pair the
// older program let in does not stop every save.
bool CheckNamesApart(DbConnection &db, const QString &table, const QStringList &columns,
                     const QList<NamedRow> &rows, DbError *error);

// The rows of a table that share one of its distinct names (Schema::distinctNames)
// under FoldCase, as texts that name them: "ID 3(小说、Élan)与 ID 7(小说、élan)".
// Empty when there are none; false when the table cannot be read.
bool FoldedDuplicates(DbConnection &db, const Schema::Table &table, QStringList *duplicates,
                      DbError *error);
