#include "CounterLink.h"
#include "FaultVfs.h"
#include "LocalCopy.h"
#include "Outbox.h"
#include "RecordSet.h"
#include "SaleCommit.h"
#include "ScriptedDesktop.h"
#include "Session.h"
#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QSignalSpy>
#include <QTest>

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

private:
    static BasketEntry basket(const QString &book, int quantity);
    // The outbox's baskets as "identity|book|quantity|amount", one per line.
    QStringList outboxRows();
    // The copy's stock of a book, as CurrentDb reads it offline.
    QVariant copyStock(const QString &book);

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
};

void tst_CounterLink::init()
{
    if (TestDb::serverConnection().isEmpty())
        QSKIP("a counter of a server shop (VELLOMAR_TEST_SERVER is not set)");
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_db = std::make_unique<TestDb>(TestDb::AsProgramFolder);
    QVERIFY(m_db->isValid());
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 5, 125000), "
                                  "('小说', '水浒传', 2, 99900)")));
    QVERIFY(m_db->signIn(QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("店员甲")));
    QVERIFY_DB(CurrentDb().isOpen(), CurrentDb().lastError());
    DbError error;
    QVERIFY_DB(LocalCopy::refresh(*CurrentDb().connection(),
                                  CounterLink::instance().localCopyPath(), &error),
               error);
}

void tst_CounterLink::cleanup()
{
    CounterLink::instance().reset();
    CounterLink::instance().setAfterOutboxForTesting({});
    m_db.reset();
    m_desktop.reset();
}

BasketEntry tst_CounterLink::basket(const QString &book, int quantity)
{
    BasketEntry entry;
    entry.member = QStringLiteral("张三");
    entry.lines = {{QStringLiteral("小说"), book, quantity, QString(), std::nullopt}};
    entry.date = QDate::currentDate();
    entry.user = QStringLiteral("店员甲");
    entry.identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return entry;
}

QStringList tst_CounterLink::outboxRows()
{
    DbError error;
    std::unique_ptr<Outbox> outbox = Outbox::open(CounterLink::instance().outboxPath(), &error);
    QList<Outbox::Item> items;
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

QVariant tst_CounterLink::copyStock(const QString &book)
{
    const std::unique_ptr<RecordSet> rs =
        CurrentDb().OpenRecordset(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = ?"),
                                  CursorType::Keyset, LockType::Optimistic, {book});
    return rs && rs->recordCount() == 1 ? rs->value(0) : QVariant();
}

void tst_CounterLink::offlineSaleIsCheckedAgainstTheCopy()
{
    CounterLink &link = CounterLink::instance();
    QSignalSpy changed(&link, &CounterLink::stateChanged);
    QVERIFY(link.goOffline(DbError{DbError::CannotOpen, QStringLiteral("gone")}));
    QVERIFY(link.isOffline());
    QVERIFY(CurrentDb().isOnCopy());

    const BasketEntry sold = basket(QStringLiteral("红楼梦"), 2);
    const BasketOutcome out = link.sellOffline(sold);
    QCOMPARE(out.status, BasketOutcome::Recorded);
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
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = '红楼梦'"))
                 .toLongLong(),
             5);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toLongLong(), 0);

    // The stock the copy holds now is short of four: refused, nothing kept.
    const BasketOutcome refused = link.sellOffline(basket(QStringLiteral("红楼梦"), 4));
    QCOMPARE(refused.status, BasketOutcome::Refused);
    QCOMPARE(refused.field, BasketOutcome::Quantity);
    QVERIFY2(refused.message.contains(QStringLiteral("现有库存 3 本")),
             qPrintable(refused.message));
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
    std::unique_ptr<RecordSet> before =
        CurrentDb().OpenRecordset(QStringLiteral("SELECT ID, 书籍数量 FROM tblBook ORDER BY ID"));
    QVERIFY(before);
    QVERIFY(CounterLink::instance().goOffline(DbError()));

    DbError error;
    if (write == u"exesql") {
        QVERIFY(!CurrentDb().ExeSql(update));
        error = CurrentDb().lastError();
    } else if (write == u"transaction") {
        bool ran = false;
        QVERIFY(!CurrentDb().transaction([&] {
            ran = true;
            return CurrentDb().ExeSql(update);
        }));
        QVERIFY(!ran);
        error = CurrentDb().lastError();
    } else if (write == u"commit") {
        const BasketOutcome out = CommitBasket(CurrentDb(), basket(QStringLiteral("红楼梦"), 1));
        QCOMPARE(out.status, BasketOutcome::Failed);
        error = out.error;
    } else {
        std::unique_ptr<RecordSet> set = write == u"online set"
                                             ? std::move(before)
                                             : CurrentDb().OpenRecordset(QStringLiteral(
                                                   "SELECT ID, 书籍数量 FROM tblBook ORDER BY ID"));
        QVERIFY_DB(set, CurrentDb().lastError());
        QVERIFY(set->setValue(1, 1));
        QVERIFY(!set->update());
        error = set->lastError();
    }
    QCOMPARE(error.kind, DbError::Offline);
    QCOMPARE(error.message, OfflineText());
    QCOMPARE(copyStock(QStringLiteral("红楼梦")).toLongLong(), 5);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT sum(书籍数量) FROM tblBook")).toLongLong(), 7);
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
    link.setAfterOutboxForTesting([] { FaultVfs::failStepsFrom(FaultVfs::steps() + 1); });
    const BasketEntry sold = basket(QStringLiteral("水浒传"), 1);
    const BasketOutcome out = link.sellOffline(sold);
    FaultVfs::reset();
    QCOMPARE(out.status, BasketOutcome::Recorded);
    QCOMPARE(out.receiptId, 0);
    QCOMPARE(out.total, Currency::fromUnits(84915)); // 9.99 × 0.85
    QCOMPARE(outboxRows(), QStringList{sold.identity + QStringLiteral("|水浒传|1|8.4915")});
    QCOMPARE(copyStock(QStringLiteral("水浒传")).toLongLong(), 2);
    QCOMPARE(link.waitingSales(), 1);
}

QTEST_MAIN(tst_CounterLink)
#include "tst_counterlink.moc"
