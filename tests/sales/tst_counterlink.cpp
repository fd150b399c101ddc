/*
 * Takes a counter through an outage and back, against a live server database. init() seeds that
 * database and fills the local copy from it; the tests then go offline, either by calling
 * goOffline() directly or by cutting a ServerProxy that the watcher looks through. Sales made by
 * sellOffline() land in the outbox and the copy, and once the server answers again the outbox is
 * sent there. Results are read from three places: the outbox file, the copy and the server itself
 * through m_db. CounterLink and CurrentDb are shared by the whole process, so cleanup() has to
 * undo what one test did before the next begins.
 */
#include "CounterLink.h"
#include "FaultVfs.h"
#include "LocalCopy.h"
#include "Outbox.h"
#include "RecordSet.h"
#include "SaleCommit.h"
#include "ScriptedDesktop.h"
#include "ServerProxy.h"
#include "Session.h"
#include "Settings.h"
#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

// A counter of a server shop going offline onto its local copy: the sales it
// makes there are checked against the copy and kept in the outbox, and every
// other write waits for the server. Only against a server.
class tst_CounterLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offlineSaleIsCheckedAgainstTheCopy();
    void writesAreRefusedOffline_data();
    void writesAreRefusedOffline();
    void basketInTheOutboxIsSoldWhateverTheCopy();
    void serverGoesAndComesBack_data();
    void serverGoesAndComesBack();
    void statementWaitingForAQuietServerIsCut();
    void outboxLeftFromBeforeIsSentOnline();
    void sentSalesLeaveTheCopy();

private:
    // CurrentDb on the server through proxy, the watcher looking every 100 ms,
    // the server's connections timing out after a second; returns once the
    // watcher has refreshed the copy.
    void watchThrough(ServerProxy &proxy);
    static BasketEntry basket(const QString &book, int quantity);
    // The outbox's baskets as "identity|book|quantity|amount", one per line.
    QStringList outboxRows();
    // The copy's stock of a book, as CurrentDb reads it offline.
    QVariant copyStock(const QString &book);

    // Declared ahead of m_db so that plain destruction, which runs in reverse, also drops the
    // database first, the order cleanup() uses.
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
};

void tst_CounterLink::init()
{
    // Without a server there is nothing to lose and regain, so the test is skipped before anything
    // is created.
    if (TestDb::serverConnection().isEmpty())
        QSKIP("a counter of a server shop (VELLOMAR_TEST_SERVER is not set)");
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_db = std::make_unique<TestDb>(TestDb::AsProgramFolder);
    QVERIFY(m_db->isValid());
    // Rates and money are stored in ten-thousandths: 8500 is a rate of 0.85, and below 125000 is
    // 12.5 and 99900 is 9.99. The amounts the tests expect follow from these numbers.
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 5, 125000), "
                                  "('小说', '水浒传', 2, 99900)")));
    // The clerk's name is the one basket() writes into entry.user.
    QVERIFY(m_db->signIn(QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("店员甲")));
    QVERIFY_DB(CurrentDb().isOpen(), CurrentDb().lastError());
    DbError error;
    // Done after the seed rows are in, so the copy starts with stocks of 5 and 2. Tests that go
    // offline straight away sell from those numbers.
    QVERIFY_DB(LocalCopy::refresh(*CurrentDb().connection(),
                                  CounterLink::instance().localCopyPath(), &error),
               error);
}

void tst_CounterLink::cleanup()
{
    // The link goes back to its starting state while the database is still there. reset() on an
    // empty pointer does nothing, so the two lines at the end hold even if init() stopped early.
    CounterLink::instance().reset();
    // An empty function takes out the hook that one test installs, so that its disk fault cannot
    // fire in another test's sale.
    CounterLink::instance().setAfterOutboxForTesting({});
    m_db.reset();
    m_desktop.reset();
}

