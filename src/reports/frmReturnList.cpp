/*
 * Lists returns and voids through PeriodListForm, joining each to its sale line. One function
 * builds the query text for both the opening list and a chosen period, so their columns cannot
 * drift apart. The totals are added from the rows of the current result, so they cover voids as
 * well as returns.
 */
#include "frmReturnList.h"

#include "SalesTotals.h"
#include "Twips.h"

#include <QTableView>

namespace {

QList<ReportListModel::Column> listColumns()
{
    return {
        {QStringLiteral("ID"), QStringLiteral("ID")},
        {QStringLiteral("销售ID"), QStringLiteral("销售ID")},
        {QStringLiteral("类型"), QStringLiteral("类型")},
        {QStringLiteral("会员名称"), QStringLiteral("会员名称")},
        {QStringLiteral("书籍类别"), QStringLiteral("书籍类别")},
        {QStringLiteral("书籍名称"), QStringLiteral("书籍名称")},
        {QStringLiteral("卖书时间"), QStringLiteral("卖书时间")},
        {QStringLiteral("退货数量"), QStringLiteral("退货数量")},
        {QStringLiteral("退款金额"), QStringLiteral("退款金额")},
        {QStringLiteral("退货时间"), QStringLiteral("退货时间")},
        {QStringLiteral("操作用户"), QStringLiteral("CurrentUser")},
        {QStringLiteral("退货原因"), QStringLiteral("退货原因")},
    };
}

// Every return with the sale line it belongs to; where is the period's
// condition on the return's date, or empty.
QString returnsQuery(const QString &where)
{
    // The LEFT JOIN keeps a return whose sale line is gone, with the sale's columns empty. A 作废
    // other than 1, empty included, reads as 退货. The condition is inserted as it stands, so a
    // column it names without a prefix must not exist in both tables.
    return QStringLiteral(
               "SELECT r.ID, r.销售ID, CASE r.作废 WHEN 1 THEN '作废' ELSE '退货' END AS 类型, "
               "s.会员名称, s.书籍类别, s.书籍名称, s.卖书时间, r.退货数量, r.退款金额, "
               "r.退货时间, r.CurrentUser, r.退货原因 FROM tblBookReturn r LEFT JOIN tblBookSell "
               "s ON s.ID = r.销售ID%1 ORDER BY r.ID DESC")
        .arg(where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
}

} // namespace

// The opening query comes from the free function, since the periodQuery override cannot be used
// before the base is constructed.
frmReturnList::frmReturnList(clsCurrentDb *db, QWidget *parent)
    : PeriodListForm("frmReturnList",
                     {QStringLiteral("退货记录"),
                      {QStringLiteral("本日退货"), QStringLiteral("本周退货"),
                       QStringLiteral("本月退货"), QStringLiteral("全部退货")},
                      returnsQuery(QString()),
                      QStringLiteral("退货时间"),
                      QStringLiteral("无法读取退货记录:")},
                     listColumns(), db, parent)
{
    // The numbers and the kind are short; the return's date and time, and its
    // reason, are the list's longest texts.
    for (const int narrow : {1, 2, 7})
        lvw()->setColumnWidth(narrow, Pixels(800));
    // Column numbers count from 0 in the order of listColumns: 1, 2 and 7 are 销售ID, 类型 and 退货数量, 9
    // is 退货时间 and 11 is 退货原因. A column inserted there shifts them.
    lvw()->setColumnWidth(9, Pixels(2400));
    lvw()->setColumnWidth(11, Pixels(3000));
}

QString frmReturnList::periodQuery(const PeriodCondition &condition) const
{
    return returnsQuery(condition.where);
}

QString frmReturnList::totalsText() const
{
    // SumSales looks for the sale columns by default, so the return columns are named here. Two
    // rows of 2 and 1 copies give 2 returns and 3 copies; without a result the line shows zeros.
    return ReturnTotalsText(
        result() ? SumSales(*result(), QStringLiteral("退货数量"), QStringLiteral("退款金额"))
                 : SalesTotals());
}
