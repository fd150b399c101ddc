#include "StockLedger.h"
#include "TestDb.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

// Several copies selling from one file: two clerks selling the last copy at the
// same moment, two clerks returning the last returnable copy of one sale line
// at the same moment, and a copy killed at random moments while it records
// sales, returns, baskets or stock-takings, after which every book's
// movements still add up to its stock. VELLOMAR_SALE_RACES and VELLOMAR_SALE_KILLS raise the
// counts for a long run by hand.
class tst_SaleConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void twoCopiesSellTheLastCopy();
    void killedWhileSellingLeavesEverySaleWholeOrAbsent();
    void twoCopiesReturnTheLastReturnableCopy();
    void killedWhileReturningLeavesEveryReturnWithItsStock();
    void twoBasketsTakeTheLastCopies();
    void killedWhileSellingBasketsLeavesEachWholeOrAbsent();
    void killedWhileApplyingCountsLeavesEachWholeOrAbsent();

private:
    static int rounds(const char *variable, int fallback);
    bool start(QProcess &helper, const QStringList &args, const QByteArray &greeting);
    // Two helpers given args, let go at the same moment; what they said, sorted.
    QStringList race(const QStringList &args);
    // One round of a kill test: a helper started with args until it says
    // greeting, killed a random moment later, and the database left to settle.
    // Counts in *interrupted the kills that left a journal behind. Why the
    // round failed, or empty.
    QString killAtRandom(const QStringList &args, const QByteArray &greeting,
                         QRandomGenerator &random, int *interrupted);
    // The books' stocks as they stand become the ledger's opening movements.
    bool openLedger();
    // The books whose movements do not add up to their stock, described.

    std::unique_ptr<TestDb> m_db;
};

namespace {
constexpr qint64 StartStock = 1000000;

// Each title's stock of init, as rows of "title|stock" by ID.
QStringList startStock()
{
    return {QStringLiteral("红楼梦|%1").arg(StartStock),
            QStringLiteral("水浒传|%1").arg(StartStock),
            QStringLiteral("西游记|%1").arg(StartStock)};
}
} // namespace

void tst_SaleConcurrency::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', ?1, 125000), "
                                  "('小说', '水浒传', ?1, 99900), ('小说', '西游记', ?1, 1)"),
                   {StartStock}));
}

void tst_SaleConcurrency::cleanup()
{
    m_db.reset();
}

int tst_SaleConcurrency::rounds(const char *variable, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(variable, &ok);
    return ok && n > 0 ? n : fallback;
}

bool tst_SaleConcurrency::start(QProcess &helper, const QStringList &args,
                                const QByteArray &greeting)
{
    helper.start(QStringLiteral(SALEHELPER), QStringList{m_db->target()} + args);
    if (!helper.waitForStarted() || !helper.waitForReadyRead(30000))
        return false;
    return helper.readLine().trimmed() == greeting;
}

QStringList tst_SaleConcurrency::race(const QStringList &args)
{
    QProcess a, b;
    if (!start(a, args, "ready") || !start(b, args, "ready"))
        return {QStringLiteral("a helper did not start")};
    a.write("\n");
    b.write("\n");
    if (!a.waitForFinished(30000) || !b.waitForFinished(30000))
        return {QStringLiteral("a helper did not finish")};
    QStringList said{QString::fromUtf8(a.readAll().trimmed()),
                     QString::fromUtf8(b.readAll().trimmed())};
    said.sort();
    return said;
}

QString tst_SaleConcurrency::killAtRandom(const QStringList &args, const QByteArray &greeting,
                                          QRandomGenerator &random, int *interrupted)
{
    QProcess helper;
    if (!start(helper, args, greeting))
        return QStringLiteral("the helper did not start");
    QTest::qWait(random.bounded(1, 60));
    helper.kill(); // SIGKILL: no clean-up of any kind
    if (!helper.waitForFinished(30000))
        return QStringLiteral("the killed helper did not end");
    // A journal left behind: the kill came in the middle of a write.
    if (QFile::exists(m_db->path() + QStringLiteral("-journal")))
        ++*interrupted;

    if (!m_db->isServer()) {
        const QString integrity = m_db->scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        return integrity == QStringLiteral("ok") ? QString()
                                                 : QStringLiteral("integrity check: ") + integrity;
    }
    // The server finishes a killed client's work by itself: a COMMIT sent
    // just before the kill still lands. Count once that session is gone, or
    // the counts of two tables could straddle its commit.
    const bool alone = QTest::qWaitFor(
        [&] {
            return m_db->scalar(
                           QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                          "current_database() AND pid <> pg_backend_pid()"))
                       .toLongLong() == 0;
        },
        10000);
    return alone ? QString() : QStringLiteral("the killed helper's session did not end");
}

