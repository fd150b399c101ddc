/*
 * Fills the sales and returns tables directly with SQL and checks what frmReturnList makes of them
 * on a fixed day. init() stores two sales and four returns, whose numbers 1 to 4 follow the order
 * of insertion, then loads the form. The tests read it through column(), which collects one column
 * from top to bottom; the data-driven one clicks a period toggle and expects matching rows and
 * totals. The return dates sit right at the edges of the periods, so moving one changes several
 * expectations.
 */
#include "ReportListModel.h"
#include "ScriptedDesktop.h"
#include "TestDb.h"
#include "clsCurrentDb.h"
#include "frmReturnList.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTableView>

// The list of returns: each return with the sale it undoes, newest first, the
// four periods on the day of the return, and the totals line.
class tst_frmReturnList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsEachReturnWithItsSale();
    void periodsSelectOnTheDayOfTheReturn_data();
    void periodsSelectOnTheDayOfTheReturn();

private:
    QStringList column(int column) const;

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<clsCurrentDb> m_connection;
    std::unique_ptr<frmReturnList> m_form;
};

void tst_frmReturnList::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    // Money is in ten-thousandths: 100000 is 10.00. Sale 1 was made in April but has returns in
    // May, which shows that the periods go by the date of the return and not of the sale.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格) "
        "VALUES ('张三', '2024-04-20 00:00:00', '小说', '红楼梦', 3, 100000), "
        "('李四', '2024-05-15 00:00:00', '诗歌', '唐诗', 1, 85000)")));
    // Today is 2024-05-15: returned today (a void), six and seven days ago, last month.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, 退货时间, 退货原因, 作废, "
        "CurrentUser) VALUES "
        "(1, 1, 33333, '2024-04-30 18:00:00', '破损', 0, '甲'), "
        "(1, 1, 33334, '2024-05-08 09:00:00', '重复购买', 0, '甲'), "
        "(1, 1, 33333, '2024-05-09 23:59:59', '不喜欢', 0, '乙'), "
        "(2, 1, 85000, '2024-05-15 00:00:00', '录错会员', 1, '乙')")));
    m_connection = std::make_unique<clsCurrentDb>(m_db->target());
    m_form = std::make_unique<frmReturnList>(m_connection.get());
    m_form->setToday(QDate(2024, 5, 15));
    // Watches the model from before it is loaded, and is deleted with the form, its parent.
    new QAbstractItemModelTester(m_form->listModel(), m_form.get());
    m_form->show();
    m_form->Form_Load();
}

void tst_frmReturnList::cleanup()
{
    // The form was given a bare pointer to the connection, so it has to go before it, and the
    // connection before the database.
    m_form.reset();
    m_connection.reset();
    m_db.reset();
    m_desktop.reset();
}

QStringList tst_frmReturnList::column(int column) const
{
    QStringList cells;
    const QAbstractItemModel *model = m_form->lvw()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        cells << model->index(row, column).data().toString();
    return cells;
}

void tst_frmReturnList::listsEachReturnWithItsSale()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("退货记录-2007 "));
    QStringList headers;
    for (int c = 0; c < m_form->listModel()->columnCount(); ++c)
        headers << m_form->listModel()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers,
             (QStringList{"ID", "销售ID", "类型", "会员名称", "书籍类别", "书籍名称", "卖书时间",
                          "退货数量", "退款金额", "退货时间", "操作用户", "退货原因"}));
    // Loading lists every return without pressing any toggle; a period only applies after a click.
    for (int i = 0; i < 4; ++i)
        QVERIFY(!m_form->chkDate(i)->isChecked());
    // Short numbers narrow, the date and time and the reason wide.
    QVERIFY(m_form->lvw()->columnWidth(1) < m_form->lvw()->columnWidth(3));
    QVERIFY(m_form->lvw()->columnWidth(9) > m_form->lvw()->columnWidth(3));
    QCOMPARE(column(0), (QStringList{"4", "3", "2", "1"}));
    // The flag in the table decides the word: return 4 is marked as a void, the others are plain
    // returns.
    QCOMPARE(column(2), (QStringList{"作废", "退货", "退货", "退货"}));
    QCOMPARE(column(3), (QStringList{"李四", "张三", "张三", "张三"}));
    QCOMPARE(column(5), (QStringList{"唐诗", "红楼梦", "红楼梦", "红楼梦"}));
    // Amounts show at least two decimals and up to four, so 8.50 keeps its zero and 3.3333 is not
    // cut.
    QCOMPARE(column(8), (QStringList{"8.50", "3.3333", "3.3334", "3.3333"}));
    QCOMPARE(column(11), (QStringList{"录错会员", "不喜欢", "重复购买", "破损"}));
    // The key is "a" followed by the number of the return, and the result is its row: return 3
    // stands second, so row 1.
    QCOMPARE(m_form->ListItem(QStringLiteral("a3")), 1);
    QCOMPARE(m_form->lblTotals()->text(), QStringLiteral("共 4 笔退货    退货 4 本,退款 18.50"));
}

void tst_frmReturnList::periodsSelectOnTheDayOfTheReturn_data()
{
    QTest::addColumn<int>("toggle");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("totals");
    QTest::newRow("today") << 0 << QStringList{"4"}
                           << QStringLiteral("共 1 笔退货    退货 1 本,退款 8.50");
    // On 15 May the week reaches back to the 9th. Return 3 is in, even at the last second of that
    // day, and return 2 on the 8th is out: 8.50 + 3.3333 = 11.8333.
    QTest::newRow("six_days_ago_in_seven_out")
        << 1 << QStringList{"4", "3"} << QStringLiteral("共 2 笔退货    退货 2 本,退款 11.8333");
    // The calendar month, not 30 days: return 1 of 30 April is only 15 days old and still left
    // out.
    QTest::newRow("this_month") << 2 << QStringList{"4", "3", "2"}
                                << QStringLiteral("共 3 笔退货    退货 3 本,退款 15.1667");
    // 15.1667 + 3.3333 comes to exactly 18.50, the same rows and totals as after loading.
    QTest::newRow("all") << 3 << QStringList{"4", "3", "2", "1"}
                         << QStringLiteral("共 4 笔退货    退货 4 本,退款 18.50");
}

void tst_frmReturnList::periodsSelectOnTheDayOfTheReturn()
{
    QFETCH(int, toggle);
    QFETCH(QStringList, ids);
    QFETCH(QString, totals);
    QTest::mouseClick(m_form->chkDate(toggle), Qt::LeftButton);
    QVERIFY(m_form->chkDate(toggle)->isChecked());
    QCOMPARE(column(0), ids);
    QCOMPARE(m_form->lblTotals()->text(), totals);
    // Any message the form raised fails the test, with its text as the reason.
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
}

QTEST_MAIN(tst_frmReturnList)
#include "tst_frmreturnlist.moc"
