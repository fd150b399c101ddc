/*
 * Fills outbox files with baskets, replays them into a test database through ReplayOutbox, and
 * compares the rows written there with amounts worked out by hand. A typical case opens a file
 * with openOutbox, adds baskets with sell, opens a clsCurrentDb on the target of m_db, replays,
 * then reads the tables back through m_db, which stands for the server throughout. Two further
 * cases fill a local copy of the server's data with LocalCopy::refresh, and one of them sells from
 * it through CommitBasket. The prices and rate in the constants have to agree with the rows that
 * init inserts, since sell computes its amounts without asking any database.
 */
#include "LocalCopy.h"
#include "Outbox.h"
#include "SaleAmount.h"
#include "SaleCommit.h"
#include "StockLedger.h"

#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QFile>
#include <QSet>
#include <QTest>

#include <atomic>
#include <thread>

// Baskets sold at a counter while the server was away, kept in the counter's
// outbox and sent later: each one recorded on the server exactly once, at the
// amounts the counter charged, whatever happened to the sending.
class tst_Outbox : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each test function, and again for each row of a
    // _data function, so no case sees the baskets or stock of another.
    void init();
    void cleanup();

    void outboxKeepsTheBasketAsSold();
    // Qt Test pairs this with the function of the same name without _data and runs that once for
    // each row.
    void eachBasketIsRecordedOnce_data();
    void eachBasketIsRecordedOnce();
    void counterAmountsStayWhenPricesChanged();
    void lastCopySoldAtTwoCounters();
    void refusedBasketIsSetAsideAndTheRestGoOn();
    void replayStoppedByTheServerTakesOutWhatItHas();
    void connectionCutDuringTheReplay();
    void localCopyHoldsWhatSellingNeeds();
    void basketSoldOnTheLocalCopyIsRecordedAsSold();

private:
    // A basket the counter sold: lines of (book, quantity) of 小说 to 张三 at
    // the fixture's prices and rate, kept in outbox. Its identity.
    QString sell(Outbox &outbox, const QList<std::pair<QString, int>> &lines,
                 const QString &note = QString());
    std::unique_ptr<Outbox> openOutbox(const QString &name);
    // What the server holds of the sales and receipts, for comparing.
    QStringList recorded();
    // The ledger's invariant: every book's movements add up to its stock.
    void verifyLedger();

    // The server's side of each case: its target is what the replay connects to, and its own
    // connection seeds and reads the tables.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_counter; // the counters' outboxes, new for each case
};

namespace {
// Currency counts in units of 1/10000, so 8500 is a rate of 0.85 and 125000 below is a price of
// 12.50.
const Currency Rate = Currency::fromUnits(8500);
// These equal the 书籍单价 values inserted by init. If they drifted apart, a replay would count
// baskets as priceChanged in cases that expect none.
const QHash<QString, Currency> Prices = {{QStringLiteral("红楼梦"), Currency::fromUnits(125000)},
                                         {QStringLiteral("水浒传"), Currency::fromUnits(99900)}};
} // namespace

// Seeds one member at the 0.85 rate and two books with very different stocks: 500 copies of 红楼梦,
// which no case uses up, and a single 水浒传, so that two sales of it must collide.
void tst_Outbox::init()
{
    // A new directory means that the same name, such as outbox.db, starts as an empty outbox in
    // each case.
    m_counter = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 500, 125000), "
                                  "('小说', '水浒传', 1, 99900)")));
    DbError error;
    // The stocks above were inserted by plain SQL, without any movement. Recording them as opening
    // movements gives the ledger its starting point, so that verifyLedger can demand that
    // movements and stock agree.
    QVERIFY_DB(StockLedger::RecordStocks(m_db->connection(), StockLedger::Kind::Opening, 0,
                                         QString(), &error),
               error);
}

// The outboxes are locals of the test functions and so are closed by now; destroying m_counter
// then deletes the directory with their files.
void tst_Outbox::cleanup()
{
    m_db.reset();
    m_counter.reset();
}

// The name is resolved inside m_counter, so opening the same name twice in one case reaches the
// same file, which is how a restart is imitated. On failure the reason is logged and null
// returned; callers check the pointer before using it.
std::unique_ptr<Outbox> tst_Outbox::openOutbox(const QString &name)
{
    DbError error;
    std::unique_ptr<Outbox> outbox = Outbox::open(m_counter->filePath(name), &error);
    if (!outbox)
        qWarning("%s", qPrintable(error.message));
    return outbox;
}

