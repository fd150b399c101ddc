/*
 * Runs CommitSale against a freshly filled test database and compares what it returns with what
 * the tables then hold. Each test takes the ordinary sale from entry(), changes the part it is
 * about and commits it through its own clsCurrentDb opened on the target of m_db. The tables are
 * then read back through m_db, so the checks don't rest on what the outcome says. Tests of a sale
 * that must not go through take everything() before and after the commit and expect equal lists.
 * init() and cleanup() replace the database around each data row, so no row sees the sales of
 * another.
 */
#include "SaleCommit.h"

#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QTest>

// The sale commit without a window: what one sale writes, every refusal
// writing nothing, a price changed meanwhile, and a database that fails in the
// middle of the sale.
class tst_SaleCommit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsTheSale_data();
    void recordsTheSale();
    void recordsTheTimeOfTheCommit();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void changedPriceAsksAgainAndWritesNothing();
    void fullFileWritesNothingOfTheSale();
    void fileBusyPastTheRetriesWritesNothing();

private:
    SaleEntry entry(int quantity = 3) const;
    QStringList everything();

    // The one state the tests share. It must outlive the clsCurrentDb a test opens on its target,
    // which holds because that object is a local of the test and is gone before cleanup() runs.
    std::unique_ptr<TestDb> m_db;
};

// Qt Test calls this before each data row as well as before each plain test, so a row can sell the
// whole stock and the next still finds 5 copies of 红楼梦.
void tst_SaleCommit::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    // Rates and prices in ten-thousandths.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500), ('VIP', 10000), "
        "('空折率', NULL), ('负折', -8500), ('九五折写成95', 950000)")));
    // 张三 and O'Brien can buy. Each of the others has one defect in the level: no rate, a level
    // that tblStep lacks, a rate below zero, a rate above one.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中'), "
        "('O''Brien', 'VIP', 'Smith''s Co'), ('李四', '空折率', '二中'), ('王五', '没有的等级', "
        "''), ('钱七', '负折', ''), ('孙八', '九五折写成95', '')")));
    // 唐诗 and 宋词 have 10 copies in stock, so a sale of one can be refused only for the missing or
    // negative price, not for the quantity.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES "
        "('小说', '红楼梦', 5, 125000), ('Kids'' Books', 'Tom''s Diary', 1, 100000), "
        "('诗歌', '唐诗', 10, NULL), ('诗歌', '宋词', 10, -10000)")));
}

void tst_SaleCommit::cleanup()
{
    m_db.reset();
}

// A sale that succeeds as it stands for 1 to 5 copies. The time has 250 ms so that a test can see
// the fraction dropped on storing. No shownAmount is set; a sale without one is expected to go
// through with no question about the amount.
SaleEntry tst_SaleCommit::entry(int quantity) const
{
    SaleEntry e;
    e.member = QStringLiteral("张三");
    e.category = QStringLiteral("小说");
    e.book = QStringLiteral("红楼梦");
    e.quantity = quantity;
    e.date = QDate(2024, 5, 6);
    e.time = QTime(14, 30, 5, 250);
    e.note = QStringLiteral("送货上门");
    e.user = QStringLiteral("店员甲");
    return e;
}

// Joins the rows of both sales tables and each book's stock into one list, so a single comparison
// shows a row added to either table or a stock that moved. Prices and the other book columns are
// left out: a change there goes unnoticed.
QStringList tst_SaleCommit::everything()
{
    return m_db->dump(QStringLiteral("SELECT * FROM tblBookSell")) +
           m_db->dump(QStringLiteral("SELECT * FROM tblSellCount")) +
           m_db->dump(QStringLiteral("SELECT ID, 书籍数量 FROM tblBook ORDER BY ID"));
}