// Builds a basket of a single line, so one basket gives one outbox row and one sale record.
// Nothing is checked here; a quantity above the stock is passed on as it is.
BasketEntry tst_CounterLink::basket(const QString &book, int quantity)
{
    BasketEntry entry;
    entry.member = QStringLiteral("张三");
    // The line carries kind, book and quantity but no amount. The 21.25 and 8.4915 the tests later
    // find in the outbox are worked out while selling.
    entry.lines = {{QStringLiteral("小说"), book, quantity, QString(), std::nullopt}};
    entry.date = QDate::currentDate();
    entry.user = QStringLiteral("店员甲");
    // A fresh identity on each call keeps two sales of the same book apart, and it is what the
    // tests look for in the server's tblBasketIdentity.
    entry.identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return entry;
}

QStringList tst_CounterLink::outboxRows()
{
    DbError error;
    // Opens the outbox by its path instead of asking the link, so the tests see what was really
    // stored and not what the link counts.
    std::unique_ptr<Outbox> outbox = Outbox::open(CounterLink::instance().outboxPath(), &error);
    QList<Outbox::Item> items;
    // A failure must not look like an empty outbox, because several tests expect an empty list.
    // The single row "unreadable" makes those comparisons fail, and the warning tells why.
    if (!outbox || !outbox->items(&items, &error, false)) {
        qWarning("%s", qPrintable(error.message));
        return {QStringLiteral("unreadable")};
    }
    QStringList rows;
    for (const Outbox::Item &item : std::as_const(items)) {
        for (const BasketLine &line : std::as_const(item.entry.lines))
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(item.entry.identity, line.book)
                        .arg(line.quantity)
                        .arg(line.soldAmount.toString());
    }
    return rows;
}

// Reads through CurrentDb, so it shows the copy only while the counter is offline; once back
// online the same call would read the server.
QVariant tst_CounterLink::copyStock(const QString &book)
{
    const std::unique_ptr<RecordSet> rs =
        CurrentDb().OpenRecordset(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = ?"),
                                  CursorType::Keyset, LockType::Optimistic, {book});
    // A failed query, a missing book or a doubled one gives an invalid QVariant. Its toLongLong()
    // is 0, which no test expects as a stock, so such a failure shows up in the comparison.
    return rs && rs->recordCount() == 1 ? rs->value(0) : QVariant();
}

void tst_CounterLink::offlineSaleIsCheckedAgainstTheCopy()
{
    CounterLink &link = CounterLink::instance();
    // Connected before goOffline(), so signals sent while going offline count towards the two
    // expected after the sale.
    QSignalSpy changed(&link, &CounterLink::stateChanged);
    QVERIFY(link.goOffline(DbError{DbError::CannotOpen, QStringLiteral("gone")}));
    QVERIFY(link.isOffline());
    QVERIFY(CurrentDb().isOnCopy());

    const BasketEntry sold = basket(QStringLiteral("红楼梦"), 2);
    const BasketOutcome out = link.sellOffline(sold);
    QCOMPARE(out.status, BasketOutcome::Recorded);
    // A positive number means the copy recorded a receipt too; it is 0 when only the outbox got
    // the basket.
    QVERIFY(out.receiptId > 0);
    QCOMPARE(out.total, Currency::fromUnits(212500)); // 2 × 12.5 × 0.85
    QCOMPARE(outboxRows(), QStringList{sold.identity + QStringLiteral("|红楼梦|2|21.25")});
    QCOMPARE(link.waitingSales(), 1);
    QVERIFY(changed.count() >= 2);
    // The copy's stock went down, its receipt is there; the server has nothing yet.
    QCOMPARE(copyStock(QStringLiteral("红楼梦")).toLongLong(), 3);
    const std::unique_ptr<RecordSet> receipt =
        CurrentDb().OpenRecordset(QStringLiteral("SELECT 合计金额 FROM tblReceipt WHERE ID = ?"),
                                  CursorType::Keyset, LockType::Optimistic, {out.receiptId});
    QVERIFY(receipt && receipt->recordCount() == 1);
    // Read through m_db, which talks to the server whatever state the link is in.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = '红楼梦'"))
                 .toLongLong(),
             5);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toLongLong(), 0);

    // The stock the copy holds now is short of four: refused, nothing kept.
    const BasketOutcome refused = link.sellOffline(basket(QStringLiteral("红楼梦"), 4));
    // The server still has 5, which would cover four copies. The refusal therefore proves that the
    // copy's 3 is what counts offline.
    QCOMPARE(refused.status, BasketOutcome::Refused);
    QCOMPARE(refused.field, BasketOutcome::Quantity);
    QVERIFY2(refused.message.contains(QStringLiteral("现有库存 3 本")),
             qPrintable(refused.message));
    // Still the one row of the first sale: a refused basket never stays in the outbox.
    QCOMPARE(outboxRows().size(), 1);
    QCOMPARE(copyStock(QStringLiteral("红楼梦")).toLongLong(), 3);
}

