/*
 * Runs StockCount and StockLedger against a real database, where init has put three books and
 * opened one count. A test then sells copies through sell and enters counted figures with record
 * or load; report turns the variance into text lines that can be compared whole. Stock and ledger
 * rows are read back after apply or drop, to show what was written or that nothing was. Since init
 * has already opened a count, m_count.id is the count that the tests work on.
 */
#include "SheetFile.h"
#include "StockCount.h"
#include "StockLedger.h"
#include "TestDb.h"

#include <QTest>

// Stock-taking: the counted figures against the ledger's stock when they
// were counted, so that sales during the count are no loss; applying writes
// one adjustment per book with a difference, all or nothing.
class tst_StockCount : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void salesDuringTheCountShowOnlyTheShelfsDifference();
    void scanAddsOneTypedFigureSetsNothingIsPrefilled();
    void applyThatWouldTakeAStockBelowZeroWritesNothing();
    void droppedCountChangesNoStockAndOneCountAtATime();
    void sheetLoadsAllOrNothing();
    void namesInAnotherCaseFindTheirBook();

private:
    bool sell(qint64 book, qint64 quantity);
    QStringList report(qint64 countId);

    std::unique_ptr<TestDb> m_db;
    StockCount::Count m_count;
};

namespace {
// These numbers rest on the order of the INSERT in init: in a fresh database the rows get the IDs
// 1, 2 and 3.
constexpr qint64 HongLouMeng = 1; // 10 copies
constexpr qint64 ShuiHu = 2;      // 5 copies
} // namespace

void tst_StockCount::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 10, 125000), "
                                  "('小说', '水浒传', 5, 125000), ('诗歌', '宋词选', 2, 225000)")));
    DbError error;
    // The books were inserted straight into tblBook, past the ledger, so their stocks are entered
    // as opening movements first; the count started next compares against the ledger's stock.
    QVERIFY_DB(StockLedger::RecordStocks(m_db->connection(), StockLedger::Kind::Opening, 0,
                                         QString(), &error),
               error);
    QVERIFY_DB(StockCount::start(m_db->connection(), QStringLiteral("admin"), &m_count, &error),
               error);
    QVERIFY(m_count.id > 0);
}

void tst_StockCount::cleanup()
{
    m_db.reset();
}

// Sells through the ledger in a transaction of its own, with the quantity negated because a sale
// takes stock away. The result is true when the transaction went through and the ledger also
// reports the change as done; either one alone is not enough.
bool tst_StockCount::sell(qint64 book, qint64 quantity)
{
    bool done = false;
    DbError error;
    const bool ok = m_db->connection().transaction(
        [&](DbError *e) {
            return StockLedger::ChangeStock(m_db->connection(),
                                            {book, -quantity, StockLedger::Kind::Sale}, &done, e);
        },
        &error);
    return ok && done;
}

// "title|at start|moved since|counted|difference", counted empty when not counted.
QStringList tst_StockCount::report(qint64 countId)
{
    QList<StockCount::Line> lines;
    DbError error;
    // A failure comes back as the only row, so that the comparison in the test prints the
    // database's message.
    if (!StockCount::variance(m_db->connection(), countId, &lines, &error))
        return {error.message};
    QStringList rows;
    for (const StockCount::Line &l : std::as_const(lines))
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(l.title)
                    .arg(l.atStart)
                    .arg(l.movedSince)
                    .arg(l.counted ? QString::number(l.countedQuantity) : QString())
                    .arg(l.counted ? QString::number(l.difference) : QString());
    return rows;
}

