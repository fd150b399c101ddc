// Catching up: a counter that sold 10 000 baskets while the server was away
// sends its outbox (ReplayOutbox: each basket in one server transaction that
// first looks up its identity, then taken from the outbox), against the server
// recording the same 10 000 baskets directly, as a counter online does
// (CommitBasket of each, with its identity). Each run starts on a fresh
// database of 1 000 generated sales on the server (made from a kept one as a
// template) and a fresh copy of the kept outbox; the two take turns, so that
// the machine's load falls on both alike. Figures: min / median / max of the
// runs, per run and per basket, and the ratio of the medians; then where the
// time of the replay goes besides the server (reading the outbox, and taking
// the baskets out of it one by one or in batches).
//
//   bench_catchup [LINES...]   baskets of that many lines (default: 1 and 3)
//
// The server is the one named by VELLOMAR_BENCH_SERVER (scripts/bench starts
// a cluster of its own); the outbox lives in the benchmark folder.

#include "BenchSale.h"
#include "BenchSupport.h"
#include "DbConnection.h"
#include "Outbox.h"
#include "ReadRow.h"
#include "SaleAmount.h"
#include "SaleCommit.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <vector>

namespace {

constexpr int Baskets = 10000;
constexpr int Runs = 3;
constexpr qint64 History = 1000;

// The kept outbox of Baskets baskets of `lines` lines each, priced as the
// server's database prices them (so that none is marked for a changed price):
// made the first time, with the time one add takes (the counter's synced
// write of a basket) printed.
QString keptOutbox(clsCurrentDb &server, int lines, QTextStream &out)
{
    const QString path =
        Bench::BenchFolder() + QStringLiteral("/catchup-outbox-%1x%2.db").arg(Baskets).arg(lines);
    if (QFileInfo::exists(path))
        return path;
    out << "making " << path << " ..." << Qt::endl;
    DbError error;
    QHash<QString, Currency> prices;
    QHash<QString, Currency> rates;
    DbConnection &db = *server.connection();
    DbStatement read =
        db.prepare(QStringLiteral("SELECT 书籍类别, 书籍名称, 书籍单价 FROM tblBook"), &error);
    ForEachRow(read, &error, [&] {
        prices.insert(read.rawValue(0).toString() + u'/' + read.rawValue(1).toString(),
                      Currency::fromUnits(read.rawValue(2).toLongLong()));
        return true;
    });
    read =
        db.prepare(QStringLiteral("SELECT m.会员名称, s.等级打折率 FROM tblMember m JOIN tblStep s "
                                  "ON s.等级名称 = m.会员等级"),
                   &error);
    ForEachRow(read, &error, [&] {
        rates.insert(read.rawValue(0).toString(),
                     Currency::fromUnits(read.rawValue(1).toLongLong()));
        return true;
    });
    read = DbStatement();
    if (error.isError() || prices.isEmpty() || rates.isEmpty()) {
        out << "cannot read the prices: " << error.message << "\n";
        return QString();
    }
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    std::vector<double> adds;
    {
        std::unique_ptr<Outbox> outbox = Outbox::open(part, &error);
        if (!outbox) {
            out << error.message << "\n";
            return QString();
        }
        QElapsedTimer clock;
        for (int i = 0; i < Baskets; ++i) {
            BasketEntry entry = Bench::GeneratedBasket(i, lines);
            entry.time = QTime(10, 0, 0).addSecs(i % 30000);
            BasketOutcome sold;
            sold.rate = rates.value(entry.member);
            for (const BasketLine &line : entry.lines) {
                const Currency price = prices.value(line.category + u'/' + line.book);
                sold.lines << BasketOutcome::Line{price, 0,
                                                  *SaleAmount(line.quantity, price, sold.rate), 0};
            }
            clock.start();
            if (!outbox->add(entry, sold, nullptr, &error)) {
                out << error.message << "\n";
                return QString();
            }
            adds.push_back(clock.nsecsElapsed() / 1e6);
        }
    }
    out << "  one Outbox::add (a synced write of one basket): "
        << Bench::Spread(adds, QStringLiteral("ms")) << "\n";
    return QFile::rename(part, path) ? path : QString();
}

// A server database of its own for one run: a copy of the kept one.
class RunDatabase
{
public:
    RunDatabase(DbConnection &admin, const QString &server, const QString &templateName,
                const QString &name)
        : m_admin(admin)
        , m_name(name)
    {
        DbError error;
        m_admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name), {},
                     &error);
        if (m_admin.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, templateName),
                         {}, &error))
            m_target = server + QStringLiteral(" dbname=") + name;
        else
            m_error = error.message;
    }
    ~RunDatabase()
    {
        DbError error;
        m_admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name), {},
                     &error);
    }
    QString target() const { return m_target; }
    QString error() const { return m_error; }

