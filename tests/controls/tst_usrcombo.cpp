/*
 * Puts the usrCombo control through focus changes, keystrokes and mouse clicks, and checks the
 * question on leaving, the Click signal, Enter, the fixed height and the filling of the list. The
 * interactive tests show a Host, tab into the combo and then act on the inner QComboBox, while a
 * ScriptedDesktop holds the answers and records the prompts. The filling tests instead put rows
 * into a TestDb, set a user name in the session and call DataShow() or show the control for the
 * first time. The session outlives a test function, so cleanup() resets it between them.
 */
#include "ControlHost.h"
#include "ScriptedDesktop.h"
#include "Session.h"
#include "TestDb.h"
#include "usrCombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

struct Host : ControlHost<usrCombo>
{
    // The ControlHost base is complete before this initialiser runs, so control can already be
    // read here.
    usrCombo *const combo = control;
    // Keyboard focus sits on this inner box, not on the usrCombo around it, so keys are sent to it
    // and focusWidget() is compared with it.
    QComboBox *inner() const { return combo->Combo1(); }
};

class tst_UsrCombo : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    // QTest pairs the slots by name: the one ending in _data runs first and fills the table, then
    // its namesake runs once per row.
    void notInListAsksOnLeaving_data();
    void notInListAsksOnLeaving();
    void ownListOrAnotherWindowIsNotLeaving();
    void clickOnlyForChoiceFromList_data();
    void clickOnlyForChoiceFromList();
    void enterMovesOnUnlessHostDiscardsIt_data();
    void enterMovesOnUnlessHostDiscardsIt();
    void fixedHeightFullWidth();
    void dataShowWhileLoggedOutChangesNothing();
    void fillsFromFirstColumn_data();
    void fillsFromFirstColumn();
    void boundValueFiltersTheList();
    void failingSourceKeepsTheList();
    void fillsItselfWhenFirstShown();
};

// Rows of a small table whose first column fills the lists; the second is a
// kind to filter by.
bool addRows(TestDb &db, const QVariantList &names, const QString &kind = QStringLiteral("书"))
{
    // IF NOT EXISTS lets one test call this repeatedly to add rows of different kinds to the same
    // table.
    if (!db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tblList(ID INTEGER PRIMARY KEY, "
                                "名称 TEXT, 类 TEXT)")))
        return false;
    for (const QVariant &name : names) {
        // Binding the values keeps an apostrophe, as in the kind O'Brien, out of the SQL text. A
        // failing insert ends the loop, and the rows before it stay in the table.
        if (!db.exec(QStringLiteral("INSERT INTO tblList(名称, 类) VALUES (?, ?)"), {name, kind}))
            return false;
    }
    return true;
}

// ID grows with each insert, so the expected lists can be written in the order in which the names
// were added.
const QString ListSource = QStringLiteral("Select 名称 from tblList order by ID");

void tst_UsrCombo::cleanup()
{
    // Runs after each data row too, and also after a failed one. Without it the user name set by a
    // filling test would still be there for a test that needs the logged-out state.
    Session() = SessionState();
}

void tst_UsrCombo::notInListAsksOnLeaving_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer"); // 0: no question expected
    QTest::addColumn<int>("opened");

    // The first five rows share this list. An answer of 0 works as the mark for no question only
    // because Yes and No are both non-zero.
    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四")};
    QTest::newRow("listed_entry") << names << "李四" << 0 << 0;
    QTest::newRow("empty_text") << names << "" << 0 << 0;
    // The typed text is the beginning of 李四, so a match on part of an entry would wrongly pass as
    // listed.
    QTest::newRow("part_of_entry") << names << "李" << int(Desktop::No) << 0;
    QTest::newRow("unlisted_no") << names << "王五" << int(Desktop::No) << 0;
    QTest::newRow("unlisted_yes") << names << "王五" << int(Desktop::Yes) << 1;
    // ABC against abc must count as unlisted, so the comparison has to respect letter case, which
    // a default QComboBox completion does not.
    QTest::newRow("other_letter_case") << QStringList{"ABC"} << "abc" << int(Desktop::No) << 0;
    // Guards against looking the text up in a joined list: "A|B" would be found in the entries A
    // and B strung together with a bar, yet it is neither of them.
    QTest::newRow("across_two_entries") << QStringList{"A", "B"} << "A|B" << int(Desktop::No) << 0;
    // With no entries, non-empty text is unlisted and is asked about, while empty text in the next
    // row still passes silently.
    QTest::newRow("empty_list") << QStringList() << "王五" << int(Desktop::Yes) << 1;
    QTest::newRow("empty_list_empty_text") << QStringList() << "" << 0 << 0;
}

