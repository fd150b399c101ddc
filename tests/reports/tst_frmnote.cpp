/*
 * Drives the reminders form with simulated clicks and keys against a temporary database, and reads
 * the results back from its text box and list. init() gives each test, and each data row of a
 * test, a fresh file and connection. A test normally stores its reminders with note() before the
 * form is loaded by load(), since loading reads the table; the last test puts the form in a window
 * host instead. It then clicks period toggles, or list entries through choose(), and compares the
 * names that shownMembers() picks out of the text.
 */
#include "ControlHost.h"
#include "FieldValue.h"
#include "PrintedText.h"
#include "RecordSet.h"
#include "ReportTextBox.h"
#include "ScriptedDesktop.h"
#include "TestDb.h"
#include "clsCurrentDb.h"
#include "frmNote.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

// The reminders viewer against a real file: the periods, the narrowing by the
// list, the load order and the toggles.
class tst_frmNote : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadShowsAllWithLastToggleDown();
    void periods_data();
    void periods();
    void allMembersEntryShowsOnlyFlagged();
    void memberThenPeriodShowsEveryMember();
    void memberWithNothingInPeriod();
    void emptyTable();
    void toggleDownStaysDown();
    void nameWithQuoteAndSemicolon();
    void resizeAndEscape();
    void previewPrintsTheRemindersShown();
    void followsChangesWhenBroughtBack();

private:
    // A date that is not valid stores none.
    bool note(const QString &member, const QDate &date, const QString &content = QString(),
              bool all = false);
    void load();
    // The member names of the blocks now shown, in order.
    QStringList shownMembers() const;
    void choose(const QString &entry);

    // Built in this order, since the connection opens the file and the form works through the
    // connection; cleanup() takes them down in reverse.
    std::unique_ptr<TestDb> m_file;
    std::unique_ptr<clsCurrentDb> m_db;
    // A QPointer because closing the form may delete it: the pointer then turns null by itself
    // instead of dangling.
    QPointer<frmNote> m_form;
};

void tst_frmNote::init()
{
    m_file = std::make_unique<TestDb>();
    QVERIFY(m_file->isValid());
    m_db = std::make_unique<clsCurrentDb>(m_file->target());
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->lastError().message));
}

void tst_frmNote::cleanup()
{
    // The form goes first, as it was given a bare pointer to the connection. If it is already gone
    // the pointer is null and delete does nothing.
    delete m_form;
    m_db.reset();
    m_file.reset();
}

bool tst_frmNote::note(const QString &member, const QDate &date, const QString &content, bool all)
{
    // Values are bound, so quotes and semicolons in a name or text stay data. A valid date is
    // stored as the start of its day, an invalid one as null.
    return m_file->exec(
        QStringLiteral("INSERT INTO tblMemberNote (会员名, 全部会员提醒, 提醒内容, "
                       "提醒日期) VALUES (?, ?, ?, ?)"),
        {member, all, content, date.isValid() ? QVariant(date.startOfDay()) : QVariant()});
}

void tst_frmNote::load()
{
    m_form = new frmNote(m_db.get());
    m_form->resize(900, 500);
    m_form->Form_Load();
    // A failed check in a helper returns from the helper only; the calling test goes on to its
    // next line.
    QVERIFY(ShowActive(m_form));
}

QStringList tst_frmNote::shownMembers() const
{
    QStringList names;
    // Each reminder shown has one line starting with this label, so the names found also count the
    // reminders. The padding is part of the match: if the form changed it, no name would be found.
    const QString label = QStringLiteral("会员名:         ");
    for (const QString &line : m_form->Text1()->text().split(QStringLiteral("\r\n"))) {
        if (line.startsWith(label))
            names << line.mid(label.size());
    }
    return names;
}

void tst_frmNote::choose(const QString &entry)
{
    const QList<QListWidgetItem *> found = m_form->List1()->findItems(entry, Qt::MatchExactly);
    // The entry must occur exactly once; a missing or doubled one fails here with its text.
    QVERIFY2(found.size() == 1, qPrintable(entry));
    QListWidget *list = m_form->List1();
    // visualItemRect() is in viewport coordinates, so the click has to go to the viewport and not
    // to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
    QCOMPARE(list->currentItem(), found.first());
}

