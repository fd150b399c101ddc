/*
 * Runs edits, sales, returns, voids, imports and stock counts through the program's own code and
 * compares the rows they add to tblStockMove with the expected ones. init() sets up two books with
 * their opening movements, so sums and stocks agree from the start. The main test is driven by a
 * table of action names: it notes the last movement, runs the action, reads what was added and
 * asks for discrepancies. The other tests cover refused changes, a copy made by the command-line
 * tool, and direct SQL changes that both the library and the tool must report.
 */
#include "RecordSet.h"
#include "SaleCommit.h"
#include "SaleReturn.h"
#include "StockCount.h"
#include "StockLedger.h"
#include "TableImport.h"
#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QProcess>
#include <QTest>

// The stock ledger: every path that changes a book's stock leaves exactly one
// movement for each book it changed, and the movements of every book add up
// to its stock afterwards; a stock changed behind the ledger's back is found.
class tst_StockLedger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyActionLeavesOneMovementPerChangedBook_data();
    void everyActionLeavesOneMovementPerChangedBook();
    void refusedChangeWritesNothing();
    void copyCarriesTheLedger();
    void stockChangedBehindTheLedgerIsFound();

private:
    // The movements after the given ID: "book|kind|change|stock after|sale|return".
    QStringList movementsAfter(qint64 id);
    qint64 lastMovement();
    SaleEntry sale(int quantity) const;

    std::unique_ptr<TestDb> m_db;
};

namespace {
constexpr qint64 HongLouMeng = 1; // 5 copies; 水浒传 is book 2, with 7
} // namespace

void tst_StockLedger::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', "
                                      "10000)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位, 会员等级) "
                                      "VALUES ('张三', '一中', '普通')")));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 5, 125000), "
                                  "('小说', '水浒传', 7, 125000)")));
    DbError error;
    // Plain SQL inserts leave no movement, so the opening ones are recorded here. Without them the
    // sums would be 0 against stocks of 5 and 7, and the later comparisons would fail.
    QVERIFY_DB(StockLedger::RecordStocks(m_db->connection(), StockLedger::Kind::Opening, 0,
                                         QString(), &error),
               error);
    QCOMPARE(m_db->ledgerDiscrepancies(), QStringList());
}

void tst_StockLedger::cleanup()
{
    m_db.reset();
}

// A missing sale or return ID comes back as 0, which is how the expected rows spell it. The order
// by ID makes the result comparable line by line.
QStringList tst_StockLedger::movementsAfter(qint64 id)
{
    return m_db->dump(QStringLiteral("SELECT 书籍ID, 变动类型, 变动数量, 变动后库存, "
                                     "coalesce(销售ID, 0), coalesce(退货ID, 0) FROM tblStockMove "
                                     "WHERE ID > %1 ORDER BY ID")
                          .arg(id));
}

// Read before an action to mark where its movements begin; an empty ledger gives 0.
qint64 tst_StockLedger::lastMovement()
{
    return m_db->scalar(QStringLiteral("SELECT coalesce(max(ID), 0) FROM tblStockMove"))
        .toLongLong();
}

SaleEntry tst_StockLedger::sale(int quantity) const
{
    SaleEntry e;
    e.member = QStringLiteral("张三");
    e.category = QStringLiteral("小说");
    e.book = QStringLiteral("红楼梦");
    e.quantity = quantity;
    e.date = QDate::currentDate();
    e.user = QStringLiteral("店员甲");
    return e;
}

