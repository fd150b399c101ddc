/*
 * Commits a basket of three lines to a fresh database and checks both what CommitBasket() reports
 * and what the tables then hold. init() sets up the member, the rate and the stock that the
 * amounts in basket() are worked out from, so the two must be changed together. The tests alter
 * the basket, the payment or the database, commit, and compare rows. Where nothing may be written,
 * everything() is taken before and after and must be equal.
 */
#include "Receipt.h"
#include "SaleCommit.h"

#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QTest>

// A sale of several books at once: every line written in one transaction with
// its receipt and payment, or nothing of it at all.
class tst_BasketCommit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsEveryLineWithOneReceipt_data();
    void recordsEveryLineWithOneReceipt();
    void refusalsWriteNothingAndNameTheLine_data();
    void refusalsWriteNothingAndNameTheLine();
    void changedPriceGivesEveryNewAmount();
    void fileFullAtTheLastLineKeepsNothing();

private:
    BasketEntry basket() const;
    QStringList everything();

    std::unique_ptr<TestDb> m_db;
};

// Prices and rates are stored in ten-thousandths: 8500 is a rate of 0.85 and 125000 a price of
// 12.5. The stock of 5, 1 and 10 is chosen against the basket: it takes 2, 1 and 3, so the second
// book is sold out exactly and one more copy of it must be refused.
void tst_BasketCommit::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES "
                       "('小说', '红楼梦', 5, 125000), ('小说', '水浒传', 1, 99900), "
                       "('少儿', '西游记', 10, 10000)")));
}

void tst_BasketCommit::cleanup()
{
    m_db.reset();
}

// Two 红楼梦 at 10.625, one 水浒传 at 8.4915 and three 西游记 at 0.85: 32.2915.
BasketEntry tst_BasketCommit::basket() const
{
    // The last value of each line is the amount the clerk was shown. It must equal price × rate ×
    // quantity as set up in init(), here 12.5 × 0.85 × 2 = 21.25, or the commit answers
    // AmountChanged instead of recording.
    BasketEntry e;
    e.member = QStringLiteral("张三");
    e.lines = {
        {QStringLiteral("小说"), QStringLiteral("红楼梦"), 2, QStringLiteral("包书皮"),
         Currency::parse(u"21.25")},
        {QStringLiteral("小说"), QStringLiteral("水浒传"), 1, QString(),
         Currency::parse(u"8.4915")},
        {QStringLiteral("少儿"), QStringLiteral("西游记"), 3, QString(), Currency::parse(u"2.55")}};
    e.payment = {QStringLiteral("现金"), Currency::parse(u"50")};
    e.date = QDate(2024, 5, 6);
    e.time = QTime(14, 30, 5);
    e.user = QStringLiteral("店员甲");
    return e;
}

// A snapshot of the tables a sale writes to, with the stock, as one list of rows. Comparing two of
// them shows a stray sale line, receipt or receipt line as well as a stock figure that was lowered
// and not put back.
QStringList tst_BasketCommit::everything()
{
    return m_db->dump(QStringLiteral("SELECT * FROM tblBookSell")) +
           m_db->dump(QStringLiteral("SELECT * FROM tblSellCount")) +
           m_db->dump(QStringLiteral("SELECT * FROM tblReceipt")) +
           m_db->dump(QStringLiteral("SELECT 小票ID, 销售ID FROM tblReceiptLine")) +
           m_db->dump(QStringLiteral("SELECT ID, 书籍数量 FROM tblBook ORDER BY ID"));
}

// The total is 32.2915 in every row, so 50 in cash leaves 17.7085, stored as 177085, and the exact
// sum leaves a stored 0 rather than null. Null is kept for payments that are not cash.
void tst_BasketCommit::recordsEveryLineWithOneReceipt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored"); // 付款方式|实收金额|找零金额 as stored
    QTest::newRow("cash_with_change") << "现金"
                                      << "50"
                                      << "现金|500000|177085";
    QTest::newRow("cash_exact") << "现金"
                                << "32.2915"
                                << "现金|322915|0";
    // Nothing is handed over or given back: an amount typed is not kept.
    QTest::newRow("not_cash") << "微信"
                              << "50"
                              << "微信|<null>|<null>";
    // The kind as the list spells it.
    QTest::newRow("kind_in_another_letter_case") << "OTHER"
                                                 << ""
                                                 << "Other|<null>|<null>";
}

