#include "SalesTotals.h"

#include "RecordSet.h"

SalesTotals SumSales(const RecordSet &sales)
{
    SalesTotals totals;
    totals.sales = sales.recordCount();
    const int quantity = sales.fieldIndex(QStringLiteral("书籍数量"));
    const int amount = sales.fieldIndex(QStringLiteral("收入价格"));
    for (int row = 0; row < totals.sales; ++row) {
        totals.quantity += sales.valueAt(row, quantity).toLongLong();
        const QVariant value = sales.valueAt(row, amount);
        if (!value.isNull())
            totals.amount = totals.amount + value.value<Currency>();
    }
    return totals;
}

QString SalesTotalsText(const SalesTotals &totals)
{
    return QStringLiteral("共 %1 笔销售    数量合计:%2    金额合计:%3")
        .arg(totals.sales)
        .arg(totals.quantity)
        .arg(totals.amount.toString());
}
