/*
 * Reads recorded receipts, the receipt number behind a sale, and the payment kinds back from the
 * database. Each function runs its query through the clsCurrentDb it is given, takes a null record
 * set as failure and copies db.lastError() out before returning. A receipt takes two queries, the
 * head first and then its lines, and reaches the caller only when both have succeeded.
 */
#include "Receipt.h"

#include "RecordSet.h"
#include "clsCurrentDb.h"

namespace {

// NULL becomes nullopt rather than zero, so that a cash sale paid to the exact sum, with change 0,
// stays apart from a sale that recorded no cash.
std::optional<Currency> money(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.value<Currency>();
}

} // namespace

bool ReadReceipt(clsCurrentDb &db, qint64 id, Receipt *receipt, bool *found, DbError *error)
{
    *found = false;
    const std::unique_ptr<RecordSet> head = db.OpenRecordset(
        QStringLiteral("SELECT ID, 卖书时间, 会员名称, 会员等级, CurrentUser, 合计金额, 付款方式, "
                       "实收金额, 找零金额 FROM tblReceipt WHERE ID = ?"),
        CursorType::Keyset, LockType::Optimistic, {id});
    if (!head) {
        *error = db.lastError();
        return false;
    }
    if (head->recordCount() == 0)
        return true;
    // Filled locally, so that a failure while reading the lines leaves the caller's receipt
    // untouched and *found false.
    Receipt r;
    r.id = head->valueAt(0, 0).toLongLong();
    r.time = head->valueAt(0, 1).toDateTime();
    r.member = head->valueAt(0, 2).toString();
    r.level = head->valueAt(0, 3).toString();
    r.user = head->valueAt(0, 4).toString();
    r.total = head->valueAt(0, 5).value<Currency>();
    r.payKind = head->valueAt(0, 6).toString();
    r.given = money(head->valueAt(0, 7));
    r.change = money(head->valueAt(0, 8));

    // Price and rate come from tblReceiptLine, which holds them as sold; the inner join leaves out
    // a line whose sale row is gone.
    const std::unique_ptr<RecordSet> lines = db.OpenRecordset(
        QStringLiteral("SELECT s.ID, s.书籍类别, s.书籍名称, s.书籍数量, l.书籍单价, l.等级打折率, "
                       "s.收入价格, s.备注 FROM tblReceiptLine l JOIN tblBookSell s ON s.ID = "
                       "l.销售ID WHERE l.小票ID = ? ORDER BY s.ID"),
        CursorType::Keyset, LockType::Optimistic, {id});
    if (!lines) {
        *error = db.lastError();
        return false;
    }
    for (int row = 0; row < lines->recordCount(); ++row) {
        ReceiptLine line;
        line.saleId = lines->valueAt(row, 0).toLongLong();
        line.category = lines->valueAt(row, 1).toString();
        line.book = lines->valueAt(row, 2).toString();
        line.quantity = lines->valueAt(row, 3).toInt();
        line.unitPrice = lines->valueAt(row, 4).value<Currency>();
        line.rate = lines->valueAt(row, 5).value<Currency>();
        line.amount = lines->valueAt(row, 6).value<Currency>();
        line.note = lines->valueAt(row, 7).toString();
        r.lines << line;
    }
    *receipt = r;
    *found = true;
    return true;
}

qint64 ReceiptOfSale(clsCurrentDb &db, qint64 saleId, DbError *error)
{
    const std::unique_ptr<RecordSet> rs =
        db.OpenRecordset(QStringLiteral("SELECT 小票ID FROM tblReceiptLine WHERE 销售ID = ?"),
                         CursorType::Keyset, LockType::Optimistic, {saleId});
    if (!rs) {
        *error = db.lastError();
        return -1;
    }
    return rs->recordCount() > 0 ? rs->valueAt(0, 0).toLongLong() : 0;
}

bool ReadPayKinds(clsCurrentDb &db, QList<PayKind> *kinds, DbError *error)
{
    const std::unique_ptr<RecordSet> rs =
        db.OpenRecordset(QStringLiteral("SELECT 付款方式, 现金 FROM tblPayKind ORDER BY ID"));
    if (!rs) {
        *error = db.lastError();
        return false;
    }
    // Cleared only after the read succeeded, so a failed read leaves the caller's old list in
    // place.
    kinds->clear();
    for (int row = 0; row < rs->recordCount(); ++row)
        kinds->append({rs->valueAt(row, 0).toString(), rs->valueAt(row, 1).toBool()});
    return true;
}