void tst_CounterLink::writesAreRefusedOffline_data()
{
    QTest::addColumn<QString>("write");
    QTest::newRow("ExeSql") << QStringLiteral("exesql");
    QTest::newRow("transaction") << QStringLiteral("transaction");
    QTest::newRow("a record set read offline") << QStringLiteral("offline set");
    QTest::newRow("a record set read before") << QStringLiteral("online set");
    QTest::newRow("a commit through CurrentDb") << QStringLiteral("commit");
}

void tst_CounterLink::writesAreRefusedOffline()
{
    QFETCH(QString, write);
    const QString update = QStringLiteral("UPDATE tblBook SET 书籍数量 = 1");
    // Opened while still on the server, for each data row, though just the "online set" row uses
    // it. It has to come before goOffline() to be a set that outlives the switch.
    std::unique_ptr<RecordSet> before =
        CurrentDb().OpenRecordset(QStringLiteral("SELECT ID, 书籍数量 FROM tblBook ORDER BY ID"));
    QVERIFY(before);
    QVERIFY(CounterLink::instance().goOffline(DbError()));

    DbError error;
    if (write == u"exesql") {
        QVERIFY(!CurrentDb().ExeSql(update));
        error = CurrentDb().lastError();
    } else if (write == u"transaction") {
        // Shows whether the body was entered. The transaction must be refused before its body
        // runs, not at the first statement inside it.
        bool ran = false;
        QVERIFY(!CurrentDb().transaction([&] {
            ran = true;
            return CurrentDb().ExeSql(update);
        }));
        QVERIFY(!ran);
        error = CurrentDb().lastError();
    } else if (write == u"commit") {
        // CommitBasket() on CurrentDb is the online way to sell. Offline it ends as Failed, with
        // the error in the outcome; sellOffline() is the way that records a sale.
        const BasketOutcome out = CommitBasket(CurrentDb(), basket(QStringLiteral("红楼梦"), 1));
        QCOMPARE(out.status, BasketOutcome::Failed);
        error = out.error;
    } else {
        std::unique_ptr<RecordSet> set = write == u"online set"
                                             ? std::move(before)
                                             : CurrentDb().OpenRecordset(QStringLiteral(
                                                   "SELECT ID, 书籍数量 FROM tblBook ORDER BY ID"));
        QVERIFY_DB(set, CurrentDb().lastError());
        // Changing the value in the set is still allowed, here column 1, the stock, to 1. The
        // refusal comes from update(), where the change would be written.
        QVERIFY(set->setValue(1, 1));
        QVERIFY(!set->update());
        error = set->lastError();
    }
    // Whichever way the write was tried, the caller gets the same kind and the same text.
    QCOMPARE(error.kind, DbError::Offline);
    QCOMPARE(error.message, OfflineText());
    QCOMPARE(copyStock(QStringLiteral("红楼梦")).toLongLong(), 5);
    // The seed's 5 + 2. Had the UPDATE reached the server the sum would be 2, and after the
    // one-copy sale it would be 6.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT sum(书籍数量) FROM tblBook")).toLongLong(), 7);
    // Refused writes are not queued for later either.
    QCOMPARE(outboxRows(), QStringList());
}