void tst_BasketCommit::recordsEveryLineWithOneReceipt()
{
    QFETCH(QString, kind);
    QFETCH(QString, given);
    QFETCH(QString, stored);
    // Gives the list a kind with Latin letters, since letter case cannot differ in the Chinese
    // names. The row that pays with "OTHER" relies on it.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblPayKind SET 付款方式 = 'Other' WHERE 付款方式 = "
                                      "'其他'")));
    clsCurrentDb db(m_db->target());
    BasketEntry e = basket();
    e.payment = {kind, Currency::parse(given)};
    const BasketOutcome out = CommitBasket(db, e);
    QVERIFY2(out.status == BasketOutcome::Recorded, qPrintable(out.message));
    QCOMPARE(out.total.toString(), QStringLiteral("32.2915"));
    QCOMPARE(out.lines.size(), 3);

    // Sorted by ID and matched with out.lines by position, so this also checks that the lines are
    // written in basket order and that each reported saleId belongs to its own line.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT ID, 书籍类别, 书籍名称, 书籍数量, 卖书时间, 备注, "
                                       "收入价格, 会员名称, CurrentUser FROM tblBookSell ORDER BY "
                                       "ID")),
             (QStringList{
                 QStringLiteral("%1|小说|红楼梦|2|2024-05-06 14:30:05|包书皮|212500|张三|店员甲")
                     .arg(out.lines[0].saleId),
                 QStringLiteral("%1|小说|水浒传|1|2024-05-06 14:30:05||84915|张三|店员甲")
                     .arg(out.lines[1].saleId),
                 QStringLiteral("%1|少儿|西游记|3|2024-05-06 14:30:05||25500|张三|店员甲")
                     .arg(out.lines[2].saleId)}));
    // One row for each line, not for each book sold; the last column comes from the member's
    // record.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 会员名, 图书类别, 会员单位名 FROM tblSellCount")),
             (QStringList{"张三|小说|一中", "张三|小说|一中", "张三|少儿|一中"}));
    // 5 − 2, 1 − 1 and 10 − 3.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍数量 FROM tblBook ORDER BY ID")),
             (QStringList{"3", "0", "7"}));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT ID, 卖书时间, 会员名称, 会员等级, CurrentUser, "
                                       "合计金额, 付款方式, 实收金额, 找零金额 FROM tblReceipt")),
             QStringList{QStringLiteral("%1|2024-05-06 14:30:05|张三|普通|店员甲|322915|%2")
                             .arg(out.receiptId)
                             .arg(stored)});

    // Read back as a receipt is printed: the lines in their order, each at
    // the price and rate it was sold at, also once the price has changed.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍单价 = 1")));
    // Every book now costs 0.0001, so a receipt that took its prices from tblBook instead of from
    // the sale would show it in the lines compared below.
    Receipt receipt;
    bool found = false;
    DbError error;
    QVERIFY_DB(ReadReceipt(db, out.receiptId, &receipt, &found, &error), error);
    QVERIFY(found);
    QCOMPARE(receipt.total, out.total);
    QCOMPARE(receipt.level, QStringLiteral("普通"));
    // The part of stored before the first bar is the kind as the list spells it, not as it was
    // typed.
    QCOMPARE(receipt.payKind, stored.section(u'|', 0, 0));
    // Change is present on the receipt just when the outcome says cash, even if it is zero.
    QCOMPARE(receipt.change.has_value(), out.cash);
    if (out.cash)
        QCOMPARE(*receipt.change, out.change);
    QStringList lines;
    for (const ReceiptLine &line : receipt.lines) {
        lines << QStringLiteral("%1 %2×%3 @%4 %5 = %6")
                     .arg(line.category, line.book)
                     .arg(line.quantity)
                     .arg(line.unitPrice.toString(), line.rate.toString(), line.amount.toString());
        // The way back: each sale line must lead to this receipt.
        QCOMPARE(ReceiptOfSale(db, line.saleId, &error), out.receiptId);
    }
    QCOMPARE(lines,
             (QStringList{"小说 红楼梦×2 @12.5 0.85 = 21.25", "小说 水浒传×1 @9.99 0.85 = 8.4915",
                          "少儿 西游记×3 @1 0.85 = 2.55"}));
}

