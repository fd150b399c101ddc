/*
 * Takes copies of one recorded sale back into stock and works out the refund. CommitReturn first
 * checks the entry by itself, then gives RunCommitWork a closure that does the rest inside one
 * transaction. The closure reads the sale together with its earlier returns, refuses what does not
 * fit, finds the book's stock row, computes the refund, inserts the return row and raises the
 * stock. Reading and writing in the same transaction is what keeps two counters from returning the
 * same copies twice. The sale row itself is not changed: what has come back is summed from
 * tblBookReturn at each read.
 */
#include "SaleReturn.h"

#include "CommitWork.h"
#include "NameFold.h"
#include "ReadRow.h"
#include "Schema.h"
#include "StockLedger.h"

#include <QVariantList>

namespace {

// The negation is done in unsigned arithmetic because the lowest qint64 has no positive
// counterpart, and -v would overflow on it.
quint64 magnitude(qint64 v)
{
    return v < 0 ? quint64(0) - quint64(v) : quint64(v);
}

// amount × k ÷ n to the ten-thousandth, halves away from zero, for 0 ≤ k ≤ n.
// Split as amount = d·n + m so that no product leaves 64 bits: d·k ≤ amount,
// and m·k < n² with n a 32-bit quantity.
Currency share(Currency amount, quint64 k, quint64 n)
{
    const quint64 a = magnitude(amount.units());
    const quint64 d = a / n;
    const quint64 m = a % n;
    const quint64 part = m * k;
    quint64 units = d * k + part / n;
    // Rounds on the magnitude, before the sign is put back, which is what makes halves go away
    // from zero. For 5 units, k = 1 and n = 2: d = 2, m = 1, part = 1, so units starts at 2, and 1
    // * 2 >= 2 raises it to 3; for -5 units the result is -3.
    if ((part % n) * 2 >= n)
        ++units;
    return Currency::fromUnits(amount.units() < 0 ? qint64(quint64(0) - units) : qint64(units));
}

// The entry's own faults, which need no look at the file.
QString entryProblem(const ReturnEntry &entry, ReturnOutcome::Field *field)
{
    if (entry.quantity < 1) {
        *field = ReturnOutcome::Quantity;
        return QStringLiteral("退货数量至少是 1 本,本次退货失败！");
    }
    if (entry.reason.trimmed().isEmpty()) {
        *field = ReturnOutcome::Reason;
        return QStringLiteral("请填写退货原因,本次退货失败！");
    }
    // An empty text means the entry has no fault; *field is then left as it was.
    return QString();
}

} // namespace

bool ReadSaleLine(DbConnection &connection, qint64 saleId, SaleLine *line, bool *found,
                  DbError *error)
{
    QVariantList row;
    // The subquery sums without GROUP BY, so it gives exactly one row even for a sale with no
    // returns, and coalesce turns its NULLs into 0. Whether a row is found therefore depends on
    // the sale alone. Both places use ?1, so the ID is bound once.
    if (!ReadRow(connection,
                 QStringLiteral("SELECT s.ID, s.会员名称, s.书籍类别, s.书籍名称, s.书籍数量, "
                                "s.收入价格, s.卖书时间, coalesce(r.returned, 0), "
                                "coalesce(r.refunded, 0), coalesce(r.voided, 0) "
                                "FROM tblBookSell s LEFT JOIN (SELECT sum(退货数量) AS returned, "
                                "sum(退款金额) AS refunded, max(作废) AS voided FROM tblBookReturn "
                                "WHERE 销售ID = ?1) r ON true WHERE s.ID = ?1"),
                 {saleId}, &row, found, error))
        return false;
    // A missing sale is no database failure: the result is true, and *line keeps what it held.
    if (!*found)
        return true;
    SaleLine l;
    l.id = row[0].toLongLong();
    l.member = row[1].toString();
    l.category = row[2].toString();
    l.book = row[3].toString();
    l.quantity = row[4].toLongLong();
    l.amount = Currency::fromUnits(row[5].toLongLong());
    // A stored time that does not parse gives an invalid date. CommitReturn then refuses a void of
    // the sale, but an ordinary return does not look at the date.
    l.date =
        QDateTime::fromString(row[6].toString(), QLatin1StringView(Schema::DateTimeStorageFormat));
    l.returned = row[7].toLongLong();
    l.refunded = Currency::fromUnits(row[8].toLongLong());
    l.voided = row[9].toLongLong() != 0;
    *line = l;
    return true;
}

QString ReturnedAllText(const SaleLine &line)
{
    return QStringLiteral("这笔销售的 %1 本书已经全部退回,不能再退货。").arg(line.quantity);
}

Currency RefundFor(const SaleLine &line, qint64 quantity)
{
    // Out of range gives a default Currency instead of a refund. The check also keeps the divisor
    // in share at 1 or more.
    if (line.quantity < 1 || quantity < 1 || line.returned + quantity > line.quantity)
        return Currency();
    // Takes the rounded share of all copies back so far and subtracts what was already paid, so
    // rounding does not pile up. Three copies sold for 10000 units and returned one at a time
    // refund 3333, then 6667 - 3333 = 3334, then 10000 - 6667 = 3333.
    return share(line.amount, quint64(line.returned + quantity), quint64(line.quantity)) -
           line.refunded;
}