void tst_UsrCombo::notInListAsksOnLeaving()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(int, opened);
    ScriptedDesktop desktop;
    if (answer)
        desktop.answers << answer;
    Host host;
    host.inner()->addItems(entries);
    // Adding items to an empty QComboBox makes the first one current and shows its text, so the
    // box is emptied before typing starts.
    host.combo->setText(QString());
    QVERIFY(host.show());
    // The spies are attached after the first show, so they count only what typing and leaving
    // bring about.
    QSignalSpy noData(host.combo, &usrCombo::NoDataOpenForm);
    QSignalSpy clicks(host.combo, &usrCombo::Click);

    host.tabIn();
    TypeText(host.inner(), typed);
    QTest::keyClick(host.inner(), Qt::Key_Tab);

    // The focus moves on in every row: neither answer holds the user in the box.
    QCOMPARE(QApplication::focusWidget(), host.after);
    if (answer) {
        QCOMPARE(desktop.prompts.size(), 1);
        QCOMPARE(desktop.prompts.first().text,
                 QStringLiteral("输入数据不数据库中不存在 是否要加入?"));
        // The comparison is exact, including the blank at the end of the title.
        QCOMPARE(desktop.prompts.first().title, QStringLiteral("Vellomar-2007 "));
        QCOMPARE(desktop.prompts.first().code, 36);
    } else {
        QVERIFY(desktop.prompts.isEmpty());
    }
    // Only Yes leads to NoDataOpenForm. Whatever the answer, the typed text stays, and typing does
    // not count as a Click.
    QCOMPARE(noData.count(), opened);
    QCOMPARE(host.combo->text(), typed);
    QCOMPARE(clicks.count(), 0);
}

void tst_UsrCombo::ownListOrAnotherWindowIsNotLeaving()
{
    ScriptedDesktop desktop;
    Host host;
    host.inner()->addItems({QStringLiteral("张三"), QStringLiteral("李四")});
    host.combo->setText(QString());
    QVERIFY(host.show());
    host.tabIn();
    // 王五 is not an entry, so any step below that were taken for leaving would record a prompt.
    TypeText(host.inner(), QStringLiteral("王五"));

    // The popup is a window of its own that takes over the input while it is open; opening and
    // closing it must not raise the question.
    host.inner()->showPopup();
    QVERIFY(host.inner()->view()->isVisible());
    host.inner()->hidePopup();
    QCOMPARE(QApplication::focusWidget(), host.inner());
    QVERIFY(desktop.prompts.isEmpty());

    // Activating a second window takes the focus away from the box, and coming back returns it to
    // the same place. Neither counts as leaving.
    QWidget other;
    QVERIFY(ShowActive(&other));
    QVERIFY(ShowActive(&host.window));
    QCOMPARE(QApplication::focusWidget(), host.inner());
    QVERIFY(desktop.prompts.isEmpty());

    // Tab is the real leaving. One prompt in total shows both that the question still comes and
    // that the earlier steps did not use it up.
    QTest::keyClick(host.inner(), Qt::Key_Tab);
    QCOMPARE(desktop.prompts.size(), 1);
    QCOMPARE(host.combo->text(), QStringLiteral("王五"));
}