// A row with line -1 leaves the basket as it is, and its book and quantity are not used. Line
// indexes count from 0 while the messages count from 1, so refusedLine 1 goes with "第 2 行"; a
// refusedLine of -1 means the refusal concerns the member or the payment, not one line. The text
// in says need only be part of the message.
void tst_BasketCommit::refusalsWriteNothingAndNameTheLine_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<int>("line");         // the line changed, or -1
    QTest::addColumn<QString>("category"); // empty: as it was
    QTest::addColumn<QString>("book");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("payKind");
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("refusedLine");
    QTest::addColumn<QString>("says");
    using O = BasketOutcome;
    QTest::newRow("line_short_of_stock")
        << QStringList() << 1 << ""
        << "水浒传" << 2 << "现金"
        << "50" << int(O::Quantity) << 1 << "第 2 行“水浒传”:售书数量大于库存数(现有库存 1 本)";
    // The same book on two lines takes its stock twice: 2 + 4 of 5.
    QTest::newRow("same_book_twice_past_its_stock")
        << QStringList() << 2 << "小说"
        << "红楼梦" << 4 << "现金"
        << "100" << int(O::Quantity) << 2 << "第 3 行“红楼梦”:售书数量大于库存数(现有库存 3 本)";
    // The category is left as it was, so the message names 少儿, the category of the third line.
    QTest::newRow("last_line_no_such_book")
        << QStringList() << 2 << ""
        << "金瓶梅" << 1 << "现金"
        << "50" << int(O::Book) << 2 << "第 3 行“金瓶梅”:库里没有“少儿”类的书籍“金瓶梅”";
    QTest::newRow("quantity_zero_on_a_line")
        << QStringList() << 1 << ""
        << "水浒传" << 0 << "现金"
        << "50" << int(O::Quantity) << 1 << "第 2 行“水浒传”:书籍数量必须是 1 到 32767 之间的整数";
    QTest::newRow("member_without_a_rate")
        << QStringList{"UPDATE tblStep SET 等级打折率 = NULL"} << -1 << ""
        << "" << 0 << "现金"
        << "50" << int(O::Member) << -1 << "没有折率";
    // Short by only 0.0015: the cash is compared with the unrounded total, not with 32.29.
    QTest::newRow("cash_short_of_the_total")
        << QStringList() << -1 << ""
        << "" << 0 << "现金"
        << "32.29" << int(O::Pay) << -1 << "实收金额 32.29 元少于应收金额 32.2915 元";
    QTest::newRow("cash_without_an_amount") << QStringList() << -1 << ""
                                            << "" << 0 << "现金"
                                            << "" << int(O::Pay) << -1 << "请输入实收金额";
    // The kind is deleted before the commit, as if another counter had removed it while this
    // basket was open.
    QTest::newRow("kind_removed_meanwhile")
        << QStringList{"DELETE FROM tblPayKind WHERE 付款方式 = '支付宝'"} << -1 << ""
        << "" << 0 << "支付宝"
        << "" << int(O::Pay) << -1 << "没有付款方式“支付宝”";
}

