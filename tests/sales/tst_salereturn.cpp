/*
 * Calls CommitReturn directly on a fresh database and compares its outcome with what the tables
 * hold afterwards. A return is a row of its own in tblBookReturn and adds to the stock in tblBook,
 * while the sale stays as it was; what can still be returned follows from the earlier returns of
 * that sale. The helper entry builds a valid request that a test then bends, and everything takes
 * the snapshots which show that a refused or failed return left no trace. Amounts are in
 * ten-thousandths, so 100000 is 10.
 */
#include "SaleReturn.h"

#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QTest>

// Returns and voids without a window: what a return writes and puts back,
// the returnable quantity, the refunds of a line in parts, and every refusal
// writing nothing.
class tst_SaleReturn : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around every data row too, so returns recorded for one row
    // cannot use up the copies of the next.
    void init();
    void cleanup();

    void returnRestoresStockAndKeepsTheSale();
    void returnFindsItsBookInAnotherCase();
    void partialReturnsAreLimitedToWhatIsLeft();
    void refundsOfThePartsAddUpToTheAmount_data();
    void refundsOfThePartsAddUpToTheAmount();
    void voidTakesBackTheWholeLineOfToday();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void fileBusyPastTheRetriesWritesNothing();

private:
    // The request is an ordinary return unless the test sets isVoid.
    ReturnEntry entry(qint64 saleId, qint64 quantity) const;
    // A snapshot of sales, returns and stock, for comparison before and after a call.
    QStringList everything();
    qint64 stock();

    // Made anew by init, so IDs start at 1 in each test.
    std::unique_ptr<TestDb> m_db;
    // The moment given to each return, fixed once in init so that the stored time can be
    // predicted.
    QDateTime m_now;
};

namespace {
// The sales of init: ID 1 three copies for 10 today, ID 2 two copies for
// 25.5 on a day long past.
constexpr qint64 Today = 1;
// The IDs follow the order of the rows in init's INSERT; changing that order would swap the two
// sales.
constexpr qint64 LongAgo = 2;
} // namespace

// Both sales are of book ID 1, which starts with 5 copies; book 2 is there to show that its stock
// stays alone. The sale of today is stamped at midnight of the same date as m_now, so sale and
// return share a day. The doubled quote in O''Brien is SQL for a single one.
void tst_SaleReturn::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    m_now = QDateTime(QDate::currentDate(), QTime(15, 30));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 5, 125000), "
                                  "('小说', '水浒传', 7, 125000)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, "
                                      "书籍名称, 书籍数量, 收入价格, 备注, CurrentUser) VALUES "
                                      "('张三', ?, '小说', '红楼梦', 3, 100000, '', '店员甲'), "
                                      "('O''Brien', '2024-05-06 00:00:00', '小说', '红楼梦', 2, "
                                      "255000, '', '店员甲')"),
                       {QDateTime(m_now.date(), QTime(0, 0))}));
}

// Runs after the test function has returned, so its local clsCurrentDb is already gone when the
// database is dropped.
void tst_SaleReturn::cleanup()
{
    m_db.reset();
}

// The clerk differs from the one who sold, 店员甲, so a stored row shows whose name was taken.
ReturnEntry tst_SaleReturn::entry(qint64 saleId, qint64 quantity) const
{
    ReturnEntry e;
    e.saleId = saleId;
    e.quantity = quantity;
    e.reason = QStringLiteral("书有破损");
    e.user = QStringLiteral("店员乙");
    e.when = m_now;
    return e;
}

// From tblBook only the ID and the stock are taken, sorted by ID to keep the lines in a fixed
// order.
QStringList tst_SaleReturn::everything()
{
    return m_db->dump(QStringLiteral("SELECT * FROM tblBookSell")) +
           m_db->dump(QStringLiteral("SELECT * FROM tblBookReturn")) +
           m_db->dump(QStringLiteral("SELECT ID, 书籍数量 FROM tblBook ORDER BY ID"));
}

// Copies of book ID 1, the book of both sales in init; 5 before any return.
qint64 tst_SaleReturn::stock()
{
    return m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE ID = 1")).toLongLong();
}

