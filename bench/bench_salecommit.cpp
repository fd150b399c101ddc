// One sale commit (its six writes in one transaction, with the reads that
// check the member, the rate, the price and the stock inside it) against a
// bare transaction of the same six writes through statements prepared once,
// on a copy of the same generated file; at 1 000 and 1 000 000 recorded sales.

#include "BenchBareSale.h"
#include "BenchSale.h"
#include "BenchSupport.h"
#include "DbConnection.h"
#include "SaleCommit.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

namespace {

constexpr int Rounds = 200;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});
    out << "One sale: CommitSale against a bare BEGIN IMMEDIATE with the six prepared writes,\n"
           "on a copy of the generated file (rollback journal, synchronous=FULL); median of "
        << Rounds << " alternating runs each.\n\n";
    for (const qint64 sales : sizes) {
        const QString path = Bench::WritableSalesCopy(sales, QStringLiteral(".sale-bench"), out);
        if (path.isEmpty())
            return 1;
        const std::unique_ptr<clsCurrentDb> db = Bench::OpenDatabase(path, out);
        if (!db)
            return 1;
        Bench::BareSale bare(path);
        Bench::CompareAgainstBare(
            out, sales, Rounds, QStringLiteral("bare transaction of six writes"),
            QStringLiteral("CommitSale"),
            [&](int i) { return bare.run(Bench::GeneratedSale(i + Rounds)); },
            [&](int i) {
                return CommitSale(*db, Bench::GeneratedSale(i)).status == SaleOutcome::Recorded;
            });
        QFile::remove(path);
    }
    return 0;
}
