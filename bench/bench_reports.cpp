// The queries of the purchase reports at 1 000 000 sales, with their query
// plans: sales by member with sums, by member and category, every member's
// purchase lines, one member's, by group and category, by category, by group
// through the members. The indexes of the schema decide these figures. Each
// against the bare engine, stepping every cell as this benchmark steps them
// through DbStatement: the same query, and every row of the columns the query
// reads in ID order (the plain read a plan must not fall far behind).

#include "BenchSupport.h"
#include "DbConnection.h"

#include <QCoreApplication>
#include <QTextStream>

#include <memory>
#include <vector>

namespace {

struct Query
{
    const char *name;
    const char *sql;
    bool byMember; // run once for each of the first members, with the name bound
    // The columns the query reads, every row in ID order; null for a query by name.
    const char *plainRead;
};

const Query Queries[] = {
    {"by member, with sums",
     "SELECT 会员名称, count(*), sum(书籍数量), sum(收入价格) FROM tblBookSell GROUP BY 会员名称",
     false, "SELECT 会员名称, 书籍数量, 收入价格 FROM tblBookSell Order by ID"},
    {"by member and category",
     "SELECT 会员名称, 书籍类别, count(*) FROM tblBookSell GROUP BY 会员名称, 书籍类别", false,
     "SELECT 会员名称, 书籍类别 FROM tblBookSell Order by ID"},
    {"every member's purchase lines",
     "SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间 FROM tblBookSell "
     "ORDER BY 会员名称, 书籍类别",
     false, "SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间 FROM tblBookSell Order by ID"},
    {"one member's purchase lines (per member)",
     "SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间 FROM tblBookSell "
     "WHERE 会员名称 = ? ORDER BY 书籍类别",
     true, nullptr},
    {"by category, with sums",
     "SELECT 书籍类别, count(*), sum(书籍数量), sum(收入价格) FROM tblBookSell GROUP BY 书籍类别",
     false, "SELECT 书籍类别, 书籍数量, 收入价格 FROM tblBookSell Order by ID"},
    {"by group and category (tally)",
     "SELECT 会员单位名, 图书类别, count(*) FROM tblSellCount GROUP BY 会员单位名, 图书类别", false,
     "SELECT 会员单位名, 图书类别 FROM tblSellCount Order by rowid"},
    {"one group's tally rows (per group)",
     "SELECT * FROM tblSellCount WHERE 会员单位名 = ? ORDER BY 会员单位名, 图书类别", true,
     nullptr},
    {"by group and category through the members, with sums",
     "SELECT m.会员单位, s.书籍类别, count(*), sum(s.书籍数量), sum(s.收入价格) "
     "FROM tblBookSell s JOIN tblMember m ON m.会员名称 = s.会员名称 "
     "GROUP BY m.会员单位, s.书籍类别",
     false,
     "SELECT m.会员单位, s.书籍类别, s.书籍数量, s.收入价格 FROM tblBookSell s "
     "JOIN tblMember m ON m.会员名称 = s.会员名称 Order by s.ID"},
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
    const QString path = Bench::SalesDatabase(sales);
    auto connection = Bench::Open(path, out);
    if (!connection)
        return 1;
    out << "The purchase reports' queries on " << sales
        << " sales, every cell stepped; best of 3 runs, in turn with the bare\n"
           "engine stepping the same query, and the columns it reads, every row in ID order.\n\n";
    for (const Query &q : Queries) {
        const QString sql = QString::fromUtf8(q.sql);
        const QString name = QByteArrayView(q.sql).contains("tblSellCount")
                                 ? QStringLiteral("单位%1")
                                 : QStringLiteral("会员%1");
        qint64 rows = 0;
        qint64 rawRows = 0;
        qint64 plainRows = 0;
        std::vector<std::unique_ptr<Bench::RawLoop>> raw;
        for (int i = 1; i <= (q.byMember ? Repeats : 1); ++i) {
            raw.push_back(std::make_unique<Bench::RawLoop>(
                path, sql, q.byMember ? QVariantList{name.arg(i)} : QVariantList{}));
        }
        Bench::RawLoop plain(path, QString::fromUtf8(q.plainRead ? q.plainRead : q.sql));
        const std::vector<double> best =
            Bench::BestInTurns(3, {[&] {
                                       rows = 0;
                                       if (!q.byMember) {
                                           rows = run(*connection, sql, {});
                                           return;
                                       }
                                       for (int i = 1; i <= Repeats; ++i)
                                           rows += run(*connection, sql, {name.arg(i)});
                                   },
                                   [&] {
                                       rawRows = 0;
                                       for (const auto &loop : raw)
                                           rawRows += loop->step();
                                   },
                                   [&] { plainRows = q.plainRead ? plain.step() : 0; }});
        const double per = q.byMember ? Repeats : 1;
        const double time = best[0];
        out << q.name << ": " << rows << " rows, " << QString::number(time / per, 'f', 4) << " s"
            << (q.byMember ? " per name" : "")
            << "\n  bare engine, the same query: " << QString::number(best[1] / per, 'f', 4)
            << " s (" << rawRows << " rows); ours " << Bench::Ratio(time, best[1]) << "\n";
        if (q.plainRead) {
            out << "  bare engine, the columns it reads in ID order: "
                << QString::number(best[2], 'f', 4) << " s (" << plainRows << " rows); ours "
                << Bench::Ratio(time, best[2]) << ", the bare query "
                << Bench::Ratio(best[1], best[2]) << "\n";
        }
        out << "  " << sql << "\n  plan: "
            << Bench::QueryPlan(*connection, sql,
                                q.byMember ? QVariantList{name.arg(1)} : QVariantList{})
            << "\n\n";
        out.flush();
    }
    return 0;
}