void tst_SaleCommit::recordsTheSale_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("book");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("group");
    QTest::addColumn<qint64>("stockAfter");
    // 3 copies at 12.5 and rate 0.85: 3 × 12.5 × 0.85 = 31.875, and 5 - 3 leaves 2 in stock.
    QTest::newRow("rate_0.85") << "张三"
                               << "小说"
                               << "红楼梦" << 3 << "31.875"
                               << "一中" << qint64(2);
    // The upper edge of the stock check: selling all 5 copies is allowed and leaves 0. The row
    // stock_short is the other side of that edge.
    QTest::newRow("whole_stock") << "张三"
                                 << "小说"
                                 << "红楼梦" << 5 << "53.125"
                                 << "一中" << qint64(0);
    // The quotes would end a string literal if the names were pasted into SQL, so this row passes
    // only if they reach the database as plain values.
    QTest::newRow("apostrophes") << "O'Brien"
                                 << "Kids' Books"
                                 << "Tom's Diary" << 1 << "10"
                                 << "Smith's Co" << qint64(0);
    // The database compares names in any letter case, as the look-ups do.
    QTest::newRow("other_letter_case") << "o'brien"
                                       << "KIDS' BOOKS"
                                       << "tom's diary" << 1 << "10"
                                       << "Smith's Co" << qint64(0);
}

void tst_SaleCommit::recordsTheSale()
{
    QFETCH(QString, member);
    QFETCH(QString, category);
    QFETCH(QString, book);
    QFETCH(int, quantity);
    QFETCH(QString, amount);
    QFETCH(QString, group);
    QFETCH(qint64, stockAfter);
    clsCurrentDb db(m_db->target());
    SaleEntry e = entry(quantity);
    e.member = member;
    e.category = category;
    e.book = book;
    // Set to the expected amount, so the commit finds the amount it computes unchanged and doesn't
    // ask again.
    e.shownAmount = Currency::parse(amount);

    const SaleOutcome out = CommitSale(db, e);
    QVERIFY2(out.status == SaleOutcome::Recorded, qPrintable(out.message));
    QCOMPARE(out.amount.toString(), amount);
    QCOMPARE(out.group, group);
    QVERIFY(out.message.isEmpty());
    // The list has exactly one element, so a second tally row would fail too. Member and category
    // are expected as typed in the entry, for example "o'brien", while the unit comes from the
    // member's own row.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 会员名, 图书类别, 会员单位名 FROM tblSellCount")),
             QStringList{member + u'|' + category + u'|' + group});
    // The amount exactly, in ten-thousandths; the date with its time of day, to the second.
    QCOMPARE(
        m_db->dump(QStringLiteral("SELECT ID, 书籍类别, 会员名称, 书籍名称, 书籍数量, 卖书时间, "
                                  "备注, 收入价格, CurrentUser FROM tblBookSell")),
        QStringList{QStringLiteral("%1|%2|%3|%4|%5|2024-05-06 14:30:05|送货上门|%6|店员甲")
                        .arg(out.saleId)
                        .arg(category, member, book)
                        .arg(quantity)
                        .arg(Currency::parse(amount)->units())});
    QCOMPARE(
        m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = ?"), {book}),
        QVariant(stockAfter));
}

void tst_SaleCommit::recordsTheTimeOfTheCommit()
{
    // No time given: the date entered (here not today) at the clock's time of day.
    clsCurrentDb db(m_db->target());
    SaleEntry e = entry(1);
    // A null QTime stands for no time entered.
    e.time = QTime();
    const QTime before = QTime::currentTime();
    const SaleOutcome out = CommitSale(db, e);
    const QTime after = QTime::currentTime();
    QVERIFY2(out.status == SaleOutcome::Recorded, qPrintable(out.message));
    const QString stored = m_db->dump(QStringLiteral("SELECT 卖书时间 FROM tblBookSell")).value(0);
    QVERIFY2(stored.startsWith(u"2024-05-06 "), qPrintable(stored));
    // The date and the blank take 11 characters, so the time of day starts at index 11.
    const QTime time = QTime::fromString(stored.mid(11), u"HH:mm:ss");
    // The stored time has no fraction, so the lower bound is cut to the second as well: with
    // before at 14:30:05.700, a stored 14:30:05 would otherwise seem too early.
    QVERIFY2(time >= QTime(before.hour(), before.minute(), before.second()) && time <= after,
             qPrintable(stored));
}

