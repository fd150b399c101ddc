/*
 * Lists the sale lines of tblBookSell for a chosen period and sums them up below the list. The
 * base class is given the captions, the query at load and the date field; periodQuery() supplies
 * the query for a period and totalsText() the line of totals. The chart button opens nothing
 * itself but emits chartAsked() with a toggle's index.
 */
#include "frmDaySell.h"

#include "SalesTotals.h"
#include "Twips.h"

#include <QPushButton>

namespace {

QList<ReportListModel::Column> listColumns()
{
    return {
        {QStringLiteral("ID"), QStringLiteral("ID")},
        {QStringLiteral("会员名称"), QStringLiteral("会员名称")},
        {QStringLiteral("书籍类别"), QStringLiteral("书籍类别")},
        {QStringLiteral("书籍名称"), QStringLiteral("书籍名称")},
        {QStringLiteral("书籍数量"), QStringLiteral("书籍数量")},
        {QStringLiteral("卖书时间"), QStringLiteral("卖书时间")},
        {QStringLiteral("收入价格"), QStringLiteral("收入价格")},
        {QStringLiteral("操作用户"), QStringLiteral("CurrentUser")},
        {QStringLiteral("备注"), QStringLiteral("备注")},
    };
}

} // namespace

frmDaySell::frmDaySell(clsCurrentDb *db, QWidget *parent)
    : PeriodListForm("frmDaySell",
                     {QStringLiteral("日销售"),
                      {QStringLiteral("本日销售"), QStringLiteral("本周销售"),
                       QStringLiteral("本月销售"), QStringLiteral("全部销售")},
                      QStringLiteral("SELECT * From tblBookSell  ORDER BY 会员名称"),
                      QStringLiteral("卖书时间"),
                      QStringLiteral("无法读取销售记录:")},
                     listColumns(), db, parent)
{
    // Beside the four toggles.
    m_chart = new QPushButton(QStringLiteral("销售图表"), this);
    m_chart->setObjectName(QStringLiteral("cmdChart"));
    // 120 + 4 * 1335 = 5460 twips, the place a fifth toggle would take.
    m_chart->setGeometry(TwipsRect(120 + 4 * 1335, 45, 1215, 330));
    connect(m_chart, &QPushButton::clicked, this, &frmDaySell::cmdChart_Click);
}

void frmDaySell::cmdChart_Click()
{
    // A negative index means no toggle is shown; 3 is 全部销售, the last of the four.
    emit chartAsked(toggleShown() < 0 ? 3 : toggleShown());
}

QString frmDaySell::periodQuery(const PeriodCondition &condition) const
{
    if (condition.isEmpty())
        return QStringLiteral("Select * from tblBookSell ORDER BY 会员名称");
    return QStringLiteral("Select * from tblBookSell where %1 ORDER BY 会员名称")
        .arg(condition.where);
}

QString frmDaySell::totalsText() const
{
    // Without a result the sales count as zero, while returns and payments are still read from the
    // database, each by its own date field.
    const SalesTotals sold = result() ? SumSales(*result()) : SalesTotals();
    return SalesTotalsText(sold, SumReturns(database(), periodOn(QStringLiteral("退货时间")))) +
           PaymentTotalsText(SumPayments(database(), periodOn(QStringLiteral("卖书时间"))));
}
