/*
 * Checks the window that lists groups and members and shows their purchase reports, against a
 * temporary database file. A test adds its rows with member and purchase, calls load, and then
 * picks entries with real clicks through choose, since the lists are filled when the form loads.
 * The report of one entry is ready at once, while the report of all entries is built in slices on
 * the event loop and has to be waited for through runningReport. Most expected texts are put
 * together from UnitDetail and UserDetail, the reports of single entries. The form works on the
 * connection in m_db, so cleanup deletes it before the connection and the file.
 */
#include "ControlHost.h"
#include "PrintedText.h"
#include "ReportBatch.h"
#include "ReportForm.h"
#include "ReportTextBox.h"
#include "ReportTexts.h"
#include "ScriptedDesktop.h"
#include "TestDb.h"
#include "clsCurrentDb.h"
#include "frmTi.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

// The group and member purchases against a real file: the lists, the reports
// of one entry and of all, built in slices with their progress.
class tst_frmTi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsOnLoad();
    void oneGroupAndOneMember();
    void allGroupsIncludeGroupsWithoutPurchases();
    void allMembersInListOrder();
    void longReportShowsProgressAndStops();
    void namesWithQuotesAndSemicolons();
    void resizeAndEscape();
    void previewPrintsTheReportShown();
    void followsChangesWhenBroughtBack();

private:
    // Both helpers return whether the insert worked instead of checking it themselves, so they
    // also serve inside the transaction of the long report.
    bool member(const QString &name, const QString &unit);
    bool purchase(const QString &member, const QString &kind, const QString &unit);
    void load();
    void choose(QListWidget *list, const QString &entry);
    QStringList entries(QListWidget *list) const;

    std::unique_ptr<TestDb> m_file;
    std::unique_ptr<clsCurrentDb> m_db;
    // Clears itself when the form is destroyed, so a test may close or delete the form and cleanup
    // then deletes nothing.
    QPointer<frmTi> m_form;
};

void tst_frmTi::init()
{
    m_file = std::make_unique<TestDb>();
    QVERIFY(m_file->isValid());
    m_db = std::make_unique<clsCurrentDb>(m_file->target());
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->lastError().message));
}

void tst_frmTi::cleanup()
{
    // The form holds the connection and the connection holds the file, so they are taken down in
    // that order.
    delete m_form;
    m_db.reset();
    m_file.reset();
}

bool tst_frmTi::member(const QString &name, const QString &unit)
{
    return m_file->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位) VALUES (?, ?)"),
                        {name, unit});
}

// A sale as the sale screen records it: the sale line and the tally row.
bool tst_frmTi::purchase(const QString &member, const QString &kind, const QString &unit)
{
    // The unit is written to the tally row only, so a group can have purchases though the member
    // is in no member table. If the sale line fails, && leaves the tally row out.
    return m_file->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 书籍类别, 书籍名称, "
                                       "书籍数量, 卖书时间) VALUES (?, ?, '书', 1, "
                                       "'2024-03-05 10:00:00')"),
                        {member, kind}) &&
           m_file->exec(QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) "
                                       "VALUES (?, ?, ?)"),
                        {member, kind, unit});
}

void tst_frmTi::load()
{
    // Form_Load is called by hand after the size is set and before the form is shown. Rows added
    // later are not in the lists yet.
    m_form = new frmTi(m_db.get());
    m_form->resize(1000, 500);
    m_form->Form_Load();
    QVERIFY(ShowActive(m_form));
}

// Clicks the entry with exactly this text, as a user would, instead of setting the row. That also
// works on the row already current, where setting it again would signal no change.
void tst_frmTi::choose(QListWidget *list, const QString &entry)
{
    const QList<QListWidgetItem *> found = list->findItems(entry, Qt::MatchExactly);
    // Exactly one match is wanted, so an entry missing or listed twice stops here with its name.
    QVERIFY2(found.size() == 1, qPrintable(entry));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
    QCOMPARE(list->currentItem(), found.first());
}