void tst_UsrCombo::clickOnlyForChoiceFromList_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("text");

    // Click marks a choice made in the list by mouse or arrow key. Typing the very same entry, or
    // a setText() by the host, gives the same text but no Click.
    QTest::newRow("mouse_choice") << "mouse" << 1 << "李四";
    QTest::newRow("arrow_down") << "down" << 1 << "张三";
    QTest::newRow("entry_typed_then_tab") << "type_tab" << 0 << "李四";
    QTest::newRow("entry_typed_then_enter") << "type_enter" << 0 << "李四";
    QTest::newRow("text_set_by_host") << "set" << 0 << "李四";
}

void tst_UsrCombo::clickOnlyForChoiceFromList()
{
    QFETCH(QString, action);
    QFETCH(int, clicks);
    QFETCH(QString, text);
    ScriptedDesktop desktop;
    Host host;
    host.inner()->addItems({QStringLiteral("张三"), QStringLiteral("李四")});
    // With no current entry, arrow down goes from index -1 to 0 and so picks 张三. Had 张三 been left
    // current by addItems(), the key would go on to 李四.
    host.inner()->setCurrentIndex(-1);
    host.combo->setText(QString());
    QVERIFY(host.show());
    host.tabIn();
    QSignalSpy spy(host.combo, &usrCombo::Click);

    if (action == u"mouse") {
        host.inner()->showPopup();
        QAbstractItemView *list = host.inner()->view();
        QVERIFY(list->isVisible());
        // Row 1 is 李四. visualRect() answers in viewport coordinates, so the click has to go to the
        // viewport and not to the view itself.
        const QRect item = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
        QVERIFY(!list->isVisible());
    } else if (action == u"down") {
        QTest::keyClick(host.inner(), Qt::Key_Down);
    } else if (action == u"type_tab") {
        TypeText(host.inner(), QStringLiteral("李四"));
        QTest::keyClick(host.inner(), Qt::Key_Tab);
    } else if (action == u"type_enter") {
        TypeText(host.inner(), QStringLiteral("李四"));
        QTest::keyClick(host.inner(), Qt::Key_Return);
        // Runs the queued events, so that whatever Enter left to the event loop has happened
        // before the checks.
        QCoreApplication::processEvents();
    } else {
        host.combo->setText(QStringLiteral("李四"));
    }

    QCOMPARE(spy.count(), clicks);
    QCOMPARE(host.combo->text(), text);
    // Each action ends with a text that is in the list, so the rows that leave the box must not
    // raise the question either.
    QVERIFY(desktop.prompts.isEmpty());
}

void tst_UsrCombo::enterMovesOnUnlessHostDiscardsIt_data()
{
    QTest::addColumn<bool>("discard");

    QTest::newRow("enter_kept") << false;
    QTest::newRow("enter_set_to_0") << true;
}

void tst_UsrCombo::enterMovesOnUnlessHostDiscardsIt()
{
    QFETCH(bool, discard);
    ScriptedDesktop desktop;
    Host host;
    QVERIFY(host.show());
    host.tabIn();
    QList<short> pressed;
    QWidget *focusDuringKeyPress = nullptr;
    // keyAscii is a reference, so a 0 written here gets back to the control. The focus is noted
    // inside the handler because it may have moved by the time keyClick() returns.
    connect(host.combo, &usrCombo::KeyPress, host.combo, [&](short &keyAscii) {
        pressed << keyAscii;
        focusDuringKeyPress = QApplication::focusWidget();
        if (discard)
            keyAscii = 0;
    });

    QSignalSpy okPressed(host.ok, &QPushButton::clicked);
    QTest::keyClick(host.inner(), Qt::Key_Return);
    QCoreApplication::processEvents();

    QCOMPARE(pressed, QList<short>{13});
    QCOMPARE(okPressed.count(), 0);
    // The host's handler runs while the box still has the focus; the move to the next control
    // comes afterwards and is dropped when the key was set to 0. In neither case does Enter click
    // the ok button.
    QCOMPARE(focusDuringKeyPress, host.inner());
    QCOMPARE(QApplication::focusWidget(),
             discard ? static_cast<QWidget *>(host.inner()) : static_cast<QWidget *>(host.after));
}

