/*
 * Writes signed stock movements into tblStockMove and compares their sums with the stock held in
 * tblBook. ChangeStock() updates the book first and hands the resulting stock to RecordChange(),
 * which inserts the movement. RecordEditedStock() works out the difference a save made and ends in
 * the same insert, while RecordStocks() writes many movements with one statement. None of them
 * opens a transaction, so the caller must hold one around the stock and its movement.
 * FindDiscrepancies() only reads, and describe() words what it found.
 */
#include "StockLedger.h"

#include "DbConnection.h"
#include "RecordSet.h"

#include <QVariant>

namespace StockLedger {

namespace {

// A link the movement does not have is bound as NULL, so that no row points to a sale, return or
// count with ID 0.
QVariant idOrNull(qint64 id)
{
    return id > 0 ? QVariant(id) : QVariant();
}

// The sum of every book's movements, as a subquery both engines read alike.
const char16_t MovementSums[] =
    u"(SELECT 书籍ID, sum(变动数量) AS total FROM tblStockMove GROUP BY 书籍ID)";

} // namespace

QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::Opening:
        return QStringLiteral("期初");
    case Kind::StockIn:
        return QStringLiteral("入库");
    case Kind::Sale:
        return QStringLiteral("售出");
    case Kind::Return:
        return QStringLiteral("退货");
    case Kind::Void:
        return QStringLiteral("作废");
    case Kind::CountAdjustment:
        return QStringLiteral("盘点调整");
    case Kind::Import:
        return QStringLiteral("导入");
    case Kind::Conflict:
        return QStringLiteral("离线冲突");
    case Kind::Edit:
        break;
    }
    return QStringLiteral("修改");
}

bool ChangeStock(DbConnection &connection, const Change &change, bool *done, DbError *error,
                 qint64 *stockAfter)
{
    *done = false;
    // An empty stock counts as none, as the ledger's sums count it.
    DbStatement update = connection.prepare(
        QStringLiteral("UPDATE tblBook SET 书籍数量 = coalesce(书籍数量, 0) + ? WHERE ID = ? AND "
                       "coalesce(书籍数量, 0) + ? >= 0 RETURNING 书籍数量"),
        error);
    // The change is bound twice, for the new stock and for the test that it stays at zero or
    // above. With a stock of 3 and a change of -5 the test sees -2, no row is updated and none is
    // returned.
    if (!update.isValid() || !update.bind({change.change, change.book, change.change}, error))
        return false;
    const DbStatement::StepResult step = update.step(error);
    if (step == DbStatement::Failed)
        return false;
    // No row came back: the book is gone or has too few copies. That is no database failure, so
    // the result is true and the caller must look at *done.
    if (step == DbStatement::Done)
        return true;
    const qint64 after = update.rawValue(0).toLongLong();
    // The returned stock has to be read before this reset, which ends the update before the
    // movement is inserted.
    update.reset();
    if (!RecordChange(connection, change, after, error))
        return false;
    if (stockAfter)
        *stockAfter = after;
    *done = true;
    return true;
}

bool RecordChange(DbConnection &connection, const Change &change, qint64 stockAfter, DbError *error)
{
    if (change.change == 0)
        return true;
    return connection.exec(
        QStringLiteral("INSERT INTO tblStockMove (书籍ID, 变动数量, 变动后库存, 变动类型, 销售ID, "
                       "退货ID, 盘点ID, 变动时间, CurrentUser) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {change.book, change.change, stockAfter, kindText(change.kind), idOrNull(change.sale),
         idOrNull(change.returned), idOrNull(change.count),
         change.when.isValid() ? change.when : QDateTime::currentDateTime(),
         change.user.isEmpty() ? QVariant() : QVariant(change.user)},
        error);
}

