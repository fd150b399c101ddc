/*
 * Drives the member editor through its real widgets against a test database, then compares what
 * the person sees with what tblMember holds. The scripted desktop inherited from the base class
 * records messages and hands out queued answers, so an answer has to be queued before the action
 * that raises its question. init() runs before every test and every data row and stores the same
 * two levels and two groups; tests that need members insert their own. Lists are refilled when the
 * member window becomes active again, which several tests bring about by switching the active
 * child window.
 */
#include "ChildWindows.h"
#include "EditorHost.h"
#include "Session.h"
#include "clsCurrentDb.h"
#include "frmMember.h"
#include "frmMemberNote.h"
#include "frmStep.h"
#include "frmUnit.h"
#include "usrCombo.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTableView>

// The member editor: the required order, the group and level combos over
// the row's boxes, the editors it opens, and two copies editing one member.
class tst_frmMember : public EditorTestCase
{
    Q_OBJECT

private slots:
    void init();
    void controls();
    void requiredOrder_data();
    void requiredOrder();
    void unlistedGroupAndLevelSavedAsTyped();
    void editingThePhoneKeepsGroupAndLevel();
    void buttonsOpenTheirEditors_data();
    void buttonsOpenTheirEditors();
    void secondCopySavingTheSameMemberIsRefused();

private:
    QStringList storedMembers();
};

void tst_frmMember::init()
{
    // Qt Test calls this init() in place of the inherited one, so the base setup has to be called
    // by hand, before m_host and m_db are used.
    EditorTestCase::init();
    Session().CurrentUserName = QStringLiteral("admin");
    // Editors opened from the member form's buttons have to land in the host's area, where
    // buttonsOpenTheirEditors() looks for the active window.
    setChildWindowArea(m_host->area);
    // Rates are stored as whole ten-thousandths: 8500 is the rate 0.85.
    m_db->exec(QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('金卡', 8500), "
                              "('银卡', 9000)"));
    m_db->exec(QStringLiteral("INSERT INTO tblUnit (单位名称) VALUES ('一中'), ('二中')"));
}

QStringList tst_frmMember::storedMembers()
{
    // Ordering by ID lets the tests compare rows by position. Fields come joined by | and a NULL
    // reads <null>, so a member without a phone ends in |<null>.
    return m_db->dump(
        QStringLiteral("SELECT 会员名称, 会员单位, 会员等级, 手机 FROM tblMember ORDER BY ID"));
}

void tst_frmMember::controls()
{
    m_db->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位, 会员等级) VALUES "
                              "('张三', '二中', '银卡')"));
    frmMember *form = m_host->open(new frmMember);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("会员信息录入-2007 "));
    const QStringList labels = {QStringLiteral("备注:"),      QStringLiteral("*会员单位:"),
                                QStringLiteral("*会员等级:"), QStringLiteral("*会员名称:"),
                                QStringLiteral("年龄:"),      QStringLiteral("手机:"),
                                QStringLiteral("邮箱:"),      QStringLiteral("宅电:"),
                                QStringLiteral("职务:"),      QStringLiteral("住址:")};
    // Labels count from 1 and the list from 0, hence the i - 1.
    for (int i = 1; i <= 10; ++i)
        QCOMPARE(form->lblLabels(i)->text(), labels[i - 1]);
    QCOMPARE(form->Command1()->text(), QStringLiteral("新增"));
    QCOMPARE(form->Command2()->text(), QStringLiteral("新增"));
    QCOMPARE(form->Command3()->text(), QStringLiteral("会员特殊信息提醒"));
    QVERIFY(!form->txtFields(0)->isEnabled());
    // The argument is in twips, 15 to a pixel: 3720 gives 248.
    QCOMPARE(form->Dg()->y(), Pixels(3720));
    // The combos show the first member's group and level, from full lists.
    QCOMPARE(form->usrUnit()->Combo1()->count(), 2);
    QCOMPARE(form->usrStep()->Combo1()->count(), 2);
    // The stored member has the second group and the second level, so a combo left on the first
    // entry of its list would fail here.
    QCOMPARE(form->usrUnit()->text(), QStringLiteral("二中"));
    QCOMPARE(form->usrStep()->text(), QStringLiteral("银卡"));
}

