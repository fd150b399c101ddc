/*
 * Checks how the reminders editor passes the member combo and the date picker into the row, and
 * how it reports an unknown member or a failed save. Two members come from init, while each test
 * adds its own reminders before opening the form. Failures are provoked through a second
 * connection, which removes the row or the whole table after the form has loaded its data. What
 * counts in the end is the stored row, read back by storedNotes.
 */
#include "EditorHost.h"
#include "Session.h"
#include "clsCurrentDb.h"
#include "frmMemberNote.h"
#include "usrCombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>

// The reminders editor: the member combo and the date picker copied into
// the row, its message for an unknown member, and its plain message box for a
// failed save.
class tst_frmMemberNote : public EditorTestCase
{
    Q_OBJECT

private slots:
    void init();
    void controlsAndTodayForAnEmptyTable();
    void editCopiesMemberAndDate();
    void unknownMemberIsTold();
    void failedSaveShowsThePlainMessage();

private:
    QStringList storedNotes();
};

void tst_frmMemberNote::init()
{
    EditorTestCase::init();
    Session().CurrentUserName = QStringLiteral("admin");
    // In this order entry 0 of the member combo is 张三 and entry 1 is 李四, which the tests choose by
    // index.
    m_db->exec(QStringLiteral("INSERT INTO tblMember (会员名称) VALUES ('张三'), ('李四')"));
}

// One string per reminder as member|for all|text|date. The check box reads 0 or 1, a text that was
// not filled <null>, and the date carries a time of 00:00:00.
QStringList tst_frmMemberNote::storedNotes()
{
    return m_db->dump(QStringLiteral(
        "SELECT 会员名, 全部会员提醒, 提醒内容, 提醒日期 FROM tblMemberNote ORDER BY ID"));
}

void tst_frmMemberNote::controlsAndTodayForAnEmptyTable()
{
    frmMemberNote *form = m_host->open(new frmMemberNote);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("tblMemberNote-2007 "));
    const QStringList labels = {QStringLiteral("*会员名:"), QStringLiteral("全部会员提醒:"),
                                QStringLiteral("*提醒内容:"), QStringLiteral("提醒日期:")};
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(form->lblLabels(i)->text(), labels[i - 1]);
    QVERIFY(form->chkFields(2));
    QVERIFY(qobject_cast<QPlainTextEdit *>(form->txtFields(3)));
    QCOMPARE(form->Dg()->y(), Pixels(1680));
    // With no row to take a date from, the picker starts at today, and that date goes into the
    // first reminder saved below.
    QCOMPARE(form->DTPicker1()->date(), QDate::currentDate());
    QCOMPARE(form->usrMember()->Combo1()->count(), 2);

    // Only the member is required; a new reminder gets the picker's date.
    click(form->cmdAdd());
    click(form->cmdUpdate());
    QCOMPARE(m_desktop->messageTexts(), QStringList{QStringLiteral("必填项,不允许为空!")});
    // The refused Update left the form in Adding, so choosing a member is enough for the next
    // Update to save the same new row.
    chooseEntry(form->usrMember()->Combo1(), 1);
    click(form->cmdUpdate());
    QCOMPARE(storedNotes(),
             QStringList{QStringLiteral("李四|0|<null>|") +
                         QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(" 00:00:00")});
}

// Changes the member before Edit and the date after it, and expects both in the row's own boxes as
// well as in the table.
void tst_frmMemberNote::editCopiesMemberAndDate()
{
    m_db->exec(QStringLiteral("INSERT INTO tblMemberNote (会员名, 提醒内容, 提醒日期) VALUES "
                              "('张三', '生日', '2024-03-05 00:00:00')"));
    frmMemberNote *form = m_host->open(new frmMemberNote);
    QVERIFY(form);
    QCOMPARE(form->usrMember()->text(), QStringLiteral("张三"));
    QCOMPARE(form->DTPicker1()->date(), QDate(2024, 3, 5));

    // Typed while browsing, the member reaches the row with Edit.
    focusOn(form->usrMember());
    form->usrMember()->setText(QStringLiteral("李四"));
    click(form->cmdEdit());
    QCOMPARE(qobject_cast<QLineEdit *>(form->txtFields(1))->text(), QStringLiteral("李四"));
    form->DTPicker1()->setDate(QDate(2024, 5, 1));
    // Looks only for the year in the row's box; the whole date is compared in the stored row after
    // Update.
    QVERIFY(qobject_cast<QLineEdit *>(form->txtFields(4))->text().contains(QStringLiteral("2024")));
    // The reminder was inserted without a value for this box and shows it unticked, so one click
    // ticks it and the stored value becomes 1.
    click(form->chkFields(2));
    click(form->cmdUpdate());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    QCOMPARE(storedNotes(), QStringList{QStringLiteral("李四|1|生日|2024-05-01 00:00:00")});
}