QStringList tst_frmTi::entries(QListWidget *list) const
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

void tst_frmTi::listsOnLoad()
{
    QVERIFY(m_file->exec(QStringLiteral("INSERT INTO tblUnit (单位名称) VALUES ('长河图书馆'), "
                                        "('星光中学')")));
    // 李娜 is added first but expected after 张伟, so the list does not follow the order of entry. By
    // character code 张 (U+5F20) comes before 李 (U+674E).
    QVERIFY(member(QStringLiteral("李娜"), QStringLiteral("星光中学")));
    QVERIFY(member(QStringLiteral("张伟"), QStringLiteral("星光中学")));
    QVERIFY(purchase(QStringLiteral("张伟"), QStringLiteral("小说"), QStringLiteral("星光中学")));
    load();
    QCOMPARE(m_form->windowTitle(), QStringLiteral("团体销售管理-2007 "));
    QCOMPARE(m_form->Label1()->text(), QStringLiteral("库中存储的团体的销售记录"));
    QCOMPARE(m_form->Label2()->text(), QStringLiteral("库存存储的会员的购书记录"));
    QCOMPARE(m_form->Command2()->text(), QStringLiteral("关闭"));
    // The group without purchases is not offered.
    QCOMPARE(entries(m_form->List1()), (QStringList{"-全部单位-", "星光中学"}));
    // Unlike the groups, a member without purchases is offered: 李娜 has none.
    QCOMPARE(entries(m_form->List2()), (QStringList{"-全部会员-", "张伟", "李娜"}));
    // The focus alone chooses nothing.
    m_form->List1()->setFocus(Qt::TabFocusReason);
    m_form->List2()->setFocus(Qt::TabFocusReason);
    // A report must wait for a choice; moving through the lists with Tab leaves the text empty.
    QCOMPARE(m_form->Text1()->text(), QString());
    // The two lists and the report stand side by side in this order.
    QVERIFY(m_form->List1()->x() < m_form->List2()->x());
    QVERIFY(m_form->List2()->x() < m_form->Text1()->x());
}

void tst_frmTi::oneGroupAndOneMember()
{
    QVERIFY(member(QStringLiteral("张伟"), QStringLiteral("星光中学")));
    // The fourth kind has a trailing space and must be counted with the plain A, giving 3 for A
    // and 1 for B.
    for (const char *kind : {"A", "B", "A", "A "})
        QVERIFY(
            purchase(QStringLiteral("张伟"), QString::fromUtf8(kind), QStringLiteral("星光中学")));
    load();
    choose(m_form->List1(), QStringLiteral("星光中学"));
    const QString unitReport = m_form->Text1()->text();
    QCOMPARE(unitReport, m_form->UnitDetail(QStringLiteral("星光中学")));
    // The empty line after B shows that no third kind follows.
    QVERIFY2(unitReport.contains("\r\nA  购买次数  3\r\nB  购买次数  1\r\n\r\n"),
             qPrintable(unitReport));
    choose(m_form->List2(), QStringLiteral("张伟"));
    QCOMPARE(m_form->Text1()->text(), m_form->UserDetail(QStringLiteral("张伟")));
    // The group's entry, still highlighted, brings its report back.
    choose(m_form->List1(), QStringLiteral("星光中学"));
    // The row in List1 has not changed since the first choice, so Qt reports no change of row; the
    // click itself has to bring the report back.
    QCOMPARE(m_form->Text1()->text(), unitReport);
}

