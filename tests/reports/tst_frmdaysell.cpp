/*
 * Exercises the sales-by-period form inside the main window, on a database that starts without
 * sales. init() prepares the desktop, the database, the session and the window in that order. A
 * test then inserts rows through addSale() or SQL, opens the form, clicks, and reads the list
 * model, the labels and what the scripted desktop recorded. Rows added after opening show once a
 * click or a return to the form runs the query again, so the order of inserting, opening and
 * clicking decides what is expected. cleanup() deletes the window, and the form with it, before
 * the database goes.
 */
#include "ChildWindows.h"
#include "ExportToExcel.h"
#include "FieldValue.h"
#include "PeriodSpan.h"
#include "PrintedText.h"
#include "RecordSet.h"
#include "ReportListModel.h"
#include "ScriptedDesktop.h"
#include "Session.h"
#include "TestDb.h"
#include "Twips.h"
#include "WorkbookReader.h"
#include "frmDaySell.h"
#include "mdiFrm.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// The sales by period as the person uses it: opened from the main window on a
// real database, toggles clicked, the list read as shown.
class tst_frmDaySell : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensFromTheMainWindow_data();
    void opensFromTheMainWindow();
    void listsEverySaleInMemberOrderWithNoToggleDown();
    void periodAtItsEdges_data();
    void periodAtItsEdges();
    void togglesActAsOneGroup();
    void totalsOfTheSalesShown();
    void totalsShowThePaymentsByKind();
    void followsChangesWhenBroughtBack();
    void listFollowsTheFormSize();
    void printExportsTheRowsShown();
    void previewPrintsTheListAsShown();
    void failedQueryIsAMessage();
    void escapeCloses();

private:
    frmDaySell *openForm();
    // Amounts are whole ten-thousandths: the default 100000 is 10.00. A null date or note is
    // stored as NULL.
    void addSale(const QString &member, const QVariant &date,
                 const QVariant &note = QStringLiteral("备注"), int quantity = 1,
                 qint64 amountUnits = 100000);
    QStringList row(int row) const;
    QStringList members() const;

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
    // Both pointers turn null by themselves when their widget is destroyed. The form belongs to
    // the window, and escapeCloses() waits for exactly this to see that it is gone.
    QPointer<mdiFrm> m_window;
    QPointer<frmDaySell> m_form;
};

void tst_frmDaySell::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_db = std::make_unique<TestDb>(TestDb::AsProgramFolder);
    QVERIFY(m_db->isValid());
    // The session is shared by the whole program, so it is filled in by hand here in place of a
    // login, before the main window is shown, and put back to its defaults in cleanup().
    Session().IsLoggedIn = true;
    Session().CurrentUserName = QStringLiteral("admin");
    Session().CurrentUserLevel = QStringLiteral("1");
    m_window = ShowMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_frmDaySell::cleanup()
{
    // The window goes while the database and the desktop still exist, since its forms work on
    // both. Deleting a null pointer is harmless if init() stopped early.
    delete m_window;
    m_db.reset();
    m_desktop.reset();
    Session() = SessionState();
}

// Goes through the menu action, as a person would, and then looks for the form in the window's
// area. Returns null if none is found, so callers wrap the call in QVERIFY. A form that is slow to
// appear gives a warning and is still returned.
frmDaySell *tst_frmDaySell::openForm()
{
    m_window->findChild<QAction *>(QStringLiteral("mnuSellByDay"))->trigger();
    m_form =
        qobject_cast<frmDaySell *>(findChildForm(m_window->area(), frmDaySell::staticMetaObject));
    if (m_form)
        if (!QTest::qWaitForWindowExposed(m_form))
            qWarning("the form is not shown");
    return m_form;
}

