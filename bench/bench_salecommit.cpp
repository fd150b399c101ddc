// One sale commit (the three writes in one transaction, with the reads that
// check the member, the rate, the price and the stock inside it) against a
// bare transaction of the same three writes through statements prepared once,
// on a copy of the same generated file; at 1 000 and 1 000 000 recorded sales.

#include "BenchSale.h"
#include "BenchSupport.h"
#include "DbConnection.h"
#include "SaleCommit.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <sqlite3.h>

namespace {

constexpr int Rounds = 200;

// The same three writes with nothing around them.
struct BareSale
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *count = nullptr;
    sqlite3_stmt *sale = nullptr;
    sqlite3_stmt *stock = nullptr;

    explicit BareSale(const QString &path)
        : db(Bench::OpenBareWriter(path))
    {
        sqlite3_prepare_v2(
            db, "INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) VALUES (?, ?, ?)", -1,
            &count, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO tblBookSell (书籍类别, 会员名称, 书籍名称, 书籍数量, "
                           "卖书时间, 备注, 收入价格, CurrentUser) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &sale, nullptr);
        sqlite3_prepare_v2(
            db, "UPDATE tblBook SET 书籍数量 = 书籍数量 - ? WHERE 书籍类别 = ? AND 书籍名称 = ?",
            -1, &stock, nullptr);
    }
    ~BareSale()
    {
        sqlite3_finalize(count);
        sqlite3_finalize(sale);
        sqlite3_finalize(stock);
        sqlite3_close_v2(db);
    }
    static void text(sqlite3_stmt *s, int i, const QByteArray &t)
    {
        sqlite3_bind_text(s, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    bool run(const SaleEntry &e)
    {
        const QByteArray member = e.member.toUtf8(), category = e.category.toUtf8(),
                         book = e.book.toUtf8();
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        text(count, 1, member);
        text(count, 2, category);
        text(count, 3, "单位1");
        text(sale, 1, category);
        text(sale, 2, member);
        text(sale, 3, book);
        sqlite3_bind_int(sale, 4, e.quantity);
        text(sale, 5, "2024-05-06 00:00:00");
        text(sale, 6, "");
        sqlite3_bind_int64(sale, 7, 85000);
        text(sale, 8, "admin");
        sqlite3_bind_int(stock, 1, e.quantity);
        text(stock, 2, category);
        text(stock, 3, book);
        bool ok = true;
        for (sqlite3_stmt *s : {count, sale, stock}) {
            ok = ok && sqlite3_step(s) == SQLITE_DONE;
            sqlite3_reset(s);
        }
        sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});
    out << "One sale: CommitSale against a bare BEGIN IMMEDIATE with the three prepared writes,\n"
           "on a copy of the generated file (rollback journal, synchronous=FULL); median of "
        << Rounds << " alternating runs each.\n\n";
    for (const qint64 sales : sizes) {
        const QString path = Bench::WritableSalesCopy(sales, QStringLiteral(".sale-bench"), out);
        if (path.isEmpty())
            return 1;
        const std::unique_ptr<clsCurrentDb> db = Bench::OpenDatabase(path, out);
        if (!db)
            return 1;
        BareSale bare(path);
        Bench::CompareAgainstBare(
            out, sales, Rounds, QStringLiteral("bare transaction of three writes"),
            QStringLiteral("CommitSale"),
            [&](int i) { return bare.run(Bench::GeneratedSale(i + Rounds)); },
            [&](int i) {
                return CommitSale(*db, Bench::GeneratedSale(i)).status == SaleOutcome::Recorded;
            });
        QFile::remove(path);
    }
    return 0;
}
