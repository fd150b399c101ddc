// A basket of ten lines (CommitBasket: the member and every line checked inside
// the transaction, each line's tally row, sale row, stock and its movement,
// the receipt and its ten lines) against a bare BEGIN IMMEDIATE of the same 51
// writes through
// statements prepared once, on a copy of the same generated file; at 1 000
// and 1 000 000 recorded sales. Runs by turns, so that the machine's load
// falls on both alike; min / median / max of each.

#include "BenchBareSale.h"
#include "BenchSale.h"
#include "SaleCommit.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int Rounds = 150;
constexpr int Lines = 10;

// The baseline: the writes alone, through the bare sale's statements
// prepared once, in one transaction.
bool RunBareBasket(Bench::BareSale &bare, const BasketEntry &e)
{
    const QByteArray member = e.member.toUtf8();
    if (sqlite3_exec(bare.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    std::vector<sqlite3_int64> sales;
    for (const BasketLine &l : e.lines) {
        sqlite3_int64 id = 0;
        ok = ok && bare.writeLine(member, l.category.toUtf8(), l.book.toUtf8(), l.quantity, &id);
        sales.push_back(id);
    }
    ok = ok && bare.writeReceipt(member, 850000, "现金", 1000000000, 999150000, sales);
    sqlite3_exec(bare.db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});
    out << "A basket of " << Lines << " lines: CommitBasket against a bare BEGIN IMMEDIATE of "
        << "the same " << Lines * 4 + 1 + Lines << " prepared writes,\non a copy of the "
        << "generated file (rollback journal, synchronous=FULL); " << Rounds
        << " runs of each by turns, min / median / max.\n\n";
    for (const qint64 sales : sizes) {
        const QString path = Bench::WritableSalesCopy(sales, QStringLiteral(".basket-bench"), out);
        if (path.isEmpty())
            return 1;
        const std::unique_ptr<clsCurrentDb> db = Bench::OpenDatabase(path, out);
        if (!db)
            return 1;
        Bench::BareSale bare(path);
        std::vector<double> mine, base;
        int failures = 0;
        QElapsedTimer clock;
        for (int i = 0; i < Rounds; ++i) {
            clock.start();
            const BasketOutcome outcome = CommitBasket(*db, Bench::GeneratedBasket(i, Lines));
            mine.push_back(clock.nsecsElapsed() / 1e6);
            if (outcome.status != BasketOutcome::Recorded) {
                if (++failures == 1)
                    out << "  CommitBasket: " << outcome.message << "\n";
            }
            clock.start();
            failures += RunBareBasket(bare, Bench::GeneratedBasket(i + Rounds, Lines)) ? 0 : 1;
            base.push_back(clock.nsecsElapsed() / 1e6);
        }
        out << "sales " << sales
            << (failures ? QStringLiteral("  (%1 FAILED)").arg(failures) : QString()) << "\n"
            << "  bare transaction: " << Bench::Spread(base, QStringLiteral("ms")) << "\n"
            << "  CommitBasket:     " << Bench::Spread(mine, QStringLiteral("ms")) << "   (median x"
            << QString::number(Bench::Median(mine) / Bench::Median(base), 'f', 2)
            << " the bare transaction)\n\n";
        out.flush();
        QFile::remove(path);
    }
    return 0;
}
