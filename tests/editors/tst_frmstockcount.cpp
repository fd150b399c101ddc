/*
 * Works through a stock count on its form: starting it, entering figures by title and by scanned
 * code, and applying the differences, with a sale booked in between. A second test signs in as a
 * clerk and checks that no count comes into being. init() stores two books and records their
 * opening stocks in the ledger, on which the at-start and moved figures rest. The report is
 * compared as plain text rows, so a missing figure is told apart from a zero.
 */
#include "ChildWindows.h"
#include "EditorHost.h"
#include "RecordSet.h"
#include "StockLedger.h"
#include "frmStockCount.h"

#include <QLabel>
#include <QTableView>

// 库存盘点 as the administrator works it: start, type a title with its
// figure or scan a code, read the variance, apply; and who may.
class tst_frmStockCount : public EditorTestCase
{
    Q_OBJECT

private slots:
    void init();
    void countedAppliedAndShownAsTheShelfIs();
    void clerkMayNotStartACount();

private:
    frmStockCount *openForm();
    // The report's rows as "title|at start|moved|counted|difference".
    QStringList shown(frmStockCount *form);
};

void tst_frmStockCount::init()
{
    EditorTestCase::init();
    setChildWindowArea(m_host->area);
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 10, 125000), "
                                  "('小说', '水浒传', 5, 125000)")));
    // The code belongs to book 2, 水浒传, so scans raise that title's figure only.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookCode (书籍ID, 条码, 未校验) VALUES "
                                      "(2, '9787020008735', 0)")));
    DbError error;
    // The books were inserted directly into tblBook, so their stocks still have to be entered in
    // the ledger.
    QVERIFY_DB(StockLedger::RecordStocks(m_db->connection(), StockLedger::Kind::Opening, 0,
                                         QString(), &error),
               error);
}

frmStockCount *tst_frmStockCount::openForm()
{
    frmStockCount *form = openChild<frmStockCount>();
    // Lets events posted while opening run before the test touches the form.
    QApplication::processEvents();
    return form;
}

QStringList tst_frmStockCount::shown(frmStockCount *form)
{
    QStringList rows;
    const QAbstractItemModel *model = form->grid()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        // The first two columns are left out; the row text starts at the title.
        for (int c = 2; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

void tst_frmStockCount::countedAppliedAndShownAsTheShelfIs()
{
    frmStockCount *form = openForm();
    QVERIFY(form);
    QVERIFY(!form->cmdApply()->isEnabled());
    click(form->cmdStart());
    QVERIFY2(form->count().id > 0, qPrintable(m_desktop->messageTexts().join(u'\n')));
    // Nothing counted yet: no figure, never the stock.
    QCOMPARE(shown(form), (QStringList{"水浒传|5|0||", "红楼梦|10|0||"}));

    // A title typed with its figure; a sale meanwhile; a code scanned twice.
    typeInto(form->txtBook(), QStringLiteral("红楼梦"));
    typeInto(form->txtQuantity(), QStringLiteral("9"));
    QTest::keyClick(form->txtQuantity(), Qt::Key_Return);
    // The sale falls after the start, so it must show as moved. The lambda returns done as well,
    // which makes a change that was not carried out fail the transaction.
    QVERIFY(m_db->connection().transaction(
        [&](DbError *e) {
            bool done = false;
            return StockLedger::ChangeStock(m_db->connection(), {2, -1, StockLedger::Kind::Sale},
                                            &done, e) &&
                   done;
        },
        nullptr));
    form->takeScan(QStringLiteral("9787020008735"));
    // The same code with hyphens must count as a second copy, giving 2.
    form->takeScan(QStringLiteral("978-7-02-000873-5"));
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    // The difference allows for the sale: 水浒传 should have 5 - 1 = 4, and 2 were counted, so -2.
    // 红楼梦 has 9 against 10, so -1.
    QCOMPARE(shown(form), (QStringList{"水浒传|5|-1|2|-2", "红楼梦|10|0|9|-1"}));

    m_desktop->answers << Desktop::Yes;
    click(form->cmdApply());
    QCOMPARE(m_desktop->messageTexts().last(),
             QStringLiteral("盘点 %1 已应用,调整了 2 本书的库存。").arg(1));
    // Applying adds the differences to the stock of the moment: 10 - 1 = 9 and 4 - 2 = 2.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍数量 FROM tblBook ORDER BY ID")),
             (QStringList{"9", "2"}));
    // An id of 0 means that no count is open.
    QCOMPARE(form->count().id, qint64(0));
    QVERIFY(form->cmdStart()->isEnabled());
}

void tst_frmStockCount::clerkMayNotStartACount()
{
    QVERIFY(m_db->signIn(QStringLiteral("2"), QStringLiteral("1,2,4"), QStringLiteral("店员甲")));
    frmStockCount *form = openForm();
    QVERIFY(form);
    click(form->cmdStart());
    QCOMPARE(form->count().id, qint64(0));
    // The table is checked as well as the form, since a refused start must not leave a row behind.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblStockCount")),
             QVariant(qint64(0)));
    QCOMPARE(m_desktop->prompts.size(), 1);
    QVERIFY2(m_desktop->prompts[0].text.startsWith(QStringLiteral("您没有权限完成此操作!")),
             qPrintable(m_desktop->prompts[0].text));
}

QTEST_MAIN(tst_frmStockCount)
#include "tst_frmstockcount.moc"