// One of two copies sold for 25.5 gives back 255000 / 2 = 127500, and the stock goes from 5 to 6.
// The sales are dumped before and after because the return must not reduce the quantity or amount
// of the sale itself.
void tst_SaleReturn::returnRestoresStockAndKeepsTheSale()
{
    const QStringList sales = m_db->dump(QStringLiteral("SELECT * FROM tblBookSell"));
    clsCurrentDb db(m_db->target());
    const ReturnOutcome out = CommitReturn(db, entry(LongAgo, 1));
    QCOMPARE(out.status, ReturnOutcome::Recorded);
    QVERIFY2(out.message.isEmpty(), qPrintable(out.message));
    QCOMPARE(out.refund, Currency::fromUnits(127500));
    QCOMPARE(out.stockAfter, qint64(6));
    // Back on the book of the sale only.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT ID, 书籍数量 FROM tblBook ORDER BY ID")),
             (QStringList{QStringLiteral("1|6"), QStringLiteral("2|7")}));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT * FROM tblBookSell")), sales);
    // The columns in order: own ID, sale, quantity, refund, time, reason, void flag and clerk.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT * FROM tblBookReturn")),
             QStringList{QStringLiteral("%1|2|1|127500|%2|书有破损|0|店员乙")
                             .arg(out.returnId)
                             .arg(m_now.toString(u"yyyy-MM-dd HH:mm:ss"))});
}

// A sale recorded with the category and title in another letter case than
// the book has them (as a server recorded them before, or the older
// program): the copy goes back to that book on a file as on a server.
void tst_SaleReturn::returnFindsItsBookInAnotherCase()
{
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('ＪＡＶＡ', 'Élan ΑΒΓ', 1, 10000)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, "
                                      "书籍名称, 书籍数量, 收入价格) VALUES ('张三', "
                                      "'2024-05-06 00:00:00', 'ｊａｖａ', 'éLAN αβγ', 1, 10000)")));
    clsCurrentDb db(m_db->target());
    const ReturnOutcome out = CommitReturn(db, entry(3, 1));
    QVERIFY2(out.status == ReturnOutcome::Recorded, qPrintable(out.message));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE ID = 3")),
             QVariant(qint64(2)));
}

// Three copies were sold. After a return of 2, another 2 is refused because 3 − 2 = 1 is left;
// that last copy is accepted, and then nothing more is. The stock goes 5, 7, 8.
void tst_SaleReturn::partialReturnsAreLimitedToWhatIsLeft()
{
    clsCurrentDb db(m_db->target());
    QCOMPARE(CommitReturn(db, entry(Today, 2)).status, ReturnOutcome::Recorded);
    QCOMPARE(stock(), qint64(7));

    QStringList before = everything();
    ReturnOutcome out = CommitReturn(db, entry(Today, 2));
    QCOMPARE(out.status, ReturnOutcome::Refused);
    QCOMPARE(out.field, ReturnOutcome::Quantity);
    QVERIFY2(out.message.contains(QStringLiteral("还可退 1 本")), qPrintable(out.message));
    QCOMPARE(everything(), before);

    QCOMPARE(CommitReturn(db, entry(Today, 1)).status, ReturnOutcome::Recorded);
    QCOMPARE(stock(), qint64(8));
    // Taken again, since the accepted return in between has changed the tables.
    before = everything();
    out = CommitReturn(db, entry(Today, 1));
    QCOMPARE(out.status, ReturnOutcome::Refused);
    QVERIFY2(out.message.contains(QStringLiteral("已经全部退回")), qPrintable(out.message));
    QCOMPARE(everything(), before);
}