void tst_StockLedger::everyActionLeavesOneMovementPerChangedBook_data()
{
    // The movements the action leaves, as movementsAfter() shows them; "S" and
    // "R" stand for the sale and the return the action made.
    QTest::addColumn<QStringList>("expected");
    // The new book gets ID 3, after the two from init(), and its stock goes from 0 to 4.
    QTest::newRow("stock_in_new_book") << QStringList{"3|入库|4|4|0|0"};
    // An edit that raises the stock is booked as 入库, 5 + 3 = 8; one that lowers it as 修改, 5 - 3 =
    // 2.
    QTest::newRow("stock_in_raised") << QStringList{"1|入库|3|8|0|0"};
    QTest::newRow("stock_in_lowered") << QStringList{"1|修改|-3|2|0|0"};
    QTest::newRow("stock_in_other_column") << QStringList{};
    // Deleting a book takes out its remaining 5 copies, so the movements of the missing book add
    // up to 0.
    QTest::newRow("stock_in_deleted") << QStringList{"1|修改|-5|0|0|0"};
    QTest::newRow("sale") << QStringList{"1|售出|-2|3|S|0"};
    // T is the sale of the second line: a basket line is a sale with an ID of its own.
    QTest::newRow("basket") << QStringList{"1|售出|-2|3|S|0", "2|售出|-1|6|T|0"};
    // Return and void start from the stock of 3 that the sale of 2 left: one copy back gives 4,
    // both give 5.
    QTest::newRow("return") << QStringList{"1|退货|1|4|S|R"};
    QTest::newRow("void") << QStringList{"1|作废|2|5|S|R"};
    QTest::newRow("import_added_and_updated") << QStringList{"2|导入|2|9|0|0", "3|导入|4|4|0|0"};
    // 红楼梦 counted one short, 水浒传 right.
    QTest::newRow("count_applied") << QStringList{"1|盘点调整|-1|4|0|0"};
}

