#include "Outbox.h"
#include "ReportListModel.h"
#include "SaleAmount.h"
#include "SaleCommit.h"
#include "ScriptedDesktop.h"
#include "StockLedger.h"
#include "TestDb.h"
#include "clsCurrentDb.h"
#include "frmOfflineConflicts.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// 离线冲突: baskets sold at counters while the server was away, as the server
// marked them when they were sent: the one that sold copies the stock lacked,
// beside the sale that had taken the last copy, and the one whose price had
// changed meanwhile.
class tst_frmOfflineConflicts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsBothSalesOfAConflictAndAChangedPrice();
    void periodSelectsOnTheTimeSold();

private:
    // A basket of (book, quantity) of 小说 sold to member at time on 2027-01-02
    // at the prices of the fixture, kept in the outbox named and sent to the
    // server at once.
    void sellOffline(const QString &counter, const QString &member, const QTime &time,
                     const QList<std::pair<QString, int>> &lines);
    void openForm();
    QStringList rows() const;

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_counters;
    std::unique_ptr<clsCurrentDb> m_connection;
    std::unique_ptr<frmOfflineConflicts> m_form;
};

namespace {
const Currency Rate = Currency::fromUnits(10000);
const QHash<QString, Currency> Prices = {{QStringLiteral("红楼梦"), Currency::fromUnits(125000)},
                                         {QStringLiteral("水浒传"), Currency::fromUnits(99900)}};
} // namespace

void tst_frmOfflineConflicts::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_counters = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    QVERIFY(m_db->signIn(QStringLiteral("1"), QString(), QStringLiteral("admin")));
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 10000)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES "
        "('张三', '普通', '一中'), ('李四', '普通', '一中'), ('王五', '普通', '一中')")));
    // Two copies of 水浒传: the first sale leaves enough, the next takes the
    // last one, and the third finds none.
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 500, 125000), "
                                  "('小说', '水浒传', 2, 99900)")));
    DbError error;
    QVERIFY_DB(StockLedger::RecordStocks(m_db->connection(), StockLedger::Kind::Opening, 0,
                                         QString(), &error),
               error);
    m_connection = std::make_unique<clsCurrentDb>(m_db->target());
    QVERIFY_DB(m_connection->isOpen(), m_connection->lastError());
}

void tst_frmOfflineConflicts::cleanup()
{
    m_form.reset();
    m_connection.reset();
    m_db.reset();
    m_counters.reset();
    m_desktop.reset();
}

void tst_frmOfflineConflicts::sellOffline(const QString &counter, const QString &member,
                                          const QTime &time,
                                          const QList<std::pair<QString, int>> &lines)
{
    DbError error;
    std::unique_ptr<Outbox> outbox = Outbox::open(m_counters->filePath(counter), &error);
    QVERIFY_DB(outbox, error);
    BasketEntry entry;
    entry.member = member;
    entry.date = QDate(2027, 1, 2);
    entry.time = time;
    entry.user = QStringLiteral("clerk");
    entry.payment = {QStringLiteral("现金"), Currency::fromInteger(1000)};
    BasketOutcome sold;
    sold.rate = Rate;
    for (const auto &[book, quantity] : lines) {
        entry.lines << BasketLine{QStringLiteral("小说"), book, quantity, QString(), std::nullopt};
        sold.lines << BasketOutcome::Line{Prices[book], 0,
                                          *SaleAmount(quantity, Prices[book], Rate), 0};
    }
    QVERIFY_DB(outbox->add(entry, sold, nullptr, &error), error);
    const ReplayOutcome out = ReplayOutbox(*outbox, *m_connection);
    QVERIFY_DB(out.complete(), out.error);
    QCOMPARE(out.recorded, 1);
}

void tst_frmOfflineConflicts::openForm()
{
    m_form = std::make_unique<frmOfflineConflicts>(m_connection.get());
    m_form->setToday(QDate(2027, 1, 2));
    m_form->show();
    m_form->Form_Load();
}

QStringList tst_frmOfflineConflicts::rows() const
{
    QStringList shown;
    const QAbstractItemModel *model = m_form->lvw()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 1; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        shown << cells.join(u'|');
    }
    return shown;
}

