// A sale at a counter whose server is away (CounterLink::sellOffline: the
// basket checked, priced and recorded on the counter's local copy, and kept in
// its outbox, synced, before the copy's transaction commits) against the same
// sale in a shop on a local file (CommitBasket on the file, as the sale screen
// commits it there), for a basket of one line and one of five; the file
// holds 1 000 and 1 000 000 recorded sales. The local copy holds no sales
// (only what selling needs: members, levels, books, users...), so its side is
// the same at both sizes. Runs by turns, so that the machine's load falls on
// both alike; min / median / max of each, with the offline sale's two parts
// alone (the copy's commit, the outbox's add) in the same turns; then the
// offline sale while the outbox already holds 10 000 baskets (a long outage).
//
//   bench_offlinesale [SALES...]   the file's recorded sales (default 1 000 and 1 000 000)
//
// The counter's shop is on the server named by VELLOMAR_BENCH_SERVER
// (scripts/bench starts a cluster of its own); its local copy is made from
// there once, then the counter goes offline and never asks the server again.

#include "BenchSale.h"
#include "BenchSupport.h"
#include "CounterLink.h"
#include "LocalCopy.h"
#include "Outbox.h"
#include "SaleCommit.h"
#include "Session.h"
#include "Settings.h"
#include "clsCurrentDb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <vector>

namespace {

constexpr int Rounds = 150;
constexpr int LongOutage = 10000;

// The same basket as an offline counter sells it: with the identity the
// counter makes before the first attempt.
BasketEntry OfflineBasket(int i, int lines)
{
    BasketEntry e = Bench::GeneratedBasket(i, lines);
    e.identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return e;
}

// Times work(i) for `rounds` rounds; false from it counts as a failure (the
// first one's message printed).
std::vector<double> Timed(int rounds, int from, const std::function<QString(int)> &work,
                          int *failures, QTextStream &out)
{
    std::vector<double> times;
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        clock.start();
        const QString why = work(from + i);
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (!why.isEmpty() && ++*failures == 1)
            out << "  failed: " << why << "\n";
    }
    return times;
}