void tst_frmTi::allGroupsIncludeGroupsWithoutPurchases()
{
    // The blanks around the second name decide the order. As stored it starts with a space and
    // sorts before 星光中学; trimmed, 长 (U+957F) would come after 星 (U+661F).
    QVERIFY(m_file->exec(QStringLiteral("INSERT INTO tblUnit (单位名称) VALUES ('星光中学'), "
                                        "(' 长河图书馆 ')")));
    QVERIFY(purchase(QStringLiteral("张伟"), QStringLiteral("小说"), QStringLiteral("星光中学")));
    load();
    choose(m_form->List1(), QStringLiteral("-全部单位-"));
    QTRY_VERIFY(!m_form->runningReport());
    // In the database's order of the names as stored, each trimmed.
    QCOMPARE(m_form->Text1()->text(), m_form->UnitDetail(QStringLiteral("长河图书馆")) +
                                          m_form->UnitDetail(QStringLiteral("星光中学")));
    // A group without purchases still gets its block, with an empty kind and a count of 0.
    QVERIFY(m_form->Text1()->text().contains(
        QStringLiteral("单位名称为:    长河图书馆\r\n购书类别为:   \r\n  购买次数  0\r\n")));
}

void tst_frmTi::allMembersInListOrder()
{
    QVERIFY(member(QStringLiteral("张伟"), QStringLiteral("星光中学")));
    // Stored with a trailing space, while the purchase below is recorded under the plain name; the
    // report has to match the two.
    QVERIFY(member(QStringLiteral("Li Na "), QStringLiteral("长河图书馆")));
    QVERIFY(member(QStringLiteral("孙丽"), QString()));
    QVERIFY(purchase(QStringLiteral("张伟"), QStringLiteral("小说"), QStringLiteral("星光中学")));
    QVERIFY(
        purchase(QStringLiteral("Li Na"), QStringLiteral("历史"), QStringLiteral("长河图书馆")));
    load();
    choose(m_form->List2(), QStringLiteral("-全部会员-"));
    QTRY_VERIFY(!m_form->runningReport());
    QString expected;
    // mid(1) skips the entry for all members. The names are trimmed as the report of all trims
    // them, and the list gives the order.
    for (const QString &name : entries(m_form->List2()).mid(1))
        expected += m_form->UserDetail(ReportTexts::TrimSpaces(name));
    QCOMPARE(m_form->Text1()->text(), expected);
    // The trimmed name finds its purchases; the member without any has the one-line tally.
    QVERIFY(expected.contains(QStringLiteral("会员名:         Li Na\r\n")));
    QVERIFY(expected.contains(QStringLiteral("\r\n历史  购买次数  1\r\n")));
    QVERIFY(expected.contains(
        QStringLiteral("会员名:         孙丽\r\n所属单位         \r\n购书类别为:   "
                       "\r\n  购买次数  0\r\n")));
}