void tst_frmMember::requiredOrder_data()
{
    QTest::addColumn<QStringList>("filled"); // level, group, name
    QTest::addColumn<QString>("focus");
    // The focus column holds the control that must get the focus. Level is checked before group,
    // and group before name, whatever the order on screen.
    QTest::newRow("all_empty") << QStringList{"", "", ""} << "usrStep";
    // The filled name does not help: the empty level is still reported first.
    QTest::newRow("name_only") << QStringList{"", "", "张三"} << "usrStep";
    QTest::newRow("level") << QStringList{"金卡", "", ""} << "usrUnit";
    QTest::newRow("level_group") << QStringList{"金卡", "一中", ""} << "txtFields(4)";
}

void tst_frmMember::requiredOrder()
{
    QFETCH(QStringList, filled);
    QFETCH(QString, focus);
    frmMember *form = m_host->open(new frmMember);
    QVERIFY(form);
    click(form->cmdAdd());
    form->usrStep()->setText(filled[0]);
    form->usrUnit()->setText(filled[1]);
    typeInto(form->nameBox(), filled[2]);
    click(form->cmdUpdate());
    // Exactly one message, although up to three fields are empty: the check stops at the first one
    // it finds.
    QCOMPARE(m_desktop->messageTexts(), QStringList{QStringLiteral("必填项,不允许为空!")});
    QCOMPARE(focusedControl(), focus);
    QVERIFY(form->IsAdding());
    QVERIFY(storedMembers().isEmpty());
}

void tst_frmMember::unlistedGroupAndLevelSavedAsTyped()
{
    frmMember *form = m_host->open(new frmMember);
    QVERIFY(form);
    click(form->cmdAdd());
    typeInto(form->nameBox(), QStringLiteral("李四"));
    // Both refusals are queued before the typing, because a question comes when the focus leaves a
    // combo holding a name its list lacks.
    m_desktop->answers << Desktop::No << Desktop::No;
    focusOn(form->usrStep());
    typeText(form->usrStep()->Combo1(), QStringLiteral("钻石卡"));
    focusOn(form->usrUnit());
    typeText(form->usrUnit()->Combo1(), QStringLiteral("三中"));
    click(form->cmdUpdate());
    QCOMPARE(m_desktop->prompts.size(), 2); // the two add-it questions, declined
    // Declining the question does not discard the name: the row keeps 三中 and 钻石卡 though neither is
    // in its own table.
    QCOMPARE(storedMembers(), QStringList{QStringLiteral("李四|三中|钻石卡|<null>")});
    QVERIFY(!form->IsAdding());
    QCOMPARE(form->usrUnit()->text(), QStringLiteral("三中"));
}

void tst_frmMember::editingThePhoneKeepsGroupAndLevel()
{
    m_db->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位, 会员等级) VALUES "
                              "('张三', '一中', '金卡'), ('王五', '二中', '银卡')"));
    frmMember *form = m_host->open(new frmMember);
    QVERIFY(form);
    click(form->cmdLast());
    // Coming back to the form refills the lists; the combos still show the row.
    m_host->area->setActiveSubWindow(nullptr);
    // Leaving the form and activating it again is what triggers the refill; activating a window
    // that is already active would not.
    m_host->area->setActiveSubWindow(form->subWindow());
    QCOMPARE(form->usrUnit()->text(), QStringLiteral("二中"));
    click(form->cmdEdit());
    typeInto(qobject_cast<QLineEdit *>(form->txtFields(6)), QStringLiteral("13800000000"));
    click(form->cmdUpdate());
    QVERIFY(m_desktop->prompts.isEmpty());
    // The untouched first row is compared too, so a save that reached the wrong member would show.
    QCOMPARE(storedMembers(), (QStringList{QStringLiteral("张三|一中|金卡|<null>"),
                                           QStringLiteral("王五|二中|银卡|13800000000")}));
}

void tst_frmMember::buttonsOpenTheirEditors_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("editor");
    QTest::newRow("group_empty") << "Command1"
                                 << ""
                                 << "frmUnit";
    QTest::newRow("group_typed") << "Command1"
                                 << "三中"
                                 << "frmUnit";
    QTest::newRow("level_empty") << "Command2"
                                 << ""
                                 << "frmStep";
    QTest::newRow("level_typed") << "Command2"
                                 << "钻石卡"
                                 << "frmStep";
    // A name starting with usr means no button is pressed: Tab leaves the combo, and answering Yes
    // to its question opens the editor.
    QTest::newRow("group_by_question") << "usrUnit"
                                       << "三中"
                                       << "frmUnit";
    QTest::newRow("level_by_question") << "usrStep"
                                       << "钻石卡"
                                       << "frmStep";
    QTest::newRow("reminders") << "Command3"
                               << ""
                               << "frmMemberNote";
}