private:
    DbConnection &m_admin;
    QString m_name;
    QString m_target;
    QString m_error;
};

qint64 count(clsCurrentDb &db, const QString &table)
{
    QVariantList row;
    bool found = false;
    DbError error;
    if (!ReadRow(*db.connection(), QStringLiteral("SELECT count(*) FROM %1").arg(table), {}, &row,
                 &found, &error) ||
        !found)
        return -1;
    return row[0].toLongLong();
}

double perBasket(double seconds)
{
    return seconds * 1000 / Baskets;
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
    QList<qint64> shapes = Bench::Sizes(app.arguments(), {1, 3});
    const QString kept = Bench::ServerSalesDatabase(server, History, out);
    if (kept.isEmpty())
        return 1;
    DbError error;
    std::shared_ptr<DbConnection> admin = DbConnection::openServer(server, &error);
    if (!admin) {
        out << error.message << "\n";
        return 1;
    }
    QString fsync;
    {
        QVariantList row;
        bool found = false;
        if (ReadRow(*admin, QStringLiteral("SHOW fsync"), {}, &row, &found, &error) && found)
            fsync = row[0].toString();
    }
    const QString templateName = QStringLiteral("bench_sales_%1").arg(History);
    out << "Catching up " << Baskets
        << " baskets: ReplayOutbox of an outbox against CommitBasket of "
        << "each on the server\n(both with the baskets' identities), on a fresh copy of a database "
           "of "
        << History << " sales each run;\n"
        << Runs << " runs of each by turns, min / median / max. The server's fsync is " << fsync
        << "; the outbox is\nan SQLite file in " << Bench::BenchFolder()
        << " (rollback journal, synchronous=FULL).\n\n";

    for (const qint64 lines : shapes) {
        QString outboxPath;
        QList<Outbox::Item> items;
        {
            clsCurrentDb reader(kept);
            if (!reader.isOpen()) {
                out << reader.lastError().message << "\n";
                return 1;
            }
            outboxPath = keptOutbox(reader, int(lines), out);
        }
        if (outboxPath.isEmpty())
            return 1;
        {
            std::unique_ptr<Outbox> outbox = Outbox::open(outboxPath, &error);
            if (!outbox || !outbox->items(&items, &error)) {
                out << error.message << "\n";
                return 1;
            }
        }
        // The same baskets as the clerk entered them at a counter online.
        QList<BasketEntry> direct;
        for (const Outbox::Item &item : std::as_const(items)) {
            BasketEntry entry = item.entry;
            entry.sent = false;
            direct << entry;
        }
        const QString working = outboxPath + QStringLiteral(".run");

        std::vector<double> replayTimes, directTimes;
        int failures = 0;
        QString failure;
        const auto failed = [&](const QString &why) {
            if (++failures == 1)
                failure = why;
        };
        for (int run = 0; run < Runs; ++run) {
            for (int turn = 0; turn < 2; ++turn) {
                // The two take turns in which goes first.
                const bool replay = (run + turn) % 2 == 0;
                RunDatabase database(*admin, server, templateName,
                                     QStringLiteral("bench_catchup_run"));
                if (database.target().isEmpty()) {
                    out << "cannot copy " << templateName << ": " << database.error() << "\n";
                    return 1;
                }
                clsCurrentDb db(database.target());
                if (!db.isOpen()) {
                    out << db.lastError().message << "\n";
                    return 1;
                }
                QElapsedTimer clock;
                if (replay) {
                    QFile::remove(working);
                    QFile::remove(working + QStringLiteral("-journal"));
                    if (!QFile::copy(outboxPath, working)) {
                        out << "cannot copy " << outboxPath << "\n";
                        return 1;
                    }
                    std::unique_ptr<Outbox> outbox = Outbox::open(working, &error);
                    if (!outbox) {
                        out << error.message << "\n";
                        return 1;
                    }
                    clock.start();
                    const ReplayOutcome outcome = ReplayOutbox(*outbox, db);
                    replayTimes.push_back(clock.nsecsElapsed() / 1e9);
                    out << "  run " << run + 1 << ": caught up in "
                        << Bench::Seconds(replayTimes.back()) << Qt::endl;
                    qint64 left = -1;
                    outbox->waiting(&left, &error);
                    if (!outcome.complete() || outcome.recorded != Baskets || left != 0)
                        failed(QStringLiteral("replay: %1 recorded, %2 set aside, %3 left: %4")
                                   .arg(outcome.recorded)
                                   .arg(outcome.setAside)
                                   .arg(left)
                                   .arg(outcome.error.message));
                } else {
                    clock.start();
                    for (const BasketEntry &entry : std::as_const(direct)) {
                        const BasketOutcome outcome = CommitBasket(db, entry);
                        if (outcome.status != BasketOutcome::Recorded || outcome.alreadyRecorded)
                            failed(QStringLiteral("CommitBasket: ") + outcome.message);
                    }
                    directTimes.push_back(clock.nsecsElapsed() / 1e9);
                    out << "  run " << run + 1 << ": recorded directly in "
                        << Bench::Seconds(directTimes.back()) << Qt::endl;
                }
                if (count(db, QStringLiteral("tblBasketIdentity")) != Baskets ||
                    count(db, QStringLiteral("tblBookSell")) != History + Baskets * lines)
                    failed(QStringLiteral("the server does not hold each basket once"));
            }
        }
        // Where the replay's own time goes, without the server: reading the
        // outbox, and taking the baskets out of it one by one (a sync each)
        // or in batches of 500 (a sync a batch), each removal or batch timed.
        std::vector<double> readTimes, single, batches;
        for (int pass = 0; pass < 2 && !failures; ++pass) {
            QFile::remove(working);
            QFile::remove(working + QStringLiteral("-journal"));
            QFile::copy(outboxPath, working);
            std::unique_ptr<Outbox> outbox = Outbox::open(working, &error);
            QList<Outbox::Item> read;
            QElapsedTimer clock;
            clock.start();
            if (!outbox || !outbox->items(&read, &error)) {
                failed(error.message);
                break;
            }
            readTimes.push_back(clock.nsecsElapsed() / 1e9);
            for (qsizetype i = 0; i < read.size();) {
                QList<qint64> ids;
                for (const qsizetype end = pass ? qMin(i + 500, read.size()) : i + 1; i < end; ++i)
                    ids << read[i].id;
                clock.start();
                if (!(pass ? outbox->remove(ids, &error) : outbox->remove(ids[0], &error))) {
                    failed(error.message);
                    break;
                }
                (pass ? batches : single).push_back(clock.nsecsElapsed() / 1e6);
            }
        }
        QFile::remove(working);
        QFile::remove(working + QStringLiteral("-journal"));

        const double replayMedian = Bench::Median(replayTimes);
        const double directMedian = Bench::Median(directTimes);
        std::vector<double> replayPer, directPer;
        for (double t : replayTimes)
            replayPer.push_back(perBasket(t));
        for (double t : directTimes)
            directPer.push_back(perBasket(t));
        out << Baskets << " baskets of " << lines << (lines == 1 ? " line" : " lines")
            << (failures ? QStringLiteral("  (%1 FAILED: %2)").arg(failures).arg(failure)
                         : QString())
            << "\n"
            << "  recorded directly (CommitBasket each): " << Bench::Spread(directTimes) << "   ("
            << Bench::Spread(directPer, QStringLiteral("ms a basket")) << ")\n"
            << "  caught up (ReplayOutbox):              " << Bench::Spread(replayTimes) << "   ("
            << Bench::Spread(replayPer, QStringLiteral("ms a basket")) << ")\n"
            << "  ratio of the medians: " << Bench::Ratio(replayMedian, directMedian)
            << " the direct recording\n"
            << "  without the server: reading the outbox " << Bench::Spread(readTimes)
            << ";\n  one removal synced on its own " << Bench::Spread(single, QStringLiteral("ms"))
            << ", a batch of 500 in one transaction "
            << Bench::Spread(batches, QStringLiteral("ms")) << "\n\n";
        out.flush();
    }
    return 0;
}
