// The other copy of the program in the concurrency tests: a second process on
// the same database file.
//
//   dbhelper PATH insert       one row into tblBookKind without waiting for a lock
//   dbhelper PATH hold         takes the write lock, says "locked", keeps it until a line arrives
//   dbhelper PATH hold-ms N    takes the write lock, says "locked", commits a row after N ms
//   dbhelper PATH hold-all     as hold, but the lock keeps readers out too (another copy
//                              in the middle of writing its changes to the file)
//   dbhelper PATH grow [N]     one batch of GrowRows rows that makes the file longer; says
//                              "steps K" with the file-changing steps it took; with N it
//                              ends at once, as kill -9 would, just before step N
//   dbhelper PATH save-loop    says "saving", then saves such batches, 1 ms apart, until it is
//   killed;
//                              at 20 batches in the file it removes them and shrinks it
//   dbhelper PATH sell         records sales of one copy of the book with ID 1, each as one
//                              transaction of a tally row, a sale row and the stock change,
//                              says "selling" after the first, and goes on until it is killed
//   dbhelper PART hold-part    writes the part file PART as a backup does, holding its lock,
//                              says "holding" and waits for a line (or a kill)
//   dbhelper PATH sell-told TAG  as sell, with CurrentUser TAG-N, and says "sold TAG-N" once
//                              the sale N is recorded (what the clerk is told)

#include "DbConnection.h"
#include "FaultVfs.h"
#include "ShopFiles.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Rows of a batch; the fault tests count on a multiple of it.
constexpr int GrowRows = 100;

bool growBatch(DbConnection &db, int batch, DbError *error)
{
    return db.transaction(
        [&](DbError *err) {
            DbStatement insert = db.prepare(
                QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"), err);
            for (int i = 0; i < GrowRows && insert.isValid(); ++i) {
                const QString name = QStringLiteral("批量%1-%2 ").arg(batch).arg(i).repeated(12);
                if (!insert.bind({name}, err) || !insert.run(err))
                    return false;
            }
            return insert.isValid();
        },
        error);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    if (args[2] == u"hold-part") {
        const PartFile part(args[1]);
        if (!part.isValid() || !CreateShopFile(part.path()))
            return 1;
        std::printf("holding\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    FaultVfs::install();
    DbError error;
    auto db = DbConnection::open(args[1], DbConnection::OpenMode::Existing, &error, 0);
    if (!db) {
        std::printf("%s\n", error.message.toUtf8().constData());
        return 1;
    }
    const QString command = args[2];
    if (command == u"grow") {
        db->setBusyTimeout(DbConnection::DefaultBusyTimeoutMs);
        FaultVfs::reset();
        FaultVfs::exitBeforeStep(args.value(3).toInt());
        if (!growBatch(*db, 0, &error)) {
            std::printf("%s\n", error.message.toUtf8().constData());
            return 1;
        }
        std::printf("steps %d\n", FaultVfs::steps());
        return 0;
    }
    if (command == u"save-loop") {
        db->setBusyTimeout(DbConnection::DefaultBusyTimeoutMs);
        std::printf("saving\n");
        std::fflush(stdout);
        for (int batch = 1;; ++batch) {
            if (!growBatch(*db, batch, &error)) {
                std::printf("%s\n", error.message.toUtf8().constData());
                return 1;
            }
            // A moment between saves lets the other copies in, so a loop of
            // starts beside it stays short.
            QThread::msleep(1);
            // Every 20 batches in the file, whichever copy saved them, the rows
            // go and the file shrinks, so that it grows again.
            DbStatement count = db->prepare(
                QStringLiteral("SELECT count(*) FROM tblBookKind WHERE 书籍类别名称 LIKE '批量%'"),
                &error);
            const bool full = count.isValid() && count.step(&error) == DbStatement::Row &&
                              count.cell(0).integer >= 20 * GrowRows;
            count.reset();
            if (full && (!db->exec(QStringLiteral(
                                       "DELETE FROM tblBookKind WHERE 书籍类别名称 LIKE '批量%'"),
                                   {}, &error) ||
                         !db->exec(QStringLiteral("VACUUM"), {}, &error))) {
                std::printf("%s\n", error.message.toUtf8().constData());
                return 1;
            }
        }
    }
    const QString insert = QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)");
    if (command == u"insert") {
        if (!db->exec(insert, {QStringLiteral("另一个进程")}, &error)) {
            std::printf("%s\n", error.message.toUtf8().constData());
            return 1;
        }
        std::printf("ok\n");
        return 0;
    }
    if (command == u"hold" || command == u"hold-ms" || command == u"hold-all") {
        const QString begin = command == u"hold-all" ? QStringLiteral("BEGIN EXCLUSIVE")
                                                     : QStringLiteral("BEGIN IMMEDIATE");
        if (!db->exec(begin, {}, &error) ||
            !db->exec(insert, {QStringLiteral("持有锁的进程")}, &error)) {
            std::printf("%s\n", error.message.toUtf8().constData());
            return 1;
        }
        std::printf("locked\n");
        std::fflush(stdout);
        if (command != u"hold-ms") {
            std::string line;
            std::getline(std::cin, line);
            db->exec(QStringLiteral("ROLLBACK"), {}, &error);
        } else {
            QThread::msleep(args.value(3).toULong());
            db->exec(QStringLiteral("COMMIT"), {}, &error);
        }
        std::printf("released\n");
        return 0;
    }
    if (command == u"sell" || command == u"sell-told") {
        const bool told = command == u"sell-told";
        db->setBusyTimeout(5000);
        for (qint64 n = 1;; ++n) {
            const QString sale =
                told ? args.value(3) + u'-' + QString::number(n) : QString::number(n);
            const bool ok = db->transaction(
                [&](DbError *err) {
                    return db->exec(QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别, "
                                                   "会员单位名) VALUES ('甲', '小说', '单位')"),
                                    {}, err) &&
                           db->exec(QStringLiteral(
                                        "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, "
                                        "书籍名称, 书籍数量, 收入价格, CurrentUser) VALUES ('甲', "
                                        "'2026-12-22 00:00:00', '小说', '红楼梦', 1, 125000, ?)"),
                                    {sale}, err) &&
                           db->exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = 书籍数量 - 1 "
                                                   "WHERE ID = 1"),
                                    {}, err);
                },
                &error);
            if (!ok && error.kind != DbError::Busy) {
                std::printf("%s\n", error.message.toUtf8().constData());
                return 1;
            }
            if (ok && told) {
                std::printf("sold %s\n", sale.toUtf8().constData());
                std::fflush(stdout);
            }
            if (n == 1) {
                std::printf("selling\n");
                std::fflush(stdout);
            }
            QThread::msleep(1); // a clerk between two sales, however quick
        }
    }
    return 2;
}
