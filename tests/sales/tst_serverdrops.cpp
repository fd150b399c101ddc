#include "DbConnection.h"
#include "SaleCommit.h"
#include "SaleReturn.h"
#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <atomic>
#include <thread>

// The server's connections cut at random moments while sales, returns and
// bulk writes are committed: every write is there whole, exactly once, when
// the program said it was recorded, and absent when it said it was not. A
// second connection terminates the writer's sessions every few milliseconds.
// Only against a server; VELLOMAR_DROP_SECONDS lengthens a run by hand.
class tst_ServerDrops : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void salesAndReturnsAreWholeAndTold();
    void bulkWritesAreWholeAndTold();

private:
    // The writer's connection text: its sessions carry a name the cutter looks for.
    QString writerTarget() const;
    void startCutting();
    // Stops cutting; the number of sessions the cutter ended.
    int stopCutting();
    // The writer starts another try. The cutter waits for two of them after
    // each cut, so that on a busy machine (where a reconnect takes longer than
    // the cutter's pause) every other try still runs to its end uncut.
    void nextTry() { ++m_tries; }
    static int seconds();

    std::unique_ptr<TestDb> m_db;
    std::thread m_cutter;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_cuts{0};
    std::atomic<int> m_tries{0};
};

namespace {
constexpr qint64 StartStock = 1000000;
constexpr int SoldLines = 200; // sale lines of three copies each, for the returns
const char *const WriterName = "vellomar_drop_writer";
} // namespace

void tst_ServerDrops::init()
{
    if (TestDb::serverConnection().isEmpty())
        QSKIP("a test of the server's connections (VELLOMAR_TEST_SERVER is not set)");
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', ?, 125000)"),
                   {StartStock - 3 * SoldLines}));
    for (int i = 0; i < SoldLines; ++i)
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, "
                                          "书籍名称, 书籍数量, 收入价格, 备注) VALUES ('张三', "
                                          "'2024-05-06 00:00:00', '小说', '红楼梦', 3, 300000, "
                                          "'old')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) "
                                      "SELECT '张三', '小说', '一中' FROM tblBookSell")));
}

void tst_ServerDrops::cleanup()
{
    stopCutting();
    m_db.reset();
}

int tst_ServerDrops::seconds()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VELLOMAR_DROP_SECONDS", &ok);
    return ok && n > 0 ? n : 3;
}

QString tst_ServerDrops::writerTarget() const
{
    return m_db->target() + QStringLiteral(" application_name=") + QLatin1String(WriterName);
}

void tst_ServerDrops::startCutting()
{
    DbError error;
    std::shared_ptr<DbConnection> cutter = DbConnection::openServer(m_db->target(), &error);
    QVERIFY_DB(cutter, error);
    m_stop = false;
    m_cuts = 0;
    m_tries = 0;
    m_cutter = std::thread([this, cutter] {
        QRandomGenerator random(20270102);
        const QString sql =
            QStringLiteral(
                "SELECT count(*) FROM (SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                "WHERE application_name = '%1') t")
                .arg(QLatin1String(WriterName));
        int lastCut = -2;
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(500, 12000)));
            if (m_tries < lastCut + 2)
                continue;
            DbError ignored;
            DbStatement cut = cutter->prepare(sql, &ignored);
            if (cut.isValid() && cut.step(&ignored) == DbStatement::Row) {
                const int ended = int(cut.cell(0).integer);
                m_cuts += ended;
                if (ended > 0)
                    lastCut = m_tries;
            }
        }
    });
}

int tst_ServerDrops::stopCutting()
{
    m_stop = true;
    if (m_cutter.joinable())
        m_cutter.join();
    return m_cuts;
}

