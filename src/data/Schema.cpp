#include "Schema.h"

#include "DbConnection.h"
#include "LocalCopy.h"
#include "SchemaVersion.h"

#include <QFile>
#include <QHash>

#include <algorithm>

namespace Schema {

namespace {

QList<Table> makeTables()
{
    using T = FieldType;
    return {
        {QStringLiteral("tblUser"),
         {{QStringLiteral("UserName"), T::Text},
          {QStringLiteral("Password"), T::Text},
          {QStringLiteral("UserID"), T::Text},
          {QStringLiteral("UserLevel"), T::Integer},
          {QStringLiteral("PurView"), T::Text}},
         {{QStringLiteral("UserName")}, {QStringLiteral("UserID")}, {QStringLiteral("UserLevel")}},
         {},
         1,
         // A user logs in by a name that no other user has, and has a number of
         // his own; a file of the older program may hold a name twice, which an
         // index would refuse.
         {{QStringLiteral("UserName")}, {QStringLiteral("UserID")}}},
        {QStringLiteral("tblBookKind"),
         {{QStringLiteral("ID"), T::Key}, {QStringLiteral("书籍类别名称"), T::Text}},
         {{QStringLiteral("书籍类别名称")}}},
        {QStringLiteral("tblBook"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("备注"), T::LongText},
          {QStringLiteral("书籍类别"), T::Text},
          {QStringLiteral("书籍名称"), T::Text},
          {QStringLiteral("书籍数量"), T::Integer, 0},
          {QStringLiteral("书籍单价"), T::Money}},
         {{QStringLiteral("书籍名称")}},
         // One book per category and title: the sale finds a book by the two.
         {{QStringLiteral("书籍类别"), QStringLiteral("书籍名称")}}},
        {QStringLiteral("tblStep"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("备注"), T::LongText},
          {QStringLiteral("等级打折率"), T::Decimal},
          {QStringLiteral("等级名称"), T::Text}},
         {{QStringLiteral("等级名称")}}},
        {QStringLiteral("tblUnit"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("单位法人"), T::Text},
          {QStringLiteral("单位名称"), T::Text},
          {QStringLiteral("地址"), T::LongText},
          {QStringLiteral("电话"), T::Text},
          {QStringLiteral("法人电话"), T::Text}},
         {{QStringLiteral("单位名称")}}},
        {QStringLiteral("tblMember"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("备注"), T::LongText},
          {QStringLiteral("会员单位"), T::Text},
          {QStringLiteral("会员等级"), T::Text},
          {QStringLiteral("会员名称"), T::Text},
          {QStringLiteral("年龄"), T::Text},
          {QStringLiteral("手机"), T::Text},
          {QStringLiteral("邮箱"), T::Text},
          {QStringLiteral("宅电"), T::Text},
          {QStringLiteral("职务"), T::Text},
          {QStringLiteral("住址"), T::LongText}},
         // The member's group rides along: the member look-up and the purchase
         // reports by group read it from the index alone.
         {{QStringLiteral("会员名称"), QStringLiteral("会员单位")},
          {QStringLiteral("会员单位")},
          {QStringLiteral("会员等级")}}},
        {QStringLiteral("tblMemberNote"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("会员名"), T::Text},
          {QStringLiteral("全部会员提醒"), T::YesNo},
          {QStringLiteral("提醒内容"), T::LongText},
          {QStringLiteral("提醒日期"), T::DateTime}},
         {{QStringLiteral("提醒日期")}, {QStringLiteral("会员名")}}},
        {QStringLiteral("tblBookSell"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("会员名称"), T::Text},
          {QStringLiteral("卖书时间"), T::DateTime},
          {QStringLiteral("书籍类别"), T::Text},
          {QStringLiteral("书籍名称"), T::Text},
          {QStringLiteral("书籍数量"), T::Integer},
          {QStringLiteral("收入价格"), T::Money},
          {QStringLiteral("备注"), T::LongText},
          {QStringLiteral("CurrentUser"), T::Text}},
         // The purchase reports read sales by member (with their categories,
         // lines and sums) and by category with sums, and the sales by period
         // list every sale by member: these two indexes hold every column those
         // queries read, so a million sales are read in index order without a
         // look-up into the table for each row. In a file that matters beyond
         // speed: while the list of every sale is read no other copy can write,
         // and with a look-up of each row it would read a million sales for
         // longer than another counter waits to record a sale. A server's
         // readers do not hold its writers, and its index leaves the note out
         // (see indexStatements). The charts sum copies and amounts by day
         // and by book from the other two alone.
         {{QStringLiteral("卖书时间"), QStringLiteral("书籍数量"), QStringLiteral("收入价格")},
          {QStringLiteral("会员名称"), QStringLiteral("书籍类别"), QStringLiteral("书籍名称"),
           QStringLiteral("书籍数量"), QStringLiteral("卖书时间"), QStringLiteral("收入价格"),
           QStringLiteral("备注"), QStringLiteral("CurrentUser")},
          {QStringLiteral("书籍类别"), QStringLiteral("书籍名称"), QStringLiteral("书籍数量"),
           QStringLiteral("收入价格")}}},
        {QStringLiteral("tblSellCount"),
         {{QStringLiteral("会员名"), T::Text},
          {QStringLiteral("图书类别"), T::Text},
          {QStringLiteral("会员单位名"), T::Text}},
         // A group's tally rows, in the order the report counts them, from the index alone.
         {{QStringLiteral("会员单位名"), QStringLiteral("图书类别"), QStringLiteral("会员名")},
          {QStringLiteral("会员名"), QStringLiteral("图书类别")}}},
        // One row per return of copies of one sale line (销售ID is the
        // tblBookSell row's ID); the sale row itself is never changed. 作废
        // marks the void of a whole line on the day of its sale.
        {QStringLiteral("tblBookReturn"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("销售ID"), T::Integer},
          {QStringLiteral("退货数量"), T::Integer},
          {QStringLiteral("退款金额"), T::Money},
          {QStringLiteral("退货时间"), T::DateTime},
          {QStringLiteral("退货原因"), T::LongText},
          {QStringLiteral("作废"), T::YesNo},
          {QStringLiteral("CurrentUser"), T::Text}},
         {{QStringLiteral("销售ID")}, {QStringLiteral("退货时间")}},
         {},
         3},
        // The codes a book is found by (BookCode: thirteen digits), one row
        // for each code of each book: a book may have none or several, and
        // one code may name several books (editions, old stock at an old
        // price). 书籍ID is the tblBook row's ID, so that a code stays with
        // its book when the book's title is corrected. 未校验 marks a code
        // kept although its check digit is wrong.
        {QStringLiteral("tblBookCode"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("书籍ID"), T::Integer},
          {QStringLiteral("条码"), T::Text},
          {QStringLiteral("未校验"), T::YesNo}},
         {{QStringLiteral("书籍ID")}},
         // A scan finds the books of a code from this index alone.
         {{QStringLiteral("条码"), QStringLiteral("书籍ID")}},
         9},
        // One row per sale of one or more lines (a basket): the receipt. Its
        // ID is the receipt's number; the member's level, the total and the
        // payment are as they were at the sale. 实收金额 and 找零金额 are the
        // amount a cash payment handed over and its change; empty for a
        // payment that is not cash.
        {QStringLiteral("tblReceipt"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("卖书时间"), T::DateTime},
          {QStringLiteral("会员名称"), T::Text},
          {QStringLiteral("会员等级"), T::Text},
          {QStringLiteral("CurrentUser"), T::Text},
          {QStringLiteral("合计金额"), T::Money},
          {QStringLiteral("付款方式"), T::Text},
          {QStringLiteral("实收金额"), T::Money},
          {QStringLiteral("找零金额"), T::Money}},
         {{QStringLiteral("卖书时间")}},
         {},
         11},
        // The sale lines of a receipt (小票ID is the tblReceipt row, 销售ID the
        // tblBookSell row), with the unit price and the rate the line was sold
        // at, so that a receipt printed again reads as it did.
        {QStringLiteral("tblReceiptLine"),
         {{QStringLiteral("小票ID"), T::Integer},
          {QStringLiteral("销售ID"), T::Integer},
          {QStringLiteral("书籍单价"), T::Money},
          {QStringLiteral("等级打折率"), T::Decimal}},
         {{QStringLiteral("小票ID")}, {QStringLiteral("销售ID")}},
         {},
         11},
        // The ways a member may pay, in the order the sale screen offers them;
        // 现金 marks a kind paid in cash, for which the clerk types the amount
        // handed over and sees the change. An administrator keeps the list.
        {QStringLiteral("tblPayKind"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("付款方式"), T::Text},
          {QStringLiteral("现金"), T::YesNo}},
         {},
         {{QStringLiteral("付款方式")}},
         11},
        // The stock ledger: one row for every change of a book's stock, signed,
        // with the stock it left, so that the movements of a book add up to
        // its stock (StockLedger). 书籍ID is the tblBook row's ID, which stays
        // when the book is renamed; 销售ID, 退货ID and 盘点ID name the sale,
        // return or stock-taking the change belongs to.
        {QStringLiteral("tblStockMove"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("书籍ID"), T::Integer},
          {QStringLiteral("变动数量"), T::Integer},
          {QStringLiteral("变动后库存"), T::Integer},
          {QStringLiteral("变动类型"), T::Text},
          {QStringLiteral("销售ID"), T::Integer},
          {QStringLiteral("退货ID"), T::Integer},
          {QStringLiteral("盘点ID"), T::Integer},
          {QStringLiteral("变动时间"), T::DateTime},
          {QStringLiteral("CurrentUser"), T::Text}},
         // A book's movements and their sum from the index alone.
         {{QStringLiteral("书籍ID"), QStringLiteral("变动数量")}},
         {},
         12},
        // A stock-taking: when it started, the last movement before it, and
        // whether it is going on (进行中), applied (已应用) or dropped (已放弃).
        {QStringLiteral("tblStockCount"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("开始时间"), T::DateTime},
          {QStringLiteral("开始位置"), T::Integer},
          {QStringLiteral("状态"), T::Text},
          {QStringLiteral("结束时间"), T::DateTime},
          {QStringLiteral("CurrentUser"), T::Text}},
         {},
         {},
         12},
        // The counted copies of one book in one stock-taking, with the stock
        // the ledger held when they were counted (账面数量): the difference
        // of the two is the shelf's, whatever was sold before or after.
        {QStringLiteral("tblStockCountLine"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("盘点ID"), T::Integer},
          {QStringLiteral("书籍ID"), T::Integer},
          {QStringLiteral("盘点数量"), T::Integer, 0},
          {QStringLiteral("账面数量"), T::Integer},
          {QStringLiteral("盘点时间"), T::DateTime},
          {QStringLiteral("CurrentUser"), T::Text}},
         {},
         {{QStringLiteral("盘点ID"), QStringLiteral("书籍ID")}},
         12},
        // Each basket a counter recorded away from the server, once: 交易标识
        // is the identity the counter made for it, which a second sending of
        // the same basket finds here; 小票ID the receipt it became. 价格已变
        // marks a basket whose price or rate differs now from what the counter
        // charged (the counter's amounts are kept), 库存冲突 one that sold
        // copies the stock no longer had (see the ledger's 离线冲突).
        {QStringLiteral("tblBasketIdentity"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("交易标识"), T::Text},
          {QStringLiteral("小票ID"), T::Integer},
          {QStringLiteral("记录时间"), T::DateTime},
          {QStringLiteral("价格已变"), T::YesNo},
          {QStringLiteral("库存冲突"), T::YesNo}},
         {{QStringLiteral("小票ID")}},
         {{QStringLiteral("交易标识")}},
         13},
        // The trail of changes to the master data and the users: one row per
        // row added, changed or deleted, with who and when, and the row's
        // values before and after as a JSON object of column and text (a
        // password only as changed, never its value).
        {QStringLiteral("tblAudit"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("操作时间"), T::DateTime},
          {QStringLiteral("操作用户"), T::Text},
          {QStringLiteral("操作"), T::Text},
          {QStringLiteral("表名"), T::Text},
          {QStringLiteral("记录ID"), T::Integer},
          {QStringLiteral("记录名称"), T::Text},
          {QStringLiteral("修改前"), T::LongText},
          {QStringLiteral("修改后"), T::LongText}},
         {{QStringLiteral("操作时间")},
          {QStringLiteral("表名"), QStringLiteral("操作时间")},
          {QStringLiteral("操作用户"), QStringLiteral("操作时间")}},
         {},
         14},
        // The stock at or below which a book is to be ordered again: a
        // book's own level (书籍ID is the tblBook row's ID), else its
        // category's.
        {QStringLiteral("tblBookReorder"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("书籍ID"), T::Integer},
          {QStringLiteral("预警数量"), T::Integer, 0}},
         {},
         {{QStringLiteral("书籍ID")}},
         14},
        {QStringLiteral("tblKindReorder"),
         {{QStringLiteral("ID"), T::Key},
          {QStringLiteral("书籍类别名称"), T::Text},
          {QStringLiteral("预警数量"), T::Integer, 0}},
         {},
         {{QStringLiteral("书籍类别名称")}},
         14},
    };
}