// The data tag chooses the branch, and the tags beginning with stock_in share one. A new row in
// the table needs a branch here, or it ends in QFAIL.
void tst_StockLedger::everyActionLeavesOneMovementPerChangedBook()
{
    QFETCH(QStringList, expected);
    const QString action = QString::fromLatin1(QTest::currentDataTag());
    clsCurrentDb db(m_db->target());
    QVERIFY_DB(db.isOpen(), db.lastError());
    DbError error;

    // A return and a void need the sale they take back.
    qint64 saleId = 0;
    if (action == u"return" || action == u"void") {
        const SaleOutcome sold = CommitSale(db, sale(2));
        QCOMPARE(sold.status, SaleOutcome::Recorded);
        saleId = sold.saleId;
    }
    // Read after the preparing sale, so that its movement is not counted among those of the return
    // or the void.
    const qint64 before = lastMovement();
    qint64 returnId = 0;
    qint64 secondSale = 0;

    if (action.startsWith(u"stock_in")) {
        std::unique_ptr<RecordSet> rs = RecordSet::open(
            m_db->connection(),
            QStringLiteral(
                "select ID,备注,书籍类别,书籍名称,书籍数量,书籍单价 from tblBook Order by ID"),
            {}, &error);
        QVERIFY_DB(rs, error);
        // The movement for an edited row is written by this hook, which gets the connection and
        // the change. Its result is handed back, so a movement that fails is reported to the
        // record set.
        rs->addRowChangeHook([](DbConnection &c, const RowChange &row, DbError *e) {
            return StockLedger::RecordEditedStock(c, row, QStringLiteral("店员甲"), e);
        });
        // Ordered by ID, the first row is 红楼梦, the book that the edits and the deletion below work
        // on.
        QVERIFY(rs->moveFirst());
        if (action == u"stock_in_new_book") {
            QVERIFY(rs->addNew());
            QVERIFY(rs->setValue(QStringLiteral("书籍类别"), QStringLiteral("诗歌")));
            QVERIFY(rs->setValue(QStringLiteral("书籍名称"), QStringLiteral("宋词选")));
            QVERIFY(rs->setValue(QStringLiteral("书籍数量"), QStringLiteral("4")));
            QVERIFY(rs->setValue(QStringLiteral("书籍单价"), QStringLiteral("22.5")));
            QVERIFY_DB(rs->update(), rs->lastError());
        } else if (action == u"stock_in_deleted") {
            QVERIFY_DB(rs->deleteCurrent(), rs->lastError());
        } else {
            // What is left over is stock_in_other_column: a change of 备注 leaves the stock alone
            // and so must leave no movement.
            const QStringList change = action == u"stock_in_raised" ? QStringList{"书籍数量", "8"}
                                       : action == u"stock_in_lowered"
                                           ? QStringList{"书籍数量", "2"}
                                           : QStringList{"备注", "旧书"};
            QVERIFY(rs->setValue(change[0], change[1]));
            QVERIFY_DB(rs->update(), rs->lastError());
        }
    } else if (action == u"sale") {
        const SaleOutcome sold = CommitSale(db, sale(2));
        QCOMPARE(sold.status, SaleOutcome::Recorded);
        saleId = sold.saleId;
    } else if (action == u"basket") {
        BasketEntry basket;
        basket.member = QStringLiteral("张三");
        basket.lines = {
            {QStringLiteral("小说"), QStringLiteral("红楼梦"), 2, QString(), std::nullopt},
            {QStringLiteral("小说"), QStringLiteral("水浒传"), 1, QString(), std::nullopt}};
        // 100 covers the basket: three copies at 12.50 and the full rate come to 37.50.
        basket.payment = {QStringLiteral("现金"), Currency::fromInteger(100)};
        basket.date = QDate::currentDate();
        basket.user = QStringLiteral("店员甲");
        const BasketOutcome sold = CommitBasket(db, basket);
        QCOMPARE(sold.status, BasketOutcome::Recorded);
        saleId = sold.lines[0].saleId;
        secondSale = sold.lines[1].saleId;
    } else if (action == u"count_applied") {
        // Both books are counted, but only the one that differs from its stock is adjusted: 4
        // against 5 gives -1, 7 against 7 gives nothing.
        StockCount::Count count;
        QVERIFY_DB(StockCount::start(m_db->connection(), QStringLiteral("admin"), &count, &error),
                   error);
        QVERIFY_DB(StockCount::record(m_db->connection(), count.id, HongLouMeng, 4, false,
                                      QStringLiteral("admin"), nullptr, &error),
                   error);
        QVERIFY_DB(StockCount::record(m_db->connection(), count.id, 2, 7, false,
                                      QStringLiteral("admin"), nullptr, &error),
                   error);
        int adjusted = 0;
        QVERIFY_DB(StockCount::apply(m_db->connection(), count.id, QStringLiteral("admin"),
                                     &adjusted, &error),
                   error);
        QCOMPARE(adjusted, 1);
    } else if (action == u"return" || action == u"void") {
        ReturnEntry back;
        back.saleId = saleId;
        // The void takes back the whole sale of 2, the return just one copy of it.
        back.quantity = action == u"void" ? 2 : 1;
        back.isVoid = action == u"void";
        back.reason = QStringLiteral("录错了");
        back.user = QStringLiteral("店员乙");
        const ReturnOutcome out = CommitReturn(db, back);
        QCOMPARE(out.status, ReturnOutcome::Recorded);
        returnId = out.returnId;
    } else if (action == u"import_added_and_updated") {
        TableImport::Options options;
        options.existing = TableImport::Existing::Update;
        options.user = QStringLiteral("admin");
        TableImport::Report report;
        // 红楼梦 keeps its 5 copies: no movement.
        const QList<SheetRow> rows = {{1, {"书籍类别", "书籍名称", "书籍数量", "书籍单价"}, {}},
                                      {2, {"小说", "红楼梦", "5", "12.5"}, {}},
                                      {3, {"小说", "水浒传", "9", "12.5"}, {}},
                                      {4, {"诗歌", "宋词选", "4", "22.5"}, {}}};
        QVERIFY_DB(TableImport::apply(m_db->connection(), QStringLiteral("tblBook"),
                                      TableImport::rowsSource(rows), options, &report, &error),
                   error);
        QCOMPARE(report.added, qint64(1));
        // 红楼梦 counts as updated although its stock stays the same, so this number can exceed that
        // of the movements.
        QCOMPARE(report.updated, qint64(2));
    } else {
        QFAIL("no such action");
    }

    // The IDs are known only now. With sale 1 and return 1, 1|退货|1|4|S|R becomes 1|退货|1|4|1|1. The
    // return is the last field, so its pattern has no bar after it.
    for (QString &line : expected) {
        line.replace(QStringLiteral("|S|"), QStringLiteral("|%1|").arg(saleId));
        line.replace(QStringLiteral("|T|"), QStringLiteral("|%1|").arg(secondSale));
        line.replace(QStringLiteral("|R"), QStringLiteral("|%1").arg(returnId));
    }
    QCOMPARE(movementsAfter(before), expected);
    QCOMPARE(m_db->ledgerDiscrepancies(), QStringList());
}

