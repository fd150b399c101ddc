/*
 * Lists recorded receipts with one row per sold line, and prints a chosen receipt again. The
 * constructor gives PeriodListForm the unrestricted query, the toggle captions and the columns;
 * periodQuery supplies the same statement with a period's condition. Because a receipt's own
 * fields repeat on each of its lines, totalsText has to count by receipt number, while
 * cmdReprint_Click can start from any of the lines.
 */
#include "frmReceiptList.h"

#include "Currency.h"
#include "Desktop.h"
#include "FormServices.h"
#include "Messages.h"
#include "RecordSet.h"
#include "RecordedReceipts.h"
#include "Twips.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QTableView>

namespace {

// Pairs of heading and result field. The constructor sets widths by position (0 number, 1 time, 5
// book name, 6 quantity), so a reordering here must be followed there.
QList<ReportListModel::Column> listColumns()
{
    return {
        {QStringLiteral("小票号"), QStringLiteral("ID")},
        {QStringLiteral("时间"), QStringLiteral("小票时间")},
        {QStringLiteral("会员名称"), QStringLiteral("会员名称")},
        {QStringLiteral("收银员"), QStringLiteral("CurrentUser")},
        {QStringLiteral("书籍类别"), QStringLiteral("书籍类别")},
        {QStringLiteral("书籍名称"), QStringLiteral("书籍名称")},
        {QStringLiteral("数量"), QStringLiteral("书籍数量")},
        {QStringLiteral("金额"), QStringLiteral("收入价格")},
        {QStringLiteral("合计"), QStringLiteral("合计金额")},
        {QStringLiteral("付款方式"), QStringLiteral("付款方式")},
        {QStringLiteral("实收"), QStringLiteral("实收金额")},
        {QStringLiteral("找零"), QStringLiteral("找零金额")},
    };
}

// Every line of every receipt; where is the period's condition on the
// receipt's time (小票时间), or empty. The lines are read in a subquery so
// that the condition names the receipt's time alone.
QString receiptsQuery(const QString &where)
{
    // Inner joins leave out a receipt that has no lines. 销售ID is selected only to keep the lines
    // of a receipt in a fixed order; it has no column in the list.
    return QStringLiteral(
               "SELECT * FROM (SELECT r.ID, r.卖书时间 AS 小票时间, r.会员名称, r.CurrentUser, "
               "s.书籍类别, s.书籍名称, s.书籍数量, s.收入价格, r.合计金额, r.付款方式, "
               "r.实收金额, r.找零金额, s.ID AS 销售ID FROM tblReceipt r JOIN tblReceiptLine l "
               "ON l.小票ID = r.ID JOIN tblBookSell s ON s.ID = l.销售ID) AS lines%1 ORDER BY "
               "ID DESC, 销售ID")
        .arg(where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
}

// Works out to 120 + 5340 = 5460 twips, so the button ends at 6675.
constexpr int ReprintLeft = 120 + 4 * 1335; // after the four toggles
constexpr int ReprintWidth = 1215;

} // namespace

frmReceiptList::frmReceiptList(clsCurrentDb *db, QWidget *parent)
    : PeriodListForm("frmReceiptList",
                     {QStringLiteral("小票记录"),
                      {QStringLiteral("本日小票"), QStringLiteral("本周小票"),
                       QStringLiteral("本月小票"), QStringLiteral("全部小票")},
                      receiptsQuery(QString()),
                      QStringLiteral("小票时间"),
                      QStringLiteral("无法读取小票记录:")},
                     listColumns(), db, parent)
{
    // Gets no geometry here; resizeEvent places it.
    m_cmdReprint = new QPushButton(QStringLiteral("补打小票"), this);
    m_cmdReprint->setObjectName(QStringLiteral("cmdReprint"));
    connect(m_cmdReprint, &QPushButton::clicked, this, &frmReceiptList::cmdReprint_Click);
    for (const int narrow : {0, 6})
        lvw()->setColumnWidth(narrow, Pixels(800));
    lvw()->setColumnWidth(1, Pixels(2400));
    lvw()->setColumnWidth(5, Pixels(3000));
}

QString frmReceiptList::periodQuery(const PeriodCondition &condition) const
{
    return receiptsQuery(condition.where);
}

// Adds each receipt's total once, at the first of its rows. A receipt of 50 yuan with three lines
// stands on three rows but adds 50, not 150.
QString frmReceiptList::totalsText() const
{
    const RecordSet *rows = result();
    QSet<qint64> receipts;
    Currency total;
    const int id = rows ? rows->fieldIndex(QStringLiteral("ID")) : -1;
    const int sum = rows ? rows->fieldIndex(QStringLiteral("合计金额")) : -1;
    // Without a result both indexes are -1, so the condition fails before rows is dereferenced and
    // the text reports zero receipts.
    for (int row = 0; id >= 0 && sum >= 0 && row < rows->recordCount(); ++row) {
        if (receipts.contains(rows->valueAt(row, id).toLongLong()))
            continue;
        receipts.insert(rows->valueAt(row, id).toLongLong());
        total = total + rows->valueAt(row, sum).value<Currency>();
    }
    return QStringLiteral("共 %1 张小票,合计 %2 元").arg(receipts.size()).arg(total.toMoneyText());
}

void frmReceiptList::resizeEvent(QResizeEvent *event)
{
    PeriodListForm::resizeEvent(event);
    m_cmdReprint->setGeometry(TwipsRect(ReprintLeft, 45, ReprintWidth, 330));
}

void frmReceiptList::cmdReprint_Click()
{
    // Offline the rows may still be the server's, whose receipt numbers the
    // counter's local copy gives again to its own receipts.
    if (WaitsForServer())
        return;
    // The row of the view is used directly as the row of the result, so both must stay in the same
    // order. The current row counts here, whether or not it is selected.
    const QModelIndex current = lvw()->currentIndex();
    const RecordSet *rows = result();
    if (!current.isValid() || !rows) {
        ShowMessage(QStringLiteral("请先在列表中选中要补打的小票"), Desktop::Information);
        return;
    }
    PrintRecordedReceipt(
        this, database(),
        rows->valueAt(current.row(), rows->fieldIndex(QStringLiteral("ID"))).toLongLong());
}
