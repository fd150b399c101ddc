// What the stock ledger adds to a sale: the same sale with and without the
// movement of its stock, side by side, alternating, on a copy of one
// generated file; at 1 000 and 1 000 000 recorded sales (and as many
// movements: every sale of the generated shop stands for one). Without: the
// book read, then the tally row, the sale row and the stock by the book's ID,
// as the sale commit wrote them before the ledger. With: the same, the stock
// after it returned and its movement added. Then CommitSale, the program's
// whole sale with its movement, for scale.

#include "BenchBareSale.h"
#include "BenchSale.h"
#include "BenchSupport.h"
#include "DbConnection.h"
#include "SaleCommit.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>

namespace {

constexpr int Rounds = 300;

// The sale's writes through statements prepared once, in one BEGIN
// IMMEDIATE, as the sale commit makes them once it has read the book: the
// tally row, the sale row and the book's stock by its ID, and with the ledger
// the stock after it returned and the movement added.
struct LedgerSale
{
    Bench::BareSale bare; // its tally and sale statements
    sqlite3_stmt *book = nullptr;
    sqlite3_stmt *plainStock = nullptr;
    sqlite3_stmt *stock = nullptr;
    sqlite3_stmt *move = nullptr;

    explicit LedgerSale(const QString &path)
        : bare(path)
    {
        sqlite3_prepare_v2(bare.db,
                           "SELECT ID FROM tblBook WHERE 书籍类别 = ? AND 书籍名称 = ? "
                           "ORDER BY ID LIMIT 1",
                           -1, &book, nullptr);
        sqlite3_prepare_v2(bare.db,
                           "UPDATE tblBook SET 书籍数量 = 书籍数量 - ? WHERE ID = ? AND "
                           "书籍数量 >= ?",
                           -1, &plainStock, nullptr);
        sqlite3_prepare_v2(bare.db,
                           "UPDATE tblBook SET 书籍数量 = coalesce(书籍数量, 0) + ? WHERE ID = ? "
                           "AND coalesce(书籍数量, 0) + ? >= 0 RETURNING 书籍数量",
                           -1, &stock, nullptr);
        sqlite3_prepare_v2(bare.db,
                           "INSERT INTO tblStockMove (书籍ID, 变动数量, 变动后库存, 变动类型, "
                           "销售ID, 退货ID, 盘点ID, 变动时间, CurrentUser) VALUES "
                           "(?, ?, ?, '售出', ?, NULL, NULL, '2024-05-06 10:00:00', 'admin')",
                           -1, &move, nullptr);
    }
    ~LedgerSale()
    {
        for (sqlite3_stmt *s : {book, plainStock, stock, move})
            sqlite3_finalize(s);
    }
    bool run(const SaleEntry &e, bool withMovement)
    {
        using Bench::BareSale;
        const QByteArray member = e.member.toUtf8(), category = e.category.toUtf8(),
                         title = e.book.toUtf8();
        if (sqlite3_exec(bare.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        BareSale::text(book, 1, category);
        BareSale::text(book, 2, title);
        bool ok = sqlite3_step(book) == SQLITE_ROW;
        const qint64 id = ok ? sqlite3_column_int64(book, 0) : 0;
        sqlite3_reset(book);
        BareSale::text(bare.count, 1, member);
        BareSale::text(bare.count, 2, category);
        BareSale::text(bare.count, 3, "单位1");
        BareSale::text(bare.sale, 1, category);
        BareSale::text(bare.sale, 2, member);
        BareSale::text(bare.sale, 3, title);
        sqlite3_bind_int(bare.sale, 4, e.quantity);
        BareSale::text(bare.sale, 5, "2024-05-06 00:00:00");
        BareSale::text(bare.sale, 6, "");
        sqlite3_bind_int64(bare.sale, 7, 85000);
        BareSale::text(bare.sale, 8, "admin");
        for (sqlite3_stmt *s : {bare.count, bare.sale}) {
            ok = ok && sqlite3_step(s) == SQLITE_DONE;
            sqlite3_reset(s);
        }
        const qint64 saleId = sqlite3_last_insert_rowid(bare.db);
        if (!withMovement) {
            sqlite3_bind_int(plainStock, 1, e.quantity);
            sqlite3_bind_int64(plainStock, 2, id);
            sqlite3_bind_int(plainStock, 3, e.quantity);
            ok = ok && sqlite3_step(plainStock) == SQLITE_DONE && sqlite3_changes(bare.db) == 1;
            sqlite3_reset(plainStock);
        } else {
            sqlite3_bind_int(stock, 1, -e.quantity);
            sqlite3_bind_int64(stock, 2, id);
            sqlite3_bind_int(stock, 3, -e.quantity);
            ok = ok && sqlite3_step(stock) == SQLITE_ROW;
            const qint64 after = ok ? sqlite3_column_int64(stock, 0) : 0;
            sqlite3_reset(stock);
            sqlite3_bind_int64(move, 1, id);
            sqlite3_bind_int(move, 2, -e.quantity);
            sqlite3_bind_int64(move, 3, after);
            sqlite3_bind_int64(move, 4, saleId);
            ok = ok && sqlite3_step(move) == SQLITE_DONE;
            sqlite3_reset(move);
        }
        sqlite3_exec(bare.db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }
};

// "min / median / max ms".
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});
    out << "One sale without and with the movement of its stock, " << Rounds
        << " alternating runs each, on a copy of the generated file (rollback journal, "
           "synchronous=FULL); min / median / max.\n\n";
    for (const qint64 sales : sizes) {
        const QString path = Bench::WritableSalesCopy(sales, QStringLiteral(".ledger-bench"), out);
        if (path.isEmpty())
            return 1;
        const std::unique_ptr<clsCurrentDb> db = Bench::OpenDatabase(path, out);
        if (!db)
            return 1;
        {
            // As many movements as sales, so that the ledger is as large as the history.
            DbError error;
            db->connection()->exec(
                QStringLiteral("INSERT INTO tblStockMove (书籍ID, 变动数量, 变动后库存, 变动类型, "
                               "销售ID, 变动时间) SELECT (ID % 5000) + 1, 0, 0, '售出', ID, "
                               "卖书时间 FROM tblBookSell"),
                {}, &error);
        }
        LedgerSale ledger(path);
        std::vector<double> without, with, commit;
        int failures = 0;
        QElapsedTimer clock;
        for (int i = 0; i < Rounds; ++i) {
            clock.start();
            failures += ledger.run(Bench::GeneratedSale(i), false) ? 0 : 1;
            without.push_back(clock.nsecsElapsed() / 1e6);
            clock.start();
            failures += ledger.run(Bench::GeneratedSale(i + Rounds), true) ? 0 : 1;
            with.push_back(clock.nsecsElapsed() / 1e6);
            clock.start();
            failures += CommitSale(*db, Bench::GeneratedSale(i + 2 * Rounds)).status ==
                                SaleOutcome::Recorded
                            ? 0
                            : 1;
            commit.push_back(clock.nsecsElapsed() / 1e6);
        }
        const double w = Bench::Median(without), m = Bench::Median(with);
        out << "sales " << sales
            << (failures ? QStringLiteral("  (%1 FAILED)").arg(failures) : QString()) << "\n"
            << "  without the movement:  " << Bench::Spread(without, QStringLiteral("ms")) << "\n"
            << "  with the movement:     " << Bench::Spread(with, QStringLiteral("ms"))
            << "   (median x" << QString::number(m / w, 'f', 3) << ", min x"
            << QString::number(*std::min_element(with.begin(), with.end()) /
                                   *std::min_element(without.begin(), without.end()),
                               'f', 3)
            << ")\n"
            << "  CommitSale (with it):  " << Bench::Spread(commit, QStringLiteral("ms")) << "\n\n";
        out.flush();
        QFile::remove(path);
    }
    return 0;
}