void tst_CounterLink::basketInTheOutboxIsSoldWhateverTheCopy()
{
    // The copy's commit fails once the basket is in the outbox (a disk that
    // stops writing): the basket is on its way to the server, and so sold.
    FaultVfs::install();
    FaultVfs::reset();
    CounterLink &link = CounterLink::instance();
    QVERIFY(link.goOffline(DbError()));
    // The hook runs with the basket already in the outbox, and steps() is read at that moment. The
    // first step to fail is thus the next one, which belongs to the copy's commit and not to the
    // outbox.
    link.setAfterOutboxForTesting([] { FaultVfs::failStepsFrom(FaultVfs::steps() + 1); });
    const BasketEntry sold = basket(QStringLiteral("水浒传"), 1);
    const BasketOutcome out = link.sellOffline(sold);
    // Ends the fault before any check, since outboxRows() and copyStock() need working files and a
    // failed comparison would leave the function early.
    FaultVfs::reset();
    QCOMPARE(out.status, BasketOutcome::Recorded);
    // The copy's commit did not go through, so there is no receipt to name and the stock below is
    // still 2.
    QCOMPARE(out.receiptId, 0);
    QCOMPARE(out.total, Currency::fromUnits(84915)); // 9.99 × 0.85
    QCOMPARE(outboxRows(), QStringList{sold.identity + QStringLiteral("|水浒传|1|8.4915")});
    QCOMPARE(copyStock(QStringLiteral("水浒传")).toLongLong(), 2);
    QCOMPARE(link.waitingSales(), 1);
}

void tst_CounterLink::watchThrough(ServerProxy &proxy)
{
    // Written before the new clsCurrentDb is made, so that the short timeout is in place when it
    // connects.
    WriteIni(QStringLiteral("ServerTimeout"), QStringLiteral("1"));
    // Only CurrentDb goes through the proxy. m_db keeps its direct way, so a test can still read
    // and change the server while the counter is cut off.
    SetCurrentDb(std::make_unique<clsCurrentDb>(proxy.target(m_db->target())));
    // A failed check leaves just this helper; the calling test runs on, although it is already
    // marked as failed.
    QVERIFY_DB(CurrentDb().isOpen(), CurrentDb().lastError());
    CounterLink &link = CounterLink::instance();
    // Connected before the watcher starts, so its first signal cannot be missed.
    QSignalSpy changed(&link, &CounterLink::stateChanged);
    link.setIntervals(100, 60000);
    link.startWatching();
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 10000);
}

void tst_CounterLink::serverGoesAndComesBack_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::newRow("stopped: reset and refused") << false;
    QTest::newRow("network gone quiet") << true;
}

