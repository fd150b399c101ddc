// The queries of the purchase reports at 1 000 000 sales, with their query
// plans: sales by member with sums, by member and category, every member's
// purchase lines, one member's, by group and category, by category, by group
// through the members. The indexes of the schema decide these figures.

#include "BenchSupport.h"
#include "DbConnection.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

struct Query
{
    const char *name;
    const char *sql;
    bool byMember; // run once for each of the first members, with the name bound
};

const Query Queries[] = {
    {"by member, with sums",
     "SELECT 会员名称, count(*), sum(书籍数量), sum(收入价格) FROM tblBookSell GROUP BY 会员名称",
     false},
    {"by member and category",
     "SELECT 会员名称, 书籍类别, count(*) FROM tblBookSell GROUP BY 会员名称, 书籍类别", false},
    {"every member's purchase lines",
     "SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间 FROM tblBookSell "
     "ORDER BY 会员名称, 书籍类别",
     false},
    {"one member's purchase lines (per member)",
     "SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间 FROM tblBookSell "
     "WHERE 会员名称 = ? ORDER BY 书籍类别",
     true},
    {"by category, with sums",
     "SELECT 书籍类别, count(*), sum(书籍数量), sum(收入价格) FROM tblBookSell GROUP BY 书籍类别",
     false},
    {"by group and category (tally)",
     "SELECT 会员单位名, 图书类别, count(*) FROM tblSellCount GROUP BY 会员单位名, 图书类别",
     false},
    {"one group's tally rows (per group)",
     "SELECT * FROM tblSellCount WHERE 会员单位名 = ? ORDER BY 会员单位名, 图书类别", true},
    {"by group and category through the members, with sums",
     "SELECT m.会员单位, s.书籍类别, count(*), sum(s.书籍数量), sum(s.收入价格) "
     "FROM tblBookSell s JOIN tblMember m ON m.会员名称 = s.会员名称 "
     "GROUP BY m.会员单位, s.书籍类别",
     false},
};

constexpr int Repeats = 20; // names bound in the per-member and per-group queries

qint64 run(DbConnection &connection, const QString &sql, const QVariantList &params)
{
    DbError error;
    DbStatement statement = connection.prepare(sql, &error);
    if (!statement.isValid() || !statement.bind(params, &error))
        return -1;
    qint64 rows = 0;
    qint64 nulls = 0;
    while (statement.step(&error) == DbStatement::Row) {
        for (int c = 0; c < statement.columnCount(); ++c)
            nulls += statement.cell(c).type == DbCell::Null;
        ++rows;
    }
    return error.isError() || nulls < 0 ? -1 : rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const qint64 sales = Bench::Sizes(app.arguments(), {1000000}).first();
    auto connection = Bench::Open(Bench::SalesDatabase(sales), out);
    if (!connection)
        return 1;
    out << "The purchase reports' queries on " << sales
        << " sales, every cell stepped; best of 3 runs.\n\n";
    for (const Query &q : Queries) {
        const QString sql = QString::fromUtf8(q.sql);
        const QString name = QByteArrayView(q.sql).contains("tblSellCount")
                                 ? QStringLiteral("单位%1")
                                 : QStringLiteral("会员%1");
        qint64 rows = 0;
        const double time = Bench::BestOf(3, [&] {
            rows = 0;
            if (!q.byMember) {
                rows = run(*connection, sql, {});
                return;
            }
            for (int i = 1; i <= Repeats; ++i)
                rows += run(*connection, sql, {name.arg(i)});
        });
        out << q.name << ": " << rows << " rows, "
            << QString::number(q.byMember ? time / Repeats : time, 'f', 4) << " s"
            << (q.byMember ? " per name" : "") << "\n  " << sql << "\n  plan: "
            << Bench::QueryPlan(*connection, sql,
                                q.byMember ? QVariantList{name.arg(1)} : QVariantList{})
            << "\n\n";
        out.flush();
    }
    return 0;
}
