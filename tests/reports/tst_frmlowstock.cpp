#include "ReportListModel.h"
#include "ScriptedDesktop.h"
#include "TestDb.h"
#include "clsCurrentDb.h"
#include "frmLowStock.h"

#include <QLabel>
#include <QTableView>
#include <QTest>

// 库存预警 on a small shop, today 2024-05-15: which books are listed, by the
// book's own level or its category's, and their copies sold in the last 7
// and 30 days (returns taken off) and the days their stock lasts.
class tst_frmLowStock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void figuresOfEachBook_data();
    void figuresOfEachBook();
    void listOrderAndCount();

private:
    QStringList row(const QString &title) const;

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<clsCurrentDb> m_connection;
    std::unique_ptr<frmLowStock> m_form;
};

void tst_frmLowStock::initTestCase()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    for (const char *statement :
         {"INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量) VALUES ('小说', '围城', 2), "
          "('小说', '红楼梦', 3), ('诗歌', '唐诗', 0), ('诗歌', '宋词', 1), ('小说', '边城', 3)",
          "INSERT INTO tblKindReorder (书籍类别名称, 预警数量) VALUES ('小说', 3)",
          // 红楼梦's own level is below its category's; 唐诗 has one of its own.
          "INSERT INTO tblBookReorder (书籍ID, 预警数量) VALUES (2, 2), (3, 1)",
          "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量) VALUES "
          "('张三', '2024-05-14 18:00:00', '小说', '围城', 3), "
          "('张三', '2024-04-20 10:00:00', '小说', '围城', 6), "
          "('张三', '2024-04-15 23:59:59', '小说', '围城', 50), "
          "('李四', '2024-05-14 09:00:00', '诗歌', '围城', 100), "
          "('李四', '2024-05-09 00:00:00', '小说', '边城', 4), "
          "('李四', '2024-04-16 00:00:00', '小说', '边城', 1), "
          "('李四', '2024-05-15 08:00:00', '小说', '红楼梦', 7)",
          // One of the four copies of 边城 came back.
          "INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额) VALUES (5, 1, 0)"})
        QVERIFY(m_db->exec(QString::fromUtf8(statement)));
    m_connection = std::make_unique<clsCurrentDb>(m_db->target());
    m_form = std::make_unique<frmLowStock>(m_connection.get());
    m_form->setToday(QDate(2024, 5, 15));
    m_form->show();
    m_form->Form_Load();
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
}

void tst_frmLowStock::cleanupTestCase()
{
    m_form.reset();
    m_connection.reset();
    m_db.reset();
    m_desktop.reset();
}

QStringList tst_frmLowStock::row(const QString &title) const
{
    const QAbstractItemModel *model = m_form->lvw()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->index(r, 2).data().toString() != title)
            continue;
        QStringList cells;
        for (int c = 3; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        return cells;
    }
    return {};
}

void tst_frmLowStock::figuresOfEachBook_data()
{
    // Stock, level, sold in 7 days, in 30 days, days left; empty: not listed.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("figures");
    QTest::newRow("category_level_sales_in_both") << "围城" << QStringList{"2", "3", "3", "9", "6"};
    QTest::newRow("own_level_above_stock_no_sales")
        << "唐诗" << QStringList{"0", "1", "0", "0", ""};
    QTest::newRow("at_level_return_taken_off_first_day_counts")
        << "边城" << QStringList{"3", "3", "3", "4", "22"};
    QTest::newRow("own_level_below_category_level") << "红楼梦" << QStringList{};
    QTest::newRow("no_level_at_all") << "宋词" << QStringList{};
}

void tst_frmLowStock::figuresOfEachBook()
{
    QFETCH(QString, title);
    QFETCH(QStringList, figures);
    QCOMPARE(row(title), figures);
}

void tst_frmLowStock::listOrderAndCount()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("库存预警-2007 "));
    QStringList titles;
    const QAbstractItemModel *model = m_form->lvw()->model();
    for (int r = 0; r < model->rowCount(); ++r)
        titles << model->index(r, 2).data().toString();
    // The shortest time left first; a book that did not sell last.
    QCOMPARE(titles, (QStringList{"围城", "边城", "唐诗"}));
    QCOMPARE(m_form->lblTotals()->text(), QStringLiteral("共 3 种书籍的库存已到预警数量"));
}

QTEST_MAIN(tst_frmLowStock)
#include "tst_frmlowstock.moc"
