#include "frmOfflineConflicts.h"

#include "RecordSet.h"
#include "StockLedger.h"
#include "Twips.h"

#include <QSet>
#include <QTableView>

#include <iterator>

namespace {

QList<ReportListModel::Column> listColumns()
{
    return {
        {QStringLiteral("销售ID"), QStringLiteral("ID")},
        {QStringLiteral("卖书时间"), QStringLiteral("卖书时间")},
        {QStringLiteral("小票"), QStringLiteral("小票ID")},
        {QStringLiteral("会员名称"), QStringLiteral("会员名称")},
        {QStringLiteral("收银员"), QStringLiteral("收银员")},
        {QStringLiteral("书籍名称"), QStringLiteral("书籍名称")},
        {QStringLiteral("数量"), QStringLiteral("书籍数量")},
        {QStringLiteral("金额"), QStringLiteral("收入价格")},
        {QStringLiteral("冲突"), QStringLiteral("冲突")},
        {QStringLiteral("缺少"), QStringLiteral("缺少数量")},
        {QStringLiteral("先售出的销售ID"), QStringLiteral("另一笔销售ID")},
        {QStringLiteral("先售出时间"), QStringLiteral("另一笔时间")},
        {QStringLiteral("先售出小票"), QStringLiteral("另一笔小票ID")},
        {QStringLiteral("先售出会员"), QStringLiteral("另一笔会员")},
        {QStringLiteral("先售出数量"), QStringLiteral("另一笔数量")},
    };
}

QString quoted(const QString &text)
{
    return u'\'' + text + u'\'';
}

// One row per line of a marked basket; a line with a conflict movement joins
// the sales whose movements took the book's stock below the copies the line
// needed: those after the book's last movement that still left enough, and
// before the conflict. The period selects on the time the basket was sold.
QString conflictsQuery(const QString &where)
{
    const QString conflict = quoted(StockLedger::kindText(StockLedger::Kind::Conflict));
    const QString sale = quoted(StockLedger::kindText(StockLedger::Kind::Sale));
    return QStringLiteral(
               "SELECT * FROM (SELECT s.ID, r.卖书时间, r.ID AS 小票ID, r.会员名称, "
               "r.CurrentUser AS 收银员, s.书籍名称, s.书籍数量, s.收入价格, "
               "CASE WHEN c.ID IS NULL THEN '价格已变' WHEN i.价格已变 = 1 "
               "THEN '库存冲突、价格已变' ELSE '库存冲突' END AS 冲突, c.变动数量 AS 缺少数量, "
               "o.ID AS 另一笔销售ID, o.卖书时间 AS 另一笔时间, ol.小票ID AS 另一笔小票ID, "
               "o.会员名称 AS 另一笔会员, o.书籍数量 AS 另一笔数量 "
               "FROM tblBasketIdentity i JOIN tblReceipt r ON r.ID = i.小票ID "
               "JOIN tblReceiptLine l ON l.小票ID = r.ID JOIN tblBookSell s ON s.ID = l.销售ID "
               "LEFT JOIN tblStockMove c ON c.销售ID = s.ID AND c.变动类型 = %1 "
               "LEFT JOIN tblStockMove m ON m.书籍ID = c.书籍ID AND m.变动类型 = %2 "
               "AND m.ID < c.ID AND m.ID > COALESCE((SELECT max(p.ID) FROM tblStockMove p "
               "WHERE p.书籍ID = c.书籍ID AND p.ID < c.ID AND p.变动后库存 >= s.书籍数量), 0) "
               "LEFT JOIN tblBookSell o ON o.ID = m.销售ID "
               "LEFT JOIN tblReceiptLine ol ON ol.销售ID = o.ID "
               "WHERE i.价格已变 = 1 OR c.ID IS NOT NULL) AS conflicts%3 "
               "ORDER BY 卖书时间 DESC, 小票ID DESC, ID, 另一笔销售ID")
        .arg(conflict, sale, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
}

} // namespace

frmOfflineConflicts::frmOfflineConflicts(clsCurrentDb *db, QWidget *parent)
    : PeriodListForm("frmOfflineConflicts",
                     {QStringLiteral("离线冲突"),
                      {QStringLiteral("本日冲突"), QStringLiteral("本周冲突"),
                       QStringLiteral("本月冲突"), QStringLiteral("全部冲突")},
                      conflictsQuery(QString()),
                      QStringLiteral("卖书时间"),
                      QStringLiteral("无法读取离线冲突:"),
                      QStringLiteral("SELECT max(ID), count(*) FROM tblBasketIdentity")},
                     listColumns(), db, parent)
{
    // Both sides of a conflict fit on the screen without scrolling: the
    // receipts name the sales, so their row IDs stay out of sight.
    lvw()->hideColumn(0);
    lvw()->hideColumn(10);
    const int widths[] = {0,    1900, 600, 900,  800,  1200, 600, 800,
                          1200, 600,  0,   1900, 1000, 1000, 1000};
    for (int column = 1; column < int(std::size(widths)); ++column) {
        if (widths[column] > 0)
            lvw()->setColumnWidth(column, Pixels(widths[column]));
    }
}

QString frmOfflineConflicts::periodQuery(const PeriodCondition &condition) const
{
    return conflictsQuery(condition.where);
}

QString frmOfflineConflicts::totalsText() const
{
    // A line with several earlier sales stands on several rows: count it once.
    QSet<qint64> lines;
    if (RecordSet *rows = result()) {
        for (int row = 0; row < rows->recordCount(); ++row)
            lines.insert(rows->valueAt(row, 0).toLongLong());
    }
    return QStringLiteral("共 %1 笔离线冲突").arg(lines.size());
}