// Builds both halves of a sale by hand, the entry as the clerk made it and the outcome with its
// price, rate and amount, then hands them to the outbox. No stock or book is checked on the way,
// so a case can put in a basket that the server will have to refuse.
QString tst_Outbox::sell(Outbox &outbox, const QList<std::pair<QString, int>> &lines,
                         const QString &note)
{
    BasketEntry entry;
    entry.member = QStringLiteral("张三");
    entry.date = QDate(2027, 1, 2);
    entry.time = QTime(9, 30, 0);
    entry.user = QStringLiteral("clerk");
    // 1000 in cash covers every basket sold here, and makes the change easy to check: 1000 less
    // 21.25 is 978.75, stored as 9787500.
    entry.payment = {QStringLiteral("现金"), Currency::fromInteger(1000)};
    BasketOutcome sold;
    sold.rate = Rate;
    for (const auto &[book, quantity] : lines) {
        entry.lines << BasketLine{QStringLiteral("小说"), book, quantity, note, std::nullopt};
        // The amount is quantity times price times rate: 2 copies at 12.50 and 0.85 give 21.25. A
        // book missing from Prices gets a default Currency, because the lookup is on a const hash
        // and adds nothing to it.
        sold.lines << BasketOutcome::Line{Prices[book], 0,
                                          *SaleAmount(quantity, Prices[book], Rate), 0};
    }
    QString identity;
    DbError error;
    if (!outbox.add(entry, sold, &identity, &error))
        qWarning("%s", qPrintable(error.message));
    return identity;
}

// Joins three dumps into one list, so that a single comparison before and after a second replay
// shows any added or altered row. Ordering by ID keeps the lists comparable. Stock is not part of
// it and is checked separately.
QStringList tst_Outbox::recorded()
{
    return m_db->dump(QStringLiteral("SELECT 书籍名称, 书籍数量, 收入价格, 卖书时间, 备注 FROM "
                                     "tblBookSell ORDER BY ID")) +
           m_db->dump(QStringLiteral("SELECT 合计金额, 付款方式, 实收金额, 找零金额 FROM "
                                     "tblReceipt ORDER BY ID")) +
           m_db->dump(QStringLiteral("SELECT count(*) FROM tblSellCount"));
}

// A failed check in here returns only from this helper, not from the test that called it, although
// the test is still marked as failed. The cases therefore call it as their last step.
void tst_Outbox::verifyLedger()
{
    QList<StockLedger::Discrepancy> found;
    DbError error;
    QVERIFY_DB(StockLedger::FindDiscrepancies(m_db->connection(), &found, &error), error);
    // value(0) gives a default entry for an empty list, so the message can be built without
    // reading past the end.
    QVERIFY2(found.isEmpty(), qPrintable(StockLedger::describe(found.value(0))));
}

void tst_Outbox::outboxKeepsTheBasketAsSold()
{
    QString identity;
    {
        // The inner block ends the life of the outbox and closes its file, so what is read
        // afterwards comes from the disk and not from the memory of the first object.
        std::unique_ptr<Outbox> outbox = openOutbox(QStringLiteral("outbox.db"));
        QVERIFY(outbox);
        identity = sell(*outbox, {{QStringLiteral("红楼梦"), 2}, {QStringLiteral("水浒传"), 1}},
                        QStringLiteral("包书皮"));
        QVERIFY(!identity.isEmpty());
        // The two baskets share member, date, time and clerk, so the identity has to tell apart
        // sales that look alike.
        QVERIFY(sell(*outbox, {{QStringLiteral("红楼梦"), 1}}) != identity);
    }
    // Opened again, as after a restart: the baskets in the order sold, whole.
    std::unique_ptr<Outbox> outbox = openOutbox(QStringLiteral("outbox.db"));
    QVERIFY(outbox);
    QList<Outbox::Item> items;
    DbError error;
    QVERIFY_DB(outbox->items(&items, &error), error);
    QCOMPARE(items.size(), 2);
    const BasketEntry &first = items[0].entry;
    QCOMPARE(first.identity, identity);
    // Expected to be true for a basket read back from the outbox, although sell never sets it on
    // the entry it passes in.
    QVERIFY(first.sent);
    QCOMPARE(first.member, QStringLiteral("张三"));
    QCOMPARE(first.time, QTime(9, 30, 0));
    QCOMPARE(first.soldRate, Rate);
    QCOMPARE(first.payment.given, std::optional(Currency::fromInteger(1000)));
    QCOMPARE(first.lines.size(), 2);
    QCOMPARE(first.lines[0].soldAmount, Currency::parse(u"21.25"));
    QCOMPARE(first.lines[1].soldPrice, Currency::fromUnits(99900));
    // 9.99 times 0.85 is 8.4915. All four decimals must survive storage, since rounding to 8.49
    // would make the recorded sale differ from the one charged.
    QCOMPARE(first.lines[1].soldAmount, Currency::parse(u"8.4915"));
    QCOMPARE(first.lines[0].note, QStringLiteral("包书皮"));
}