bool tst_SaleConcurrency::openLedger()
{
    DbError error;
    const bool ok = StockLedger::RecordStocks(m_db->connection(), StockLedger::Kind::Opening, 0,
                                              QString(), &error);
    if (!ok)
        qWarning("%s", qPrintable(error.message));
    return ok;
}

void tst_SaleConcurrency::twoCopiesSellTheLastCopy()
{
    const int n = rounds("VELLOMAR_SALE_RACES", 8);
    for (int round = 0; round < n; ++round) {
        QVERIFY(m_db->exec(
            QStringLiteral("UPDATE tblBook SET 书籍数量 = 1 WHERE 书籍名称 = '红楼梦'")));
        const QVariant salesBefore =
            m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell"));
        QCOMPARE(race({QStringLiteral("race"), QStringLiteral("红楼梦")}),
                 (QStringList{QStringLiteral("recorded"), QStringLiteral("refused")}));
        QCOMPARE(
            m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = '红楼梦'")),
            QVariant(qint64(0)));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toLongLong(),
                 salesBefore.toLongLong() + 1);
    }
    qInfo("%d races, each recorded exactly once", n);
}

void tst_SaleConcurrency::killedWhileSellingLeavesEverySaleWholeOrAbsent()
{
    const int n = rounds("VELLOMAR_SALE_KILLS", 25);
    QRandomGenerator random(20240506);
    qint64 sales = 0;
    int interrupted = 0;
    QVERIFY(openLedger());
    for (int round = 0; round < n; ++round) {
        const QString problem = killAtRandom({QStringLiteral("loop"), QString::number(round)},
                                             "selling", random, &interrupted);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(m_db->ledgerDiscrepancies(), QStringList());
        const qint64 count =
            m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toLongLong();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblSellCount")).toLongLong(),
                 count);
        QCOMPARE(m_db->dump(QStringLiteral(
                     "SELECT b.书籍名称, b.书籍数量 + coalesce((SELECT sum(s.书籍数量) FROM "
                     "tblBookSell s "
                     "WHERE s.书籍名称 = b.书籍名称), 0) FROM tblBook b ORDER BY b.ID")),
                 startStock());
        sales = count;
    }
    qInfo("%d kills (%d in the middle of a sale), %lld sales recorded whole", n, interrupted,
          sales);
    QVERIFY2(sales > 0, "the seller recorded no sale before it was killed");
}

void tst_SaleConcurrency::twoCopiesReturnTheLastReturnableCopy()
{
    const int n = rounds("VELLOMAR_SALE_RACES", 8);
    const QString stock = QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = '红楼梦'");
    for (int round = 0; round < n; ++round) {
        // A line of two copies, one of them returned already.
        QVERIFY(m_db->exec(QStringLiteral(
            "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格) "
            "VALUES ('张三', '2024-05-06 00:00:00', '小说', '红楼梦', 2, 30001)")));
        const qint64 line =
            m_db->scalar(QStringLiteral("SELECT max(ID) FROM tblBookSell")).toLongLong();
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额) "
                                          "VALUES (?, 1, 15001)"),
                           {line}));
        const qint64 stockBefore = m_db->scalar(stock).toLongLong();
        QCOMPARE(race({QStringLiteral("return-race"), QString::number(line)}),
                 (QStringList{QStringLiteral("recorded"), QStringLiteral("refused")}));
        QCOMPARE(m_db->scalar(stock).toLongLong(), stockBefore + 1);
        QCOMPARE(m_db->dump(QStringLiteral("SELECT sum(退货数量), sum(退款金额) FROM "
                                           "tblBookReturn WHERE 销售ID = %1")
                                .arg(line)),
                 QStringList{QStringLiteral("2|30001")});
    }
    qInfo("%d races, the last copy returned exactly once each time", n);
}

