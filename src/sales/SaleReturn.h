#pragma once

#include "Currency.h"
#include "DbError.h"

#include <QDateTime>
#include <QString>

#include <functional>

class clsCurrentDb;
class DbConnection;

// One recorded sale line (a tblBookSell row) with what its returns have taken
// back so far.
struct SaleLine
{
    qint64 id = 0;
    QString member;
    QString category;
    QString book;
    qint64 quantity = 0;
    Currency amount;     // as recorded; an empty amount counts as 0
    QDateTime date;      // 卖书时间
    qint64 returned = 0; // copies taken back by earlier returns
    Currency refunded;   // what those returns refunded
    bool voided = false; // one of them was a void

    qint64 returnable() const { return quantity > returned ? quantity - returned : 0; }
};

// Reads the sale line with its returns; *found is false when there is no
// such sale. False when the database fails.
bool ReadSaleLine(DbConnection &connection, qint64 saleId, SaleLine *line, bool *found,
                  DbError *error);

// What a return of a line whose copies all came back already is told.
QString ReturnedAllText(const SaleLine &line);

// The refund of `quantity` more copies of the line. The refund of the first k
// copies of a line is its amount × k ÷ its quantity, rounded to the
// ten-thousandth, halves away from zero; a return refunds that for the copies
// returned so far, itself included, less what the earlier returns refunded.
// So the parts of a line add up to its amount exactly once every copy is back,
// what has been refunded so far is never more than half a ten-thousandth from
// its exact share, and no part more than one ten-thousandth from its own.
// quantity must be 1 to line.returnable().
Currency RefundFor(const SaleLine &line, qint64 quantity);

// What the clerk entered for one return.
struct ReturnEntry
{
    qint64 saleId = 0;
    qint64 quantity = 0;
    QString reason; // required; blanks alone are no reason
    QString user;   // the logged-in user's name
    // A void: the whole line taken back on the day of the sale, for a sale
    // entered by mistake.
    bool isVoid = false;
    QDateTime when; // the moment of the return; the local clock's now when empty
    // Run first inside the transaction (the clerk's rights, read where the
    // return is written); false declines the return with its error.
    std::function<bool(DbConnection &, DbError *)> check;
};

// How one CommitReturn ended. On every status but Recorded nothing was written.
struct ReturnOutcome
{
    enum Status {
        Recorded,
        Refused, // the entry does not fit the sale or the stock; message says why
        Failed,  // the database failed (busy, disk full, read-only); error says why
    };
    enum Field { NoField, Quantity, Reason };

    Status status = Failed;
    Field field = NoField;
    QString message; // for the person, in the program's words; empty when Recorded

    SaleLine line;   // the line as it stood inside the transaction, before this return
    Currency refund; // the amount refunded (or that would be)
    qint64 stockAfter = 0;
    qint64 returnId = 0; // the new tblBookReturn row
    DbError error;
};

// Records one return as one BEGIN IMMEDIATE transaction: reads the sale line
// and the returns it already has, refuses a quantity outside 1 to what is
// left, an empty reason, a void that is not of the whole line on the day of
// its sale, and a book that is no longer in the stock; then inserts the
// tblBookReturn row with the refund computed here (RefundFor) and puts the
// copies back on the book's stock row, the one the sale took them from (the
// first row of that category and title). All or nothing, also with several
// copies of the program returning the same line at once.
ReturnOutcome CommitReturn(clsCurrentDb &db, const ReturnEntry &entry);