void tst_frmNote::loadShowsAllWithLastToggleDown()
{
    const QDate today = QDate::currentDate();
    // Stored in an order that is neither the expected one nor its reverse, so the order shown must
    // come from the form. One reminder is old and one has no date, and both must still appear
    // under the last toggle.
    QVERIFY(note(QStringLiteral("王磊"), today.addYears(-2), QStringLiteral("旧")));
    QVERIFY(note(QStringLiteral("张伟"), today, QStringLiteral("续卡")));
    QVERIFY(note(QStringLiteral("李娜"), QDate(), QStringLiteral("无日期")));
    load();
    QCOMPARE(m_form->windowTitle(), QStringLiteral("会员提醒-2007 "));
    QCOMPARE(m_form->Label1()->text(), QStringLiteral("设定期限开关,查看对应提醒"));
    const QStringList captions = {"本日提醒", "本周提醒", "本月提醒", "全部提醒"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(m_form->chkDate(i)->text(), captions[i]);
        QCOMPARE(m_form->chkDate(i)->isChecked(), i == 3);
        if (i > 0) // left to right in index order, then the close button
            QVERIFY(m_form->chkDate(i)->x() > m_form->chkDate(i - 1)->x());
    }
    QVERIFY(m_form->Command1()->x() > m_form->chkDate(3)->x());
    QCOMPARE(m_form->Command1()->text(), QStringLiteral("关闭"));
    QCOMPARE(shownMembers(), (QStringList{"张伟", "李娜", "王磊"}));
    QStringList entries;
    for (int i = 0; i < m_form->List1()->count(); ++i)
        entries << m_form->List1()->item(i)->text();
    // After the fixed first entry, the list names the members in the same order as the text does.
    QCOMPARE(entries, (QStringList{"-全部会员-", "张伟", "李娜", "王磊"}));
    m_form->List1()->setFocus(Qt::TabFocusReason); // the focus alone narrows nothing
    QCOMPARE(shownMembers().size(), 3);
}

void tst_frmNote::periods_data()
{
    QTest::addColumn<int>("offset");        // days from today
    QTest::addColumn<QList<bool>>("shown"); // under each toggle, 0 to 3
    const QDate today = QDate::currentDate();
    // Comparing month numbers is enough for offsets of a week or less. On 30 January, three days
    // ahead is in February, so the month toggle must not show that reminder; on 10 January it
    // must.
    auto sameMonth = [&](int days) { return today.addDays(days).month() == today.month(); };
    QTest::newRow("today") << 0 << QList<bool>{true, true, true, true};
    QTest::newRow("three_days_ahead") << 3 << QList<bool>{false, true, sameMonth(3), true};
    // Six and seven days back are the two sides of the week's limit: the sixth day is in, the
    // seventh is out.
    QTest::newRow("six_days_ago") << -6 << QList<bool>{false, true, sameMonth(-6), true};
    QTest::newRow("seven_days_ago") << -7 << QList<bool>{false, false, sameMonth(-7), true};
    // Usually the same month of the year before, so the month toggle has to look at the year too.
    QTest::newRow("a_year_ago") << -365 << QList<bool>{false, false, false, true};
}

void tst_frmNote::periods()
{
    QFETCH(int, offset);
    QFETCH(QList<bool>, shown);
    QVERIFY(note(QStringLiteral("张伟"), QDate::currentDate().addDays(offset)));
    load();
    // The toggles are clicked one after another on the same form, so each click must also replace
    // the rows left by the one before.
    for (int index = 0; index < 4; ++index) {
        QTest::mouseClick(m_form->chkDate(index), Qt::LeftButton);
        QVERIFY(m_form->chkDate(index)->isChecked());
        QCOMPARE(shownMembers().size(), shown[index] ? 1 : 0);
    }
}