// Category, title and user are fixed; the rest varies by test. IDs follow the order of the calls
// from 1, which later checks and the returns' 销售ID count on. A failed insert marks the test as
// failed but leaves only this helper, not the calling test.
void tst_frmDaySell::addSale(const QString &member, const QVariant &date, const QVariant &note,
                             int quantity, qint64 amountUnits)
{
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblBookSell (会员名称, 书籍类别, 书籍名称, 书籍数量, "
                       "卖书时间, 收入价格, CurrentUser, 备注) "
                       "VALUES (?, '文学', '红楼梦', ?, ?, ?, 'admin', ?)"),
        {member, quantity, date, amountUnits, note}));
}

// Takes the model's display text of the whole row, so the positions are those of the columns: 0 is
// the ID, 5 the date, 8 the note.
QStringList tst_frmDaySell::row(int row) const
{
    QStringList cells;
    const QAbstractItemModel *model = m_form->lvw()->model();
    for (int column = 0; column < model->columnCount(); ++column)
        cells << model->index(row, column).data().toString();
    return cells;
}

QStringList tst_frmDaySell::members() const
{
    QStringList names;
    for (int r = 0; r < m_form->lvw()->model()->rowCount(); ++r)
        names << m_form->lvw()->model()->index(r, 1).data().toString();
    return names;
}

void tst_frmDaySell::opensFromTheMainWindow_data()
{
    QTest::addColumn<bool>("button");
    QTest::newRow("menu_日常销售管理") << false;
    QTest::newRow("button_日统计明细") << true;
}

void tst_frmDaySell::opensFromTheMainWindow()
{
    QFETCH(bool, button);
    const auto open = [&] {
        if (button)
            QTest::mouseClick(m_window->command(6), Qt::LeftButton);
        else
            m_window->findChild<QAction *>(QStringLiteral("mnuSellByDay"))->trigger();
        return findChildForm(m_window->area(), frmDaySell::staticMetaObject);
    };
    QWidget *form = open();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("日销售-2007 "));
    // The parent is the MDI subwindow around the form, and it has to fill the visible area
    // exactly.
    QCOMPARE(form->parentWidget()->geometry(),
             QRect(QPoint(0, 0), m_window->area()->viewport()->size()));
    // Opening again must bring back the same form, not a second one; the count of subwindows below
    // confirms it.
    QCOMPARE(open(), form);
    QCOMPARE(m_window->area()->subWindowList().size(), 1);
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
}