void tst_SaleConcurrency::killedWhileReturningLeavesEveryReturnWithItsStock()
{
    // Lines 1 to 300 of three copies each, the stock already down by them.
    constexpr int Lines = 300;
    QVERIFY(m_db->exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格) "
            "SELECT '张三', '2024-05-06 00:00:00', '小说', CASE i % 3 WHEN 0 THEN '红楼梦' "
            "WHEN 1 THEN '水浒传' ELSE '西游记' END, 3, 100000 FROM n"),
        {Lines}));
    QVERIFY(m_db->exec(QStringLiteral(
        "UPDATE tblBook SET 书籍数量 = 书籍数量 - (SELECT sum(书籍数量) FROM tblBookSell s "
        "WHERE s.书籍名称 = tblBook.书籍名称)")));
    const int n = rounds("VELLOMAR_SALE_KILLS", 25);
    QRandomGenerator random(20261222);
    qint64 returns = 0;
    int interrupted = 0;
    QVERIFY(openLedger());
    for (int round = 0; round < n; ++round) {
        const QString problem = killAtRandom(
            {QStringLiteral("return-loop"), QString::number(round), QString::number(Lines)},
            "returning", random, &interrupted);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(m_db->ledgerDiscrepancies(), QStringList());
        // Every copy is on the shelf, sold or back from a return: nothing twice,
        // nothing lost.
        QCOMPARE(m_db->dump(QStringLiteral(
                     "SELECT b.书籍名称, b.书籍数量 + coalesce((SELECT sum(s.书籍数量) FROM "
                     "tblBookSell s WHERE s.书籍名称 = b.书籍名称), 0) - coalesce((SELECT "
                     "sum(r.退货数量) FROM tblBookReturn r JOIN tblBookSell s ON s.ID = r.销售ID "
                     "WHERE s.书籍名称 = b.书籍名称), 0) FROM tblBook b ORDER BY b.ID")),
                 startStock());
        // No line has more back than it sold, nor more refunded than it cost.
        QCOMPARE(m_db->scalar(QStringLiteral(
                     "SELECT count(*) FROM tblBookSell s JOIN (SELECT 销售ID, sum(退货数量) q, "
                     "sum(退款金额) m FROM tblBookReturn GROUP BY 销售ID) r ON r.销售ID = s.ID "
                     "WHERE r.q > s.书籍数量 OR r.m > s.收入价格 OR (r.q = s.书籍数量 AND r.m <> "
                     "s.收入价格)")),
                 QVariant(qint64(0)));
        returns = m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookReturn")).toLongLong();
    }
    qInfo("%d kills (%d in the middle of a write), %lld returns recorded with their stock", n,
          interrupted, returns);
    QVERIFY2(returns > 0, "the clerk recorded no return before it was killed");
}

void tst_SaleConcurrency::twoBasketsTakeTheLastCopies()
{
    // Each basket: one 水浒传 and two 红楼梦, of which three are left.
    const int n = rounds("VELLOMAR_SALE_RACES", 8);
    const QString stock = QStringLiteral(
        "SELECT 书籍数量 FROM tblBook WHERE 书籍名称 IN ('红楼梦', '水浒传') ORDER BY ID");
    for (int round = 0; round < n; ++round) {
        QVERIFY(m_db->exec(
            QStringLiteral("UPDATE tblBook SET 书籍数量 = 3 WHERE 书籍名称 = '红楼梦'")));
        QVERIFY(m_db->exec(
            QStringLiteral("UPDATE tblBook SET 书籍数量 = 10 WHERE 书籍名称 = '水浒传'")));
        const qint64 salesBefore =
            m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toLongLong();
        const qint64 receiptsBefore =
            m_db->scalar(QStringLiteral("SELECT count(*) FROM tblReceipt")).toLongLong();
        QCOMPARE(race({QStringLiteral("basket-race"), QStringLiteral("红楼梦")}),
                 (QStringList{QStringLiteral("recorded"), QStringLiteral("refused")}));
        QCOMPARE(m_db->dump(stock), (QStringList{"1", "9"}));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toLongLong(),
                 salesBefore + 2);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblReceipt")).toLongLong(),
                 receiptsBefore + 1);
    }
    qInfo("%d races of two baskets, one recorded whole each time", n);
}