// Both rows bring baskets with identities the server already knows; they differ in whether the old
// file returns under its own name or a second file is replayed beside it.
void tst_Outbox::eachBasketIsRecordedOnce_data()
{
    // How the same baskets reach the server a second time.
    QTest::addColumn<bool>("secondCopy");
    QTest::newRow("the outbox as it was before the replay, as after a kill") << false;
    QTest::newRow("a copy of the outbox on another counter") << true;
}

// Replays three baskets, then replays a duplicate of the outbox taken beforehand. The second run
// must recognise each basket by its identity, write nothing, and still empty the outbox.
void tst_Outbox::eachBasketIsRecordedOnce()
{
    QFETCH(bool, secondCopy);
    const QString path = m_counter->filePath(QStringLiteral("outbox.db"));
    const QString copy = m_counter->filePath(QStringLiteral("copy.db"));
    {
        std::unique_ptr<Outbox> outbox = openOutbox(QStringLiteral("outbox.db"));
        QVERIFY(outbox);
        sell(*outbox, {{QStringLiteral("红楼梦"), 2}, {QStringLiteral("水浒传"), 1}});
        sell(*outbox, {{QStringLiteral("红楼梦"), 1}});
        sell(*outbox, {{QStringLiteral("红楼梦"), 3}});
    }
    // Copied after the outbox was closed and before anything was sent, so the copy holds all three
    // baskets complete with their identities.
    QVERIFY(QFile::copy(path, copy));

    clsCurrentDb server(m_db->target());
    QVERIFY_DB(server.isOpen(), server.lastError());
    std::unique_ptr<Outbox> outbox = openOutbox(QStringLiteral("outbox.db"));
    QVERIFY(outbox);
    ReplayOutcome first = ReplayOutbox(*outbox, server);
    QVERIFY_DB(first.complete(), first.error);
    QCOMPARE(first.recorded, 3);
    // Starting from -1 keeps a call that never wrote its result from passing as an empty outbox.
    qint64 left = -1;
    DbError error;
    QVERIFY_DB(outbox->waiting(&left, &error), error);
    QCOMPARE(left, 0);
    const QStringList once = recorded();
    // Four sales rows from three baskets, because the first one has two lines.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toInt(), 4);

    if (secondCopy) {
        outbox = openOutbox(QStringLiteral("copy.db"));
    } else {
        // The outbox is closed before its file is replaced. The old file has to be removed first,
        // as QFile::copy does not overwrite an existing one.
        outbox.reset();
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(copy, path));
        outbox = openOutbox(QStringLiteral("outbox.db"));
    }
    QVERIFY(outbox);
    ReplayOutcome again = ReplayOutbox(*outbox, server);
    QVERIFY_DB(again.complete(), again.error);
    // The baskets are counted as already recorded rather than as errors, which lets the replay
    // complete and take them out of the outbox.
    QCOMPARE(again.recorded, 0);
    QCOMPARE(again.alreadyRecorded, 3);
    QVERIFY_DB(outbox->waiting(&left, &error), error);
    QCOMPARE(left, 0);
    QCOMPARE(recorded(), once);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBasketIdentity")).toInt(), 3);
    // The baskets took 2, 1 and 3 copies, so 500 becomes 494. Recording them twice would leave
    // 488.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = '红楼梦'"))
                 .toInt(),
             494);
    verifyLedger();
}