void tst_frmDaySell::listsEverySaleInMemberOrderWithNoToggleDown()
{
    // Entered out of order on purpose: 王五, bob, Alice and carol get IDs 1 to 4 but must be listed
    // as 3, 2, 4, 1.
    addSale(QStringLiteral("王五"), QStringLiteral("2007-11-07 17:21:37"), QVariant(), 3, 125000);
    addSale(QStringLiteral("bob"), QStringLiteral("2007-11-07 00:00:00"));
    addSale(QStringLiteral("Alice"), QVariant());
    addSale(QStringLiteral("carol"), QStringLiteral("2007-11-08 09:00:00"));
    QVERIFY(openForm());
    // Watches the model from here to the end of the test and reports a failure if it breaks the
    // rules of Qt's item models.
    QAbstractItemModelTester tester(m_form->lvw()->model());

    for (int i = 0; i < 4; ++i)
        QVERIFY2(!m_form->chkDate(i)->isChecked(), qPrintable(m_form->chkDate(i)->text()));
    QCOMPARE(members(), (QStringList{"Alice", "bob", "carol", "王五"}));

    const QStringList headers = {"ID",       "会员名称", "书籍类别", "书籍名称", "书籍数量",
                                 "卖书时间", "收入价格", "操作用户", "备注"};
    QHeaderView *header = m_form->lvw()->horizontalHeader();
    for (int c = 0; c < headers.size(); ++c) {
        QCOMPARE(m_form->lvw()->model()->headerData(c, Qt::Horizontal).toString(), headers.at(c));
        QCOMPARE(header->sectionSize(c), Pixels(c == 0 ? 1000 : 1440));
        // The mask drops the vertical flags, so the check is on the horizontal side alone. Number
        // columns are aligned left as well.
        QCOMPARE(m_form->lvw()->model()->index(0, c).data(Qt::TextAlignmentRole).toInt() &
                     Qt::AlignHorizontal_Mask,
                 int(Qt::AlignLeft));
    }
    // An empty note leaves only its own cell blank; numbers and dates in their
    // default forms, a date at midnight without its time.
    const QDateTime afternoon(QDate(2007, 11, 7), QTime(17, 21, 37));
    // Sale 1 is the last row: 125000 ten-thousandths show as 12.50, and its missing note as empty
    // text.
    QCOMPARE(row(3), (QStringList{"1", "王五", "文学", "红楼梦", "3", DisplayText(afternoon),
                                  "12.50", "admin", ""}));
    QCOMPARE(row(1).at(5), DisplayText(QDate(2007, 11, 7).startOfDay()));
    QVERIFY(!row(1).at(5).contains(u':'));
    QCOMPARE(row(0).at(5), QString()); // no date
    QCOMPARE(row(0).at(8), QStringLiteral("备注"));

    // Items are found by key "a" + ID.
    QCOMPARE(m_form->ListItem(QStringLiteral("a1")), 3);
    // Key to row: ID 3 is Alice, listed first. An unknown key gives -1, and key() goes the other
    // way, from row 2 to carol's a4.
    QCOMPARE(m_form->ListItem(QStringLiteral("a3")), 0);
    QCOMPARE(m_form->ListItem(QStringLiteral("a99")), -1);
    QCOMPARE(m_form->listModel()->key(2), QStringLiteral("a4"));
}

void tst_frmDaySell::periodAtItsEdges_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("toggle");
    QTest::addColumn<QString>("saleDate"); // empty for none
    QTest::addColumn<bool>("listed");
    // One day in the middle of a month, and one that is itself the first, where the month's lower
    // edge falls on today.
    const QDate mid(2024, 3, 15);
    const QDate first(2024, 3, 1);
    QTest::newRow("day_today_0000") << mid << 0 << "2024-03-15 00:00:00" << true;
    QTest::newRow("day_yesterday_2359") << mid << 0 << "2024-03-14 23:59:59" << false;
    // The week starts six days back: 15 March less six is 9 March, so its midnight is in and the
    // second before it is out.
    QTest::newRow("week_six_days_ago") << mid << 1 << "2024-03-09 00:00:00" << true;
    QTest::newRow("week_seven_days_ago") << mid << 1 << "2024-03-08 23:59:59" << false;
    // The week does not stop at today: a sale dated 21 March, six days ahead, is still listed.
    QTest::newRow("week_six_days_ahead") << mid << 1 << "2024-03-21 23:59:59" << true;
    QTest::newRow("month_first_of_month") << first << 2 << "2024-03-01 00:00:00" << true;
    // 2024 is a leap year, so this is the last second before March begins.
    QTest::newRow("month_last_of_previous_month") << first << 2 << "2024-02-29 23:59:59" << false;
    // A sale without a date belongs to no bounded period. Day, week and month leave it out, and
    // toggle 3 alone lists it.
    QTest::newRow("day_empty_date") << mid << 0 << "" << false;
    QTest::newRow("week_empty_date") << mid << 1 << "" << false;
    QTest::newRow("month_empty_date") << mid << 2 << "" << false;
    QTest::newRow("all_empty_date") << mid << 3 << "" << true;
}