void tst_frmOfflineConflicts::listsBothSalesOfAConflictAndAChangedPrice()
{
    sellOffline(QStringLiteral("west.db"), QStringLiteral("王五"), QTime(9, 0),
                {{QStringLiteral("水浒传"), 1}});
    sellOffline(QStringLiteral("north.db"), QStringLiteral("张三"), QTime(9, 30),
                {{QStringLiteral("水浒传"), 1}});
    // The last copy again, beside a book there are plenty of.
    sellOffline(QStringLiteral("south.db"), QStringLiteral("李四"), QTime(9, 40),
                {{QStringLiteral("红楼梦"), 1}, {QStringLiteral("水浒传"), 1}});
    // 红楼梦 dearer on the server before the next basket comes in.
    QVERIFY(m_db->exec(
        QStringLiteral("UPDATE tblBook SET 书籍单价 = 150000 WHERE 书籍名称 = '红楼梦'")));
    sellOffline(QStringLiteral("east.db"), QStringLiteral("张三"), QTime(10, 0),
                {{QStringLiteral("红楼梦"), 2}});
    openForm();

    QCOMPARE(m_form->windowTitle(), QStringLiteral("离线冲突-2007 "));
    const QStringList receipts =
        m_db->dump(QStringLiteral("SELECT ID FROM tblReceipt ORDER BY ID"));
    QCOMPARE(receipts.size(), 4);
    const QStringList shown = rows();
    QCOMPARE(shown.size(), 2);
    // Newest first: the changed price, kept as sold, with nothing lacking.
    QVERIFY2(shown[0].contains(QStringLiteral("|") + receipts[3] +
                               QStringLiteral("|张三|clerk|红楼梦|2|")),
             qPrintable(shown[0]));
    QVERIFY2(shown[0].contains(QStringLiteral("|价格已变|")), qPrintable(shown[0]));
    QCOMPARE(
        m_db->dump(QStringLiteral("SELECT 收入价格 FROM tblBookSell ORDER BY ID DESC LIMIT 1")),
        QStringList{QStringLiteral("250000")});
    // The last copy: 李四's basket, and 张三's sale that took it before; 王五's
    // earlier sale left enough and is not part of it.
    QVERIFY2(shown[1].contains(QStringLiteral("|") + receipts[2] +
                               QStringLiteral("|李四|clerk|水浒传|1|")),
             qPrintable(shown[1]));
    QVERIFY2(shown[1].contains(QStringLiteral("|库存冲突|1|")), qPrintable(shown[1]));
    QVERIFY2(shown[1].endsWith(u'|' + receipts[1] + QStringLiteral("|张三|1")),
             qPrintable(shown[1]));
    QVERIFY2(!shown.join(u'\n').contains(QStringLiteral("王五")), qPrintable(shown.join(u'\n')));
    QCOMPARE(m_form->lblTotals()->text(), QStringLiteral("共 2 笔离线冲突"));
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_frmOfflineConflicts::periodSelectsOnTheTimeSold()
{
    sellOffline(QStringLiteral("north.db"), QStringLiteral("张三"), QTime(9, 30),
                {{QStringLiteral("水浒传"), 2}});
    sellOffline(QStringLiteral("south.db"), QStringLiteral("李四"), QTime(9, 40),
                {{QStringLiteral("水浒传"), 1}});
    openForm();
    QCOMPARE(m_form->listModel()->rowCount(), 1);
    // Sold on the 2nd, so not in a day a month later; all of them again.
    m_form->setToday(QDate(2027, 2, 2));
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    QCOMPARE(m_form->listModel()->rowCount(), 0);
    QTest::mouseClick(m_form->chkDate(3), Qt::LeftButton);
    QCOMPARE(m_form->listModel()->rowCount(), 1);
    m_form->setToday(QDate(2027, 1, 2));
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    QCOMPARE(m_form->listModel()->rowCount(), 1);
    QVERIFY(m_desktop->prompts.isEmpty());
}

QTEST_MAIN(tst_frmOfflineConflicts)
#include "tst_frmofflineconflicts.moc"
