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
    if (!sums || sums->recordCount() != 1)
        return std::nullopt;
    SalesTotals totals;
    totals.lines = sums->valueAt(0, 0).toLongLong();
    totals.quantity = sums->valueAt(0, 1).toLongLong();
    totals.amount = Currency::fromUnits(sums->valueAt(0, 2).toLongLong());
    return totals;
}

QString SalesTotalsText(const SalesTotals &sold, const std::optional<SalesTotals> &returned)
{
    const QString line = QStringLiteral("共 %1 笔销售    售出 %2 本,金额 %3")
                             .arg(sold.lines)
                             .arg(sold.quantity)
                             .arg(sold.amount.toMoneyText());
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