QString Failure(const BasketOutcome &outcome)
{
    return outcome.status == BasketOutcome::Recorded
               ? QString()
               : (outcome.message.isEmpty() ? outcome.error.message : outcome.message);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QString server = qEnvironmentVariable("VELLOMAR_BENCH_SERVER");
    if (server.isEmpty()) {
        out << "VELLOMAR_BENCH_SERVER is not set (scripts/bench sets it); nothing measured.\n";
        return 0;
    }
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});
    const QString shop = Bench::ServerSalesDatabase(server, 1000, out);
    if (shop.isEmpty())
        return 1;

    // The counter's program folder: the settings name the server, the copy
    // and the outbox are made beside them.
    QTemporaryDir counter;
    SetAppFolderForTesting(counter.path());
    WriteIni(QStringLiteral("DataBaseServer"), shop);
    Bench::SilentDesktop desktop;
    CounterLink &link = CounterLink::instance();
    DbError error;
    if (!CurrentDb().isOpen() || !Bench::SignInAdministrator(CurrentDb(), out) ||
        !LocalCopy::refresh(*CurrentDb().connection(), link.localCopyPath(), &error)) {
        out << CurrentDb().lastError().message << error.message << "\n";
        return 1;
    }
    const auto goOffline = [&] {
        return link.goOffline(DbError{DbError::Unreachable, QStringLiteral("the benchmark")});
    };
    if (!goOffline()) {
        out << "the counter does not go offline\n";
        return 1;
    }
    out << "A sale offline (CounterLink::sellOffline: the local copy's commit and the outbox's "
           "synced add)\nagainst the same sale on a local file (CommitBasket), "
        << Rounds
        << " runs of each by turns, min / median / max.\nThe file and the copy: rollback "
           "journal; the outbox: write-ahead log; all synchronous=FULL, in "
        << QFileInfo(link.localCopyPath()).absolutePath() << " and the benchmark folder.\n"
        << "The local copy holds no sales: its side does not depend on the file's history.\n\n";

    // The offline sale's two parts, each alone and timed in the same turns:
    // the basket recorded on a second copy of the local copy, and kept in an
    // outbox of its own, each one commit synced to the disk.
    const QString copyAlonePath = counter.filePath(QStringLiteral("CopyAlone.db"));
    QFile::copy(link.localCopyPath(), copyAlonePath);
    clsCurrentDb copyAlone(copyAlonePath);
    std::unique_ptr<Outbox> outboxAlone =
        Outbox::open(counter.filePath(QStringLiteral("OutboxAlone.db")), &error);
    if (!copyAlone.isOpen() || !outboxAlone) {
        out << copyAlone.lastError().message << error.message << "\n";
        return 1;
    }

    int next = 0; // every basket is a new one
    for (const qint64 sales : sizes) {
        const QString path = Bench::WritableSalesCopy(sales, QStringLiteral(".offline-bench"), out);
        if (path.isEmpty())
            return 1;
        const std::unique_ptr<clsCurrentDb> file = Bench::OpenDatabase(path, out);
        if (!file)
            return 1;
        for (const int lines : {1, 5}) {
            std::vector<double> offline, onFile, copyTimes, outboxTimes;
            int failures = 0;
            const auto failed = [&](const QString &why) {
                if (!why.isEmpty() && ++failures == 1)
                    out << "  failed: " << why << "\n";
            };
            QElapsedTimer clock;
            const auto timed = [&](std::vector<double> &times, const auto &work) {
                clock.start();
                work();
                times.push_back(clock.nsecsElapsed() / 1e6);
            };
            for (int i = 0; i < Rounds; ++i) {
                timed(offline,
                      [&] { failed(Failure(link.sellOffline(OfflineBasket(next++, lines)))); });
                timed(onFile, [&] {
                    failed(Failure(CommitBasket(*file, Bench::GeneratedBasket(next++, lines))));
                });
                const BasketEntry alone = OfflineBasket(next++, lines);
                BasketOutcome done;
                timed(copyTimes, [&] { failed(Failure(done = CommitBasket(copyAlone, alone))); });
                timed(outboxTimes, [&] {
                    if (!outboxAlone->add(alone, done, nullptr, &error))
                        failed(error.message);
                });
            }
            const double base = Bench::Median(onFile);
            out << "basket of " << lines << (lines == 1 ? " line" : " lines") << ", file of "
                << sales << " sales"
                << (failures ? QStringLiteral("  (%1 FAILED)").arg(failures) : QString()) << "\n"
                << "  on the file (CommitBasket):         "
                << Bench::Spread(onFile, QStringLiteral("ms")) << "\n"
                << "  offline (sellOffline):              "
                << Bench::Spread(offline, QStringLiteral("ms")) << "   ("
                << Bench::Ratio(Bench::Median(offline), base) << " the file's median)\n"
                << "  its parts alone: the copy's commit  "
                << Bench::Spread(copyTimes, QStringLiteral("ms")) << "   ("
                << Bench::Ratio(Bench::Median(copyTimes), base) << ")\n"
                << "  and the outbox's add (one commit)   "
                << Bench::Spread(outboxTimes, QStringLiteral("ms")) << "   ("
                << Bench::Ratio(Bench::Median(outboxTimes), base) << ")\n\n";
            out.flush();
        }
        QFile::remove(path);
    }

    // A long outage: the outbox already holds 10 000 baskets (made once with
    // Outbox::add and kept in the benchmark folder).
    link.reset();
    const QString kept =
        Bench::BenchFolder() + QStringLiteral("/offline-outbox-%1.db").arg(LongOutage);
    if (!QFileInfo::exists(kept)) {
        out << "making " << kept << " ..." << Qt::endl;
        const QString part = kept + QStringLiteral(".part");
        QFile::remove(part);
        {
            clsCurrentDb copy(link.localCopyPath());
            std::unique_ptr<Outbox> outbox = Outbox::open(part, &error);
            for (int i = 0; outbox && i < LongOutage; ++i) {
                const BasketEntry sold = OfflineBasket(i, 1);
                BasketOutcome priced;
                priced.rate = Currency::fromUnits(10000);
                priced.lines << BasketOutcome::Line{Currency::fromUnits(100000), 0,
                                                    Currency::fromUnits(100000), 0};
                if (!outbox->add(sold, priced, nullptr, &error))
                    outbox.reset();
            }
            if (!outbox) {
                out << error.message << "\n";
                return 1;
            }
        }
        QFile::rename(part, kept);
    }
    QFile::remove(link.outboxPath());
    if (!QFile::copy(kept, link.outboxPath()) || !goOffline()) {
        out << "the counter does not go offline with the long outbox\n";
        return 1;
    }
    int failures = 0;
    const std::vector<double> longTimes = Timed(
        Rounds, next, [&](int i) { return Failure(link.sellOffline(OfflineBasket(i, 1))); },
        &failures, out);
    out << "basket of 1 line offline, the outbox holding " << LongOutage << " baskets"
        << (failures ? QStringLiteral("  (%1 FAILED)").arg(failures) : QString()) << "\n"
        << "  offline (sellOffline):        " << Bench::Spread(longTimes, QStringLiteral("ms"))
        << "   (waiting sales counted: " << link.waitingSales() << ")\n";
    link.reset();
    return 0;
}