QString key(QStringView table, QStringView column)
{
    return table.toString().toCaseFolded() + QChar(0x1f) + column.toString().toCaseFolded();
}

const QHash<QString, FieldType> &typeIndex()
{
    static const QHash<QString, FieldType> index = [] {
        QHash<QString, FieldType> h;
        for (const Table &t : tables()) {
            for (const Column &c : t.columns)
                h.insert(key(t.name, c.name), c.type);
        }
        return h;
    }();
    return index;
}

QString quoted(const QString &name)
{
    return u'"' + name + u'"';
}

QString columnDefinition(const Column &c)
{
    const QString name = quoted(c.name);
    switch (c.type) {
    case FieldType::Key:
        return name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    case FieldType::Text:
    case FieldType::LongText:
        // A password is a secret and compares exactly.
        if (c.name == u"Password")
            return name + QStringLiteral(" TEXT");
        return name + QStringLiteral(" TEXT COLLATE NOCASE");
    case FieldType::Integer:
        return name + QStringLiteral(" INTEGER CHECK (%1 BETWEEN %2 AND %3)")
                          .arg(name)
                          .arg(qMax(c.minimum, IntegerMin))
                          .arg(IntegerMax);
    case FieldType::Decimal:
    case FieldType::Money:
        // Ten-thousandths, as Currency keeps them.
        return name + QStringLiteral(" INTEGER");
    case FieldType::DateTime:
        // Only a real date and time in the stored form: the range filters compare text.
        // ("+0 days" makes the engine normalise a day that does not exist, such as 30 February.)
        return name + QStringLiteral(" TEXT CHECK (%1 IS datetime(%1, '+0 days'))").arg(name);
    case FieldType::YesNo:
        // A new row whose box was never touched holds No, as in the older engine.
        return name + QStringLiteral(" INTEGER DEFAULT 0 CHECK (%1 IN (0, 1))").arg(name);
    case FieldType::Real:
        return name + QStringLiteral(" REAL");
    case FieldType::Unknown:
        break;
    }
    return name + QStringLiteral(" ANY");
}