void tst_CounterLink::serverGoesAndComesBack()
{
    QFETCH(bool, quiet);
    // The copy made at the start has 5; the watcher's refresh brings 1000.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = 1000")));
    ServerProxy proxy(ServerProxy::serverSocket(TestDb::serverConnection()));
    watchThrough(proxy);
    CounterLink &link = CounterLink::instance();
    QVERIFY2(!link.isOffline(), qPrintable(link.offlineReason().message));

    QElapsedTimer clock;
    clock.start();
    // silence() leaves the counter without answers, refuse() turns it away. Both must end in the
    // same offline state, though the time taken may differ, so it is logged and not compared.
    quiet ? proxy.silence() : proxy.refuse();
    QTRY_VERIFY_WITH_TIMEOUT(link.isOffline(), 15000);
    qInfo("offline %lld ms after the server went (%s)", clock.elapsed(),
          quiet ? "quiet" : "stopped");
    QVERIFY(CurrentDb().isOnCopy());
    QSet<QString> sold;
    for (int i = 0; i < 2; ++i) {
        const BasketEntry entry = basket(QStringLiteral("红楼梦"), 1);
        QCOMPARE(link.sellOffline(entry).status, BasketOutcome::Recorded);
        sold << entry.identity;
    }
    // 1000 less the two sales. Had the watcher's refresh not arrived, the copy would still count
    // down from 5.
    QCOMPARE(copyStock(QStringLiteral("红楼梦")).toLongLong(), 998);

    // Sales go on while the outbox is sent; the counter comes back once it is empty.
    proxy.restore();
    clock.restart();
    while (link.isOffline() && clock.elapsed() < 30000) {
        // A limit on new sales lets the outbox run empty; selling without end could keep the
        // counter offline until the 30 seconds are over.
        if (sold.size() < 40) {
            const BasketEntry entry = basket(QStringLiteral("红楼梦"), 1);
            QCOMPARE(link.sellOffline(entry).status, BasketOutcome::Recorded);
            sold << entry.identity;
        }
        // Runs the event loop between sales, so signals and timers of this thread are served while
        // the loop waits.
        QTest::qWait(20);
    }
    QVERIFY(!link.isOffline());
    qInfo("online %lld ms after the server came back, %lld sales sent", clock.elapsed(),
          qint64(sold.size()));
    QVERIFY(!CurrentDb().isOnCopy());
    QCOMPARE(link.waitingSales(), 0);
    QCOMPARE(outboxRows(), QStringList());
    const QStringList identities =
        m_db->dump(QStringLiteral("SELECT 交易标识 FROM tblBasketIdentity"));
    QCOMPARE(QSet<QString>(identities.begin(), identities.end()), sold);
    // The set comparison alone would hide a basket sent twice, because a set drops duplicates.
    // Equal sizes rule that out.
    QCOMPARE(identities.size(), sold.size());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toLongLong(),
             sold.size());
    // Each basket takes one copy off the server's stock exactly once: after 40 sales it is 960.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = '红楼梦'"))
                 .toLongLong(),
             1000 - sold.size());
    // CurrentDb is the server's again, and the copy follows it.
    QVERIFY_DB(CurrentDb().ExeSql(QStringLiteral("UPDATE tblBook SET 书籍数量 = 500 WHERE "
                                                 "书籍名称 = '水浒传'")),
               CurrentDb().lastError());
    // The lambda is evaluated anew at each try and opens the copy's file itself, as copyStock()
    // would now read the server. If opening or reading fails it gives -1, which just leads to
    // another try.
    QTRY_COMPARE_WITH_TIMEOUT(
        [&] {
            DbError error;
            auto copy =
                DbConnection::open(link.localCopyPath(), DbConnection::OpenMode::ReadOnly, &error);
            DbStatement read =
                copy ? copy->prepare(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 "
                                                    "= '红楼梦'"),
                                     &error)
                     : DbStatement();
            return read.isValid() && read.step(&error) == DbStatement::Row
                       ? read.rawValue(0).toLongLong()
                       : -1;
        }(),
        1000 - qint64(sold.size()), 10000);
}

void tst_CounterLink::statementWaitingForAQuietServerIsCut()
{
    ServerProxy proxy(ServerProxy::serverSocket(TestDb::serverConnection()));
    watchThrough(proxy);
    proxy.silence();
    QElapsedTimer clock;
    clock.start();
    // The window's statement waits for a server that answers nothing, until
    // the watcher finds it gone and cuts the wait.
    const std::unique_ptr<RecordSet> rs =
        CurrentDb().OpenRecordset(QStringLiteral("SELECT count(*) FROM tblBook"));
    qInfo("the statement returned after %lld ms", clock.elapsed());
    QVERIFY(!rs);
    // A statement already under way when the server went ends as Unreachable; Offline is the kind
    // for writes refused once the counter has switched.
    QCOMPARE(CurrentDb().lastError().kind, DbError::Unreachable);
    // The statement may return before the link has changed state, so the switch is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(CounterLink::instance().isOffline(), 10000);
    QVERIFY(copyStock(QStringLiteral("红楼梦")).isValid());
}