void tst_frmMember::buttonsOpenTheirEditors()
{
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QString, editor);
    // With both tables empty the typed names are unlisted, and the single entry counted at the end
    // can only be the one saved here.
    m_db->exec(QStringLiteral("DELETE FROM tblStep"));
    m_db->exec(QStringLiteral("DELETE FROM tblUnit"));
    frmMember *form = m_host->open(new frmMember);
    QVERIFY(form);
    // An old name is left in both fields to show who writes them. Opening the group or level
    // editor must overwrite its own one, even with an empty text, while the reminders must leave
    // the group's alone.
    Session().PendingUnitName = Session().PendingStepName = QStringLiteral("以前的");
    const bool group = button == "Command1" || button == "usrUnit";
    usrCombo *combo = group ? form->usrUnit() : form->usrStep();
    if (button != "Command3") {
        focusOn(combo);
        typeText(combo->Combo1(), typed);
    }
    m_desktop->answers << Desktop::Yes;
    if (button.startsWith(u'u'))
        QTest::keyClick(combo->Combo1(), Qt::Key_Tab);
    else
        click(form->findChild<QPushButton *>(button));

    QWidget *front = m_host->area->activeSubWindow()->widget();
    // This comparison also guards the casts below: when it fails the test returns before front is
    // treated as a frmUnit or frmStep.
    QCOMPARE(front->metaObject()->className(), editor.toLatin1());
    if (editor == "frmMemberNote") {
        QCOMPARE(Session().PendingUnitName, QStringLiteral("以前的"));
        return;
    }
    QCOMPARE(group ? Session().PendingUnitName : Session().PendingStepName, typed);
    QLineEdit *name =
        group ? static_cast<frmUnit *>(front)->nameBox() : static_cast<frmStep *>(front)->nameBox();
    QCOMPARE(name->text(), typed);

    // Saved there, the new entry can be chosen back in the member form.
    if (typed.isEmpty())
        return;
    auto *opened = static_cast<RecordEditorForm *>(front);
    // Nothing is typed between Add and Update, since Add proposes the pending name by itself.
    click(opened->cmdAdd());
    click(opened->cmdUpdate());
    m_host->area->setActiveSubWindow(form->subWindow());
    QCOMPARE(combo->Combo1()->count(), 1);
    QCOMPARE(combo->Combo1()->itemText(0), typed);
}

void tst_frmMember::secondCopySavingTheSameMemberIsRefused()
{
    m_db->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位, 会员等级) VALUES "
                              "('张三', '一中', '金卡')"));
    frmMember *first = m_host->open(new frmMember);
    QVERIFY(first);
    // This connection has to outlive the second form, which works on it until its window is
    // deleted at the end.
    clsCurrentDb other(m_db->target());
    QVERIFY(other.isOpen());
    QPointer<frmMember> second = m_host->open(new frmMember(&other));
    QVERIFY(second);

    // The second copy is editing the member while the first saves it.
    m_host->area->setActiveSubWindow(second->subWindow());
    // Edit starts before the first copy saves, so the second copy goes on holding the row as it
    // was before 111.
    click(second->cmdEdit());
    m_host->area->setActiveSubWindow(first->subWindow());
    click(first->cmdEdit());
    typeInto(qobject_cast<QLineEdit *>(first->txtFields(6)), QStringLiteral("111"));
    click(first->cmdUpdate());
    QVERIFY(m_desktop->prompts.isEmpty());

    m_host->area->setActiveSubWindow(second->subWindow());
    typeInto(qobject_cast<QLineEdit *>(second->txtFields(6)), QStringLiteral("222"));
    click(second->cmdUpdate());
    QCOMPARE(m_desktop->prompts.size(), 1);
    QVERIFY(!m_desktop->prompts[0].text.isEmpty());
    QVERIFY(second->IsEditing());
    QCOMPARE(qobject_cast<QLineEdit *>(second->txtFields(6))->text(), QStringLiteral("222"));
    // The refused save must leave the first copy's 111 in the table while 222 stays in the box.
    QCOMPARE(storedMembers(), QStringList{QStringLiteral("张三|一中|金卡|111")});
    delete second->subWindow();
}

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included below.
QTEST_MAIN(tst_frmMember)
#include "tst_frmmember.moc"