// The name of a column's check on the server; a refusal by it names the column.
QString serverCheckName(const Table &t, const Column &c)
{
    return quoted((t.name + u'_' + c.name + QStringLiteral("_check")).toLower());
}

// The same columns on a PostgreSQL server. Names are folded to lower case, as
// the server folds the unquoted names the statements use. Text is citext, so
// that it compares, sorts, groups, indexes and matches LIKE without regard to
// letter case as NOCASE does in the file; money and rates are BIGINT
// ten-thousandths; dates are timestamps of whole seconds without a time zone,
// so no client's zone shifts them; yes/no stays 0/1.
QString serverColumnDefinition(const Table &t, const Column &c)
{
    const QString name = quoted(c.name.toLower());
    switch (c.type) {
    case FieldType::Key:
        return name + QStringLiteral(" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    case FieldType::Text:
    case FieldType::LongText:
        if (c.name == u"Password")
            return name + QStringLiteral(" text");
        return name + QStringLiteral(" citext");
    case FieldType::Integer:
        // Named after the column, so that a refusal names it.
        return name + QStringLiteral(" integer CONSTRAINT %1 CHECK (%2 BETWEEN %3 AND %4)")
                          .arg(serverCheckName(t, c), name)
                          .arg(qMax(c.minimum, IntegerMin))
                          .arg(IntegerMax);
    case FieldType::Decimal:
    case FieldType::Money:
        return name + QStringLiteral(" bigint");
    case FieldType::DateTime:
        return name + QStringLiteral(" timestamp(0) without time zone");
    case FieldType::YesNo:
        return name + QStringLiteral(" smallint DEFAULT 0 CONSTRAINT %1 CHECK (%2 IN (0, 1))")
                          .arg(serverCheckName(t, c), name);
    case FieldType::Real:
        return name + QStringLiteral(" double precision");
    case FieldType::Unknown:
        break;
    }
    return name + QStringLiteral(" text");
}

// The extension and the tables; the index statements are the file's but for
// their long-text columns, and the server folds their names.
QStringList serverTableStatements()
{
    QStringList statements{QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext")};
    for (const Table &t : tables())
        statements << tableStatement(t, Engine::Server);
    return statements;
}

} // namespace

const QList<Table> &tables()
{
    static const QList<Table> all = makeTables();
    return all;
}

const Table *table(QStringView name)
{
    for (const Table &t : tables()) {
        if (name.compare(t.name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

QList<QStringList> distinctNames(const Table &table)
{
    return table.uniqueIndexes + table.namesApart;
}

bool hasKey(const Table &table)
{
    return std::any_of(table.columns.cbegin(), table.columns.cend(),
                       [](const Column &c) { return c.type == FieldType::Key; });
}

QString serverRowNumberColumn()
{
    return QStringLiteral("\"rowid\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
}

FieldType columnType(QStringView table, QStringView column)
{
    return typeIndex().value(key(table, column), FieldType::Unknown);
}

FieldType columnType(const DbStatement &statement, int column)
{
    const QString table = statement.tableName(column);
    if (table.isEmpty())
        return FieldType::Unknown;
    const FieldType type = columnType(table, statement.originName(column));
    if (type != FieldType::Unknown)
        return type;
    // A table the schema does not know: the declared type decides.
    const QByteArray declared = statement.declaredType(column).toUpper();
    if (declared.contains("INT"))
        return FieldType::Integer;
    if (declared.contains("CHAR") || declared.contains("TEXT"))
        return FieldType::Text;
    if (declared.contains("REAL") || declared.contains("FLOA") || declared.contains("DOUB"))
        return FieldType::Real;
    return FieldType::Unknown;
}

QString tableStatement(const Table &table, Engine engine)
{
    QStringList columns;
    if (engine == Engine::Server) {
        for (const Column &c : table.columns)
            columns << serverColumnDefinition(table, c);
        if (!hasKey(table))
            columns << serverRowNumberColumn();
        return QStringLiteral("CREATE TABLE %1 (%2)")
            .arg(quoted(table.name.toLower()), columns.join(QStringLiteral(", ")));
    }
    for (const Column &c : table.columns)
        columns << columnDefinition(c);
    return QStringLiteral("CREATE TABLE %1 (%2) STRICT")
        .arg(quoted(table.name), columns.join(QStringLiteral(", ")));
}

// A server refuses an index entry above about 2.7 kB, so a long text in an
// index would refuse the row that holds it: a sale with a long note could not
// be recorded. Its indexes leave such columns out.
QStringList indexStatements(const Table &table, Engine engine)
{
    QStringList statements;
    const auto add = [&](QStringList index, bool unique) {
        if (engine == Engine::Server && !unique)
            index.removeIf(
                [&](const QString &c) { return columnType(table.name, c) == FieldType::LongText; });
        if (index.isEmpty())
            return;
        // The server folded the names of its tables and columns to lower case.
        const auto name = [&](const QString &n) {
            return quoted(engine == Engine::Server ? n.toLower() : n);
        };
        QStringList quotedColumns;
        for (const QString &c : index)
            quotedColumns << name(c);
        statements << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                          .arg(unique ? QStringLiteral("UNIQUE ") : QString(),
                               name(table.name + u'_' + index.join(u'_')), name(table.name),
                               quotedColumns.join(QStringLiteral(", ")));
    };
    for (const QStringList &index : table.indexes)
        add(index, false);
    for (const QStringList &index : table.uniqueIndexes)
        add(index, true);
    return statements;
}

QStringList tableStatements()
{
    QStringList statements;
    for (const Table &t : tables())
        statements << tableStatement(t);
    return statements;
}

QStringList indexStatements(Engine engine)
{
    QStringList statements;
    for (const Table &t : tables())
        statements << indexStatements(t, engine);
    return statements;
}

QString viewName(const Table &table)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("tblBook"), QStringLiteral("vBooks")},
        {QStringLiteral("tblStep"), QStringLiteral("vLevels")},
        {QStringLiteral("tblBookSell"), QStringLiteral("vSales")},
        {QStringLiteral("tblBookReturn"), QStringLiteral("vReturns")},
    };
    return names.value(table.name);
}

// Money and rates are kept as ten-thousandths; the views divide them. In a
// file the quotient is a REAL, exact to the four decimals for any amount the
// program keeps; on a server a numeric of four decimals. A view on a server
// reads its table through a subquery, which the planner takes apart again,
// so that the server cannot write through it (it writes through a view of one
// table); a file's views are read-only by themselves.
QStringList viewStatements(Engine engine)
{
    const bool server = engine == Engine::Server;
    QStringList statements;
    for (const Table &t : tables()) {
        const QString view = viewName(t);
        if (view.isEmpty())
            continue;
        QStringList columns;
        for (const Column &c : t.columns) {
            const QString name = quoted(server ? c.name.toLower() : c.name);
            if (c.type == FieldType::Money || c.type == FieldType::Decimal)
                columns << (server ? QStringLiteral("(%1 / 10000.0)::numeric(19, 4) AS %1")
                                   : QStringLiteral("%1 / 10000.0 AS %1"))
                               .arg(name);
            else
                columns << name;
        }
        statements << QStringLiteral("CREATE VIEW %1 AS SELECT %2 FROM %3")
                          .arg(quoted(server ? view.toLower() : view),
                               columns.join(QStringLiteral(", ")),
                               server ? QStringLiteral("(SELECT * FROM %1) AS t")
                                            .arg(quoted(t.name.toLower()))
                                      : quoted(t.name));
    }
    return statements;
}

QStringList createStatements()
{
    return tableStatements() + indexStatements() + viewStatements();
}

bool create(DbConnection &connection, DbError *error, Contents contents)
{
    return connection.transaction(
        [&](DbError *err) {
            return createTables(connection, err) && createIndexes(connection, err) &&
                   (contents == Contents::Empty || addStartingRows(connection, err));
        },
        error);
}

bool addStartingRows(DbConnection &connection, DbError *error)
{
    return connection.exec(
        QStringLiteral("INSERT INTO tblPayKind (付款方式, 现金) VALUES ('现金', 1), ('银行卡', 0), "
                       "('微信', 0), ('支付宝', 0), ('其他', 0)"),
        {}, error);
}

bool createTables(DbConnection &connection, DbError *error)
{
    for (const QString &statement : connection.dialect() == SqlDialect::Postgres
                                        ? serverTableStatements()
                                        : tableStatements()) {
        if (!connection.exec(statement, {}, error))
            return false;
    }
    return true;
}

QStringList changeNumberStatements()
{
    const QString table = QString::fromLatin1(ChangeNumberTable).toLower();
    QStringList names;
    for (const QString &name : LocalCopy::tables())
        names << u'\'' + name + u'\'';
    QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (表名 text NOT NULL, 分片 integer NOT NULL, "
                       "变更号 bigint NOT NULL, PRIMARY KEY (表名, 分片))")
            .arg(table),
        QStringLiteral("INSERT INTO %1 (表名, 分片, 变更号) SELECT t, s, txid_current() "
                       "FROM unnest(ARRAY[%2]::text[]) AS t, generate_series(0, %3) AS s "
                       "ON CONFLICT (表名, 分片) DO NOTHING")
            .arg(table, names.join(QStringLiteral(", ")))
            .arg(ChangeNumberShards - 1),
        // A sale changes a book's stock once per line: the first statement
        // of a transaction moves the number, the others find it moved.
        QStringLiteral("CREATE OR REPLACE FUNCTION vellomar_change_number() RETURNS trigger "
                       "LANGUAGE plpgsql AS $$BEGIN "
                       "UPDATE %1 SET 变更号 = txid_current() "
                       "WHERE 表名 = TG_ARGV[0] AND 分片 = txid_current() % %2 "
                       "AND 变更号 <> txid_current(); "
                       "RETURN NULL; END$$")
            .arg(table)
            .arg(ChangeNumberShards)};
    for (const QString &name : LocalCopy::tables()) {
        const QString on = name.toLower();
        const QString trigger = u'"' + on + QStringLiteral("_变更号\"");
        statements << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(trigger, on)
                   << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE OR "
                                     "TRUNCATE ON %2 FOR EACH STATEMENT "
                                     "EXECUTE FUNCTION vellomar_change_number('%3')")
                          .arg(trigger, on, name);
    }
    return statements;
}

bool createIndexes(DbConnection &connection, DbError *error)
{
    const Engine engine =
        connection.dialect() == SqlDialect::Postgres ? Engine::Server : Engine::File;
    QStringList statements = indexStatements(engine) + viewStatements(engine);
    if (engine == Engine::Server)
        statements += changeNumberStatements();
    for (const QString &statement : std::as_const(statements)) {
        if (!connection.exec(statement, {}, error))
            return false;
    }
    return SchemaVersion::stampNew(connection, error);
}

std::shared_ptr<DbConnection> createDatabase(const QString &path, DbError *error, Contents contents)
{
    std::shared_ptr<DbConnection> connection =
        DbConnection::open(path, DbConnection::OpenMode::Create, error);
    if (!connection)
        return nullptr;
    if (!create(*connection, error, contents)) {
        const DbError reason = error ? *error : DbError();
        connection.reset();
        QFile::remove(path);
        if (error)
            *error = reason;
        return nullptr;
    }
    return connection;
}

} // namespace Schema