void tst_StockLedger::refusedChangeWritesNothing()
{
    // A stock that would fall below zero, and a book that is gone.
    const QStringList before = m_db->dump(QStringLiteral("SELECT * FROM tblStockMove")) +
                               m_db->dump(QStringLiteral("SELECT ID, 书籍数量 FROM tblBook"));
    // 红楼梦 has 5 copies, so a change of -6 would leave -1; no book has the ID 99.
    for (const qint64 book : {HongLouMeng, qint64(99)}) {
        // Starts as true so that ChangeStock() has to clear it. A refusal is not a database error:
        // the transaction succeeds, and done alone tells that the change was not made.
        bool done = true;
        DbError error;
        QVERIFY_DB(m_db->connection().transaction(
                       [&](DbError *e) {
                           return StockLedger::ChangeStock(
                               m_db->connection(), {book, -6, StockLedger::Kind::Sale}, &done, e);
                       },
                       &error),
                   error);
        QVERIFY(!done);
    }
    // Both tables are compared, since a movement without its stock change, or the reverse, would
    // break the sum.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT * FROM tblStockMove")) +
                 m_db->dump(QStringLiteral("SELECT ID, 书籍数量 FROM tblBook")),
             before);
}

void tst_StockLedger::copyCarriesTheLedger()
{
    clsCurrentDb db(m_db->target());
    // Gives the ledger a movement that names a sale, besides the opening ones.
    QCOMPARE(CommitSale(db, sale(2)).status, SaleOutcome::Recorded);
    const QStringList moves = m_db->dump(QStringLiteral("SELECT * FROM tblStockMove ORDER BY ID"));
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    QProcess tool;
    // VELLOMAR_DB has to be a string literal set by the build, the path of the tool. A tool that
    // does not start, or is not done after 60 seconds, makes waitForFinished() false.
    tool.start(QStringLiteral(VELLOMAR_DB), {QStringLiteral("copy"), m_db->target(), copy});
    QVERIFY(tool.waitForFinished(60000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

    DbError error;
    std::shared_ptr<DbConnection> copied =
        DbConnection::open(copy, DbConnection::OpenMode::Existing, &error);
    QVERIFY_DB(copied, error);
    // Rows are spelled the way TestDb::dump() spells them, with a marker for null, so that the two
    // lists can be compared as text.
    QStringList copiedMoves;
    DbStatement read =
        copied->prepare(QStringLiteral("SELECT * FROM tblStockMove ORDER BY ID"), &error);
    // An error ends the loop just as the last row does; the list is then too short and the
    // comparison fails.
    while (read.isValid() && read.step(&error) == DbStatement::Row) {
        QStringList cells;
        for (int c = 0; c < read.columnCount(); ++c)
            cells << (read.rawValue(c).isNull() ? QStringLiteral("<null>")
                                                : read.rawValue(c).toString());
        copiedMoves << cells.join(u'|');
    }
    // Ends the statement before the same connection is used to look for discrepancies.
    read.reset();
    QCOMPARE(copiedMoves, moves);
    QList<StockLedger::Discrepancy> found;
    QVERIFY_DB(StockLedger::FindDiscrepancies(*copied, &found, &error), error);
    QCOMPARE(found.size(), 0);
}

void tst_StockLedger::stockChangedBehindTheLedgerIsFound()
{
    // Runs the tool's check command and returns its exit code, with the report from standard error
    // in said. A tool that did not finish gives -1, distinct from the 0 and 1 expected below.
    const auto check = [&](QString *said) {
        QProcess tool;
        tool.start(QStringLiteral(VELLOMAR_DB), {QStringLiteral("check"), m_db->target()});
        if (!tool.waitForFinished(60000))
            return -1;
        *said = QString::fromLocal8Bit(tool.readAllStandardError());
        return tool.exitCode();
    };
    QString said;
    QCOMPARE(check(&said), 0);
    QVERIFY2(said.contains(u"每本书的库存都等于它的库存变动合计"), qPrintable(said));

    // Another tool changed one stock and deleted a book with copies.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = 4 WHERE ID = 1")));
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblBook WHERE ID = 2")));
    // Book 1 now has 4 copies against a sum of 5. A deleted book should sum to 0, as it does when
    // the deletion books its copies out, but here 7 are left.
    const QStringList expected{
        QStringLiteral("图书 ID 1(小说 / 红楼梦):库存 4 本,库存变动合计 5 本"),
        QStringLiteral("已删除的图书 ID 2:库存变动合计 7 本,应为 0 本")};
    QCOMPARE(m_db->ledgerDiscrepancies(), expected);
    QCOMPARE(check(&said), 1);
    for (const QString &line : expected)
        QVERIFY2(said.contains(line), qPrintable(said));
    QVERIFY2(said.contains(u"有 2 本书的库存与库存变动合计不符"), qPrintable(said));
}

QTEST_GUILESS_MAIN(tst_StockLedger)
#include "tst_stockledger.moc"
