#pragma once

#include "DbConnection.h"
#include "DbError.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>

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
// hold two names that a server takes for one; and the look-ups by name
// (FindByName) find on a file, after the index, the one row a server finds.
QString FoldCase(QStringView text);
// One character folded: A-Z to a-z, every other letter to its lower case.
char32_t FoldChar(char32_t c);
// The same, appended to a text.
void AppendFoldCase(QString *to, QStringView text);
// One part of a key made of several names: the name folded, then a separator
// that no name holds, so that the parts of two keys line up.
void AppendFoldedKeyPart(QString *key, QStringView name);
// Whether the text has a letter with a case outside A-Z and a-z: one that a
// file's NOCASE compares as it stands, and FoldCase does not.
bool HasCaseOutsideAToZ(QStringView text);

// The function the program gives its own connections to a file:
// vellomar_fold(text) is FoldCase(text). Only the look-ups by name use it, in
// their queries; no index, view or trigger does (the engine refuses it there),
// so the file stays readable and writable by any other program.
inline constexpr char FoldFunction[] = "vellomar_fold";

// Finds the rows of a query by names: select ("SELECT … FROM table") with
// " WHERE " and each of columns compared with its value of names, joined by
// AND, and then tail (" ORDER BY ID LIMIT 1"). First the engine's own
// comparison, through the index: on a server citext, which folds every
// letter, on a file NOCASE, which folds A-Z. When that finds nothing on a
// file and a name has a letter with a case outside A-Z (HasCaseOutsideAToZ),
// the query runs once more comparing those columns under FoldCase, which
// reads the whole table: so a file finds élan for a stored Élan as a server
// does, and pays for it only on such a miss. The checks that a name is given
// once (CheckNamesApart) leave at most one row of a folded name of a set of
// distinct names. A value that is no text is compared as it stands.
//
// On DbStatement::Row, *statement stands on the first row found, and may be
// stepped on to the others of the same query.
DbStatement::StepResult FindByName(DbConnection &db, const QString &select,
                                   const QStringList &columns, const QVariantList &names,
                                   const QString &tail, DbStatement *statement, DbError *error);
// The first row found so, each cell as the engine holds it; *found tells
// whether there was one. False when the database fails.
bool ReadRowByName(DbConnection &db, const QString &select, const QStringList &columns,
                   const QVariantList &names, const QString &tail, QVariantList *row, bool *found,
                   DbError *error);
// The name to record for a row found by a typed name: the typed text where a
// file's own comparison takes it for the stored name (the two differ in the
// case of A-Z at most), so that what was typed is kept as it always was, and
// the stored name otherwise, so that a file finds the row again by what it
// records, and its reports count the two together.
QString NameToRecord(const QString &typed, const QString &stored);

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