// The price the customer paid wins over the server's present one, and the basket is only marked as
// sold at another price. One basket has a changed price and the other does not, so the mark is
// tested both ways.
void tst_Outbox::counterAmountsStayWhenPricesChanged()
{
    std::unique_ptr<Outbox> outbox = openOutbox(QStringLiteral("outbox.db"));
    QVERIFY(outbox);
    sell(*outbox, {{QStringLiteral("红楼梦"), 2}});
    sell(*outbox, {{QStringLiteral("水浒传"), 1}});
    // Meanwhile on the server: 红楼梦 dearer, then nothing else changes.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍单价 = 150000 WHERE 书籍名称 = "
                                      "'红楼梦'")));

    clsCurrentDb server(m_db->target());
    QVERIFY_DB(server.isOpen(), server.lastError());
    const ReplayOutcome out = ReplayOutbox(*outbox, server);
    QVERIFY_DB(out.complete(), out.error);
    QCOMPARE(out.recorded, 2);
    QCOMPARE(out.priceChanged, 1);
    // The first row keeps 2 at 12.50 times 0.85, which is 21.25; at the new price of 15.00 it
    // would have been 25.50. The last column is the mark for a changed price, 1 for 红楼梦 and 0 for
    // 水浒传.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT s.收入价格, l.书籍单价, l.等级打折率, r.合计金额, "
                                       "r.找零金额, i.价格已变 FROM tblBookSell s JOIN "
                                       "tblReceiptLine l ON l.销售ID = s.ID JOIN tblReceipt r ON "
                                       "r.ID = l.小票ID JOIN tblBasketIdentity i ON i.小票ID = "
                                       "r.ID ORDER BY s.ID")),
             QStringList({QStringLiteral("212500|125000|8500|212500|9787500|1"),
                          QStringLiteral("84915|99900|8500|84915|9915085|0")}));
}

// Both customers have left with their book, so neither sale may be refused for lack of stock. The
// replay order decides which one is the conflict: the north outbox goes first and gets the copy in
// stock.
void tst_Outbox::lastCopySoldAtTwoCounters()
{
    std::unique_ptr<Outbox> north = openOutbox(QStringLiteral("north.db"));
    std::unique_ptr<Outbox> south = openOutbox(QStringLiteral("south.db"));
    QVERIFY(north && south);
    // The one 水浒传, sold at each counter, the second with a 红楼梦.
    sell(*north, {{QStringLiteral("水浒传"), 1}}, QStringLiteral("north"));
    sell(*south, {{QStringLiteral("红楼梦"), 1}, {QStringLiteral("水浒传"), 1}},
         QStringLiteral("south"));

    clsCurrentDb server(m_db->target());
    QVERIFY_DB(server.isOpen(), server.lastError());
    const ReplayOutcome first = ReplayOutbox(*north, server);
    const ReplayOutcome second = ReplayOutbox(*south, server);
    QVERIFY_DB(first.complete(), first.error);
    QVERIFY_DB(second.complete(), second.error);
    QCOMPARE(first.recorded + second.recorded, 2);
    // Only 水浒传 in the south basket counts; 红楼梦 in the same basket has plenty of stock.
    QCOMPARE(first.stockConflicts + second.stockConflicts, 1);

    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍名称, 书籍数量, 备注 FROM tblBookSell ORDER BY "
                                       "ID")),
             QStringList({QStringLiteral("水浒传|1|north"), QStringLiteral("红楼梦|1|south"),
                          QStringLiteral("水浒传|1|south")}));
    // The copy the stock lacked is a movement of its own, with the sale it
    // belongs to; the stock stays at zero.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT m.变动数量, m.变动后库存, m.变动类型, s.备注 FROM "
                                       "tblStockMove m JOIN tblBookSell s ON s.ID = m.销售ID "
                                       "JOIN tblBook b ON b.ID = m.书籍ID WHERE b.书籍名称 = "
                                       "'水浒传' ORDER BY m.ID")),
             QStringList({QStringLiteral("-1|0|售出|north"), QStringLiteral("1|1|离线冲突|south"),
                          QStringLiteral("-1|0|售出|south")}));
    // The conflict is marked on the basket as well: 0 for north, 1 for south.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 库存冲突 FROM tblBasketIdentity ORDER BY ID")),
             QStringList({QStringLiteral("0"), QStringLiteral("1")}));
    verifyLedger();
}