void tst_frmDaySell::periodAtItsEdges()
{
    QFETCH(QDate, today);
    QFETCH(int, toggle);
    QFETCH(QString, saleDate);
    QFETCH(bool, listed);
    addSale(QStringLiteral("甲"), saleDate.isEmpty() ? QVariant() : QVariant(saleDate));
    QVERIFY(openForm());
    QCOMPARE(m_form->lvw()->model()->rowCount(), 1); // every sale at load
    QCOMPARE(m_form->lblSpan()->text(), QStringLiteral("全部日期"));
    // Set after opening, so the list at load has been checked before the pinned day plays any
    // part; the click below is the first to use it.
    m_form->setToday(today);
    QTest::mouseClick(m_form->chkDate(toggle), Qt::LeftButton);
    QCOMPARE(m_form->lvw()->model()->rowCount(), listed ? 1 : 0);
    // Under the toggles, the days the chosen one covers.
    const Period period = PeriodFromIndex(toggle);
    // The first ten characters are the day, as 2024-03-21 out of 2024-03-21 23:59:59. Empty text
    // gives an invalid date.
    const QDate saleDay = QDate::fromString(saleDate.left(10), Qt::ISODate);
    // The expected span depends on the sale's day just when the sale is listed; an empty list is
    // passed a null date.
    QCOMPARE(m_form->lblSpan()->text(), PeriodSpanText(period, today, listed ? saleDay : QDate()));
    // A check that does not go through PeriodSpanText: for 15 March the week's text has to begin
    // with 2024-03-09.
    if (period == Period::Week)
        QVERIFY(m_form->lblSpan()->text().startsWith(today.addDays(-6).toString(u"yyyy-MM-dd")));
}

void tst_frmDaySell::togglesActAsOneGroup()
{
    const QDate today = QDate::currentDate();
    // Noon keeps the sales away from both edges of their day.
    const auto at = [](const QDate &date) { return date.startOfDay().addSecs(12 * 3600); };
    addSale(QStringLiteral("今天"), at(today));
    addSale(QStringLiteral("三天前"), at(today.addDays(-3)));
    addSale(QStringLiteral("去年"), at(today.addYears(-1)));
    QVERIFY(openForm());
    // The signal stands for one run of the query, so its count shows how often a click made the
    // form read the database.
    QSignalSpy queries(m_form.data(), &frmDaySell::resultReplaced);
    // Lists the toggles that are down. Comparing it with a list of one number checks at once that
    // this toggle is down and the other three are up.
    const auto down = [this] {
        QList<int> pressed;
        for (int i = 0; i < 4; ++i)
            if (m_form->chkDate(i)->isChecked())
                pressed << i;
        return pressed;
    };
    struct Step
    {
        int toggle;
        // A negative number stands for the week's two rows: the sale of today and the one three
        // days old.
        int rows;
    };
    // Week before day, so that the month's count does not depend on the date.
    for (const Step step : {Step{1, -1}, Step{0, 1}, Step{3, 3}, Step{1, -1}}) {
        queries.clear();
        QTest::mouseClick(m_form->chkDate(step.toggle), Qt::LeftButton);
        QCOMPARE(down(), QList<int>{step.toggle});
        QCOMPARE(queries.size(), 1);
        if (step.rows >= 0)
            QCOMPARE(m_form->lvw()->model()->rowCount(), step.rows);
        else
            QCOMPARE(m_form->lvw()->model()->rowCount(), 2);
    }

    // A sale recorded meanwhile shows after the next click, also on the
    // toggle that is down already: it stays down and runs its query again.
    addSale(QStringLiteral("刚卖"), at(today));
    // Recording a sale does not touch the open list; the new row waits for the click.
    QCOMPARE(m_form->lvw()->model()->rowCount(), 2);
    queries.clear();
    QTest::mouseClick(m_form->chkDate(1), Qt::LeftButton);
    QCOMPARE(down(), QList<int>{1});
    QCOMPARE(queries.size(), 1);
    QCOMPARE(m_form->lvw()->model()->rowCount(), 3);

    // A change made by code runs the handler once, not once for each toggle it moves.
    queries.clear();
    // Two toggles change state here, 1 going up and 3 going down, yet one query is allowed.
    m_form->chkDate(3)->setChecked(true);
    QCOMPARE(down(), QList<int>{3});
    QCOMPARE(queries.size(), 1);
    QCOMPARE(m_form->lvw()->model()->rowCount(), 4);
    // The space bar presses a toggle as a click does.
    m_form->chkDate(0)->setFocus();
    // Cleared after the focus has moved, so that the key press alone is counted.
    queries.clear();
    QTest::keyClick(m_form->chkDate(0), Qt::Key_Space);
    QCOMPARE(down(), QList<int>{0});
    QCOMPARE(queries.size(), 1);
}

