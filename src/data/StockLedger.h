#pragma once

#include "DbError.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

class DbConnection;
struct RowChange;

// The stock ledger: every change of a book's stock (tblBook.书籍数量) is a
// signed movement in tblStockMove, written in the transaction of the change,
// with the stock it left, its kind, the sale, return or stock-taking it
// belongs to, the time and the user. The movements of a book add up to its
// stock; FindDiscrepancies() lists the books where they do not.
//
// Every path that changes a stock goes through here: ChangeStock() where the
// change is a number of copies (a sale, a return, a stock-taking), and
// RecordChange() where a save has already written the new stock itself (the
// stock-in editor, an import that updates books).
namespace StockLedger {

enum class Kind {
    Opening,         // 期初: the stock a book had when the ledger began
    StockIn,         // 入库: a new book, or copies added in the stock-in editor
    Sale,            // 售出
    Return,          // 退货
    Void,            // 作废
    CountAdjustment, // 盘点调整: the difference a stock-taking found
    Import,          // 导入
    Edit,            // 修改: a stock lowered by hand, or a book deleted with its stock
    // 离线冲突: copies a basket sold at a counter away from the server that
    // the stock no longer had when the basket arrived (another counter sold
    // them meanwhile); added before the sale's movement, so that the stock
    // stays at zero or above and the movements still add up to it.
    Conflict,
};
// The kind as the ledger stores and shows it.
QString kindText(Kind kind);

struct Change
{
    Change(qint64 book, qint64 change, Kind kind, QString user = {}, qint64 sale = 0,
           qint64 returned = 0, qint64 count = 0, QDateTime when = {})
        : book(book)
        , change(change)
        , kind(kind)
        , user(std::move(user))
        , sale(sale)
        , returned(returned)
        , count(count)
        , when(std::move(when))
    {}

    qint64 book; // the tblBook row's ID
    qint64 change;
    Kind kind;
    QString user;
    qint64 sale;     // the tblBookSell row, or 0
    qint64 returned; // the tblBookReturn row, or 0
    qint64 count;    // the tblStockCount row, or 0
    QDateTime when;  // the local clock's now when not valid
};

// Changes the book's stock by change.change and records the movement, inside
// the caller's transaction. *done is false, and nothing is written, when the
// book is gone or its stock would fall below zero; *stockAfter (when given)
// gets the new stock. False when the database fails (a stock above the
// column's range is a BadValue).
bool ChangeStock(DbConnection &connection, const Change &change, bool *done, DbError *error,
                 qint64 *stockAfter = nullptr);

// Records the movement of a stock the caller has just written itself, in the
// same transaction: from stockAfter - change.change to stockAfter. A change of
// 0 records nothing.
bool RecordChange(DbConnection &connection, const Change &change, qint64 stockAfter,
                  DbError *error);

// The movement of a book's stock that a record set's save or delete has just
// written (a RecordSet row-change hook): a new book and a raised stock are
// 入库, a lowered stock and a deleted book's stock 修改. Rows of other tables,
// and saves that leave the stock as it was, record nothing.
bool RecordEditedStock(DbConnection &connection, const RowChange &row, const QString &user,
                       DbError *error);

// One movement of its whole stock for every book with an ID above afterId, in
// one statement: the opening movements of every book when the ledger begins
// (Kind::Opening, also for a stock of 0, for the books without a movement),
// or the books an import has just added (those with copies).
// The movements' time is when (the local clock's now when not valid).
bool RecordStocks(DbConnection &connection, Kind kind, qint64 afterId, const QString &user,
                  DbError *error, const QDateTime &when = {});

// A book whose movements do not add up to its stock; a book deleted while its
// movements do not add up to 0 is listed with a stock of 0 and no names.
struct Discrepancy
{
    qint64 book = 0;
    QString category;
    QString title;
    qint64 stock = 0;
    qint64 movements = 0; // their sum
};
bool FindDiscrepancies(DbConnection &connection, QList<Discrepancy> *found, DbError *error);
// "图书 ID 12(小说 / 围城):库存 5 本,库存变动合计 4 本"
QString describe(const Discrepancy &discrepancy);
// What a check that found some says after them.
QString discrepancySummary(qsizetype books);

} // namespace StockLedger
