#pragma once

#include "DbError.h"
#include "SheetFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class DbConnection;

// Rows from a CSV file or a workbook into one of the program's tables: the
// master data, and (to move a whole shop from the older program) its sales,
// tallies and users. The file's header row names the table's own columns.
// Reading the file and converting its values needs no database; the preview
// and the import itself match the rows against the table as it stands, the
// import inside one transaction: all of it or nothing.
namespace TableImport {

// What an importable table expects.
struct Rules
{
    QString table;
    QString title;    // the table as the person knows it: "图书"
    QStringList keys; // the columns that find an existing row; empty: rows are only added
    QStringList required;
};
const QList<Rules> &tables();
const Rules *rules(QStringView table); // any letter case; nullptr when not importable

// The columns a file for the table may have, in the table's order (the
// auto-numbered ID is the database's own).
QStringList templateColumns(const Rules &rules);

// A line that cannot be imported, and why, in the program's words.
struct Refusal
{
    int line = 0;
    QString column;
    QString reason;
};

struct Row
{
    int line = 0;
    QVariantList values; // in the order of Data::columns, converted for their columns
};

// A file's rows read against a table.
struct Data
{
    const Rules *rules = nullptr;
    QStringList columns;        // the table's columns the header names, in the file's order
    QStringList unknownHeaders; // headers that name no column of the table
    QStringList ignoredHeaders; // columns the database fills itself (ID)
    QList<Row> rows;
    QList<Refusal> refusals; // every value that cannot be imported
    int refusedLines = 0;    // the lines those values stand on
    qint64 fileRows = 0;     // rows below the header
};

// Turns a user's clear password from the older program into its stored form;
// empty text when that fails.
using PasswordHasher = std::function<QString(const QString &password)>;

// Reads the rows (the first is the header) against the table: every value goes
// through the conversion the editors use, a password through hashPassword
// (one in the stored form already is kept). False, with *error, when nothing
// can be imported at all: a table that cannot be imported, an empty file, a
// header without a required column (all of them named) or naming one twice.
bool prepare(const QString &table, const QList<SheetRow> &sheet, const PasswordHasher &hashPassword,
             Data *data, QString *error);

// What to do with a row whose key matches a stored one (or one of an earlier
// line of the file).
enum class Existing { Ask, Update, Skip };

// Names that a row refers to and that the referenced table does not hold.
struct MissingNames
{
    QString table; // tblBookKind, tblUnit or tblStep
    QString title; // 类别, 单位, 等级
    QStringList names;
};

struct Counts
{
    qint64 added = 0;
    qint64 updated = 0;
    qint64 skipped = 0;
    qint64 existing = 0;      // rows that match stored ones while the choice is still Ask
    qint64 alreadyStored = 0; // rows the table held before (for tables whose rows are only added)
    QList<MissingNames> missing;
    // Lines whose values are sound but clash with the table: a user number that
    // belongs to another user. They are left out like the refused lines of Data.
    QList<Refusal> refusals;
};

// What the import would do with the table as it stands now; writes nothing.
bool preview(DbConnection &db, const Data &data, Existing existing, Counts *counts, DbError *error);

struct Options
{
    Existing existing = Existing::Ask;
    bool createMissing = false; // the person agreed that the missing names be added
    bool dropRefused = false;   // the person agreed to go on without the refused lines
    // Told every few hundred rows inside the transaction; false stops the
    // import and writes nothing.
    std::function<bool(qint64 done, qint64 total)> progress;
    // Run first inside the transaction (the person's rights, read where the
    // import writes); false declines the import with its error.
    std::function<bool(DbConnection &, DbError *)> check;
};

// The lines refused for their values and for the table together.
qint64 refusedLines(const Data &data, const Counts &counts);

// The import, in one BEGIN IMMEDIATE transaction: refuses (DbError::Refused)
// while lines are refused without dropRefused, or rows exist without a choice;
// *counts says what was done. False leaves the database as it was.
bool apply(DbConnection &db, const Data &data, const Options &options, Counts *counts,
           DbError *error);

// The preview in the program's words, and the refusals one to a line
// ("第 57 行, 书籍单价: “12,5”不是数字").
QString describe(const Data &data, const Counts &counts);
QString describe(const Refusal &refusal);

} // namespace TableImport