void tst_frmDaySell::totalsOfTheSalesShown()
{
    // 0.1 + 0.2 + 31.875 is exact in ten-thousandths, unlike in binary.
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd 10:00:00");
    addSale(QStringLiteral("甲"), today, QVariant(), 2, 1000);
    addSale(QStringLiteral("乙"), today, QVariant(), 3, 2000);
    addSale(QStringLiteral("丙"), QStringLiteral("2001-01-01 10:00:00"), QVariant(), 5, 318750);
    // A sale with nothing but a member name: it counts as a sale and adds nothing to copies or
    // money.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称) VALUES ('丁')")));
    // Returns count in the period of their own day: two copies of 丙's old
    // sale come back today, one came back long ago.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, "
                                      "退货时间) VALUES (3, 2, 127500, ?), (3, 1, 63750, "
                                      "'2001-01-02 09:00:00')"),
                       {today}));
    QVERIFY(openForm());
    // 2 + 3 + 5 copies make 10, and 1000 + 2000 + 318750 units make 32.175. The returns are 3
    // copies for 127500 + 63750 units, or 19.125, which leaves 7 copies and 13.05. At least two
    // decimals are shown, more where the amount needs them.
    QCOMPARE(m_form->lblTotals()->text(),
             QStringLiteral("共 4 笔销售    售出 10 本,金额 32.175    退货 3 本,退款 19.125    "
                            "净售 7 本,金额 13.05"));
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    // Today's sales bring 0.30, but the return made today refunds 12.75 for a sale of 2001, so the
    // net amount falls to -12.45 while 3 copies remain.
    QCOMPARE(m_form->lblTotals()->text(),
             QStringLiteral("共 2 笔销售    售出 5 本,金额 0.30    退货 2 本,退款 12.75    "
                            "净售 3 本,金额 -12.45"));
    // The returns do not change the list: it shows what was sold.
    QCOMPARE(m_form->lvw()->model()->rowCount(), 2);
    // With both tables empty the sums have no rows to add up, and the line must still show zeros,
    // not blanks.
    m_db->exec(QStringLiteral("DELETE FROM tblBookSell"));
    m_db->exec(QStringLiteral("DELETE FROM tblBookReturn"));
    QTest::mouseClick(m_form->chkDate(3), Qt::LeftButton);
    QCOMPARE(
        m_form->lblTotals()->text(),
        QStringLiteral(
            "共 0 笔销售    售出 0 本,金额 0.00    退货 0 本,退款 0.00    净售 0 本,金额 0.00"));
    // The line stands under the list, inside the form.
    QVERIFY(m_form->lblTotals()->isVisible());
    QVERIFY(m_form->lblTotals()->geometry().top() >= m_form->lvw()->geometry().bottom());
    QVERIFY(m_form->lblTotals()->geometry().bottom() < m_form->height());
}