// Expected refunds come from rounding the running total and subtracting what was paid before: for
// 100000 over 3 copies the totals are 33333, 66667 and 100000, so the parts are 33333, 33334 and
// 33333. The parts of a row must add up to its quantity, because the test expects the full amount
// and all copies back.
void tst_SaleReturn::refundsOfThePartsAddUpToTheAmount_data()
{
    QTest::addColumn<qint64>("amount"); // ten-thousandths
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<QList<qint64>>("parts");
    QTest::addColumn<QList<qint64>>("refunds");
    // 10 ÷ 3: the first copy 3.3333, the first two 6.6667, all three 10.
    QTest::newRow("thirds_one_by_one") << qint64(100000) << qint64(3) << QList<qint64>{1, 1, 1}
                                       << QList<qint64>{33333, 33334, 33333};
    QTest::newRow("thirds_two_then_one")
        << qint64(100000) << qint64(3) << QList<qint64>{2, 1} << QList<qint64>{66667, 33333};
    // A half ten-thousandth goes up, away from zero.
    QTest::newRow("half_unit_first")
        << qint64(1) << qint64(2) << QList<qint64>{1, 1} << QList<qint64>{1, 0};
    QTest::newRow("sale_amount_31_875") << qint64(318750) << qint64(3) << QList<qint64>{1, 1, 1}
                                        << QList<qint64>{106250, 106250, 106250};
    // These divide evenly: 999999 / 11 = 90909, times 7 is 636363 and times 4 is 363636.
    QTest::newRow("seven_of_eleven_then_four")
        << qint64(999999) << qint64(11) << QList<qint64>{7, 4} << QList<qint64>{636363, 363636};
    QTest::newRow("free_copy") << qint64(0) << qint64(2) << QList<qint64>{1, 1}
                               << QList<qint64>{0, 0};
    // Far past what amount × quantity could hold in 64 bits.
    QTest::newRow("largest_amount")
        << qint64(9000000000000000000LL) << qint64(32767) << QList<qint64>{1, 32766}
        << QList<qint64>{274666585283975LL, 9000000000000000000LL - 274666585283975LL};
}

// Rewrites the amount and quantity of the old sale, then returns it part by part, so each call has
// to take the earlier refunds into account.
void tst_SaleReturn::refundsOfThePartsAddUpToTheAmount()
{
    QFETCH(qint64, amount);
    QFETCH(qint64, quantity);
    QFETCH(QList<qint64>, parts);
    QFETCH(QList<qint64>, refunds);
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBookSell SET 收入价格 = ?, 书籍数量 = ? WHERE "
                                      "ID = ?"),
                       {amount, quantity, LongAgo}));
    clsCurrentDb db(m_db->target());
    QList<qint64> got;
    for (const qint64 part : parts) {
        const ReturnOutcome out = CommitReturn(db, entry(LongAgo, part));
        QVERIFY2(out.status == ReturnOutcome::Recorded, qPrintable(out.message));
        got << out.refund.units();
    }
    QCOMPARE(got, refunds);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT sum(退款金额) FROM tblBookReturn")),
             QVariant(amount));
    // The stock starts at 5 whatever quantity the row gives to the sale.
    QCOMPARE(stock(), 5 + quantity);
}

// A void is stored as a return with its flag set to 1. It takes all 3 copies, so the refund is the
// full 10, the stock is 5 + 3 = 8, and an ordinary return afterwards finds nothing left.
void tst_SaleReturn::voidTakesBackTheWholeLineOfToday()
{
    clsCurrentDb db(m_db->target());
    ReturnEntry e = entry(Today, 3);
    e.isVoid = true;
    e.reason = QStringLiteral("录错了会员");
    const ReturnOutcome out = CommitReturn(db, e);
    QVERIFY2(out.status == ReturnOutcome::Recorded, qPrintable(out.message));
    QCOMPARE(out.refund, Currency::fromInteger(10));
    QCOMPARE(stock(), qint64(8));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 作废 FROM tblBookReturn")), QVariant(qint64(1)));
    QCOMPARE(CommitReturn(db, entry(Today, 1)).status, ReturnOutcome::Refused);
}

