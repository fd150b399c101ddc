#include "LowStock.h"

#include <QDateTime>

namespace LowStock {

namespace {

// The books with the level each one is held to, and those at or below it.
const QString BooksWithLevels =
    QStringLiteral("FROM tblBook b LEFT JOIN tblBookReorder r ON r.书籍ID = b.ID "
                   "LEFT JOIN tblKindReorder k ON k.书籍类别名称 = b.书籍类别 ");
const QString AtLevel = QStringLiteral("WHERE b.书籍数量 <= COALESCE(r.预警数量, k.预警数量) ");

} // namespace

QString listQuery()
{
    // The sales of the last 30 days are read by the index of the sale time,
    // each finding its book by category and title (the sales first: CROSS
    // JOIN keeps that order in a file, where the planner would rather read
    // every sale in the order of the titles); each counts the copies it sold
    // less those returned since. The sums are whole numbers on both engines
    // (a server sums into a decimal), so that the days left are whole days.
    return QStringLiteral(
               "SELECT b.ID, b.书籍类别, b.书籍名称, b.书籍数量, "
               "COALESCE(r.预警数量, k.预警数量) AS 预警数量, "
               "COALESCE(s.近7天售出, 0) AS 近7天售出, COALESCE(s.近30天售出, 0) AS 近30天售出, "
               "CASE WHEN s.近30天售出 > 0 THEN b.书籍数量 * 30 / s.近30天售出 END AS 可售天数 "
               "%1LEFT JOIN (SELECT sold.ID AS 书籍ID, "
               "CAST(SUM(CASE WHEN x.卖书时间 >= ? THEN x.售出 ELSE 0 END) AS INTEGER) AS "
               "近7天售出, CAST(SUM(x.售出) AS INTEGER) AS 近30天售出 FROM (SELECT 书籍类别, "
               "书籍名称, 卖书时间, 书籍数量 - COALESCE((SELECT SUM(t.退货数量) FROM "
               "tblBookReturn t WHERE t.销售ID = tblBookSell.ID), 0) AS 售出 FROM tblBookSell "
               "WHERE 卖书时间 >= ?) x CROSS JOIN tblBook sold WHERE sold.书籍类别 = x.书籍类别 "
               "AND sold.书籍名称 = x.书籍名称 GROUP BY sold.ID) s ON s.书籍ID = b.ID %2"
               "ORDER BY 可售天数 NULLS LAST, b.书籍类别, b.书籍名称")
        .arg(BooksWithLevels, AtLevel);
}

QVariantList listParams(const QDate &today)
{
    return {QDateTime(today.addDays(-6), QTime(0, 0)), QDateTime(today.addDays(-29), QTime(0, 0))};
}

QString countQuery()
{
    return QStringLiteral("SELECT count(*) ") + BooksWithLevels + AtLevel;
}

} // namespace LowStock