void tst_StockCount::salesDuringTheCountShowOnlyTheShelfsDifference()
{
    DbError error;
    // Two copies of 红楼梦 sold before it is counted, one after; one copy is
    // missing from the shelf. 水浒传 is counted right.
    QVERIFY(sell(HongLouMeng, 2));
    // At this moment the ledger has 10 - 2 = 8 copies; 7 on the shelf give a difference of -1.
    QVERIFY_DB(StockCount::record(m_db->connection(), m_count.id, HongLouMeng, 7, false,
                                  QStringLiteral("admin"), nullptr, &error),
               error);
    // A sale after the book was counted must change neither its figure nor its difference, but it
    // does lower the stock that the adjustment is later applied to.
    QVERIFY(sell(HongLouMeng, 1));
    QVERIFY_DB(StockCount::record(m_db->connection(), m_count.id, ShuiHu, 5, false,
                                  QStringLiteral("admin"), nullptr, &error),
               error);
    // For 红楼梦 the movement shown is -2 and not -3: what was sold after its counting is left out.
    // 宋词选 was not counted, so its last two fields are empty and not 0.
    QCOMPARE(report(m_count.id),
             (QStringList{"水浒传|5|0|5|0", "红楼梦|10|-2|7|-1", "宋词选|2|0||"}));

    int adjusted = 0;
    QVERIFY_DB(StockCount::apply(m_db->connection(), m_count.id, QStringLiteral("admin"), &adjusted,
                                 &error),
               error);
    QCOMPARE(adjusted, 1);
    // 红楼梦 ends at 10 - 3 sold - 1 missing = 6, not at the 7 that were counted. The other two books
    // have no difference to adjust and keep their stock.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT ID, 书籍数量 FROM tblBook ORDER BY ID")),
             (QStringList{"1|6", "2|5", "3|2"}));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍ID, 变动类型, 变动数量, 变动后库存, 盘点ID FROM "
                                       "tblStockMove WHERE 变动类型 = '盘点调整'")),
             QStringList{QStringLiteral("1|盘点调整|-1|6|%1").arg(m_count.id)});
    QCOMPARE(m_db->ledgerDiscrepancies(), QStringList());
    // Applied once only.
    QVERIFY(!StockCount::apply(m_db->connection(), m_count.id, QStringLiteral("admin"), &adjusted,
                               &error));
    QCOMPARE(error.kind, DbError::Refused);
}

void tst_StockCount::scanAddsOneTypedFigureSetsNothingIsPrefilled()
{
    DbError error;
    // Starts at a value that no count can have, so an output left unset would show.
    qint64 counted = -1;
    // With the add flag set, each scan adds its 1 to the figure so far: nothing, then 1, then 2.
    for (qint64 expected : {1, 2}) {
        QVERIFY_DB(StockCount::record(m_db->connection(), m_count.id, ShuiHu, 1, true,
                                      QStringLiteral("admin"), &counted, &error),
                   error);
        QCOMPARE(counted, expected);
    }
    // Without the flag the figure is set: 4 replaces the 2, it does not make 6.
    QVERIFY_DB(StockCount::record(m_db->connection(), m_count.id, ShuiHu, 4, false,
                                  QStringLiteral("admin"), &counted, &error),
               error);
    QCOMPARE(counted, qint64(4));
    // A book not counted has no figure, not its stock.
    QCOMPARE(report(m_count.id), (QStringList{"水浒传|5|0|4|-1", "红楼梦|10|0||", "宋词选|2|0||"}));
    // Adding -5 to the 4 would give -1; a counted figure below zero is refused.
    QVERIFY(!StockCount::record(m_db->connection(), m_count.id, ShuiHu, -5, true,
                                QStringLiteral("admin"), &counted, &error));
    QCOMPARE(error.kind, DbError::Refused);
}

void tst_StockCount::applyThatWouldTakeAStockBelowZeroWritesNothing()
{
    DbError error;
    // Counted 3 of 5 (two missing), then all five sold: nothing is left to take the two from.
    QVERIFY_DB(StockCount::record(m_db->connection(), m_count.id, ShuiHu, 3, false,
                                  QStringLiteral("admin"), nullptr, &error),
               error);
    // This book alone could be adjusted, from 10 up to 12. It is there to show that the refusal of
    // the other book holds it back as well.
    QVERIFY_DB(StockCount::record(m_db->connection(), m_count.id, HongLouMeng, 12, false,
                                  QStringLiteral("admin"), nullptr, &error),
               error);
    QVERIFY(sell(ShuiHu, 5));
    // Taken after the sale and before apply. The count's own table is included, so a refused apply
    // must not mark the count as finished either.
    const QStringList before = m_db->dump(QStringLiteral("SELECT * FROM tblStockMove")) +
                               m_db->dump(QStringLiteral("SELECT * FROM tblBook")) +
                               m_db->dump(QStringLiteral("SELECT * FROM tblStockCount"));
    int adjusted = 0;
    QVERIFY(!StockCount::apply(m_db->connection(), m_count.id, QStringLiteral("admin"), &adjusted,
                               &error));
    QCOMPARE(error.kind, DbError::Refused);
    QVERIFY2(error.message.contains(u"水浒传"), qPrintable(error.message));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT * FROM tblStockMove")) +
                 m_db->dump(QStringLiteral("SELECT * FROM tblBook")) +
                 m_db->dump(QStringLiteral("SELECT * FROM tblStockCount")),
             before);
}