void tst_frmNote::allMembersEntryShowsOnlyFlagged()
{
    const QDate today = QDate::currentDate();
    // Only this reminder carries the flag for all members. The first list entry selects by that
    // flag and is no "show everything": 张伟's reminder disappears under it.
    QVERIFY(note(QStringLiteral("全体"), today, QStringLiteral("店庆"), true));
    QVERIFY(note(QStringLiteral("张伟"), today, QStringLiteral("续卡")));
    load();
    choose(QStringLiteral("-全部会员-"));
    QCOMPARE(shownMembers(), QStringList{"全体"});
    choose(QStringLiteral("张伟"));
    QCOMPARE(shownMembers(), QStringList{"张伟"});
}

void tst_frmNote::memberThenPeriodShowsEveryMember()
{
    const QDate today = QDate::currentDate();
    QVERIFY(note(QStringLiteral("张伟"), today));
    QVERIFY(note(QStringLiteral("李娜"), today));
    // Same month but last year, so it must stay out when the month toggle is clicked below.
    QVERIFY(note(QStringLiteral("王磊"), today.addYears(-1)));
    load();
    choose(QStringLiteral("张伟"));
    QCOMPARE(shownMembers(), QStringList{"张伟"});
    // A period click reads every member again and drops the narrowing, yet the highlight stays on
    // 张伟. The list can therefore point at one member while the text shows two.
    QTest::mouseClick(m_form->chkDate(2), Qt::LeftButton);
    QCOMPARE(shownMembers(), (QStringList{"张伟", "李娜"}));
    QCOMPARE(m_form->List1()->currentItem()->text(), QStringLiteral("张伟"));
    // A click on the highlighted entry narrows the new period's rows again.
    choose(QStringLiteral("张伟"));
    QCOMPARE(shownMembers(), QStringList{"张伟"});
}

void tst_frmNote::memberWithNothingInPeriod()
{
    QVERIFY(note(QStringLiteral("张伟"), QDate::currentDate()));
    QVERIFY(note(QStringLiteral("李娜"), QDate::currentDate().addYears(-1)));
    load();
    // The list keeps 李娜 although she has nothing today; choose() would fail if the period
    // shortened the list as well.
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    choose(QStringLiteral("李娜"));
    QCOMPARE(m_form->Text1()->text(), QString());
}

void tst_frmNote::emptyTable()
{
    load();
    // With no reminders the fixed entry is still there, and choosing it gives an empty text rather
    // than an error.
    QCOMPARE(m_form->List1()->count(), 1);
    QCOMPARE(m_form->List1()->item(0)->text(), QStringLiteral("-全部会员-"));
    QCOMPARE(m_form->Text1()->text(), QString());
    choose(QStringLiteral("-全部会员-"));
    QCOMPARE(m_form->Text1()->text(), QString());
}

void tst_frmNote::toggleDownStaysDown()
{
    load();
    // Stored after loading, so the reminder can only appear if the click below reads the table
    // again.
    QVERIFY(note(QStringLiteral("张伟"), QDate::currentDate()));
    // A click on the toggle that is down keeps it down and reads again.
    QTest::mouseClick(m_form->chkDate(3), Qt::LeftButton);
    QVERIFY(m_form->chkDate(3)->isChecked());
    QCOMPARE(shownMembers(), QStringList{"张伟"});
    QTest::mouseClick(m_form->chkDate(1), Qt::LeftButton);
    QVERIFY(m_form->chkDate(1)->isChecked());
    QVERIFY(!m_form->chkDate(3)->isChecked());
    QVERIFY(!m_form->chkDate(0)->isChecked());
}

void tst_frmNote::nameWithQuoteAndSemicolon()
{
    // The name holds the quote and the separator of SQL. It must match its own row when chosen,
    // and the final count of 2 shows that neither row was lost.
    const QString name = QStringLiteral("O'Brien; DELETE FROM tblMemberNote");
    QVERIFY(note(name, QDate::currentDate(), QStringLiteral("it's;")));
    QVERIFY(note(QStringLiteral("张伟"), QDate::currentDate()));
    load();
    choose(name);
    QCOMPARE(shownMembers(), QStringList{name});
    QVERIFY(m_form->Text1()->text().contains(QStringLiteral("提醒内容         it's;\r\n")));
    QCOMPARE(m_file->scalar(QStringLiteral("SELECT count(*) FROM tblMemberNote")).toInt(), 2);
}