// A refusal concerns one basket and does not stop the replay, unlike the database fault in
// replayStoppedByTheServerTakesOutWhatItHas. The bad basket sits in the middle, so the third one
// proves that sending went on.
void tst_Outbox::refusedBasketIsSetAsideAndTheRestGoOn()
{
    std::unique_ptr<Outbox> outbox = openOutbox(QStringLiteral("outbox.db"));
    QVERIFY(outbox);
    sell(*outbox, {{QStringLiteral("红楼梦"), 1}}, QStringLiteral("first"));
    // This book is neither in tblBook nor in Prices. The outbox accepts it all the same; the
    // refusal comes from the server during the replay.
    sell(*outbox, {{QStringLiteral("三国演义"), 1}}, QStringLiteral("unknown book"));
    sell(*outbox, {{QStringLiteral("红楼梦"), 2}}, QStringLiteral("third"));

    clsCurrentDb server(m_db->target());
    QVERIFY_DB(server.isOpen(), server.lastError());
    ReplayOutcome out = ReplayOutbox(*outbox, server);
    // A basket set aside does not make the replay incomplete.
    QVERIFY_DB(out.complete(), out.error);
    QCOMPARE(out.recorded, 2);
    QCOMPARE(out.setAside, 1);
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 备注 FROM tblBookSell ORDER BY ID")),
             QStringList({QStringLiteral("first"), QStringLiteral("third")}));

    // Kept with the server's reason, and not sent again.
    QList<Outbox::Item> all;
    DbError error;
    // Passing false brings up the basket that was set aside. The two recorded ones have left the
    // outbox, so it is the only entry.
    QVERIFY_DB(outbox->items(&all, &error, false), error);
    QCOMPARE(all.size(), 1);
    QVERIFY2(all[0].setAside.contains(QStringLiteral("三国演义")), qPrintable(all[0].setAside));
    out = ReplayOutbox(*outbox, server);
    QVERIFY_DB(out.complete(), out.error);
    // The three counters add up to zero only if the second replay did not touch the refused basket
    // at all.
    QCOMPARE(out.recorded + out.setAside + out.alreadyRecorded, 0);
}

// The baskets the server recorded before it failed leave the outbox although
// the replay stops: the counter no longer counts them as waiting.
void tst_Outbox::replayStoppedByTheServerTakesOutWhatItHas()
{
    std::unique_ptr<Outbox> outbox = openOutbox(QStringLiteral("outbox.db"));
    QVERIFY(outbox);
    for (const QString &note : {QStringLiteral("first"), QStringLiteral("second"),
                                QStringLiteral("fails"), QStringLiteral("fourth")})
        sell(*outbox, {{QStringLiteral("红楼梦"), 1}}, note);
    // The server fails the third basket's sale as a database fault, not a refusal.
    if (m_db->isServer()) {
        // PostgreSQL needs a trigger function of its own, while SQLite takes the body inside the
        // trigger. Both fail only the insert whose note is 'fails', so the two baskets before it
        // go through.
        QVERIFY(m_db->exec(QStringLiteral(
            "CREATE FUNCTION fail_sale() RETURNS trigger AS $$ BEGIN IF NEW.备注 = 'fails' THEN "
            "RAISE EXCEPTION 'disk gone'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")));
        QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER fail_sale BEFORE INSERT ON tblBookSell "
                                          "FOR EACH ROW EXECUTE FUNCTION fail_sale()")));
    } else {
        QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER fail_sale BEFORE INSERT ON tblBookSell "
                                          "WHEN NEW.备注 = 'fails' BEGIN SELECT RAISE(ABORT, "
                                          "'disk gone'); END")));
    }

    clsCurrentDb server(m_db->target());
    QVERIFY_DB(server.isOpen(), server.lastError());
    ReplayOutcome out = ReplayOutbox(*outbox, server);
    QVERIFY(!out.complete());
    QCOMPARE(out.recorded, 2);
    QList<Outbox::Item> left;
    DbError error;
    QVERIFY_DB(outbox->items(&left, &error), error);
    QStringList notes;
    for (const Outbox::Item &item : std::as_const(left))
        notes << item.entry.lines[0].note;
    // The fourth basket would have been accepted, yet it is still waiting: the replay stops at a
    // database fault instead of skipping past it.
    QCOMPARE(notes, QStringList({QStringLiteral("fails"), QStringLiteral("fourth")}));

    QVERIFY(m_db->exec(m_db->isServer() ? QStringLiteral("DROP TRIGGER fail_sale ON tblBookSell")
                                        : QStringLiteral("DROP TRIGGER fail_sale")));
    out = ReplayOutbox(*outbox, server);
    QVERIFY_DB(out.complete(), out.error);
    QCOMPARE(out.recorded, 2);
    // Zero here shows that the first two baskets were not sent again, so they had left the outbox
    // when the first replay stopped.
    QCOMPARE(out.alreadyRecorded, 0);
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 备注 FROM tblBookSell ORDER BY ID")),
             QStringList({QStringLiteral("first"), QStringLiteral("second"),
                          QStringLiteral("fails"), QStringLiteral("fourth")}));
    verifyLedger();
}

