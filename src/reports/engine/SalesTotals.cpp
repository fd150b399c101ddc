/*
 * Sums sales, returns and payments, and words the results for the lines under the lists. Sales are
 * added up from rows already read, while returns and payments are summed by the database and come
 * back as whole Currency units. A failed read travels as nullopt as far as the text functions,
 * which say so instead of showing zero.
 */
#include "SalesTotals.h"

#include "PeriodFilter.h"
#include "RecordSet.h"
#include "clsCurrentDb.h"

SalesTotals SumSales(const RecordSet &rows, const QString &quantityField,
                     const QString &amountField)
{
    SalesTotals totals;
    totals.lines = rows.recordCount();
    const int quantity = rows.fieldIndex(quantityField);
    const int amount = rows.fieldIndex(amountField);
    for (int row = 0; row < totals.lines; ++row) {
        // An empty quantity converts to 0 by itself; an empty amount is skipped below, though its
        // row still counts as a line.
        totals.quantity += rows.valueAt(row, quantity).toLongLong();
        const QVariant value = rows.valueAt(row, amount);
        if (!value.isNull())
            totals.amount = totals.amount + value.value<Currency>();
    }
    return totals;
}

std::optional<SalesTotals> SumReturns(clsCurrentDb &db, const PeriodCondition &period)
{
    // The period's index on the return's date finds the rows; the sums are the engine's.
    const QString where = period.isEmpty() ? QString() : QStringLiteral(" WHERE ") + period.where;
    const std::unique_ptr<RecordSet> sums = db.OpenRecordset(
        QStringLiteral("SELECT count(*), coalesce(sum(退货数量), 0), coalesce(sum(退款金额), 0) "
                       "FROM tblBookReturn") +
            where,
        CursorType::Keyset, LockType::Optimistic, period.params);
    // Aggregates without GROUP BY give one row even when nothing matches, so a period without
    // returns yields zeros and any other row count is a failure.
    if (!sums || sums->recordCount() != 1)
        return std::nullopt;
    SalesTotals totals;
    totals.lines = sums->valueAt(0, 0).toLongLong();
    totals.quantity = sums->valueAt(0, 1).toLongLong();
    totals.amount = Currency::fromUnits(sums->valueAt(0, 2).toLongLong());
    return totals;
}

std::optional<QList<PaymentTotal>> SumPayments(clsCurrentDb &db, const PeriodCondition &period)
{
    const QString where = period.isEmpty() ? QString() : QStringLiteral(" WHERE ") + period.where;
    // The LEFT JOIN keeps receipts whose kind is not in tblPayKind. Their k.ID is null, and
    // coalesce gives them the largest 32-bit integer, so they sort after the listed kinds and by
    // name among themselves.
    const std::unique_ptr<RecordSet> sums = db.OpenRecordset(
        QStringLiteral(
            "SELECT r.付款方式, sum(r.合计金额) FROM tblReceipt r LEFT JOIN tblPayKind k "
            "ON k.付款方式 = r.付款方式") +
            where +
            QStringLiteral(" GROUP BY r.付款方式 ORDER BY coalesce(min(k.ID), 2147483647), "
                           "r.付款方式"),
        CursorType::Keyset, LockType::Optimistic, period.params);
    if (!sums)
        return std::nullopt;
    QList<PaymentTotal> paid;
    for (int row = 0; row < sums->recordCount(); ++row)
        paid.append({sums->valueAt(row, 0).toString(),
                     Currency::fromUnits(sums->valueAt(row, 1).toLongLong())});
    return paid;
}

QString PaymentTotalsText(const std::optional<QList<PaymentTotal>> &paid)
{
    // Unreadable payments get a notice, while a period without receipts adds no text at all.
    if (!paid)
        return QStringLiteral("    付款方式无法读取");
    if (paid->isEmpty())
        return QString();
    QStringList kinds;
    for (const PaymentTotal &p : *paid)
        kinds << (p.kind.isEmpty() ? QStringLiteral("未记付款方式") : p.kind) + u' ' +
                     p.amount.toMoneyText();
    return QStringLiteral("    付款: ") + kinds.join(QStringLiteral(", "));
}

QString SalesTotalsText(const SalesTotals &sold, const std::optional<SalesTotals> &returned)
{
    const QString line = QStringLiteral("共 %1 笔销售    售出 %2 本,金额 %3")
                             .arg(sold.lines)
                             .arg(sold.quantity)
                             .arg(sold.amount.toMoneyText());
    // Without the returns no net can be given, so the line ends with a notice. Otherwise 10 copies
    // sold and 2 returned show a net of 8.
    if (!returned)
        return line + QStringLiteral("    退货无法读取");
    return line + QStringLiteral("    退货 %1 本,退款 %2    净售 %3 本,金额 %4")
                      .arg(returned->quantity)
                      .arg(returned->amount.toMoneyText())
                      .arg(sold.quantity - returned->quantity)
                      .arg((sold.amount - returned->amount).toMoneyText());
}

QString ReturnTotalsText(const SalesTotals &returned)
{
    return QStringLiteral("共 %1 笔退货    退货 %2 本,退款 %3")
        .arg(returned.lines)
        .arg(returned.quantity)
        .arg(returned.amount.toMoneyText());
}