bool RecordEditedStock(DbConnection &connection, const RowChange &row, const QString &user,
                       DbError *error)
{
    const QStringView stock = u"书籍数量";
    if (row.table.compare(u"tblBook", Qt::CaseInsensitive) != 0 || row.indexOf(stock) < 0)
        return true;
    // A new book starts from 0 and a deleted one ends at 0. Deleting a book with 4 copies gives
    // before 4, after 0 and a movement of -4; a new book without copies gives 0, which
    // RecordChange() passes over.
    const qint64 before = row.kind == RowChange::Insert ? 0 : row.valueBefore(stock).toLongLong();
    const qint64 after = row.kind == RowChange::Delete ? 0 : row.valueAfter(stock).toLongLong();
    const Kind kind = row.kind == RowChange::Insert || after > before ? Kind::StockIn : Kind::Edit;
    return RecordChange(connection, {row.key, after - before, kind, user}, after, error);
}

bool RecordStocks(DbConnection &connection, Kind kind, qint64 afterId, const QString &user,
                  DbError *error, const QDateTime &when)
{
    // The stock is written both as the change and as the stock after it, as if each book rose from
    // 0. That adds up only for books without earlier movements, which the Opening condition tests
    // and which afterId must ensure for other kinds.
    return connection.exec(
        QStringLiteral("INSERT INTO tblStockMove (书籍ID, 变动数量, 变动后库存, 变动类型, "
                       "变动时间, CurrentUser) SELECT ID, coalesce(书籍数量, 0), "
                       "coalesce(书籍数量, 0), ?, ?, ? FROM tblBook WHERE ID > ?%1 ORDER BY ID")
            .arg(kind == Kind::Opening
                     ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM tblStockMove m WHERE "
                                      "m.书籍ID = tblBook.ID)")
                     : QStringLiteral(" AND coalesce(书籍数量, 0) <> 0")),
        {kindText(kind), when.isValid() ? when : QDateTime::currentDateTime(),
         user.isEmpty() ? QVariant() : QVariant(user), afterId},
        error);
}

bool FindDiscrepancies(DbConnection &connection, QList<Discrepancy> *found, DbError *error)
{
    found->clear();
    const QString sums = QString::fromUtf16(MovementSums);
    // The first half compares the books with their sums, counting a book without movements as 0.
    // The second half finds movements whose book no longer exists; a sum of 0 is in order there,
    // because the deletion was recorded. Its NULL names are what describe() tells a deleted book
    // by.
    DbStatement select = connection.prepare(
        QStringLiteral("SELECT b.ID, b.书籍类别, b.书籍名称, coalesce(b.书籍数量, 0), "
                       "coalesce(m.total, 0) FROM tblBook b LEFT JOIN %1 m ON m.书籍ID = b.ID "
                       "WHERE coalesce(b.书籍数量, 0) <> coalesce(m.total, 0) "
                       "UNION ALL SELECT m.书籍ID, NULL, NULL, 0, m.total FROM %1 m "
                       "WHERE m.total <> 0 AND NOT EXISTS (SELECT 1 FROM tblBook b WHERE "
                       "b.ID = m.书籍ID) ORDER BY 1")
            .arg(sums),
        error);
    if (!select.isValid())
        return false;
    return ForEachRow(select, error, [&] {
        found->append({select.rawValue(0).toLongLong(), select.rawValue(1).toString(),
                       select.rawValue(2).toString(), select.rawValue(3).toLongLong(),
                       select.rawValue(4).toLongLong()});
        return true;
    });
}

QString describe(const Discrepancy &d)
{
    if (d.category.isNull() && d.title.isNull())
        return QStringLiteral("已删除的图书 ID %1:库存变动合计 %2 本,应为 0 本")
            .arg(d.book)
            .arg(d.movements);
    return QStringLiteral("图书 ID %1(%2 / %3):库存 %4 本,库存变动合计 %5 本")
        .arg(d.book)
        .arg(d.category, d.title)
        .arg(d.stock)
        .arg(d.movements);
}

QString discrepancySummary(qsizetype books)
{
    return QStringLiteral("有 %1 本书的库存与库存变动合计不符:库存被本程序以外的工具改过,"
                          "或者库存变动被删改过。")
        .arg(books);
}

} // namespace StockLedger