// The server's sessions of the replay cut every few milliseconds: after each
// broken replay every basket is on the server once or still in the outbox (or
// both, when the cut lost the answer), and replays until one completes leave
// each on the server exactly once.
void tst_Outbox::connectionCutDuringTheReplay()
{
    if (!m_db->isServer())
        QSKIP("cuts a server's connections");
    // Quantities run 1, 2, 3 in turn, so 60 baskets hold 20 times 6, or 120 copies, well within
    // the stock of 500. Each basket has one line, which lets the row counts at the end all equal
    // the number of baskets.
    const int baskets = 60;
    std::unique_ptr<Outbox> outbox = openOutbox(QStringLiteral("outbox.db"));
    QVERIFY(outbox);
    QStringList identities;
    int copies = 0;
    for (int i = 0; i < baskets; ++i) {
        identities << sell(*outbox, {{QStringLiteral("红楼梦"), 1 + i % 3}},
                           QStringLiteral("basket %1").arg(i));
        copies += 1 + i % 3;
    }

    // The replay's sessions carry this application name, so the cutter can find them in
    // pg_stat_activity without ending its own session or that of m_db.
    const QString writer = QStringLiteral("vellomar_outbox_replay");
    DbError error;
    std::shared_ptr<DbConnection> cutter = DbConnection::openServer(m_db->target(), &error);
    QVERIFY_DB(cutter, error);
    // Opened before the cutting starts: a session cut while it is being opened
    // leaves this connection closed, and the test is about cuts in the replay.
    clsCurrentDb server(m_db->target() + QStringLiteral(" application_name=") + writer);
    QVERIFY_DB(server.isOpen(), server.lastError());
    // Both are shared with the cutting thread, which reads stop and adds to cuts while the replay
    // runs, hence atomics.
    std::atomic<bool> stop{false};
    std::atomic<int> cuts{0};
    std::thread cutting([&] {
        const QString sql = QStringLiteral("SELECT count(*) FROM (SELECT pg_terminate_backend(pid) "
                                           "FROM pg_stat_activity WHERE application_name = '%1') t")
                                .arg(writer);
        int pause = 1;
        while (!stop) {
            DbError ignored;
            DbStatement cut = cutter->prepare(sql, &ignored);
            // The count is the number of sessions found under the name; it is zero when the replay
            // has no session at that moment.
            if (cut.isValid() && cut.step(&ignored) == DbStatement::Row)
                cuts += int(cut.cell(0).integer);
            cut = DbStatement();
            // Gives pauses of 3, 5, 7, 2, 4, 6 and 8 milliseconds and then 3 again, so the cuts
            // drift across the steps of a replay instead of hitting the same one each time.
            pause = pause % 7 + 2;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
    });

    int rounds = 0, broken = 0;
    for (; rounds < 2000; ++rounds) {
        // The same server object is used in every round, so after a cut the replay also has to get
        // a working session again through it.
        const ReplayOutcome out = ReplayOutbox(*outbox, server);
        if (out.complete())
            break;
        ++broken;
        // Between rounds: nothing doubled, nothing lost.
        QList<Outbox::Item> waiting;
        QVERIFY_DB(outbox->items(&waiting, &error), error);
        QSet<QString> inOutbox;
        for (const Outbox::Item &item : waiting)
            inOutbox << item.entry.identity;
        QHash<QString, int> onServer;
        for (const QString &id :
             m_db->dump(QStringLiteral("SELECT 交易标识 FROM tblBasketIdentity")))
            ++onServer[id];
        for (const QString &id : identities) {
            // Being on the server and still in the outbox is allowed, since the next replay will
            // find the identity recorded. Two rows with one identity, or an identity in neither
            // place, is a failure.
            QVERIFY2(onServer.value(id) <= 1, qPrintable(id + QStringLiteral(" twice")));
            QVERIFY2(onServer.value(id) == 1 || inOutbox.contains(id),
                     qPrintable(id + QStringLiteral(" lost")));
        }
        // Five broken rounds are enough evidence; without an end to the cutting, the remaining
        // baskets might never get through.
        if (broken == 5)
            stop = true; // then let it finish
    }
    // Set again because the replay may complete before five rounds were broken, and the join would
    // then wait for ever.
    stop = true;
    cutting.join();
    qInfo("%d sessions cut, %d broken replays", int(cuts), broken);
    // A run in which no cut hit a replay would prove nothing, so it counts as a failure.
    QVERIFY2(broken > 0, "no replay was broken");
    QVERIFY2(rounds < 2000, "the replay never completed");

    qint64 left = -1;
    QVERIFY_DB(outbox->waiting(&left, &error), error);
    QCOMPARE(left, 0);
    // All 60 identities are present, and the plain count below being 60 too rules out a repeated
    // one.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(DISTINCT 交易标识) FROM tblBasketIdentity"))
                 .toInt(),
             baskets);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBasketIdentity")).toInt(),
             baskets);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toInt(), baskets);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblReceipt")).toInt(), baskets);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblSellCount")).toInt(), baskets);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT sum(书籍数量) FROM tblBookSell")).toInt(), copies);
    // 500 less 120 leaves 380. Stock is checked apart from the sales, as a basket recorded in part
    // could leave the two disagreeing.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = '红楼梦'"))
                 .toInt(),
             500 - copies);
    verifyLedger();
}