void tst_SaleConcurrency::killedWhileSellingBasketsLeavesEachWholeOrAbsent()
{
    const int n = rounds("VELLOMAR_SALE_KILLS", 25);
    QRandomGenerator random(20270102);
    qint64 receipts = 0;
    int interrupted = 0;
    QVERIFY(openLedger());
    for (int round = 0; round < n; ++round) {
        const QString problem =
            killAtRandom({QStringLiteral("basket-loop"), QString::number(round)}, "selling", random,
                         &interrupted);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(m_db->ledgerDiscrepancies(), QStringList());
        // Every sale line has its tally row and belongs to one receipt, and
        // every receipt holds lines that add up to its total.
        const qint64 lines =
            m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toLongLong();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblSellCount")).toLongLong(),
                 lines);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(DISTINCT 销售ID) FROM tblReceiptLine "
                                             "JOIN tblBookSell s ON s.ID = 销售ID"))
                     .toLongLong(),
                 lines);
        QCOMPARE(m_db->scalar(QStringLiteral(
                     "SELECT count(*) FROM tblReceipt r WHERE r.合计金额 IS DISTINCT FROM (SELECT "
                     "sum(s.收入价格) FROM tblReceiptLine l JOIN tblBookSell s ON s.ID = l.销售ID "
                     "WHERE l.小票ID = r.ID)")),
                 QVariant(qint64(0)));
        QCOMPARE(m_db->dump(QStringLiteral(
                     "SELECT b.书籍名称, b.书籍数量 + coalesce((SELECT sum(s.书籍数量) FROM "
                     "tblBookSell s WHERE s.书籍名称 = b.书籍名称), 0) FROM tblBook b ORDER BY "
                     "b.ID")),
                 startStock());
        receipts = m_db->scalar(QStringLiteral("SELECT count(*) FROM tblReceipt")).toLongLong();
    }
    qInfo("%d kills (%d in the middle of a basket), %lld baskets recorded whole", n, interrupted,
          receipts);
    QVERIFY2(receipts > 0, "the seller recorded no basket before it was killed");
}

void tst_SaleConcurrency::killedWhileApplyingCountsLeavesEachWholeOrAbsent()
{
    // Stocks small enough that counts often change them.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = 20")));
    QVERIFY(openLedger());
    const int n = rounds("VELLOMAR_SALE_KILLS", 25);
    QRandomGenerator random(20270103);
    qint64 applied = 0;
    int interrupted = 0;
    for (int round = 0; round < n; ++round) {
        const QString problem = killAtRandom({QStringLiteral("count-loop"), QString::number(round)},
                                             "counting", random, &interrupted);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(m_db->ledgerDiscrepancies(), QStringList());
        // A count's adjustments are there exactly when it is applied.
        QCOMPARE(m_db->scalar(QStringLiteral(
                     "SELECT count(*) FROM tblStockMove m JOIN tblStockCount c ON c.ID = m.盘点ID "
                     "WHERE c.状态 <> '已应用'")),
                 QVariant(qint64(0)));
        QCOMPARE(m_db->scalar(QStringLiteral(
                     "SELECT count(*) FROM tblStockCount c WHERE c.状态 = '已应用' AND "
                     "(SELECT count(*) FROM tblStockMove m WHERE m.盘点ID = c.ID) <> (SELECT "
                     "count(*) FROM tblStockCountLine l WHERE l.盘点ID = c.ID AND l.盘点数量 <> "
                     "l.账面数量)")),
                 QVariant(qint64(0)));
        applied = m_db->scalar(QStringLiteral("SELECT count(*) FROM tblStockCount WHERE 状态 = "
                                              "'已应用'"))
                      .toLongLong();
    }
    qInfo("%d kills (%d in the middle of a write), %lld counts applied whole", n, interrupted,
          applied);
    QVERIFY2(applied > 0, "the administrator applied no count before being killed");
}

QTEST_GUILESS_MAIN(tst_SaleConcurrency)
#include "tst_saleconcurrency.moc"