void tst_UsrCombo::fixedHeightFullWidth()
{
    QWidget form;
    auto *combo = new usrCombo(&form);
    combo->setGeometry(10, 10, 150, 40); // 600 twips asked
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The 40 pixels asked for are cut to 20, while the width of 150 is kept and the inner box
    // fills the whole control.
    QCOMPARE(combo->height(), 20);
    QCOMPARE(combo->Combo1()->geometry(), QRect(0, 0, 150, 20));
    QCOMPARE(combo->property("DataSource").toString(), QStringLiteral("Select * from tblCity"));
    // The description is stored as class info under the property's own name. If it were missing,
    // the index would be -1 and the value empty, so the comparison would fail without a crash.
    const QMetaObject *meta = combo->metaObject();
    QCOMPARE(QString::fromUtf8(meta->classInfo(meta->indexOfClassInfo("DataSource")).value()),
             QStringLiteral("填充的SQL语句"));
    QCOMPARE(combo->Combo1()->objectName(), QStringLiteral("Combo1"));
    // setProperty() returns true only for a declared property; a misspelt name would merely create
    // a dynamic one and return false.
    QVERIFY(combo->setProperty("Enabled", false));
    QVERIFY(!combo->Combo1()->isEnabled());
}

void tst_UsrCombo::dataShowWhileLoggedOutChangesNothing()
{
    ScriptedDesktop desktop;
    Host host;
    host.inner()->addItems({QStringLiteral("张三")});
    host.combo->setText(QStringLiteral("张三"));
    host.combo->setDataSource(QStringLiteral("Select 会员名称 from tblMember"));
    QVERIFY(host.show()); // the first show fills too

    host.combo->DataShow();

    // A fill that had gone ahead would have emptied the text and replaced the entry, so both being
    // unchanged shows that DataShow() stopped early.
    QCOMPARE(host.inner()->count(), 1);
    QCOMPARE(host.combo->text(), QStringLiteral("张三"));
    QVERIFY(!HasCurrentDb()); // the database was not even looked for
    QVERIFY(desktop.prompts.isEmpty());
}

void tst_UsrCombo::fillsFromFirstColumn_data()
{
    QTest::addColumn<QVariantList>("names");
    QTest::addColumn<QStringList>("entries");

    // Null and empty values are left out, but duplicates are not merged: four rows give the two
    // entries A and A.
    QTest::newRow("null_empty_and_duplicates")
        << QVariantList{QVariant(), QString(""), "A", "A"} << QStringList{"A", "A"};
    QTest::newRow("query_order_kept")
        << QVariantList{"王五", "张三", "李四"} << QStringList{"王五", "张三", "李四"};
    // A query that yields nothing usable still clears the old entries.
    QTest::newRow("nothing_to_list") << QVariantList{QVariant()} << QStringList();
}

void tst_UsrCombo::fillsFromFirstColumn()
{
    QFETCH(QVariantList, names);
    QFETCH(QStringList, entries);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.isValid());
    QVERIFY(addRows(db, names));
    // DataShow() leaves the list alone while nobody is logged in, so a user name has to be set
    // first.
    Session().CurrentUserName = QStringLiteral("admin");
    usrCombo combo;
    // 旧 is absent from the new rows and must disappear; A returns in some rows, which shows that
    // the text is emptied even then.
    combo.Combo1()->addItems({QStringLiteral("旧"), QStringLiteral("A")});
    combo.setText(QStringLiteral("A"));
    combo.setDataSource(ListSource);
    QSignalSpy clicks(&combo, &usrCombo::Click);

    combo.DataShow();

    QStringList listed;
    for (int i = 0; i < combo.Combo1()->count(); ++i)
        listed << combo.Combo1()->itemText(i);
    QCOMPARE(listed, entries);
    QCOMPARE(combo.text(), QString()); // emptied, even though it was an entry
    QCOMPARE(combo.Combo1()->currentIndex(), -1);
    // Filling changes the current index and the text, but it is not a choice by the user, so no
    // Click is sent.
    QCOMPARE(clicks.count(), 0);
    QVERIFY(desktop.prompts.isEmpty());
}

