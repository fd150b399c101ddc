// A shop on a PostgreSQL server: opening the sale screen's record set against
// libpq reading the same rows row by row, kept as the record set keeps them
// (the two by turns), and one sale commit against a bare libpq transaction of
// the same three writes through statements prepared once; at 1 000 and
// 1 000 000 recorded sales. The server is the one named by
// VELLOMAR_BENCH_SERVER (a libpq connection string of a maintenance database;
// scripts/bench starts a cluster of its own); the generated file of each size
// is copied to a database there once with vellomar-db copy and kept.

#include "BenchSale.h"
#include "BenchSupport.h"
#include "DbConnection.h"
#include "RecordSet.h"
#include "SaleCommit.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QTextStream>

#include <libpq-fe.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int Runs = 3;
constexpr int Rounds = 200;

// libpq alone: the rows of a statement prepared once, row by row (single-row
// mode, so the server's result is never held whole), kept as the record set
// keeps them (integer columns parsed into int64, the others as one block of
// bytes per column).
qint64 bareLoad(PGconn *conn)
{
    if (!PQsendQueryPrepared(conn, "load", 0, nullptr, nullptr, nullptr, 0) ||
        !PQsetSingleRowMode(conn))
        return -1;
    std::vector<Bench::RawColumn> kept;
    qint64 rows = 0;
    while (PGresult *res = PQgetResult(conn)) {
        if (PQresultStatus(res) == PGRES_SINGLE_TUPLE) {
            const int columns = PQnfields(res);
            if (kept.empty()) {
                kept.resize(static_cast<size_t>(columns));
                for (int c = 0; c < columns; ++c) {
                    // The server's smallint, integer and bigint types.
                    const Oid type = PQftype(res, c);
                    kept[size_t(c)].integer = type == 21 || type == 23 || type == 20;
                }
            }
            for (int c = 0; c < columns; ++c) {
                Bench::RawColumn &column = kept[size_t(c)];
                if (PQgetisnull(res, 0, c))
                    column.addNull();
                else if (column.integer)
                    column.add(qint64(std::strtoll(PQgetvalue(res, 0, c), nullptr, 10)));
                else
                    column.add(PQgetvalue(res, 0, c), size_t(PQgetlength(res, 0, c)));
            }
            ++rows;
        }
        PQclear(res);
    }
    return rows;
}

// The three writes of a sale, prepared once, in one transaction.
struct BareSale
{
    PGconn *conn;
    explicit BareSale(PGconn *c)
        : conn(c)
    {
        PQclear(
            PQprepare(conn, "count",
                      "INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) VALUES ($1, $2, $3)",
                      0, nullptr));
        PQclear(
            PQprepare(conn, "sale",
                      "INSERT INTO tblBookSell (书籍类别, 会员名称, 书籍名称, 书籍数量, 卖书时间, "
                      "备注, 收入价格, CurrentUser) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                      0, nullptr));
        PQclear(PQprepare(conn, "stock",
                          "UPDATE tblBook SET 书籍数量 = 书籍数量 - $1 WHERE 书籍类别 = $2 AND "
                          "书籍名称 = $3",
                          0, nullptr));
    }
    bool step(const char *name, std::initializer_list<const char *> values)
    {
        std::vector<const char *> v(values);
        PGresult *res = PQexecPrepared(conn, name, int(v.size()), v.data(), nullptr, nullptr, 0);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
        return ok;
    }
    bool run(const SaleEntry &e)
    {
        const QByteArray member = e.member.toUtf8(), category = e.category.toUtf8(),
                         book = e.book.toUtf8();
        PQclear(PQexec(conn, "BEGIN ISOLATION LEVEL SERIALIZABLE"));
        const bool ok = step("count", {member.constData(), category.constData(), "单位1"}) &&
                        step("sale", {category.constData(), member.constData(), book.constData(),
                                      "1", "2024-05-06 00:00:00", "", "85000", "admin"}) &&
                        step("stock", {"1", category.constData(), book.constData()});
        PQclear(PQexec(conn, ok ? "COMMIT" : "ROLLBACK"));
        return ok;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString server = qEnvironmentVariable("VELLOMAR_BENCH_SERVER");
    if (server.isEmpty()) {
        out << "VELLOMAR_BENCH_SERVER is not set (scripts/bench sets it); nothing measured.\n";
        return 0;
    }
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});
    for (const qint64 sales : sizes) {
        const QString target = Bench::ServerSalesDatabase(server, sales, out);
        if (target.isEmpty())
            return 1;
        const QByteArray info = target.toUtf8();
        PGconn *conn = PQconnectdb(info.constData());
        if (PQstatus(conn) != CONNECTION_OK) {
            out << PQerrorMessage(conn) << "\n";
            return 1;
        }
        const std::unique_ptr<clsCurrentDb> db = Bench::OpenDatabase(target, out);
        if (!db)
            return 1;

        PQclear(PQprepare(conn, "load", Bench::SaleQuery, 0, nullptr));
        qint64 rows = 0;
        Bench::ResetPeak();
        const qint64 before = Bench::ResidentBytes();
        int count = 0;
        const std::vector<double> best =
            Bench::BestInTurns(Runs, {[&] { rows = bareLoad(conn); },
                                      [&] {
                                          Bench::BestRecordSetOpen(
                                              1, *db, QString::fromUtf8(Bench::SaleQuery), &count);
                                      }});
        const double bare = best[0];
        const double mine = best[1];
        out << sales << " sales: record set open " << mine * 1000 << " ms (" << count
            << " rows), libpq row by row, kept as the record set keeps it, " << bare * 1000
            << " ms (" << rows << " rows), ratio " << (bare > 0 ? mine / bare : 0)
            << "; peak memory above the start " << Bench::Megabytes(Bench::PeakBytes() - before)
            << "\n";

        // The sales go into the kept database; they are taken out again below,
        // so that every run opens the same rows.
        BareSale bareSale(conn);
        Bench::CompareAgainstBare(
            out, sales, Rounds, QStringLiteral("bare libpq transaction of three writes"),
            QStringLiteral("CommitSale on the server"),
            [&](int i) { return bareSale.run(Bench::GeneratedSale(i + Rounds)); },
            [&](int i) {
                return CommitSale(*db, Bench::GeneratedSale(i)).status == SaleOutcome::Recorded;
            });
        const QByteArray cleanUp =
            QStringLiteral("DELETE FROM tblBookSell WHERE id > %1").arg(sales).toUtf8();
        PQclear(PQexec(conn, cleanUp.constData()));
        PQfinish(conn);
    }
    return 0;
}
