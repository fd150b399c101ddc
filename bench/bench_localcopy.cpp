// A counter's local copy of a shop on a PostgreSQL server: a refresh that
// finds nothing changed, one after one member changed and one after one
// book's stock changed (as every sale does), against making the copy in
// full, at 1 000 and 100 000 members (5 000 books); and what the
// change numbers' triggers add to a sale on the server: CommitSale with the
// triggers against the same sale with them switched off (the server as it
// was before it kept change numbers), in blocks by turns. Sizes on the
// command line: MEMBERS or MEMBERS:BOOKS (100000:1000000). The server is the
// one named by VELLOMAR_BENCH_SERVER (scripts/bench starts a cluster of its
// own); each generated file is copied to a database there once and kept.

#include "BenchSale.h"
#include "BenchSupport.h"
#include "DbConnection.h"
#include "LocalCopy.h"
#include "SaleCommit.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <vector>

namespace {

constexpr int FullRuns = 3;
constexpr int QuickRuns = 15;
constexpr int SaleBlocks = 12;
constexpr int SalesPerBlock = 25;

// The generated shop of this many members and books on the server, copied
// there the first time.
QString serverShop(const QString &server, qint64 members, qint64 books, QTextStream &out)
{
    const QString name = QStringLiteral("bench_copy_m%1_b%2").arg(members).arg(books);
    const QString target = server + QStringLiteral(" dbname=") + name;
    DbError error;
    if (DbConnection::openServer(target, &error))
        return target;
    const QString file = Bench::GeneratedDatabase(
        QStringLiteral("members-%1-books-%2").arg(members).arg(books),
        {QStringLiteral("--sales"), QStringLiteral("1000"), QStringLiteral("--members"),
         QString::number(members), QStringLiteral("--books"), QString::number(books)});
    auto admin = DbConnection::openServer(server, &error);
    if (file.isEmpty() || !admin ||
        !admin->exec(QStringLiteral("CREATE DATABASE %1").arg(name), {}, &error)) {
        out << "cannot make " << name << ": " << error.message << "\n";
        return QString();
    }
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(Bench::ToolPath(), {QStringLiteral("copy"), file, target});
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0) {
        admin->exec(QStringLiteral("DROP DATABASE %1").arg(name), {}, &error);
        out << "vellomar-db copy to " << name << " failed\n";
        return QString();
    }
    return target;
}

double timed(const std::function<bool()> &work, int *failures)
{
    QElapsedTimer clock;
    clock.start();
    if (!work())
        ++*failures;
    return clock.nsecsElapsed() / 1e9;
}

// A ratio far below one, with two significant digits.
QString share(double part, double whole)
{
    return QString::number(whole > 0 ? part / whole : 0, 'g', 2);
}