void tst_frmDaySell::totalsShowThePaymentsByKind()
{
    // Receipts of today in cash, by WeChat and without a kind, one of last
    // year by card: the kinds in the order of the shop's list.
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd 10:00:00");
    addSale(QStringLiteral("甲"), today, QVariant(), 1, 100000);
    // The numbered placeholder ?1 is used four times, so one bound value dates the four receipts
    // of today.
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblReceipt (卖书时间, 合计金额, 付款方式) VALUES "
                                  "(?1, 85000, '微信'), (?1, 100000, '现金'), (?1, 25000, "
                                  "'现金'), (?1, 10000, NULL), ('2001-01-01 10:00:00', "
                                  "500000, '银行卡')"),
                   {today}));
    QVERIFY(openForm());
    const QString all = m_form->lblTotals()->text();
    // The two cash receipts add up to 12.50. WeChat was entered first but comes after cash and
    // card, and the receipt without a kind stands last under a label of its own.
    QVERIFY2(all.endsWith(QStringLiteral("    付款: 现金 12.50, 银行卡 50.00, 微信 8.50, "
                                         "未记付款方式 1.00")),
             qPrintable(all));
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    const QString day = m_form->lblTotals()->text();
    // The card receipt is from 2001, so for today its kind disappears from the line instead of
    // showing zero.
    QVERIFY2(day.endsWith(QStringLiteral("净售 1 本,金额 10.00    付款: 现金 12.50, 微信 8.50, "
                                         "未记付款方式 1.00")),
             qPrintable(day));
}

void tst_frmDaySell::followsChangesWhenBroughtBack()
{
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd 10:00:00");
    addSale(QStringLiteral("甲"), today, QVariant(), 2, 10000);
    QVERIFY(openForm());
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    const QString before = m_form->lblTotals()->text();
    QVERIFY2(before.contains(QStringLiteral("退货 0 本")), qPrintable(before));

    // Another screen in front; meanwhile a copy comes back and another sale is made.
    m_window->findChild<QAction *>(QStringLiteral("mnuUnitSell"))->trigger();
    // Makes sure the other screen really is in front; otherwise the return to this form below
    // would prove nothing.
    QVERIFY(m_window->area()->activeSubWindow()->widget() != m_form);
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, "
                                      "退货时间) VALUES (1, 1, 5000, ?)"),
                       {today}));
    addSale(QStringLiteral("乙"), today, QVariant(), 1, 10000);
    QCOMPARE(m_form->lblTotals()->text(), before); // nothing runs behind the person's back

    // Brought to the front again: the same period, read again.
    m_window->findChild<QAction *>(QStringLiteral("mnuSellByDay"))->trigger();
    QCOMPARE(m_window->area()->activeSubWindow()->widget(), m_form.data());
    QVERIFY(m_form->chkDate(0)->isChecked());
    QCOMPARE(m_form->lvw()->model()->rowCount(), 2);
    // Copies 2 + 1 make 3 and the two amounts 2.00; the one copy returned takes off 0.50, leaving
    // 2 copies and 1.50.
    QCOMPARE(
        m_form->lblTotals()->text(),
        QStringLiteral("共 2 笔销售    售出 3 本,金额 2.00    退货 1 本,退款 0.50    净售 2 本,"
                       "金额 1.50"));
}

void tst_frmDaySell::listFollowsTheFormSize()
{
    QVERIFY(openForm());
    QMdiSubWindow *window = qobject_cast<QMdiSubWindow *>(m_form->parentWidget());
    QVERIFY(window);
    // The form opens filling the area, so the window is put in its normal state before it is given
    // sizes of its own.
    window->showNormal();
    // The second size is wider but lower, so width and height have to be followed separately.
    for (const QSize size : {QSize(700, 500), QSize(900, 420)}) {
        window->resize(size);
        QApplication::processEvents();
        // The list starts Pixels(600) from the top. Of the Pixels(1000) taken off the height, the
        // other 400 stay free below it for the totals line.
        QCOMPARE(m_form->lvw()->geometry(),
                 QRect(0, Pixels(600), m_form->width(), m_form->height() - Pixels(1000)));
        // The two buttons keep to the top right corner.
        QVERIFY(m_form->Command2()->geometry().right() < m_form->width());
        QVERIFY(m_form->Command2()->geometry().right() > m_form->width() - Pixels(300));
        QVERIFY(m_form->Command1()->geometry().right() < m_form->Command2()->x());
    }
    // Too low for the list: it keeps its size.
    const QRect before = m_form->lvw()->geometry();
    // 800 less the 1000 kept free would give the list a negative height, so it must be left as it
    // was.
    m_form->resize(m_form->width(), Pixels(800));
    QCOMPARE(m_form->lvw()->geometry(), before);
}