void tst_SaleCommit::refusalsWriteNothing_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("book");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("says");
    using O = SaleOutcome;
    QTest::newRow("member_not_in_the_file")
        << "赵六"
        << "小说"
        << "红楼梦" << 1 << int(O::Member) << "库里没有会员“赵六”";
    // The blank at the end is the point: the name is not trimmed to 张三 before the look-up.
    QTest::newRow("member_with_blanks_is_another_name")
        << "张三 "
        << "小说"
        << "红楼梦" << 1 << int(O::Member) << "库里没有会员";
    QTest::newRow("level_not_in_the_file")
        << "王五"
        << "小说"
        << "红楼梦" << 1 << int(O::Member) << "“没有的等级”没有折率";
    QTest::newRow("level_without_a_rate") << "李四"
                                          << "小说"
                                          << "红楼梦" << 1 << int(O::Member) << "没有折率";
    QTest::newRow("level_with_a_rate_below_zero")
        << "钱七"
        << "小说"
        << "红楼梦" << 1 << int(O::Member)
        << "“负折”的折率是 -0.85,本次交易失败！折率是 0 到 1 之间的小数,例如九五折写 0.95";
    // Stored before the rule held: 95 typed for 九五折 would charge 95 times the price.
    QTest::newRow("level_with_a_rate_above_one")
        << "孙八"
        << "小说"
        << "红楼梦" << 1 << int(O::Member)
        << "“九五折写成95”的折率是 95,本次交易失败！折率是 0 到 1 之间的小数,例如九五折写 0.95";
    // 红楼梦 exists, but under 小说. The book is looked up by category and name together.
    QTest::newRow("book_of_another_category")
        << "张三"
        << "诗歌"
        << "红楼梦" << 1 << int(O::Book) << "库里没有“诗歌”类的书籍“红楼梦”";
    QTest::newRow("book_without_a_price") << "张三"
                                          << "诗歌"
                                          << "唐诗" << 1 << int(O::Book) << "没有单价";
    QTest::newRow("book_with_a_price_below_zero")
        << "张三"
        << "诗歌"
        << "宋词" << 1 << int(O::Book) << "“宋词”的单价 -1 小于 0";
    // One copy more than the 5 in stock.
    QTest::newRow("stock_short") << "张三"
                                 << "小说"
                                 << "红楼梦" << 6 << int(O::Quantity)
                                 << "售书数量大于库存数(现有库存 5 本)";
    QTest::newRow("quantity_zero") << "张三"
                                   << "小说"
                                   << "红楼梦" << 0 << int(O::Quantity) << "1 到 32767 之间的整数";
    // One past the largest accepted quantity, 32767.
    QTest::newRow("quantity_past_16_bits")
        << "张三"
        << "小说"
        << "红楼梦" << 32768 << int(O::Quantity) << "1 到 32767 之间的整数";
}

void tst_SaleCommit::refusalsWriteNothing()
{
    QFETCH(QString, member);
    QFETCH(QString, category);
    QFETCH(QString, book);
    QFETCH(int, quantity);
    QFETCH(int, field);
    QFETCH(QString, says);
    const QStringList before = everything();
    clsCurrentDb db(m_db->target());
    SaleEntry e = entry(quantity);
    e.member = member;
    e.category = category;
    e.book = book;
    const SaleOutcome out = CommitSale(db, e);
    QCOMPARE(out.status, SaleOutcome::Refused);
    QCOMPARE(int(out.field), field);
    // Only a part of the message is compared, so a row can give just the words that tell its
    // reason from the others.
    QVERIFY2(out.message.contains(says), qPrintable(out.message));
    QCOMPARE(out.saleId, qint64(0));
    QCOMPARE(everything(), before);
}

