/*
 * Runs the audit trail form over four seeded records and checks the rows, texts and totals it
 * shows. Before each test, and again for each data row, init() builds the scripted desktop, the
 * database, the connection and the form in that order, so no filter carries over; cleanup() takes
 * them down in reverse. One test reads the list as loaded. The other sets the filters, clicks once
 * and compares the record IDs read through column().
 */
#include "ReportListModel.h"
#include "ScriptedDesktop.h"
#include "TestDb.h"
#include "clsCurrentDb.h"
#include "frmAuditTrail.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

// 操作记录: the records newest first, by period, table and user, and the
// text searched for in the row's name and its values, taken as it stands.
class tst_frmAuditTrail : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsNewestFirstWithReadableValues();
    void narrowsByPeriodTableUserAndText_data();
    void narrowsByPeriodTableUserAndText();

private:
    QStringList column(int column) const;

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<clsCurrentDb> m_connection;
    std::unique_ptr<frmAuditTrail> m_form;
};

void tst_frmAuditTrail::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_db = std::make_unique<TestDb>();
    // A failed check here leaves init() with the form still null. Qt Test then skips the test
    // itself but still runs cleanup(), where resetting an empty pointer does nothing.
    QVERIFY(m_db->isValid());
    QVERIFY(m_db->signIn(QStringLiteral("1"), QString(), QStringLiteral("甲")));
    // Entered oldest first into a fresh table, so the IDs run 1 to 4 and newest first reads 4, 3,
    // 2, 1. The added record has no values before and the deleted one none after, which puts NULL
    // on either side.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblAudit (操作时间, 操作用户, 操作, 表名, 记录ID, 记录名称, 修改前, 修改后) "
        "VALUES "
        "('2024-04-30 18:00:00', '甲', '新增', 'tblBook', 1, '围城(小说)', NULL, "
        "'{\"书籍单价\":\"12.5\",\"书籍名称\":\"围城\"}'), "
        "('2024-05-09 09:00:00', '乙', '修改', 'tblBook', 1, '围城(小说)', "
        "'{\"书籍单价\":\"12.5\"}', '{\"书籍单价\":\"15\"}'), "
        "('2024-05-15 08:00:00', '乙', '修改', 'tblStep', 2, '金卡', "
        "'{\"等级打折率\":\"0.9\"}', '{\"等级打折率\":\"0.85\"}'), "
        "('2024-05-15 09:00:00', '甲', '删除', 'tblMember', 3, '100%满意', "
        "'{\"会员名称\":\"100%满意\"}', NULL)")));
    m_connection = std::make_unique<clsCurrentDb>(m_db->target());
    m_form = std::make_unique<frmAuditTrail>(m_connection.get());
    // The day is pinned before the form loads, so the periods do not depend on the clock: records
    // 3 and 4 are of today, 2 is six days old and 1 belongs to the month before.
    m_form->setToday(QDate(2024, 5, 15));
    m_form->show();
    m_form->Form_Load();
}

void tst_frmAuditTrail::cleanup()
{
    // The form holds a plain pointer to the connection, so it has to go first.
    m_form.reset();
    m_connection.reset();
    m_db.reset();
    m_desktop.reset();
}

QStringList tst_frmAuditTrail::column(int column) const
{
    QStringList cells;
    const QAbstractItemModel *model = m_form->lvw()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        cells << model->index(row, column).data().toString();
    return cells;
}

void tst_frmAuditTrail::listsNewestFirstWithReadableValues()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("操作记录-2007 "));
    QCOMPARE(column(0), (QStringList{"4", "3", "2", "1"}));
    QCOMPARE(column(4), (QStringList{"tblMember", "tblStep", "tblBook", "tblBook"}));
    // Shown by the names the staff know them by.
    const auto shown = [&](int row, int column) {
        const QModelIndex cell = m_form->lvw()->model()->index(row, column);
        // The model keeps the stored text, such as tblMember, and the delegate turns it into 会员
        // for the screen. Without a styled delegate the result is empty, so the comparison fails
        // instead of crashing.
        auto *delegate =
            qobject_cast<QStyledItemDelegate *>(m_form->lvw()->itemDelegateForIndex(cell));
        return delegate ? delegate->displayText(cell.data(), QLocale()) : QString();
    };
    QCOMPARE(shown(0, 4), QStringLiteral("会员"));
    QCOMPARE(shown(1, 4), QStringLiteral("会员类别"));
    QCOMPARE(column(6), (QStringList{"100%满意", "金卡", "围城(小说)", "围城(小说)"}));
    QCOMPARE(m_form->lblTotals()->text(), QStringLiteral("共 4 条记录"));
    // The values read as column and value.
    QCOMPARE(shown(3, 8), QStringLiteral("书籍单价: 12.5; 书籍名称: 围城"));
    // Index 1, not 0: one entry stands ahead of the first user.
    QCOMPARE(m_form->cboUser()->findText(QStringLiteral("甲")), 1);
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_frmAuditTrail::narrowsByPeriodTableUserAndText_data()
{
    QTest::addColumn<int>("toggle"); // -1: every period, as at load
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("today") << 0 << ""
                           << ""
                           << "" << QStringList{"4", "3"};
    // Seven days count today: 15 May less six is 9 May, which still takes in record 2.
    QTest::newRow("seven_days") << 1 << ""
                                << ""
                                << "" << QStringList{"4", "3", "2"};
    QTest::newRow("table") << -1 << "tblBook"
                           << ""
                           << "" << QStringList{"2", "1"};
    QTest::newRow("user") << -1 << ""
                          << "乙"
                          << "" << QStringList{"3", "2"};
    // 乙 has records 2 and 3 in May, and the table leaves 2: the filters must all hold at once.
    QTest::newRow("table_user_month") << 2 << "tblBook"
                                      << "乙"
                                      << "" << QStringList{"2"};
    QTest::newRow("text_in_a_value") << -1 << ""
                                     << ""
                                     << "0.85" << QStringList{"3"};
    QTest::newRow("text_in_the_name") << -1 << ""
                                      << ""
                                      << "围城" << QStringList{"2", "1"};
    // Read as a wildcard, the percent sign would let 0% match record 3 too, through its 0.9 and
    // 0.85.
    QTest::newRow("percent_is_no_wildcard") << -1 << ""
                                            << ""
                                            << "0%" << QStringList{"4"};
    QTest::newRow("nothing") << 0 << "tblUser"
                             << ""
                             << "" << QStringList{};
}

void tst_frmAuditTrail::narrowsByPeriodTableUserAndText()
{
    QFETCH(int, toggle);
    QFETCH(QString, table);
    QFETCH(QString, user);
    QFETCH(QString, text);
    QFETCH(QStringList, ids);
    // Looked up by the table's own name kept as item data, not by the shown name; empty text finds
    // the entry that has empty data.
    m_form->cboTable()->setCurrentIndex(m_form->cboTable()->findData(table));
    m_form->cboUser()->setEditText(user);
    m_form->txtSearch()->setText(text);
    // The filters are in place before this one click. A toggle brings its period with it, while
    // the search button leaves the toggles as they were at load.
    if (toggle >= 0)
        QTest::mouseClick(m_form->chkDate(toggle), Qt::LeftButton);
    else
        QTest::mouseClick(m_form->cmdSearch(), Qt::LeftButton);
    QCOMPARE(column(0), ids);
    QCOMPARE(m_form->lblTotals()->text(), QStringLiteral("共 %1 条记录").arg(ids.size()));
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
}

QTEST_MAIN(tst_frmAuditTrail)
#include "tst_frmaudittrail.moc"