void tst_frmTi::longReportShowsProgressAndStops()
{
    // Enough members that the report takes several slices.
    QVERIFY(m_file->connection().transaction(
        [&](DbError *) {
            // One transaction for the 60000 inserts, three to a member, spares a commit for each.
            // Returning false gives up at the first failure.
            for (int i = 0; i < 20000; ++i) {
                // Padded to four digits, so 会员0000 sorts first and is the entry right below the
                // one for all members. From 10000 on the numbers simply have five digits.
                if (!member(QStringLiteral("会员%1").arg(i, 4, 10, QChar(u'0')),
                            QStringLiteral("星光中学")) ||
                    !purchase(QStringLiteral("会员%1").arg(i, 4, 10, QChar(u'0')),
                              QStringLiteral("小说"), QStringLiteral("星光中学")))
                    return false;
            }
            return true;
        },
        nullptr));
    load();
    // Chosen with the keys: nothing has been built when the choice returns.
    m_form->List2()->setFocus();
    QTest::keyClick(m_form->List2(), Qt::Key_Down);
    // Down and Up end on row 0, so the keys choose the entry for all members just as a click does.
    QTest::keyClick(m_form->List2(), Qt::Key_Up);
    QCOMPARE(m_form->List2()->currentRow(), 0);
    QVERIFY(m_form->runningReport());
    QVERIFY(m_form->progressBar()->isVisible());
    // The progress counts members, one step for each.
    QCOMPARE(m_form->progressBar()->maximum(), 20000);
    // The window answers between slices: the text grows and the progress moves.
    QTRY_VERIFY(m_form->progressBar()->value() > 0);
    // The text shown so far begins with the first member's finished report, while the rest is
    // still being built.
    QVERIFY(m_form->Text1()->text().startsWith(m_form->UserDetail(QStringLiteral("会员0000"))));
    QVERIFY(m_form->runningReport());
    m_form->stopButton()->click();
    QVERIFY(!m_form->runningReport());
    QVERIFY(!m_form->progressBar()->isVisible());
    const QString stopped = m_form->Text1()->text();
    // Gives the event loop time to run a slice that might still be queued; the text must not grow
    // after the stop.
    QTest::qWait(50);
    QCOMPARE(m_form->Text1()->text(), stopped);
    // A click on the stopped entry builds it again.
    choose(m_form->List2(), QStringLiteral("-全部会员-"));
    // The row is the same as before the stop, so this start comes from the click and not from a
    // change of row.
    QVERIFY(m_form->runningReport());

    // Choosing another entry while a report is built replaces it.
    QTest::keyClick(m_form->List2(), Qt::Key_Down);
    // Down shows the single report of 会员0000, Home returns to row 0 and starts the long one again.
    QTest::keyClick(m_form->List2(), Qt::Key_Home);
    QVERIFY(m_form->runningReport());
    QTest::keyClick(m_form->List2(), Qt::Key_Down);
    // A single entry is built at once, so nothing is running as soon as the key returns.
    QVERIFY(!m_form->runningReport());
    QVERIFY(!m_form->runningReport());
    // Only the chosen member's report may be left, with no slice of the replaced one added to it.
    QCOMPARE(m_form->Text1()->text(), m_form->UserDetail(QStringLiteral("会员0000")));
}

void tst_frmTi::namesWithQuotesAndSemicolons()
{
    // Pasted into the text of a statement, the apostrophe would end the literal and the semicolon
    // the statement. As bound values they must come through the lists and both reports unchanged.
    const QString name = QStringLiteral("O'Brien; DROP TABLE tblMember");
    const QString unit = QStringLiteral("Joe's; \"Books\"");
    QVERIFY(m_file->exec(QStringLiteral("INSERT INTO tblUnit (单位名称) VALUES (?)"), {unit}));
    QVERIFY(member(name, unit));
    QVERIFY(purchase(name, QStringLiteral("a'b;c"), unit));
    load();
    QCOMPARE(entries(m_form->List1()), (QStringList{"-全部单位-", unit}));
    choose(m_form->List1(), unit);
    QVERIFY(m_form->Text1()->text().contains(QStringLiteral("\r\na'b;c  购买次数  1\r\n")));
    choose(m_form->List2(), name);
    QVERIFY(m_form->Text1()->text().contains(QStringLiteral("所属单位         ") + unit));
    choose(m_form->List1(), QStringLiteral("-全部单位-"));
    QTRY_VERIFY(!m_form->runningReport());
    // With one group in the file, the report of all groups is the same text as the report of that
    // group.
    QCOMPARE(m_form->Text1()->text(), m_form->UnitDetail(unit));
    choose(m_form->List2(), QStringLiteral("-全部会员-"));
    QTRY_VERIFY(!m_form->runningReport());
    QCOMPARE(m_form->Text1()->text(), m_form->UserDetail(name));
}