void tst_SaleCommit::changedPriceAsksAgainAndWritesNothing()
{
    clsCurrentDb db(m_db->target());
    SaleEntry e = entry(3);
    // The amount at the price init() stored: 3 × 12.5 × 0.85.
    e.shownAmount = Currency::parse(u"31.875");
    // Another copy raised the price after the screen computed the amount.
    QVERIFY(m_db->exec(
        QStringLiteral("UPDATE tblBook SET 书籍单价 = 130000 WHERE 书籍名称 = '红楼梦'")));
    const QStringList before = everything();
    SaleOutcome out = CommitSale(db, e);
    QCOMPARE(out.status, SaleOutcome::AmountChanged);
    // At the new price of 13 the amount is 3 × 13 × 0.85 = 33.15. The outcome carries it so that
    // the caller can show it and send it back as confirmed.
    QCOMPARE(out.amount.toString(), QStringLiteral("33.15"));
    QVERIFY2(out.message.contains(QStringLiteral("33.15")), qPrintable(out.message));
    QCOMPARE(everything(), before);

    // The clerk confirms the new amount.
    e.shownAmount = out.amount;
    out = CommitSale(db, e);
    QVERIFY2(out.status == SaleOutcome::Recorded, qPrintable(out.message));
    // 33.15 in ten-thousandths.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 收入价格 FROM tblBookSell")),
             QVariant(qint64(331500)));
}

void tst_SaleCommit::fullFileWritesNothingOfTheSale()
{
    if (m_db->isServer())
        QSKIP("a full or busy file; a lost server connection is tested in tst_server");
    clsCurrentDb db(m_db->target());
    SaleEntry e = entry(2);
    // A note that needs new pages, in a file that may not grow.
    e.note = QString(300000, u'长');
    const QStringList before = everything();
    // The limit is the file's present size, so any new page fails. SQLite keeps this limit per
    // connection, so it has to be set through db, the connection that commits, and not through
    // m_db.
    QVERIFY(db.ExeSql(QStringLiteral("PRAGMA max_page_count=%1")
                          .arg(m_db->scalar(QStringLiteral("PRAGMA page_count")).toLongLong())));
    const SaleOutcome out = CommitSale(db, e);
    QCOMPARE(out.status, SaleOutcome::Failed);
    QCOMPARE(out.error.kind, DbError::Full);
    QVERIFY2(out.message.contains(QStringLiteral("已满")), qPrintable(out.message));
    QVERIFY2(out.message.contains(QStringLiteral("本次交易失败")), qPrintable(out.message));
    QCOMPARE(everything(), before);

    // With room again the same entries are recorded once.
    QVERIFY(db.ExeSql(QStringLiteral("PRAGMA max_page_count=1073741823")));
    QCOMPARE(CommitSale(db, e).status, SaleOutcome::Recorded);
    // One row after two attempts: the failed one left nothing behind that the second added to.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblSellCount")),
             QVariant(qint64(1)));
}

void tst_SaleCommit::fileBusyPastTheRetriesWritesNothing()
{
    clsCurrentDb db(m_db->target());
    // Kept short so that the commit uses up its retries quickly instead of holding up the test
    // run.
    db.setBusyTimeout(20);
    const QStringList before = everything();
    // Another copy is in the middle of reading through every attempt.
    TestDb::Hold reader = m_db->holdRead(QStringLiteral("tblBook"));
    QVERIFY(reader.isValid());
    const SaleOutcome out = CommitSale(db, entry(1));
    QCOMPARE(out.status, SaleOutcome::Failed);
    QCOMPARE(out.error.kind, DbError::Busy);
    QVERIFY2(out.message.contains(QStringLiteral("正被另一个程序使用")), qPrintable(out.message));
    QCOMPARE(out.saleId, qint64(0));
    reader.reset();
    QCOMPARE(everything(), before);
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_SaleCommit)
#include "tst_salecommit.moc"