void tst_frmDaySell::printExportsTheRowsShown()
{
    QTemporaryDir out;
    // The export goes to a temporary folder, which is deleted with out when the test ends, so the
    // file has to be read before that.
    SetExportFolder(out.path());
    QVERIFY(openForm());
    // Nothing to print: nothing happens.
    QTest::mouseClick(m_form->Command1(), Qt::LeftButton);
    QVERIFY(m_desktop->openedFiles.isEmpty());
    QVERIFY(m_desktop->prompts.isEmpty());

    // Added after the form was opened on an empty table; the toggle clicked below brings them into
    // the list.
    addSale(QStringLiteral("乙"), QDate::currentDate().startOfDay());
    // A note that looks like a formula has to reach the workbook as the text =1+1, not as a number
    // worked out from it.
    addSale(QStringLiteral("甲"), QDate::currentDate().startOfDay().addSecs(3600),
            QStringLiteral("=1+1"));
    addSale(QStringLiteral("丙"), QStringLiteral("2001-01-01 10:00:00"));
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    // The database orders Chinese names by their code points: 乙 before 甲.
    QTest::mouseClick(m_form->Command1(), Qt::LeftButton);
    SetExportFolder(QString());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    QCOMPARE(m_desktop->openedFiles.size(), 1);
    QVERIFY2(
        QFileInfo(m_desktop->openedFiles.at(0)).fileName().startsWith(QStringLiteral("日销售 ")),
        qPrintable(m_desktop->openedFiles.at(0)));
    QString error;
    // One file was opened, so its lines are the first entry. If nothing could be read, value(0)
    // gives an empty list and the checks below fail without a crash.
    const QStringList lines = ReadWorkbooks(m_desktop->openedFiles, &error).value(0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString day = QDate::currentDate().toString(u"yyyy-MM-dd");
    // The export has its own layout: the date comes third, the user last under the header
    // CurrentUser, midnight is written out and 10.00 is the plain number 10. 丙 is missing because
    // its sale is from 2001.
    QCOMPARE(
        lines,
        (QStringList{
            R"x("ID","会员名称","卖书时间","书籍类别","书籍名称","书籍数量","收入价格","备注","CurrentUser")x",
            QStringLiteral(R"x(1,"乙",%1 00:00:00,"文学","红楼梦",1,10,"备注","admin")x").arg(day),
            QStringLiteral(R"x(2,"甲",%1 01:00:00,"文学","红楼梦",1,10,"=1+1","admin")x").arg(day),
        }));
}

void tst_frmDaySell::previewPrintsTheListAsShown()
{
    // Rows enough for three pages; the columns' headers head each.
    const QDate today = QDate::currentDate();
    // Names are padded to three digits, 会员000 to 会员149, and the times are a second apart, so that
    // each row can be told from the others in the printed text.
    for (int i = 0; i < 150; ++i)
        addSale(QStringLiteral("会员%1").arg(i, 3, 10, QChar(u'0')),
                today.startOfDay().addSecs(3600 + i), QVariant(), 1, 10000);
    addSale(QStringLiteral("去年的"), today.addYears(-1).startOfDay());
    QVERIFY(openForm());
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    QTest::mouseClick(m_form->cmdPreview(), Qt::LeftButton);
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    QCOMPARE(m_desktop->previews.size(), 1);
    QVERIFY(m_desktop->previews.at(0).title.startsWith(QStringLiteral("日销售")));

    QString error;
    int pages = 0;
    // The preview recorded a paint function and no pages. Running it here yields the printed text
    // and the number of pages.
    const QString printed = PrintedText(m_desktop->previews.at(0).paint, &error, &pages);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(pages >= 3, qPrintable(printed));
    // The period, every row shown and only those, the totals line.
    QVERIFY2(printed.contains(QStringLiteral("本日销售")), qPrintable(printed));
    QVERIFY2(printed.contains(today.toString(u"yyyy-MM-dd")), qPrintable(printed));
    // The first, a middle and the last row, so that a page lost anywhere along the way is likely
    // to show.
    for (const QString &member :
         {QStringLiteral("会员000"), QStringLiteral("会员077"), QStringLiteral("会员149")})
        QVERIFY2(printed.contains(member), qPrintable(member + u'\n' + printed));
    QVERIFY(!printed.contains(QStringLiteral("去年的")));
    QVERIFY2(Printed(printed, m_form->lblTotals()->text()), qPrintable(printed.right(500)));
    QVERIFY(Printed(printed, QStringLiteral("共 150 笔销售")));
    // The members are called 会员 and a number, so 会员名称 can come from the column headers alone, and
    // it must occur at least once for each page.
    QVERIFY2(printed.count(QStringLiteral("会员名称")) >= pages, qPrintable(printed));
    QVERIFY2(Printed(printed, QStringLiteral("第 3 页")), qPrintable(printed.right(500)));

    // A long list asks first; 否, the default, previews nothing.
    QVERIFY(m_db->exec(
        QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5000) "
            "INSERT INTO tblBookSell (会员名称, 卖书时间) SELECT 'x', ? FROM n"),
        {today.startOfDay()}));
    // Reads the list again with the 5000 rows just inserted: 150 + 5000 gives the 5150 in the
    // question.
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    // Forgets the preview recorded above, so the counts that follow start from zero.
    m_desktop->clear();
    QTest::mouseClick(m_form->cmdPreview(), Qt::LeftButton);
    QCOMPARE(m_desktop->prompts.size(), 1);
    QVERIFY(m_desktop->prompts.at(0).text.contains(QStringLiteral("5150 行")));
    QVERIFY(m_desktop->previews.isEmpty());
    // An answer is laid ready this time, so the question is met with yes and the preview goes
    // ahead.
    m_desktop->answers = {Desktop::Yes};
    QTest::mouseClick(m_form->cmdPreview(), Qt::LeftButton);
    QCOMPARE(m_desktop->previews.size(), 1);
}