// Switches the change numbers' triggers of every copied table on or off.
bool setTriggers(DbConnection &server, bool on, QTextStream &out)
{
    DbError error;
    for (const QString &table : LocalCopy::tables()) {
        const QString name = table.toLower();
        if (!server.exec(QStringLiteral("ALTER TABLE %1 %2 TRIGGER \"%1_变更号\"")
                             .arg(name, on ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE")),
                         {}, &error)) {
            out << error.message << "\n";
            return false;
        }
    }
    return true;
}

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
    QStringList sizes = app.arguments().mid(1);
    if (sizes.isEmpty())
        sizes = {QStringLiteral("1000"), QStringLiteral("100000")};
    QTemporaryDir counter;
    for (const QString &size : std::as_const(sizes)) {
        const qint64 members = size.section(u':', 0, 0).toLongLong();
        const qint64 books = size.contains(u':') ? size.section(u':', 1).toLongLong() : 5000;
        const QString target = serverShop(server, members, books, out);
        if (target.isEmpty())
            return 1;
        DbError error;
        std::shared_ptr<DbConnection> shop = DbConnection::openServer(target, &error);
        if (!shop) {
            out << error.message << "\n";
            return 1;
        }
        const QString path = counter.filePath(QStringLiteral("LocalCopy-%1.db").arg(size));
        const auto refresh = [&] {
            DbError failed;
            const bool ok = LocalCopy::refresh(*shop, path, &failed);
            if (!ok)
                out << failed.message << "\n";
            return ok;
        };
        out << members << " members, " << books << " books:\n";
        int failures = 0;
        std::vector<double> full;
        for (int i = 0; i < FullRuns; ++i) {
            QFile::remove(path);
            full.push_back(timed(refresh, &failures));
        }
        out << "  full refresh (a new copy):          " << Bench::Spread(full) << "\n";

        std::vector<double> unchanged;
        for (int i = 0; i < QuickRuns; ++i)
            unchanged.push_back(timed(refresh, &failures) * 1000);
        out << "  refresh, nothing changed:           "
            << Bench::Spread(unchanged, QStringLiteral("ms")) << "  (x"
            << share(Bench::Median(unchanged) / 1000, Bench::Median(full)) << " of full)\n";

        std::vector<double> oneMember;
        for (int i = 0; i < QuickRuns; ++i) {
            if (!shop->exec(
                    QStringLiteral("UPDATE tblMember SET 手机 = ? WHERE 会员名称 = '会员1'"),
                    {QStringLiteral("139%1").arg(i)}, &error)) {
                out << error.message << "\n";
                return 1;
            }
            oneMember.push_back(timed(refresh, &failures) * 1000);
        }
        out << "  refresh, one member changed:        "
            << Bench::Spread(oneMember, QStringLiteral("ms")) << "  (x"
            << share(Bench::Median(oneMember) / 1000, Bench::Median(full)) << " of full)\n";
        // A sale anywhere changes a book's stock: the books are read again whole.
        std::vector<double> oneBook;
        for (int i = 0; i < FullRuns; ++i) {
            if (!shop->exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = 书籍数量 WHERE ID = 1"),
                            {}, &error)) {
                out << error.message << "\n";
                return 1;
            }
            oneBook.push_back(timed(refresh, &failures));
        }
        out << "  refresh, one book's stock changed:  " << Bench::Spread(oneBook) << "  (x"
            << share(Bench::Median(oneBook), Bench::Median(full)) << " of full)\n";
        if (failures)
            out << "  " << failures << " refreshes failed\n";

        // A sale on the server with and without the triggers, in blocks by turns.
        const std::unique_ptr<clsCurrentDb> db = Bench::OpenDatabase(target, out);
        if (!db)
            return 1;
        std::vector<double> with;
        std::vector<double> without;
        int saleFailures = 0;
        int sale = 0;
        for (int block = 0; block < 2 * SaleBlocks; ++block) {
            const bool on = block % 2 == 0;
            if (!setTriggers(*shop, on, out))
                return 1;
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < SalesPerBlock; ++i) {
                if (CommitSale(*db, Bench::GeneratedSale(sale++)).status != SaleOutcome::Recorded)
                    ++saleFailures;
            }
            (on ? with : without).push_back(clock.nsecsElapsed() / 1e6 / SalesPerBlock);
        }
        if (!setTriggers(*shop, true, out))
            return 1;
        out << "  sale on the server, per sale (" << SaleBlocks << " blocks of " << SalesPerBlock
            << "): without the triggers " << Bench::Spread(without, QStringLiteral("ms"))
            << ", with them " << Bench::Spread(with, QStringLiteral("ms")) << ", ratio "
            << Bench::Ratio(Bench::Median(with), Bench::Median(without)) << "\n";
        if (saleFailures)
            out << "  " << saleFailures << " sales failed\n";
        // The sales are taken out again, so that every run starts alike.
        shop->exec(QStringLiteral("DELETE FROM tblBookSell WHERE ID > 1000"), {}, &error);
    }
    return 0;
}