void tst_ServerDrops::salesAndReturnsAreWholeAndTold()
{
    clsCurrentDb db(writerTarget());
    QVERIFY_DB(db.isOpen(), db.lastError());
    startCutting();

    QRandomGenerator random(20270103);
    QStringList soldNotes, returnReasons;
    qint64 soldCopies = 0, returnedCopies = 0;
    int failedSales = 0, failedReturns = 0, tries = 0;
    // Writes whose commit the server could not be asked about: either is
    // right for them, kept once or not at all. Sales by their copies, returns as -1.
    QHash<QString, int> uncertain;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds() * 1000) {
        ++tries;
        nextTry();
        if (random.bounded(3) > 0) {
            SaleEntry sale;
            sale.member = QStringLiteral("张三");
            sale.category = QStringLiteral("小说");
            sale.book = QStringLiteral("红楼梦");
            sale.quantity = random.bounded(1, 4);
            sale.date = QDate(2027, 1, 2);
            sale.note = QStringLiteral("sale %1").arg(tries);
            sale.user = QStringLiteral("clerk");
            const SaleOutcome out = CommitSale(db, sale);
            QVERIFY2(out.status != SaleOutcome::Refused, qPrintable(out.message));
            if (out.status == SaleOutcome::Recorded) {
                soldNotes << sale.note;
                soldCopies += sale.quantity;
            } else if (out.error.kind == DbError::Uncertain) {
                uncertain.insert(sale.note, sale.quantity);
            } else {
                ++failedSales;
            }
        } else {
            ReturnEntry back;
            back.saleId = random.bounded(1, SoldLines + 1);
            back.quantity = 1;
            back.reason = QStringLiteral("return %1").arg(tries);
            back.user = QStringLiteral("clerk");
            const ReturnOutcome out = CommitReturn(db, back);
            if (out.status == ReturnOutcome::Recorded) {
                returnReasons << back.reason;
                ++returnedCopies;
            } else if (out.error.kind == DbError::Uncertain) {
                uncertain.insert(back.reason, -1);
            } else if (out.status == ReturnOutcome::Failed) {
                ++failedReturns;
            }
        }
    }
    const int cuts = stopCutting();
    qInfo("%d tries in %d s, %d sessions cut: %lld sales recorded, %d failed; %lld returns "
          "recorded, %d failed; %lld uncertain",
          tries, seconds(), cuts, qint64(soldNotes.size()), failedSales,
          qint64(returnReasons.size()), failedReturns, qint64(uncertain.size()));
    QVERIFY2(cuts > 0, "the cutter ended no session");
    QVERIFY2(!soldNotes.isEmpty(), "no sale went through between the cuts");

    // Each sale the clerk was told of is there once; none he was told failed is.
    QStringList sales =
        m_db->dump(QStringLiteral("SELECT 备注 FROM tblBookSell WHERE 备注 <> 'old' ORDER BY ID"));
    QStringList returns =
        m_db->dump(QStringLiteral("SELECT 退货原因 FROM tblBookReturn ORDER BY ID"));
    for (auto it = uncertain.cbegin(); it != uncertain.cend(); ++it) {
        QStringList &stored = it.value() > 0 ? sales : returns;
        QVERIFY2(stored.count(it.key()) <= 1, qPrintable(it.key() + QStringLiteral(" twice")));
        if (stored.removeOne(it.key())) {
            soldCopies += qMax(it.value(), 0);
            returnedCopies += it.value() < 0 ? 1 : 0;
        }
    }
    const auto missing = [](const QStringList &told, const QStringList &stored) {
        return qint64(QSet<QString>(told.begin(), told.end())
                          .subtract(QSet<QString>(stored.begin(), stored.end()))
                          .size());
    };
    qInfo("sales told recorded but missing %lld, told failed but stored %lld; returns told "
          "recorded but missing %lld, told failed but stored %lld; tally rows %lld, sales %lld",
          missing(soldNotes, sales), missing(sales, soldNotes), missing(returnReasons, returns),
          missing(returns, returnReasons),
          m_db->scalar(QStringLiteral("SELECT count(*) FROM tblSellCount")).toLongLong(),
          m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toLongLong());
    QCOMPARE(sales, soldNotes);
    QCOMPARE(returns, returnReasons);
    // Every sale has its tally row, and the stock moved by exactly what was recorded.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblSellCount")).toLongLong(),
             m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toLongLong());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook")).toLongLong(),
             StartStock - 3 * SoldLines - soldCopies + returnedCopies);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT coalesce(sum(退货数量), 0) FROM tblBookReturn"))
                 .toLongLong(),
             returnedCopies);
}

void tst_ServerDrops::bulkWritesAreWholeAndTold()
{
    // A batch as the import and the copy write one: a stream of rows into one
    // table and a row of another, in one transaction.
    DbError error;
    std::shared_ptr<DbConnection> writer = DbConnection::openServer(writerTarget(), &error);
    QVERIFY_DB(writer, error);
    startCutting();

    constexpr int RowsPerBatch = 50;
    QStringList told, uncertain;
    int failed = 0, batches = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds() * 1000) {
        const QString batch = QStringLiteral("batch %1").arg(++batches);
        nextTry();
        const bool ok = writer->transaction(
            [&](DbError *err) {
                int given = 0;
                if (!writer->copyIntoServer(
                        QStringLiteral("tblMemberNote"),
                        {QStringLiteral("会员名"), QStringLiteral("提醒内容")},
                        [&](QVariantList *row) {
                            if (given == RowsPerBatch)
                                return 0;
                            *row = {batch, QString::number(++given)};
                            return 1;
                        },
                        err))
                    return false;
                return writer->exec(QStringLiteral("INSERT INTO tblUnit (单位名称) VALUES (?)"),
                                    {batch}, err);
            },
            &error);
        if (ok)
            told << batch;
        else if (error.kind == DbError::Uncertain)
            uncertain << batch;
        else
            ++failed;
    }
    const int cuts = stopCutting();
    qInfo("%d batches, %d sessions cut: %lld written, %d failed, %lld uncertain", batches, cuts,
          qint64(told.size()), failed, qint64(uncertain.size()));
    QVERIFY2(cuts > 0, "the cutter ended no session");
    QVERIFY2(!told.isEmpty(), "no batch went through between the cuts");

    // Every batch stored is whole; those told written are all there, and
    // those told failed are not.
    const QStringList stored =
        m_db->dump(QStringLiteral("SELECT 单位名称 FROM tblUnit ORDER BY ID"));
    QStringList whole;
    for (const QString &batch : stored)
        whole << batch + QStringLiteral("|%1").arg(RowsPerBatch);
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 会员名, count(*) FROM tblMemberNote GROUP BY "
                                       "会员名 ORDER BY min(ID)")),
             whole);
    QStringList certain = stored;
    for (const QString &batch : uncertain)
        certain.removeOne(batch);
    QCOMPARE(certain, told);
}

QTEST_GUILESS_MAIN(tst_ServerDrops)
#include "tst_serverdrops.moc"