void tst_UsrCombo::boundValueFiltersTheList()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.isValid());
    QVERIFY(addRows(db, {"甲"}, QStringLiteral("O'Brien")));
    // The kind O would match if the bound value were cut at its apostrophe, and 乙 would then turn
    // up between 甲 and 丙.
    QVERIFY(addRows(db, {"乙"}, QStringLiteral("O")));
    QVERIFY(addRows(db, {"丙"}, QStringLiteral("O'Brien")));
    Session().CurrentUserName = QStringLiteral("admin");
    usrCombo combo;
    const QString query = QStringLiteral("Select 名称 from tblList where 类 = ? order by ID");
    combo.setDataSource(query, {QStringLiteral("O'Brien")});

    combo.DataShow();

    QCOMPARE(combo.Combo1()->count(), 2);
    QCOMPARE(combo.Combo1()->itemText(0), QStringLiteral("甲"));
    QCOMPARE(combo.Combo1()->itemText(1), QStringLiteral("丙"));
    // The query is handed back with its question mark still in place, and the value separately, so
    // nothing has been merged into the SQL.
    QCOMPARE(combo.dataSource(), query);
    QCOMPARE(combo.dataSourceValues(), QVariantList{QStringLiteral("O'Brien")});
    QVERIFY(desktop.prompts.isEmpty());
}

void tst_UsrCombo::failingSourceKeepsTheList()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.isValid());
    Session().CurrentUserName = QStringLiteral("admin");
    usrCombo combo;
    combo.Combo1()->addItems({QStringLiteral("张三"), QStringLiteral("李四")});
    // 张 is only part of an entry, so finding it unchanged shows that the failed fill neither
    // emptied the text nor completed it.
    combo.setText(QStringLiteral("张"));
    // This table is never created, so the query fails before there are any rows to read.
    combo.setDataSource(QStringLiteral("Select 名称 from tblMissing"));

    combo.DataShow();

    QCOMPARE(desktop.prompts.size(), 1);
    QCOMPARE(desktop.prompts.first().code, 64);
    QVERIFY2(desktop.prompts.first().text.startsWith(QStringLiteral("无法读取下拉列表的内容:")),
             qPrintable(desktop.prompts.first().text));
    QCOMPARE(combo.Combo1()->count(), 2);
    QCOMPARE(combo.text(), QStringLiteral("张"));
}

void tst_UsrCombo::fillsItselfWhenFirstShown()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.isValid());
    QVERIFY(addRows(db, {"张三", "李四"}));
    Session().CurrentUserName = QStringLiteral("admin");
    Host host;
    host.combo->setDataSource(ListSource);
    // Setting the source alone does not fill the list. The two entries below come from show(),
    // with no call to DataShow() here.
    QCOMPARE(host.inner()->count(), 0);

    QVERIFY(host.show());

    QCOMPARE(host.inner()->count(), 2);
    QCOMPARE(host.inner()->itemText(0), QStringLiteral("张三"));
    QVERIFY(desktop.prompts.isEmpty());
}

// Supplies main() with a QApplication. The moc include below is needed because the Q_OBJECT class
// is defined in this source file rather than in a header.
QTEST_MAIN(tst_UsrCombo)
#include "tst_usrcombo.moc"