void tst_frmDaySell::failedQueryIsAMessage()
{
    addSale(QStringLiteral("甲"), QStringLiteral("2001-01-01 10:00:00"));
    QVERIFY(openForm());
    // Dropped after the form has loaded, so opening succeeds and the next click is the first query
    // to fail.
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE tblBookSell")));
    QTest::mouseClick(m_form->chkDate(3), Qt::LeftButton);
    QCOMPARE(m_desktop->prompts.size(), 1);
    QVERIFY2(m_desktop->prompts.at(0).text.startsWith(QStringLiteral("无法读取销售记录")),
             qPrintable(m_desktop->prompts.at(0).text));
    // The row listed before is gone: after a failure the list is emptied, not left showing old
    // sales under the new period.
    QCOMPARE(m_form->lvw()->model()->rowCount(), 0);
    QVERIFY(m_form->chkDate(3)->isChecked());
    QTest::mouseClick(m_form->Command1(), Qt::LeftButton); // nothing to print
    QVERIFY(m_desktop->openedFiles.isEmpty());
}

void tst_frmDaySell::escapeCloses()
{
    QVERIFY(openForm());
    m_form->lvw()->setFocus();
    QTest::keyClick(m_form->lvw(), Qt::Key_Escape);
    // Closing may finish later in the event loop, so this retries until the form has been
    // destroyed, not just hidden.
    QTRY_VERIFY(!m_form);
    QVERIFY(m_window->area()->subWindowList().isEmpty());
}

QTEST_MAIN(tst_frmDaySell)
#include "tst_frmdaysell.moc"