// Compares the copy with the server table by table after a first refresh, then changes the server
// and refreshes into the same file to see that deletions and updates arrive too.
void tst_Outbox::localCopyHoldsWhatSellingNeeds()
{
    QVERIFY(m_db->signIn(QStringLiteral("1"), QString(), QStringLiteral("clerk")));
    // This sale exists so that the empty tblBookSell in the copy means something: without it the
    // table would be empty on both sides.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, "
                                      "书籍名称, 书籍数量, 收入价格) VALUES ('张三', "
                                      "'2027-01-01 10:00:00', '小说', '红楼梦', 1, 106250)")));
    const QString path = m_counter->filePath(QStringLiteral("local.db"));
    DbError error;
    QVERIFY_DB(LocalCopy::refresh(m_db->connection(), path, &error), error);
    QVERIFY(LocalCopy::refreshedAt(path).isValid());
    // Opens the copy anew for each query and closes it on return, so no reader of the test is left
    // on the file when it is refreshed again. If it cannot be opened, the error text is returned
    // as a row and shows up in the failed comparison.
    const auto local = [&](const QString &sql) {
        std::shared_ptr<DbConnection> copy =
            DbConnection::open(path, DbConnection::OpenMode::Existing, &error);
        QStringList rows;
        if (!copy)
            return QStringList{error.message};
        DbStatement read = copy->prepare(sql, &error);
        while (read.isValid() && read.step(&error) == DbStatement::Row) {
            QStringList cells;
            for (int c = 0; c < read.columnCount(); ++c)
                cells << read.rawValue(c).toString();
            rows << cells.join(u'|');
        }
        return rows;
    };
    QCOMPARE(local(QStringLiteral("SELECT 书籍名称, 书籍数量, 书籍单价 FROM tblBook ORDER BY ID")),
             QStringList({QStringLiteral("红楼梦|500|125000"), QStringLiteral("水浒传|1|99900")}));
    QCOMPARE(local(QStringLiteral("SELECT 会员名称, 会员等级 FROM tblMember")),
             QStringList{QStringLiteral("张三|普通")});
    // Compared with the server's own rows and not with fixed text, so the test does not depend on
    // which users the test database starts with.
    QCOMPARE(local(QStringLiteral("SELECT UserName, Password FROM tblUser")),
             m_db->dump(QStringLiteral("SELECT UserName, Password FROM tblUser")));
    QCOMPARE(
        local(QStringLiteral("SELECT count(*) FROM tblPayKind")),
        QStringList{m_db->scalar(QStringLiteral("SELECT count(*) FROM tblPayKind")).toString()});
    // The sales stay on the server.
    QCOMPARE(local(QStringLiteral("SELECT count(*) FROM tblBookSell")),
             QStringList{QStringLiteral("0")});

    // A user removed and a price changed on the server are so at the next refresh.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblUser WHERE UserName = 'clerk'")));
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍单价 = 150000 WHERE ID = 1")));
    QVERIFY_DB(LocalCopy::refresh(m_db->connection(), path, &error), error);
    QCOMPARE(local(QStringLiteral("SELECT count(*) FROM tblUser WHERE UserName = 'clerk'")),
             QStringList{QStringLiteral("0")});
    QCOMPARE(local(QStringLiteral("SELECT 书籍单价 FROM tblBook WHERE ID = 1")),
             QStringList{QStringLiteral("150000")});
}