void tst_frmNote::resizeAndEscape()
{
    load();
    m_form->resize(800, 400);
    // At 15 twips to the pixel, 600 / 15 = 40. The list and the text start below this strip and
    // fill the rest: 400 - 40 = 360 high.
    const int top = 40; // 600 twips
    QCOMPARE(m_form->Text1()->geometry().right(), m_form->width() - 1);
    QCOMPARE(m_form->Text1()->height(), m_form->height() - top);
    QCOMPARE(m_form->List1()->height(), m_form->height() - top);
    // Too small a height is skipped; the width still follows.
    m_form->resize(700, 20);
    // 20 - 40 would be negative, so the height stays at the earlier 360. QRect::right() is the
    // last column inside, hence 699 for a width of 700.
    QCOMPARE(m_form->Text1()->height(), 400 - top);
    QCOMPARE(m_form->Text1()->geometry().right(), 699);

    m_form->List1()->setFocus();
    QTest::keyClick(m_form->List1(), Qt::Key_Escape);
    // Closing may hide the form or delete it, and perhaps only once events are handled, so either
    // outcome is accepted and waited for.
    QTRY_VERIFY(!m_form || !m_form->isVisible());
}

void tst_frmNote::previewPrintsTheRemindersShown()
{
    // Has to exist before the preview click, because the preview is collected in it instead of
    // opening a window.
    ScriptedDesktop desktop;
    const QDate today = QDate::currentDate();
    QVERIFY(note(QStringLiteral("张伟"), today, QStringLiteral("续卡")));
    QVERIFY(note(QStringLiteral("李娜"), today.addDays(3), QStringLiteral("取书")));
    QVERIFY(note(QStringLiteral("王磊"), today.addYears(-2), QStringLiteral("旧")));
    load();
    QTest::mouseClick(m_form->chkDate(1), Qt::LeftButton);
    QTest::mouseClick(m_form->cmdPreview(), Qt::LeftButton);
    QCOMPARE(desktop.previews.size(), 1);
    QString error;
    // Runs the preview's paint function and takes the text from its output; the error is checked
    // first, so that a failed extraction is not mistaken for a missing reminder.
    const QString printed = PrintedText(desktop.previews.at(0).paint, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The period with its days, the reminders shown and their count.
    QVERIFY2(printed.contains(QStringLiteral("本周提醒")), qPrintable(printed));
    // The week also reaches forward: its printed days include the sixth day after today.
    QVERIFY2(printed.contains(today.addDays(6).toString(u"yyyy-MM-dd")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("续卡")) && printed.contains(QStringLiteral("取书")),
             qPrintable(printed));
    QVERIFY(!printed.contains(QStringLiteral("王磊")));
    QVERIFY2(Printed(printed, QStringLiteral("共 2 条提醒")), qPrintable(printed));
}

void tst_frmNote::followsChangesWhenBroughtBack()
{
    const QDate today = QDate::currentDate();
    QVERIFY(note(QStringLiteral("张伟"), today, QStringLiteral("续卡")));
    // The host takes the place of load() here, since the form must lose and regain the front to
    // another window.
    ChildWindowHost host(m_form = new frmNote(m_db.get()));
    m_form->Form_Load();
    QVERIFY(host.show());
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    QCOMPARE(shownMembers(), QStringList{QStringLiteral("张伟")});

    // A reminder due today is added in the reminders editor meanwhile.
    host.bringOtherToFront();
    QVERIFY(note(QStringLiteral("李娜"), today, QStringLiteral("取书")));
    host.bringFormToFront();
    // Coming back to the front reads the table again but keeps the chosen period, and the new
    // member joins the list as well as the text.
    QVERIFY(m_form->chkDate(0)->isChecked());
    QCOMPARE(shownMembers(), (QStringList{QStringLiteral("张伟"), QStringLiteral("李娜")}));
    QVERIFY(!m_form->List1()->findItems(QStringLiteral("李娜"), Qt::MatchExactly).isEmpty());
    // Deleted while host still exists, as host is destroyed on return; cleanup() then finds a null
    // pointer.
    delete m_form;
}

QTEST_MAIN(tst_frmNote)
#include "tst_frmnote.moc"
