#pragma once

#include "DbError.h"
#include "SheetFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DbConnection;

// Rows from a CSV file or a workbook into one of the program's tables: the
// master data, and (to move a whole shop from the older program) its sales,
// tallies and users. The file's header row names the table's own columns.
//
// The file is read one row at a time and never held: the preview reads it
// once against the table as it stands, the import once more inside one
// transaction, all of it or nothing. Both run the same checks of every value
// against every rule of its column, so that what the preview lists is exactly
// what the import refuses. What is kept between rows is what the checks need:
// the keys of the rows and the lines they stand on, not the rows.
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

// Why a table cannot be imported, naming those that can.
QString notImportable(const QString &table);

// The columns a file for the table may have, in the table's order (the
// auto-numbered ID is the database's own); a book's also its codes.
QStringList templateColumns(const Rules &rules);

// The column of a book file that holds the book's codes (BookCode), several
// parted by ";". They are read with BookCode::check: a text that is no code
// refuses its line, a wrong check digit is a warning and the code is kept
// marked unchecked. An added book gets them, an updated one gets those it
// lacks; no code of a book is taken away.
inline constexpr char16_t BookCodesColumn[] = u"ISBN";

// The most characters a text of the shop's tables may have: what one cell of
// a spreadsheet holds, so that every stored text can be exported whole.
inline constexpr qsizetype LongestText = SheetCellLimit;

// A line that cannot be imported, or one imported otherwise than written, and
// why, in the program's words.
struct Refusal
{
    int line = 0;
    QString column;
    QString reason;
};

// Opens the file for one pass over its rows; nullptr with *error when it
// cannot be opened.
using SheetSource = std::function<std::unique_ptr<SheetReader>(QString *error)>;
SheetSource fileSource(const QString &path);
SheetSource rowsSource(const QList<SheetRow> &rows); // the header first

// Turns a user's clear password from the older program into its stored form;
// empty text when that fails.
using PasswordHasher = std::function<QString(const QString &password)>;

// What to do with a row whose key matches a stored one.
enum class Existing { Ask, Update, Skip };

// Names that a row refers to and that the referenced table does not hold.
struct MissingNames
{
    QString table; // tblBookKind, tblUnit or tblStep
    QString title; // 类别, 单位, 等级
    QStringList names;
};

// What a pass over the file found, and what it did or would do.
struct Report
{
    const Rules *rules = nullptr; // set once the header is read
    QStringList columns;          // the table's columns the header names, in the file's order
    QStringList unknownHeaders;   // headers that name no column of the table
    QStringList ignoredHeaders;   // columns the database fills itself (ID)
    qint64 fileRows = 0;          // rows below the header
    // Every line that cannot be imported: its values, a key an earlier line
    // has, a clash with the table (a user number of another user).
    QList<Refusal> refusals;
    qint64 refusedLines = 0;
    qint64 unlistedRefusals = 0; // past the ShownRefusals listed
    // Lines imported, but otherwise than written: an impossible date left
    // empty, a user without a password, a date cell in a text column.
    QList<Refusal> warnings;
    qint64 unlistedWarnings = 0;
    qint64 added = 0;
    qint64 updated = 0;
    qint64 skipped = 0;
    qint64 existing = 0;      // rows that match stored ones while the choice is Ask
    qint64 codes = 0;         // codes of books added or updated (BookCodesColumn)
    qint64 alreadyStored = 0; // rows the table held before (for tables whose rows are only added)
    QList<MissingNames> missing;
};

// The most refusals and warnings a report lists one by one; the rest are counted.
inline constexpr qsizetype ListedRefusals = 100000;

struct Options
{
    Existing existing = Existing::Ask;
    bool createMissing = false; // the person agreed that the missing names be added
    bool dropRefused = false;   // the person agreed to go on without the refused lines
    PasswordHasher hashPassword;
    // The person importing, recorded with the movements of the books' stock.
    QString user;
    // Run first inside the transaction (the person's rights, read where the
    // import writes); false declines the import with its error.
    std::function<bool(DbConnection &, DbError *)> check;
    // Told every few hundred rows inside the transaction, with the rows the
    // preview counted; false stops the import and writes nothing.
    std::function<bool(qint64 done, qint64 total)> progress;
    qint64 expectedRows = 0;
};

// Reads the file against the table as it stands now; writes nothing. False,
// with *error, when nothing can be imported at all: a table that cannot be
// imported, a file that cannot be read, an empty file, a header without a
// required column (all of them named) or naming one twice.
bool preview(DbConnection &db, const QString &table, const SheetSource &source,
             const Options &options, Report *report, DbError *error);

// The import, reading the file once more in one BEGIN IMMEDIATE transaction:
// refuses (DbError::Refused) while lines are refused without dropRefused, or
// rows exist without a choice; *report says what was done. False leaves the
// database as it was.
bool apply(DbConnection &db, const QString &table, const SheetSource &source,
           const Options &options, Report *report, DbError *error);

// The report in the program's words, and one refusal or warning to a line
// ("第 57 行,书籍单价:“12,5”:需要一个数字").
QString describe(const Report &report);
QString describe(const Refusal &refusal);

} // namespace TableImport