void tst_StockCount::droppedCountChangesNoStockAndOneCountAtATime()
{
    DbError error;
    StockCount::Count second;
    // The count opened by init is still open, so a second start has to be refused.
    QVERIFY(!StockCount::start(m_db->connection(), QStringLiteral("admin"), &second, &error));
    QCOMPARE(error.kind, DbError::Refused);
    QVERIFY_DB(StockCount::record(m_db->connection(), m_count.id, ShuiHu, 1, false,
                                  QStringLiteral("admin"), nullptr, &error),
               error);
    const QStringList stock = m_db->dump(QStringLiteral("SELECT * FROM tblBook"));
    QVERIFY_DB(StockCount::drop(m_db->connection(), m_count.id, QStringLiteral("admin"), &error),
               error);
    QCOMPARE(m_db->dump(QStringLiteral("SELECT * FROM tblBook")), stock);
    StockCount::Count now;
    QVERIFY_DB(StockCount::current(m_db->connection(), &now, &error), error);
    // An id of 0 with a successful return says that no count is open.
    QCOMPARE(now.id, qint64(0));
    // A dropped count takes no more figures, although its id was valid until now; the new count
    // below gets a higher id and does not reuse this one.
    QVERIFY(!StockCount::record(m_db->connection(), m_count.id, ShuiHu, 1, false,
                                QStringLiteral("admin"), nullptr, &error));
    QVERIFY_DB(StockCount::start(m_db->connection(), QStringLiteral("admin"), &second, &error),
               error);
    QVERIFY(second.id > m_count.id);
}

void tst_StockCount::sheetLoadsAllOrNothing()
{
    DbError error;
    int loaded = 0;
    QStringList refusals;
    const QByteArray good = "书籍类别,书籍名称,盘点数量\r\n小说,红楼梦,9\r\n诗歌,宋词选,2\r\n";
    QVERIFY_DB(StockCount::load(m_db->connection(), m_count.id, *CsvReaderOf(good),
                                QStringLiteral("admin"), &loaded, &refusals, &error),
               error);
    QCOMPARE(loaded, 2);
    QCOMPARE(report(m_count.id),
             (QStringList{"水浒传|5|0||", "红楼梦|10|0|9|-1", "宋词选|2|0|2|0"}));

    const QByteArray bad =
        "书籍类别,书籍名称,盘点数量\r\n小说,水浒传,4\r\n小说,西游记,1\r\n小说,红楼梦,八\r\n";
    QVERIFY(!StockCount::load(m_db->connection(), m_count.id, *CsvReaderOf(bad),
                              QStringLiteral("admin"), &loaded, &refusals, &error));
    QCOMPARE(refusals,
             (QStringList{"第 3 行:库里没有这本书", "第 4 行:盘点数量“八”不是 0 或更大的整数"}));
    QCOMPARE(report(m_count.id),
             (QStringList{"水浒传|5|0||", "红楼梦|10|0|9|-1", "宋词选|2|0|2|0"}));
}

// A title typed, or written in the sheet, in another letter case than
// stored is that book on a file as on a server.
void tst_StockCount::namesInAnotherCaseFindTheirBook()
{
    // Full-width, accented and Greek letters, because SQLite's own case folding covers only A to
    // Z. The book is added after init has opened the count and can still be found and counted.
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('ＪＡＶＡ', 'Élan ΑΒΓ', 3, 10000)")));
    DbError error;
    QList<StockCount::Book> books;
    QVERIFY_DB(
        StockCount::findBooks(m_db->connection(), QStringLiteral("éLAN αβγ"), &books, &error),
        error);
    QCOMPARE(books.size(), 1);
    QCOMPARE(books[0].title, QStringLiteral("Élan ΑΒΓ"));
    int loaded = 0;
    QStringList refusals;
    QVERIFY_DB(
        StockCount::load(m_db->connection(), m_count.id,
                         *CsvReaderOf("书籍类别,书籍名称,盘点数量\r\nｊａｖａ,élan αβγ,2\r\n"),
                         QStringLiteral("admin"), &loaded, &refusals, &error),
        error);
    QCOMPARE(loaded, 1);
    QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join(u'|')));
}

QTEST_GUILESS_MAIN(tst_StockCount)
#include "tst_stockcount.moc"