void tst_BasketCommit::refusalsWriteNothingAndNameTheLine()
{
    QFETCH(QStringList, setup);
    QFETCH(int, line);
    QFETCH(QString, category);
    QFETCH(QString, book);
    QFETCH(int, quantity);
    QFETCH(QString, payKind);
    QFETCH(QString, given);
    QFETCH(int, field);
    QFETCH(int, refusedLine);
    QFETCH(QString, says);
    for (const QString &statement : setup)
        QVERIFY(m_db->exec(statement));
    BasketEntry e = basket();
    // The shown amount is cleared because it belonged to the old book and quantity; left in place,
    // it could bring up a changed amount instead of the refusal under test.
    if (line >= 0) {
        if (!category.isEmpty())
            e.lines[line].category = category;
        e.lines[line].book = book;
        e.lines[line].quantity = quantity;
        e.lines[line].shownAmount.reset();
    }
    e.payment = {payKind, Currency::parse(given)};
    // Taken after the setup statements, so that only what the commit does can make a difference.
    const QStringList before = everything();
    clsCurrentDb db(m_db->target());
    const BasketOutcome out = CommitBasket(db, e);
    QCOMPARE(out.status, BasketOutcome::Refused);
    QCOMPARE(int(out.field), field);
    QCOMPARE(out.line, refusedLine);
    QVERIFY2(out.message.contains(says), qPrintable(out.message));
    QCOMPARE(out.receiptId, qint64(0));
    QCOMPARE(everything(), before);
}

// The first line becomes 13 × 0.85 × 2 = 22.10 and the third 2 × 0.85 × 3 = 5.10; with the
// unchanged 8.4915 that makes 35.6915. The message names just the two lines that changed, and
// nothing is written until the basket comes back with the new amounts.
void tst_BasketCommit::changedPriceGivesEveryNewAmount()
{
    clsCurrentDb db(m_db->target());
    BasketEntry e = basket();
    QVERIFY(m_db->exec(
        QStringLiteral("UPDATE tblBook SET 书籍单价 = 130000 WHERE 书籍名称 = '红楼梦'")));
    QVERIFY(m_db->exec(
        QStringLiteral("UPDATE tblBook SET 书籍单价 = 20000 WHERE 书籍名称 = '西游记'")));
    const QStringList before = everything();
    BasketOutcome out = CommitBasket(db, e);
    QCOMPARE(out.status, BasketOutcome::AmountChanged);
    QCOMPARE(out.message, QStringLiteral("单价或折率已经改变,现在的应收金额是:第 1 行“红楼梦”:"
                                         "22.10 元;第 3 行“西游记”:5.10 元。合计 35.6915 元。"));
    QCOMPARE(everything(), before);

    // The clerk confirms the new amounts.
    for (int i = 0; i < e.lines.size(); ++i)
        e.lines[i].shownAmount = out.lines[i].amount;
    // The outcome holds an amount for every line, in basket order, so copying them all over is
    // enough for the second commit to pass.
    out = CommitBasket(db, e);
    QVERIFY2(out.status == BasketOutcome::Recorded, qPrintable(out.message));
    // The cash of 50 is unchanged, so the change shrinks to 14.3085.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 合计金额 || ' ' || 找零金额 FROM tblReceipt")),
             QVariant(QStringLiteral("356915 143085")));
}

// The failure has to come late: the long note is on the third line, about 900,000 bytes in UTF-8,
// so the first two lines fit more easily than the last. What they wrote must be undone with it.
void tst_BasketCommit::fileFullAtTheLastLineKeepsNothing()
{
    if (m_db->isServer())
        QSKIP("a full file; a lost server connection is tested in tst_serverdrops");
    clsCurrentDb db(m_db->target());
    BasketEntry e = basket();
    // A note that needs new pages, in a file that may not grow.
    e.lines[2].note = QString(300000, u'长');
    const QStringList before = everything();
    // The limit is set to the pages the file already has. SQLite keeps it for the connection, not
    // in the file, so it must be set through db, which also makes the sale.
    QVERIFY(db.ExeSql(QStringLiteral("PRAGMA max_page_count=%1")
                          .arg(m_db->scalar(QStringLiteral("PRAGMA page_count")).toLongLong())));
    const BasketOutcome out = CommitBasket(db, e);
    QCOMPARE(out.status, BasketOutcome::Failed);
    QCOMPARE(out.error.kind, DbError::Full);
    QCOMPARE(out.receiptId, qint64(0));
    // No ID may be reported for a line that was rolled back, or a caller could look for a sale
    // that does not exist.
    for (const BasketOutcome::Line &line : out.lines)
        QCOMPARE(line.saleId, qint64(0));
    QCOMPARE(everything(), before);
}

QTEST_GUILESS_MAIN(tst_BasketCommit)
#include "tst_basketcommit.moc"
