#pragma once

#include "DbError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class DbConnection;
class SheetReader;

// Stock-taking (盘点): an administrator starts a count, the copies on the
// shelf are counted book by book (typed, scanned or loaded from a sheet),
// and applying the count writes one 盘点调整 movement for every counted book
// whose shelf differs from the ledger.
//
// Sales and returns go on while the count does. A counted figure is compared
// with the stock the ledger held when it was counted (kept with it), never
// with the stock at the count's start, so that a copy sold during the count
// is no loss; applying adds the difference to the stock as it stands then.
// Each function is one transaction of its own (or part of the caller's).
namespace StockCount {

struct Count
{
    qint64 id = 0; // 0: none
    QDateTime started;
    QString user;
};

// The count going on; count->id is 0 when there is none.
bool current(DbConnection &connection, Count *count, DbError *error);
// Starts a count; refused while another is going on.
bool start(DbConnection &connection, const QString &user, Count *count, DbError *error);

// The copies of one book counted: set to quantity, or with add added to what
// was counted before; *counted gets the book's counted figure now.
bool record(DbConnection &connection, qint64 countId, qint64 book, qint64 quantity, bool add,
            const QString &user, qint64 *counted, DbError *error);

// One book of the variance report.
struct Line
{
    qint64 book = 0;
    QString category;
    QString title;
    qint64 atStart = 0;    // the stock the ledger held when the count started
    qint64 movedSince = 0; // its movements since then (until the book was counted)
    bool counted = false;
    qint64 countedQuantity = 0;
    qint64 difference = 0; // counted less the ledger's stock when counted
};
// The statement of the variance report, for a record set: one row per book
// with its ID and the columns of Line under their names on the screen; the
// count's ID is bound twice, then its start position.
QString varianceQuery();
bool variance(DbConnection &connection, qint64 countId, QList<Line> *lines, DbError *error);

// Applies the count: a 盘点调整 movement for every counted book with a
// difference, and the count marked applied, all in one transaction. Refused,
// writing nothing, when the count is not going on or a book is gone or would
// fall below zero (named). *adjusted gets the number of books changed.
bool apply(DbConnection &connection, qint64 countId, const QString &user, int *adjusted,
           DbError *error);
// Drops the count: nothing of it changes any stock.
bool drop(DbConnection &connection, qint64 countId, const QString &user, DbError *error);

// Finds the book of a typed or scanned text: a code, or the title (and, when
// a title is on several books, every one of them). Empty when none.
struct Book
{
    qint64 id = 0;
    QString category;
    QString title;
};
bool findBooks(DbConnection &connection, const QString &text, QList<Book> *books, DbError *error);

// Loads counted figures from a sheet whose header names 书籍类别, 书籍名称
// and 盘点数量 (or 条码 and 盘点数量), in one transaction: a line that names
// no book, or a figure that is not a whole number from 0, is listed in
// *refusals ("第 3 行:…") and nothing is loaded while any is.
bool load(DbConnection &connection, qint64 countId, SheetReader &reader, const QString &user,
          int *loaded, QStringList *refusals, DbError *error);

} // namespace StockCount