void tst_frmTi::resizeAndEscape()
{
    load();
    m_form->resize(900, 400);
    // At 15 twips to the pixel 800 twips are 53 pixels, so a form 400 high leaves 347 for the
    // lists and the text.
    const int below = 400 - 53; // 800 twips
    QCOMPARE(m_form->List2()->height(), below);
    QCOMPARE(m_form->List1()->height(), below);
    QCOMPARE(m_form->Text1()->height(), below);
    // QRect counts the right edge as x + width - 1, so a form 900 wide ends at 899.
    QCOMPARE(m_form->Text1()->geometry().right(), 899);
    m_form->resize(850, 30);
    // 30 - 53 would be negative, so the heights stay at 347 while the width still follows the
    // form.
    QCOMPARE(m_form->List2()->height(), below);
    QCOMPARE(m_form->Text1()->geometry().right(), 849);

    m_form->Text1()->setFocus();
    QTest::keyClick(m_form->Text1(), Qt::Key_Escape);
    // Closing may take a turn of the event loop and may destroy the form, so the pointer is tested
    // before it is used.
    QTRY_VERIFY(!m_form || !m_form->isVisible());
}

void tst_frmTi::previewPrintsTheReportShown()
{
    // This class sets up no scripted desktop in init, so the test makes its own before the click
    // that opens the preview.
    ScriptedDesktop desktop;
    QVERIFY(member(QStringLiteral("张伟"), QStringLiteral("星光中学")));
    QVERIFY(purchase(QStringLiteral("张伟"), QStringLiteral("小说"), QStringLiteral("星光中学")));
    load();
    choose(m_form->List2(), QStringLiteral("张伟"));
    QTest::mouseClick(m_form->cmdPreview(), Qt::LeftButton);
    // The preview is recorded, and its paint function is run below to collect the text.
    QCOMPARE(desktop.previews.size(), 1);
    QString error;
    const QString printed = PrintedText(desktop.previews.at(0).paint, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Headed by the entry it is of, then the report's lines.
    QVERIFY2(printed.contains(QStringLiteral("库存存储的会员的购书记录")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("星光中学")), qPrintable(printed));
    QVERIFY2(Printed(printed, QStringLiteral("小说  购买次数  1")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("书籍购买详情")), qPrintable(printed));
}

void tst_frmTi::followsChangesWhenBroughtBack()
{
    QVERIFY(member(QStringLiteral("张伟"), QStringLiteral("星光中学")));
    QVERIFY(purchase(QStringLiteral("张伟"), QStringLiteral("小说"), QStringLiteral("星光中学")));
    // The form is put into a host with a second window instead of being loaded by load, so that it
    // can lose and regain the front.
    ChildWindowHost host(m_form = new frmTi(m_db.get()));
    m_form->Form_Load();
    QVERIFY(host.show());
    choose(m_form->List2(), QStringLiteral("张伟"));
    QVERIFY(m_form->Text1()->text().contains(QStringLiteral("小说  购买次数  1")));

    // Meanwhile another screen sells to 张伟 and adds a member.
    host.bringOtherToFront();
    QVERIFY(member(QStringLiteral("李娜"), QStringLiteral("长河图书馆")));
    QVERIFY(purchase(QStringLiteral("张伟"), QStringLiteral("小说"), QStringLiteral("星光中学")));
    // The report still shows the old count: while the form is behind, changes in the file do not
    // reach it.
    QVERIFY(m_form->Text1()->text().contains(QStringLiteral("小说  购买次数  1")));
    host.bringFormToFront();
    // Coming to the front fills the list again with the new member in its sorted place.
    QCOMPARE(entries(m_form->List2()),
             (QStringList{QStringLiteral("-全部会员-"), QStringLiteral("张伟"),
                          QStringLiteral("李娜")}));
    // The entry shown stays chosen, its report as it is now.
    QCOMPARE(ChosenEntry(m_form->List2())->text(), QStringLiteral("张伟"));
    // The same entry is reported afresh: one purchase before and one added since make 2.
    QVERIFY(m_form->Text1()->text().contains(QStringLiteral("小说  购买次数  2")));
    // Deleted while the host still exists. m_form is null afterwards, and cleanup finds nothing to
    // delete.
    delete m_form;
}

QTEST_MAIN(tst_frmTi)
#include "tst_frmti.moc"