void tst_CounterLink::outboxLeftFromBeforeIsSentOnline()
{
    CounterLink &link = CounterLink::instance();
    QVERIFY(link.goOffline(DbError()));
    const BasketEntry sold = basket(QStringLiteral("红楼梦"), 1);
    QCOMPARE(link.sellOffline(sold).status, BasketOutcome::Recorded);
    // Started again (after a kill) while the server is there: online at once,
    // with the basket still waiting.
    link.reset();
    QVERIFY(!CurrentDb().isOnCopy());
    link.setIntervals(100, 60000);
    link.startWatching();
    QTRY_COMPARE_WITH_TIMEOUT(m_db->dump(QStringLiteral("SELECT 交易标识 FROM tblBasketIdentity")),
                              QStringList{sold.identity}, 10000);
    // Waited for separately, because the server can show the identity a moment before the outbox
    // has let go of the basket.
    QTRY_COMPARE(link.waitingSales(), 0);
    QCOMPARE(outboxRows(), QStringList());
    QVERIFY(!link.isOffline());
}

void tst_CounterLink::sentSalesLeaveTheCopy()
{
    // Back on the server, the copy keeps no sale the server has: at the next
    // outage the sale screen lists only that outage's sales, and none of the
    // sent ones prints again as waiting. A sale the server refused stays.
    ServerProxy proxy(ServerProxy::serverSocket(TestDb::serverConnection()));
    watchThrough(proxy);
    CounterLink &link = CounterLink::instance();
    proxy.refuse();
    QTRY_VERIFY_WITH_TIMEOUT(link.isOffline(), 15000);
    const BasketEntry sent = basket(QStringLiteral("红楼梦"), 1);
    const BasketEntry refused = basket(QStringLiteral("水浒传"), 1);
    QCOMPARE(link.sellOffline(sent).status, BasketOutcome::Recorded);
    QCOMPARE(link.sellOffline(refused).status, BasketOutcome::Recorded);
    // Removed on the server while the counter is cut off. The copy still had the book, so the sale
    // was recorded, but the server cannot accept it when it is sent.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblBook WHERE 书籍名称 = '水浒传'")));
    proxy.restore();
    QTRY_VERIFY_WITH_TIMEOUT(!link.isOffline(), 15000);
    // The refused basket is set aside and no longer holds up the return to the server.
    QCOMPARE(link.setAsideSales(), 1);
    // Reads the copy's file directly, since CurrentDb is the server's again. An error is added as
    // a row, so it fails the comparison and shows its text there.
    const auto copyRows = [&](const QString &sql) {
        DbError error;
        QStringList rows;
        auto copy =
            DbConnection::open(link.localCopyPath(), DbConnection::OpenMode::ReadOnly, &error);
        DbStatement read = copy ? copy->prepare(sql, &error) : DbStatement();
        while (read.isValid() && read.step(&error) == DbStatement::Row)
            rows << read.rawValue(0).toString();
        if (error.isError())
            rows << error.message;
        return rows;
    };
    QCOMPARE(copyRows(QStringLiteral("SELECT 交易标识 FROM tblBasketIdentity")),
             QStringList{refused.identity});
    QCOMPARE(copyRows(QStringLiteral("SELECT 书籍名称 FROM tblBookSell")),
             QStringList{QStringLiteral("水浒传")});
    // Two receipts were made offline; the sent sale's is gone together with its line, and the
    // refused sale's remains.
    QCOMPARE(copyRows(QStringLiteral("SELECT count(*) FROM tblReceipt")), QStringList{"1"});
    QCOMPARE(copyRows(QStringLiteral("SELECT count(*) FROM tblReceiptLine")), QStringList{"1"});
    // Removing a sale must take its stock moves along, or they would point to a sale that no
    // longer exists.
    QCOMPARE(copyRows(QStringLiteral("SELECT count(*) FROM tblStockMove WHERE 销售ID NOT IN "
                                     "(SELECT ID FROM tblBookSell)")),
             QStringList{"0"});
}

QTEST_MAIN(tst_CounterLink)
#include "tst_counterlink.moc"