// Answering Yes for an unknown member brings a second message asking for the member to be entered
// first, and the typed name stays in the combo.
void tst_frmMemberNote::unknownMemberIsTold()
{
    frmMemberNote *form = m_host->open(new frmMemberNote);
    QVERIFY(form);
    click(form->cmdAdd());
    focusOn(form->usrMember());
    typeText(form->usrMember()->Combo1(), QStringLiteral("王五"));
    m_desktop->answers << Desktop::Yes;
    QTest::keyClick(form->usrMember()->Combo1(), Qt::Key_Tab);
    QCOMPARE(m_desktop->messageTexts(),
             (QStringList{QStringLiteral("输入数据不数据库中不存在 是否要加入?"),
                          QStringLiteral(" 请您显输入 会员信息 Ctl+T")}));
    QCOMPARE(m_desktop->prompts[1].code, 64);
    QCOMPARE(form->usrMember()->text(), QStringLiteral("王五"));

    // The reminder is saved for that name all the same.
    m_desktop->clear();
    click(form->cmdUpdate());
    QVERIFY(m_desktop->prompts.isEmpty());
    QCOMPARE(storedNotes().size(), 1);
    // Only the start is compared, because the date at the end of the row is that of the day the
    // test runs.
    QVERIFY(storedNotes().first().startsWith(QStringLiteral("王五|")));
}

void tst_frmMemberNote::failedSaveShowsThePlainMessage()
{
    m_db->exec(QStringLiteral("INSERT INTO tblMemberNote (会员名, 提醒内容, 提醒日期) VALUES "
                              "('张三', '生日', '2024-03-05 00:00:00')"));
    frmMemberNote *form = m_host->open(new frmMemberNote);
    QVERIFY(form);
    // Another copy deletes the reminder meanwhile.
    clsCurrentDb other(m_db->target());
    // Deleted after the form has loaded the reminder, so the form still shows a row that Update
    // can no longer find.
    QVERIFY(other.ExeSql(QStringLiteral("DELETE FROM tblMemberNote")));

    click(form->cmdEdit());
    qobject_cast<QPlainTextEdit *>(form->txtFields(3))->setPlainText(QStringLiteral("改"));
    click(form->cmdUpdate());
    QCOMPARE(m_desktop->prompts.size(), 1);
    QCOMPARE(m_desktop->prompts[0].title, QStringLiteral("Vellomar"));
    QCOMPARE(m_desktop->prompts[0].code, 0);
    QVERIFY(!m_desktop->prompts[0].text.isEmpty());
    // A failed save must not throw away the edit: the form stays in Editing and the changed text
    // is still in its box.
    QVERIFY(form->IsEditing());
    QCOMPARE(qobject_cast<QPlainTextEdit *>(form->txtFields(3))->toPlainText(),
             QStringLiteral("改"));

    // A new reminder whose save fails stays in Adding with what was typed.
    click(form->cmdCancel());
    m_desktop->clear();
    // Without the table the insert is bound to fail, whatever the new reminder holds.
    QVERIFY(other.ExeSql(QStringLiteral("DROP TABLE tblMemberNote")));
    click(form->cmdAdd());
    chooseEntry(form->usrMember()->Combo1(), 0);
    click(form->cmdUpdate());
    QCOMPARE(m_desktop->prompts.size(), 1);
    QCOMPARE(m_desktop->prompts[0].title, QStringLiteral("Vellomar"));
    // The member chosen before the failure must still be there, so the save can be tried again
    // without entering it anew.
    QVERIFY(form->IsAdding());
    QCOMPARE(form->usrMember()->text(), QStringLiteral("张三"));
}

QTEST_MAIN(tst_frmMemberNote)
#include "tst_frmmembernote.moc"