ReturnOutcome CommitReturn(clsCurrentDb &db, const ReturnEntry &entry)
{
    ReturnOutcome result;
    if (const QString problem = entryProblem(entry, &result.field); !problem.isEmpty()) {
        result.status = ReturnOutcome::Refused;
        result.message = problem;
        return result;
    }
    // Fixed before the work starts, so the day check of a void, the return row and the stock
    // movement share one moment, even if the work is run more than once.
    const QDateTime when = entry.when.isValid() ? entry.when : QDateTime::currentDateTime();
    const CommitTexts texts{QStringLiteral("本次退货失败,没有保存:%1"),
                            QStringLiteral("退货没有完成。")};
    const auto work = [&](DbConnection &connection, ReturnOutcome &attempt, DbError *error) {
        // Comes before any reading of the sale. An error of kind Refused becomes a refusal with
        // the check's own message; another kind is passed on as a failure.
        if (entry.check && !entry.check(connection, error)) {
            if (error->kind == DbError::Refused)
                return RefuseCommit(error, &attempt, ReturnOutcome::NoField, error->message);
            return false;
        }
        bool found = false;
        // Read straight into the attempt, so that a refusal also carries the line as it stands
        // now; the return dialog refreshes its figures from it.
        if (!ReadSaleLine(connection, entry.saleId, &attempt.line, &found, error))
            return false;
        const SaleLine &line = attempt.line;
        if (!found)
            return RefuseCommit(
                error, &attempt, ReturnOutcome::NoField,
                QStringLiteral("找不到这笔销售(ID %1),本次退货失败！").arg(entry.saleId));
        if (line.returnable() == 0)
            return RefuseCommit(error, &attempt, ReturnOutcome::Quantity, ReturnedAllText(line));
        // With the entry's own check for at least 1, this leaves a quantity from 1 to
        // returnable(), the range RefundFor needs.
        if (entry.quantity > line.returnable())
            return RefuseCommit(error, &attempt, ReturnOutcome::Quantity,
                                QStringLiteral("退货数量大于可退数量(这笔销售还可退 %1 本),"
                                               "本次退货失败！")
                                    .arg(line.returnable()));
        if (entry.isVoid) {
            // The day is compared with the moment of the return, not with the clock, so an entry
            // with its own time is judged by that time.
            if (!line.date.isValid() || line.date.date() != when.date())
                return RefuseCommit(error, &attempt, ReturnOutcome::NoField,
                                    QStringLiteral("只能作废当天的销售,这笔销售的日期是 %1。"
                                                   "请改用退货。")
                                        .arg(line.date.date().toString(u"yyyy-MM-dd")));
            // A sale of 3 with 1 copy back cannot be voided, not even for the 2 that are left. A
            // void that passes therefore refunds the whole recorded amount.
            if (line.returned > 0 || entry.quantity != line.quantity)
                return RefuseCommit(error, &attempt, ReturnOutcome::Quantity,
                                    QStringLiteral("作废要退回整笔销售的 %1 本,这笔销售已经退回了 "
                                                   "%2 本。请改用退货。")
                                        .arg(line.quantity)
                                        .arg(line.returned));
        }

        QVariantList row;
        // The sale line names its book by category and title, not by an ID, so the stock row has
        // to be looked up again; among several matches the lowest ID is taken.
        if (!ReadRowByName(connection, QStringLiteral("SELECT ID, 书籍数量 FROM tblBook"),
                           {QStringLiteral("书籍类别"), QStringLiteral("书籍名称")},
                           {line.category, line.book}, QStringLiteral(" ORDER BY ID LIMIT 1"), &row,
                           &found, error))
            return false;
        if (!found)
            return RefuseCommit(error, &attempt, ReturnOutcome::NoField,
                                QStringLiteral("库里已经没有“%1”类的书籍“%2”,书不能放回库存,"
                                               "本次退货失败！请先把这本书入库。")
                                    .arg(line.category, line.book));
        const qint64 bookId = row[0].toLongLong();
        const qint64 stock = row[1].toLongLong();
        // Subtracting from the limit avoids a sum that could pass it. For a return of 2, a stock
        // of the limit less 2 is still accepted, and one copy more is refused.
        if (stock > Schema::IntegerMax - entry.quantity)
            return RefuseCommit(
                error, &attempt, ReturnOutcome::Quantity,
                QStringLiteral("书籍“%1”的库存数已经到了上限,本次退货失败！").arg(line.book));

        attempt.refund = RefundFor(line, entry.quantity);
        // Inserted before the stock changes, because the stock movement records the new return's
        // ID.
        if (!connection.insert(QStringLiteral("INSERT INTO tblBookReturn (销售ID, 退货数量, "
                                              "退款金额, 退货时间, 退货原因, 作废, CurrentUser) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING ID"),
                               {entry.saleId, entry.quantity, QVariant::fromValue(attempt.refund),
                                when, entry.reason, entry.isVoid, entry.user},
                               &attempt.returnId, error))
            return false;
        bool changed = false;
        if (!StockLedger::ChangeStock(
                connection,
                {bookId, entry.quantity,
                 entry.isVoid ? StockLedger::Kind::Void : StockLedger::Kind::Return, entry.user,
                 entry.saleId, attempt.returnId, 0, when},
                &changed, error, &attempt.stockAfter))
            return false;
        // No stock row was changed, so the refusal must also undo the return row inserted above;
        // otherwise a refund would stand without its copies back in stock.
        if (!changed)
            return RefuseCommit(
                error, &attempt, ReturnOutcome::NoField,
                QStringLiteral("书籍“%1”的库存刚被删除,本次退货失败！").arg(line.book));
        // Set last: until here the attempt keeps its initial status, Failed.
        attempt.status = ReturnOutcome::Recorded;
        return true;
    };
    return RunCommitWork(db, texts, &ReturnOutcome::returnId, work);
}