// Each row breaks one rule and keeps the rest of the request valid, so the expected message can
// only come from that rule. The setup statements run before the call; field names the input the
// refusal points at, or NoField when no input is to blame.
void tst_SaleReturn::refusalsWriteNothing_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<qint64>("saleId");
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("isVoid");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("message");
    const QString why = QStringLiteral("书有破损");
    QTest::newRow("quantity_0") << QStringList() << Today << qint64(0) << why << false
                                << int(ReturnOutcome::Quantity) << QStringLiteral("至少是 1 本");
    QTest::newRow("more_than_sold")
        << QStringList() << Today << qint64(4) << why << false << int(ReturnOutcome::Quantity)
        << QStringLiteral("还可退 3 本");
    QTest::newRow("empty_reason") << QStringList() << Today << qint64(1) << QString() << false
                                  << int(ReturnOutcome::Reason) << QStringLiteral("退货原因");
    // A space, a tab and a full-width space: a reason of blanks alone counts as empty.
    QTest::newRow("blank_reason") << QStringList() << Today << qint64(1) << QStringLiteral(" \t　")
                                  << false << int(ReturnOutcome::Reason)
                                  << QStringLiteral("退货原因");
    QTest::newRow("no_such_sale") << QStringList() << qint64(99) << qint64(1) << why << false
                                  << int(ReturnOutcome::NoField)
                                  << QStringLiteral("找不到这笔销售(ID 99)");
    QTest::newRow("book_gone") << QStringList{"DELETE FROM tblBook"} << Today << qint64(1) << why
                               << false << int(ReturnOutcome::NoField)
                               << QStringLiteral("书不能放回库存");
    // 2147483647 is the largest signed 32-bit number, so even one copy more is too many.
    QTest::newRow("stock_at_its_limit")
        << QStringList{"UPDATE tblBook SET 书籍数量 = 2147483647"} << Today << qint64(1) << why
        << false << int(ReturnOutcome::Quantity) << QStringLiteral("上限");
    // Asks for both copies of the line, so the quantity is right and the day alone is the reason.
    QTest::newRow("void_of_an_old_sale")
        << QStringList() << LongAgo << qint64(2) << why << true << int(ReturnOutcome::NoField)
        << QStringLiteral("只能作废当天的销售");
    QTest::newRow("void_of_part_of_a_line")
        << QStringList() << Today << qint64(2) << why << true << int(ReturnOutcome::Quantity)
        << QStringLiteral("整笔销售的 3 本");
    // The 2 copies asked for are exactly what is left, yet the void is refused: it needs a line
    // from which nothing has come back.
    QTest::newRow("void_after_a_return")
        << QStringList{"INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额) VALUES (1, 1, "
                       "33333)"}
        << Today << qint64(2) << why << true << int(ReturnOutcome::Quantity)
        << QStringLiteral("已经退回了 1 本");
}

void tst_SaleReturn::refusalsWriteNothing()
{
    QFETCH(QStringList, setup);
    QFETCH(qint64, saleId);
    QFETCH(qint64, quantity);
    QFETCH(QString, reason);
    QFETCH(bool, isVoid);
    QFETCH(int, field);
    QFETCH(QString, message);
    for (const QString &statement : setup)
        QVERIFY(m_db->exec(statement));
    // Taken after the setup, so that only changes made by CommitReturn would show.
    const QStringList before = everything();
    clsCurrentDb db(m_db->target());
    ReturnEntry e = entry(saleId, quantity);
    e.reason = reason;
    e.isVoid = isVoid;
    const ReturnOutcome out = CommitReturn(db, e);
    QCOMPARE(out.status, ReturnOutcome::Refused);
    QCOMPARE(int(out.field), field);
    QVERIFY2(out.message.contains(message), qPrintable(out.message));
    QCOMPARE(everything(), before);
}

// A busy file gives Failed with the kind of error, not Refused, since nothing is wrong with the
// request. The return ID stays 0 and the message says that nothing was saved.
void tst_SaleReturn::fileBusyPastTheRetriesWritesNothing()
{
    clsCurrentDb db(m_db->target());
    // A short timeout, so the attempts give up quickly while the reader holds on.
    db.setBusyTimeout(20);
    const QStringList before = everything();
    // Another copy is in the middle of reading through every attempt.
    TestDb::Hold reader = m_db->holdRead(QStringLiteral("tblBook"));
    QVERIFY(reader.isValid());
    const ReturnOutcome out = CommitReturn(db, entry(Today, 1));
    QCOMPARE(out.status, ReturnOutcome::Failed);
    QCOMPARE(out.error.kind, DbError::Busy);
    QVERIFY2(out.message.startsWith(QStringLiteral("本次退货失败,没有保存:")),
             qPrintable(out.message));
    QVERIFY2(out.message.contains(QStringLiteral("正被另一个程序使用")), qPrintable(out.message));
    QCOMPARE(out.returnId, qint64(0));
    // The hold is let go before the tables are read for the comparison.
    reader.reset();
    QCOMPARE(everything(), before);
}

// No window is needed, so the application object is created without a GUI.
QTEST_GUILESS_MAIN(tst_SaleReturn)
#include "tst_salereturn.moc"