// The whole road of a sale while the server is away: checked and priced on
// the local copy, kept in the outbox, recorded on the server as it was sold.
void tst_Outbox::basketSoldOnTheLocalCopyIsRecordedAsSold()
{
    const QString path = m_counter->filePath(QStringLiteral("local.db"));
    DbError error;
    QVERIFY_DB(LocalCopy::refresh(m_db->connection(), path, &error), error);
    BasketEntry entry;
    entry.member = QStringLiteral("张三");
    entry.lines = {{QStringLiteral("小说"), QStringLiteral("红楼梦"), 2, QString(), std::nullopt},
                   {QStringLiteral("小说"), QStringLiteral("水浒传"), 1, QString(), std::nullopt}};
    // Paid without cash, so there is no amount given and no change to work out.
    entry.payment = {QStringLiteral("微信"), std::nullopt};
    entry.date = QDate(2027, 1, 2);
    entry.time = QTime(11, 0, 0);
    entry.user = QStringLiteral("clerk");
    std::unique_ptr<Outbox> outbox = openOutbox(QStringLiteral("outbox.db"));
    QVERIFY(outbox);
    {
        // The commit code used against a server is given the path of the local copy instead; the
        // block closes it before the replay begins.
        clsCurrentDb counter(path);
        const BasketOutcome sold = CommitBasket(counter, entry);
        QCOMPARE(sold.status, BasketOutcome::Recorded);
        // 21.25 for two 红楼梦 plus 8.4915 for one 水浒传, the same total the receipt on the server must
        // show as 297415.
        QCOMPARE(sold.total, Currency::parse(u"29.7415"));
        // The outcome of the commit goes in along with the entry, as it holds the prices and rate
        // the replay has to keep. The identity is not needed here, so null is passed for it.
        QVERIFY_DB(outbox->add(entry, sold, nullptr, &error), error);
    }
    clsCurrentDb server(m_db->target());
    const ReplayOutcome out = ReplayOutbox(*outbox, server);
    QVERIFY_DB(out.complete(), out.error);
    QCOMPARE(out.recorded, 1);
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍名称, 书籍数量, 收入价格, 卖书时间 FROM "
                                       "tblBookSell ORDER BY ID")),
             QStringList({QStringLiteral("红楼梦|2|212500|2027-01-02 11:00:00"),
                          QStringLiteral("水浒传|1|84915|2027-01-02 11:00:00")}));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 合计金额, 付款方式 FROM tblReceipt")),
             QStringList{QStringLiteral("297415|微信")});
    // Two rows for one basket: tblSellCount gains one for each line, while tblReceipt gains one
    // for the whole.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblSellCount")).toInt(), 2);
    verifyLedger();
}

// Runs on a QCoreApplication, as nothing here needs a screen. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Outbox)
#include "tst_outbox.moc"
