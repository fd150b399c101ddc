/*
 * Exercises what the record editors have in common, mostly through frmBookKind on a test database.
 * Three probe forms cover what that editor lacks: logged hooks, memo, check and date boxes, and
 * selectors over hidden boxes. A test seeds rows, opens a form, acts through clicks and keys, and
 * compares the widgets, the recorded beeps and prompts, and the stored rows. Typed text waits in
 * the form until Update, a move, a refresh or a close saves it. Answers are queued before the
 * action that asks, and a form with its own connection is deleted before that connection ends.
 */
#include "ChildWindows.h"
#include "EditorHost.h"
#include "Session.h"
#include "clsCurrentDb.h"
#include "frmBookKind.h"
#include "usrCombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>

// The record editor template, driven through the category editor on a real
// database file: buttons and states, the key shortcuts, the moves with their
// beeps, the saves and what happens when one fails.
class tst_RecordEditorForm : public EditorTestCase
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared; one ending in _data supplies the rows for
    // the slot of the same name without the suffix.
    void layoutAtOpen();
    void emptyTable();
    void endsBeepAndStay();
    void keysMoveWhileBrowsing_data();
    void keysMoveWhileBrowsing();
    void keysAlsoReachTheFocusedControl();
    void keysIgnoredWhileAddingOrEditing_data();
    void keysIgnoredWhileAddingOrEditing();
    void escAndAltCClose_data();
    void escAndAltCClose();
    void deleteLandsOnTheFollowingRow_data();
    void deleteLandsOnTheFollowingRow();
    void typedWhileBrowsingIsSavedOnTheNextMove();
    void cancelAfterEditReturnsToSavedBookmarkOrFirstRow();
    void cancelAfterAddDropsTheNewRow();
    void gridPicksTheRow();
    void tabPassesThroughTheGrid_data();
    void tabPassesThroughTheGrid();
    void typingInTheGridDoesNotMove();
    void gridHoldsThePendingRow_data();
    void gridHoldsThePendingRow();
    void refreshRereadsTheTable();
    void closeSavesAPendingChange();
    void closeRightAfterAdd_data();
    void closeRightAfterAdd();
    void closeKeepsANewRowThatCannotBeSaved();
    void failedSaveAsksWhetherToGiveUp_data();
    void failedSaveAsksWhetherToGiveUp();
    void secondCopyConflictKeepsTypedValues();
    void failedLoadDoesNotOpen();
    void hooksRunAtTheirPoints();
    void otherBoxesAndEverySaveStep_data();
    void otherBoxesAndEverySaveStep();
    void selectorsShowTheCurrentRow();
    void selectorChoiceReachesTheRow();
    void listsComeFromTheFormsConnection();
    void tabGoesThroughTheFieldsFirst();

private:
    // Null leaves the editor on the shared connection that CurrentDb() gives.
    // secondCopyConflictKeepsTypedValues() passes one of its own, so that two copies edit the same
    // row over separate connections.
    frmBookKind *openEditor(clsCurrentDb *db = nullptr);
    static QString status(RecordEditorForm *form);
    // The command buttons the person sees, left to right.
    static QStringList shownCommands(RecordEditorForm *form);
};

namespace {

// The names stand from left to right, because shownCommands() sorts by position and the lists are
// compared in order.
const QStringList Browsing = {QStringLiteral("cmdAdd"), QStringLiteral("cmdEdit"),
                              QStringLiteral("cmdDelete"), QStringLiteral("cmdRefresh"),
                              QStringLiteral("cmdClose")};
// These two take the places of cmdAdd and cmdEdit, so the two sets are never shown together.
const QStringList AddingOrEditing = {QStringLiteral("cmdUpdate"), QStringLiteral("cmdCancel")};

// Tests take the first few with mid(0, n). Entry i is then record i + 1, which is why expected
// names are looked up with expected - 1.
const QStringList FiveNames = {QStringLiteral("小说"), QStringLiteral("诗歌"),
                               QStringLiteral("历史"), QStringLiteral("科普"),
                               QStringLiteral("童书")};

// Records where the template calls its hooks.
class ProbeForm : public RecordEditorForm
{
public:
    // The query reads the same table as frmBookKind, so seedCategories() serves this form too. The
    // first null is the connection, which leaves the probe on the shared one.
    ProbeForm()
        : RecordEditorForm(QStringLiteral("probe"),
                           QStringLiteral("select ID,书籍类别名称 from tblBookKind Order by ID"),
                           SaveStep::SaveAll, nullptr, nullptr)
    {
        // The closing true makes the field required; hooksRunAtTheirPoints() relies on it to have
        // Update stopped by an empty name.
        addTextField(1, QStringLiteral("书籍类别名称"), {1800, 405, 3375, 300}, true);
        setGridPlace(840, 2535);
    }
    // Public, because the test compares the log and clears it between phases.
    QStringList calls;

protected:
    void afterOpen() override { calls << QStringLiteral("afterOpen"); }
    void onActivate() override { calls << QStringLiteral("activate"); }
    void endOfAdd() override { calls << QStringLiteral("endOfAdd"); }
    void endOfEdit() override { calls << QStringLiteral("endOfEdit"); }
    bool startOfUpdate() override
    {
        // The number of messages so far goes into the entry. startOfUpdate:0 therefore proves that
        // the hook ran before the required-field check had complained.
        calls << QStringLiteral("startOfUpdate:%1").arg(desktopMessages());
        // True lets Update go on to its own checks.
        return true;
    }

private:
    static int desktopMessages()
    {
        // The cast holds only while the scripted desktop is the installed instance.
        return static_cast<ScriptedDesktop &>(Desktop::instance()).prompts.size();
    }
};

// The reminders' table has a yes/no column, a multi-line text and a date.
class NoteProbe : public RecordEditorForm
{
public:
    // The save step is a parameter so that otherBoxesAndEverySaveStep() can run the same form with
    // all three values.
    explicit NoteProbe(SaveStep step)
        : RecordEditorForm(
              QStringLiteral("notes"),
              QStringLiteral(
                  "select ID,会员名,全部会员提醒,提醒内容,提醒日期 from tblMemberNote Order by ID"),
              step, nullptr, nullptr)
    {
        // The first argument is the column's place in the query, with ID as 0: 提醒内容 is 3. The
        // fields are added in another order than the columns, so the number alone ties a box to
        // its column.
        memo = addMemoField(3, QStringLiteral("提醒内容"), {1800, 405, 3375, 900});
        all = addCheckField(2, QStringLiteral("全部会员提醒"), {5400, 405, 300, 300});
        member = addTextField(1, QStringLiteral("会员名"), {1800, 90, 1500, 300}, true);
        date = addTextField(4, QStringLiteral("提醒日期"), {3400, 90, 1500, 300});
        setGridPlace(1680, 3015);
        setDesignSize(7000, 6000);
    }
    QPlainTextEdit *memo;
    QCheckBox *all;
    QLineEdit *member;
    QLineEdit *date;
};

// A combo and a date picker over hidden boxes, as the reminders have them.
class SelectorProbe : public RecordEditorForm
{
public:
    // The copy mode decides when a selector's value goes into the row: at once with AtEveryChoice,
    // or only when Update is pressed with AtUpdate. The connection is passed on because the
    // combo's list is read through it.
    explicit SelectorProbe(SelectorField::Copy copy, clsCurrentDb *db = nullptr)
        : RecordEditorForm(
              QStringLiteral("selectors"),
              QStringLiteral(
                  "select ID,会员名,全部会员提醒,提醒内容,提醒日期 from tblMemberNote Order by ID"),
              SaveStep::SaveCurrent, db, nullptr)
    {
        // The list comes from tblMember while the row holds a plain name, so a stored member need
        // not be in the list.
        member = addLookupField(1, QStringLiteral("会员名"),
                                QStringLiteral("Select 会员名称 from tblMember"),
                                {1800, 405, 2000, 300}, true, copy);
        date = addDateField(4, QStringLiteral("提醒日期"), {1800, 765, 2000, 300}, copy);
        text = addMemoField(3, QStringLiteral("提醒内容"), {4000, 405, 2000, 600});
        setGridPlace(1680, 3015);
    }
    usrCombo *member;
    QDateEdit *date;
    QPlainTextEdit *text;
};

// The three notes differ on purpose: 张三 is listed and has a date, 李四 is listed without a date, and
// 王五 has a date but is missing from tblMember. The tests refer to them by position, first to last.
void seedNotes(TestDb &db)
{
    for (const QString &name : {QStringLiteral("张三"), QStringLiteral("李四")})
        db.exec(QStringLiteral("INSERT INTO tblMember (会员名称) VALUES (?)"), {name});
    db.exec(QStringLiteral("INSERT INTO tblMemberNote (会员名, 提醒内容, 提醒日期) VALUES "
                           "('张三', '一', '2024-03-05 00:00:00'), ('李四', '二', NULL), "
                           "('王五', '三', '2023-12-31 00:00:00')"));
}

QStringList storedNotes(TestDb &db)
{
    // Rows read member|text|date, with the date in its full stored form and NULL as <null>.
    return db.dump(
        QStringLiteral("SELECT 会员名, 提醒内容, 提醒日期 FROM tblMemberNote ORDER BY ID"));
}

} // namespace

frmBookKind *tst_RecordEditorForm::openEditor(clsCurrentDb *db)
{
    return m_host->open(new frmBookKind(db));
}

QString tst_RecordEditorForm::status(RecordEditorForm *form)
{
    return form->lblStatus()->text();
}

QStringList tst_RecordEditorForm::shownCommands(RecordEditorForm *form)
{
    QList<QPushButton *> buttons = form->picButtons()->findChildren<QPushButton *>();
    // findChildren() returns the buttons in order of creation, not of place, so they are sorted by
    // x first.
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    QStringList names;
    for (QPushButton *button : buttons) {
        // Asks whether the button would show once the form does, so the answer does not depend on
        // the form's own window being visible.
        if (button->isVisibleTo(form))
            names << button->objectName();
    }
    return names;
}

void tst_RecordEditorForm::layoutAtOpen()
{
    seedCategories(*m_db, FiveNames.mid(0, 3));
    frmBookKind *form = openEditor();
    QVERIFY(form);
    QMdiSubWindow *window = form->subWindow();
    QVERIFY(window);

    // The space at the end belongs to the title.
    QCOMPARE(window->windowTitle(), QStringLiteral("tblBookKind-2007 "));
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(status(form), QStringLiteral("Record: 1"));
    // Fitted into the main window's free area, from its top left corner.
    QCOMPARE(window->geometry(), QRect(QPoint(0, 0), m_host->area->viewport()->size()));

    // Dragging the window's corner does not resize it.
    const QSize fitted = window->size();
    // The mouse events go to the main window's handle in its own coordinates, so Qt itself finds
    // what lies under the pointer, as with a real drag. Events sent straight to the child window
    // would skip that step.
    QWindow *handle = m_host->main.windowHandle();
    // Two pixels in from the corner, where a resizable child window would take hold of its frame.
    const QPoint corner =
        window->mapTo(&m_host->main, QPoint(fitted.width() - 2, fitted.height() - 2));
    QTest::mousePress(handle, Qt::LeftButton, {}, corner);
    // Ten steps of 6 by 4 pixels add up to the 60 by 40 of the release, so the pointer does not
    // jump at the end.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(handle, corner - QPoint(6 * step, 4 * step));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, corner - QPoint(60, 40));
    QCOMPARE(window->size(), fitted);

    struct Expected
    {
        QPushButton *button;
        const char *caption;
        int x;
        bool visible;
    };
    // Update shares x = 4 with Add, and Cancel shares x = 81 with Edit; only one of each pair is
    // visible. The places follow each other by 77 pixels, the width of 73 and a gap of 4.
    const Expected commands[] = {
        {form->cmdAdd(), "添加(&A)", 4, true},      {form->cmdUpdate(), "更新(&U)", 4, false},
        {form->cmdEdit(), "编辑(&E)", 81, true},    {form->cmdCancel(), "取消(&C)", 81, false},
        {form->cmdDelete(), "删除(&D)", 158, true}, {form->cmdRefresh(), "刷新(&R)", 235, true},
        {form->cmdClose(), "关闭(&C)", 312, true},
    };
    for (const Expected &e : commands) {
        QCOMPARE(e.button->parentWidget(), form->picButtons());
        QCOMPARE(e.button->text(), QString::fromUtf8(e.caption));
        QCOMPARE(e.button->geometry(), QRect(e.x, 0, 73, 20));
        QCOMPARE(e.button->isVisibleTo(form), e.visible);
    }

    // Both strips docked at the bottom, picStatBox the lower one.
    QCOMPARE(form->picStatBox()->geometry(), QRect(0, form->height() - 20, form->width(), 20));
    QCOMPARE(form->picButtons()->geometry(), QRect(0, form->height() - 40, form->width(), 20));
    QCOMPARE(form->cmdFirst()->geometry(), QRect(0, 0, 23, 20));
    QCOMPARE(form->cmdPrevious()->geometry(), QRect(23, 0, 23, 20));
    QVERIFY(form->cmdFirst()->text().isEmpty());
    QVERIFY(!form->cmdFirst()->icon().isNull());

    // The resize rule, on the window's outer width, in twips.
    for (const int outer : {window->width(), 640, 777}) {
        // The height does not enter the horizontal rule. 640 and 777 are tried besides the opening
        // width so that a layout computed only once would fail.
        window->resize(outer, 420);
        const int outerTw = outer * 15;
        // At 640 pixels the width is 9600 twips; less 1500 that is 8100, so the label is 540
        // pixels wide. It starts at 46, after the two 23 pixel buttons on the left.
        QCOMPARE(form->lblStatus()->geometry(), QRect(46, 0, Pixels(outerTw - 1500), 19));
        QCOMPARE(form->cmdNext()->x(), Pixels(outerTw - 1500 + 700));
        // The button places may fall between pixels, for example 9140 / 15 at a width of 640, so
        // the expected value goes through Pixels() as well instead of being a fixed number.
        QCOMPARE(form->cmdLast()->x(), Pixels(outerTw - 1500 + 700 + 340));
        // The grid takes the free height down to the button strip.
        QCOMPARE(form->Dg()->geometry(), QRect(0, 56, form->width(), form->picButtons()->y() - 56));
        QVERIFY(form->cmdLast()->geometry().right() <= form->width());
    }
}

void tst_RecordEditorForm::emptyTable()
{
    frmBookKind *form = openEditor();
    QVERIFY(form);
    // On opening with no rows the label stays blank. It shows a negative number only after a later
    // move has failed to find a row, as below.
    QCOMPARE(status(form), QString());

    for (QPushButton *button :
         {form->cmdNext(), form->cmdPrevious(), form->cmdFirst(), form->cmdLast()})
        click(button);
    // With rows, running past either end beeps; without any there is no end to hit, so the moves
    // stay silent.
    QCOMPARE(m_desktop->beeps, 0);
    QVERIFY(m_desktop->prompts.isEmpty());
    click(form->cmdEdit()); // no row to edit
    QVERIFY(!form->IsEditing());
    QVERIFY(form->cmdAdd()->isVisible());

    // Cancel drops the only row again; First fails silently.
    click(form->cmdAdd());
    click(form->cmdCancel());
    // The new row exists in the record set before it is saved, so Cancel has to bring the count
    // back to 0.
    QCOMPARE(form->adoPrimaryRS()->recordCount(), 0);
    QVERIFY(form->adoPrimaryRS()->absolutePosition() < 0);
    QCOMPARE(status(form),
             QStringLiteral("Record: %1").arg(form->adoPrimaryRS()->absolutePosition()));
    QVERIFY(m_desktop->prompts.isEmpty());

    // Adding must still work after the cancelled attempt, when the set has no current row to start
    // from.
    click(form->cmdAdd());
    QCOMPARE(status(form), QStringLiteral("添加记录"));
    QVERIFY(form->IsAdding());
    typeInto(form->nameBox(), QStringLiteral("小说"));
    click(form->cmdUpdate());

    QVERIFY(m_desktop->prompts.isEmpty());
    QCOMPARE(storedCategories(*m_db), QStringList{QStringLiteral("小说")});
    // After Update the form stands on the row it has just saved.
    QCOMPARE(status(form), QStringLiteral("Record: 1"));
    QVERIFY(!form->IsAdding());
    QVERIFY(form->cmdAdd()->isVisible());
    QVERIFY(!form->cmdUpdate()->isVisible());
    QCOMPARE(shownCommands(form), Browsing);
    QCOMPARE(form->adoPrimaryRS()->recordCount(), 1);
}

void tst_RecordEditorForm::endsBeepAndStay()
{
    seedCategories(*m_db, FiveNames.mid(0, 3));
    frmBookKind *form = openEditor();
    QVERIFY(form);

    click(form->cmdPrevious());
    // The beeps are counted from the start of the test: one at the front end here, still one after
    // the ordinary moves, and two after trying to pass the last row.
    QCOMPARE(m_desktop->beeps, 1);
    QCOMPARE(status(form), QStringLiteral("Record: 1"));
    QCOMPARE(form->nameBox()->text(), FiveNames[0]);

    click(form->cmdNext());
    QCOMPARE(m_desktop->beeps, 1);
    click(form->cmdLast());
    QCOMPARE(status(form), QStringLiteral("Record: 3"));
    // Already on row 3 of 3, so this must beep and keep both the label and the box.
    click(form->cmdNext());
    QCOMPARE(m_desktop->beeps, 2);
    QCOMPARE(status(form), QStringLiteral("Record: 3"));
    QCOMPARE(form->nameBox()->text(), FiveNames[2]);
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_RecordEditorForm::keysMoveWhileBrowsing_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("expected");

    const Qt::KeyboardModifiers none;
    // Qt Test wants the streamed values to match the column types exactly. That is why keys are
    // cast to int and a single modifier is wrapped in Qt::KeyboardModifiers.
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    QTest::newRow("down") << 2 << int(Qt::Key_Down) << none << 3;
    QTest::newRow("ctrl_down") << 2 << int(Qt::Key_Down) << ctrl << 5;
    // Ctrl jumps to the end only when no Shift or Alt is held with it; with either, Down moves a
    // single row, here from 2 to 3.
    QTest::newRow("ctrl_shift_down") << 2 << int(Qt::Key_Down) << (ctrl | Qt::ShiftModifier) << 3;
    QTest::newRow("ctrl_alt_down") << 2 << int(Qt::Key_Down) << (ctrl | Qt::AltModifier) << 3;
    // The keypad flag only tells where the key sits, so it must not spoil the Ctrl jump.
    QTest::newRow("keypad_ctrl_down") << 2 << int(Qt::Key_Down) << (ctrl | Qt::KeypadModifier) << 5;
    QTest::newRow("page_down") << 2 << int(Qt::Key_PageDown) << none << 3;
    QTest::newRow("ctrl_page_down") << 2 << int(Qt::Key_PageDown) << ctrl << 5;
    QTest::newRow("up") << 4 << int(Qt::Key_Up) << none << 3;
    QTest::newRow("ctrl_up") << 4 << int(Qt::Key_Up) << ctrl << 1;
    QTest::newRow("shift_up") << 4 << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                              << 3;
    QTest::newRow("page_up") << 4 << int(Qt::Key_PageUp) << none << 3;
    QTest::newRow("ctrl_page_up") << 4 << int(Qt::Key_PageUp) << ctrl << 1;
    // Home and End go to the ends whatever modifiers are held, unlike the arrow and page keys.
    QTest::newRow("home") << 4 << int(Qt::Key_Home) << none << 1;
    QTest::newRow("ctrl_shift_home") << 4 << int(Qt::Key_Home) << (ctrl | Qt::ShiftModifier) << 1;
    QTest::newRow("end") << 2 << int(Qt::Key_End) << none << 5;
    QTest::newRow("alt_end") << 2 << int(Qt::Key_End) << Qt::KeyboardModifiers(Qt::AltModifier)
                             << 5;
    QTest::newRow("down_on_last_beeps") << 5 << int(Qt::Key_Down) << none << 5;
}

void tst_RecordEditorForm::keysMoveWhileBrowsing()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, expected);

    seedCategories(*m_db, FiveNames);
    frmBookKind *form = openEditor();
    QVERIFY(form);
    // start counts from 1 as the label does, while moveTo() counts from 0.
    QVERIFY(form->adoPrimaryRS()->moveTo(start - 1));
    // The box gets the focus first, so the test shows that the form sees the keys although another
    // control has the focus.
    QTest::mouseClick(form->nameBox(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form->nameBox());

    pressKey(Qt::Key(key), modifiers);

    QCOMPARE(status(form), QStringLiteral("Record: %1").arg(expected));
    QCOMPARE(form->nameBox()->text(), FiveNames[expected - 1]);
    // A beep is due only when the move fails. The one such row is down_on_last_beeps, which starts
    // and ends on 5; down goes from 2 to 3 and gives 0.
    QCOMPARE(m_desktop->beeps, start == expected && start == 5 ? 1 : 0);
    QVERIFY(m_desktop->prompts.isEmpty());
    // Moving by key must not take the focus away, or the next key would go elsewhere.
    QCOMPARE(QApplication::focusWidget(), form->nameBox());
}

void tst_RecordEditorForm::keysAlsoReachTheFocusedControl()
{
    seedCategories(*m_db, FiveNames);
    frmBookKind *form = openEditor();
    QVERIFY(form);
    // Index 2 is the third row, so Home has somewhere to move to.
    QVERIFY(form->adoPrimaryRS()->moveTo(2));
    QLineEdit *box = form->nameBox();
    QTest::mouseClick(box, Qt::LeftButton);

    // The form moves to the first row, then the box selects back to its start.
    box->setCursorPosition(box->text().size());
    pressKey(Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(status(form), QStringLiteral("Record: 1"));
    // The selected text is the first row's name, not the third's, which proves the order: the form
    // had already reloaded the box when the box handled the key.
    QCOMPARE(box->selectedText(), FiveNames[0]);

    pressKey(Qt::Key_End);
    QCOMPARE(status(form), QStringLiteral("Record: 5"));
    pressKey(Qt::Key_Home);
    QCOMPARE(status(form), QStringLiteral("Record: 1"));
    // The same key reached the box too and put the cursor at the start.
    QCOMPARE(box->cursorPosition(), 0);

    // In the grid the form's move is the only one: the grid would move again.
    QTableView *grid = form->Dg();
    // Row and column both count from 0: this is the second record, in the name column next to the
    // IDs.
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(status(form), QStringLiteral("Record: 2"));
    pressKey(Qt::Key_Down);
    QCOMPARE(status(form), QStringLiteral("Record: 3"));
    // One press, one row. If the grid handled the key after the form, it would stand on index 3
    // instead.
    QCOMPARE(grid->currentIndex().row(), 2);
    pressKey(Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(status(form), QStringLiteral("Record: 5"));
    QCOMPARE(grid->currentIndex().row(), 4);
    pressKey(Qt::Key_Home);
    QCOMPARE(grid->currentIndex().row(), 0);
}

void tst_RecordEditorForm::keysIgnoredWhileAddingOrEditing_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    const struct
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"esc", Qt::Key_Escape, {}},     {"home", Qt::Key_Home, {}},
        {"end", Qt::Key_End, {}},        {"up", Qt::Key_Up, {}},
        {"down", Qt::Key_Down, {}},      {"ctrl_down", Qt::Key_Down, Qt::ControlModifier},
        {"page_up", Qt::Key_PageUp, {}}, {"page_down", Qt::Key_PageDown, {}},
    };
    // Two states times eight keys give sixteen rows, named like adding_esc or editing_page_up.
    for (const bool adding : {true, false}) {
        for (const auto &k : keys) {
            QTest::addRow("%s_%s", adding ? "adding" : "editing", k.name)
                << adding << int(k.key) << k.modifiers;
        }
    }
}

void tst_RecordEditorForm::keysIgnoredWhileAddingOrEditing()
{
    QFETCH(bool, adding);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    seedCategories(*m_db, FiveNames.mid(0, 3));
    QPointer<frmBookKind> form = openEditor();
    QVERIFY(form);
    QVERIFY(form->adoPrimaryRS()->moveTo(1));
    // From here on the form is in one of its two pending states, where a move would save the row
    // half typed.
    click(adding ? form->cmdAdd() : form->cmdEdit());
    const QString label = adding ? QStringLiteral("添加记录") : QStringLiteral("编辑记录");
    QCOMPARE(status(form), label);
    QCOMPARE(shownCommands(form), AddingOrEditing);
    for (QPushButton *button :
         {form->cmdFirst(), form->cmdPrevious(), form->cmdNext(), form->cmdLast()})
        QVERIFY(!button->isEnabled());
    QTest::mouseClick(form->nameBox(), Qt::LeftButton);
    // Taken after the button was pressed, because Add moves to the new row; the row from before
    // would be the wrong one to compare with.
    const int row = form->adoPrimaryRS()->currentRow();

    pressKey(Qt::Key(key), modifiers);
    // A close may finish only through posted events, so they are run before the form is checked to
    // be still there.
    QApplication::processEvents();

    QVERIFY(form);
    QVERIFY(form->subWindow()->isVisible());
    QCOMPARE(status(form), label);
    QCOMPARE(form->adoPrimaryRS()->currentRow(), row);
    QCOMPARE(form->IsAdding(), adding);
    QCOMPARE(form->IsEditing(), !adding);
    // The keys must be ignored altogether, not tried and refused, so there is no beep either.
    QCOMPARE(m_desktop->beeps, 0);

    click(form->cmdCancel());
    // Cancel has to undo the whole state: the command set comes back and the four move buttons are
    // enabled again.
    QCOMPARE(shownCommands(form), Browsing);
    for (QPushButton *button :
         {form->cmdFirst(), form->cmdPrevious(), form->cmdNext(), form->cmdLast()})
        QVERIFY(button->isEnabled());
}

void tst_RecordEditorForm::escAndAltCClose_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
    // Esc closes with Shift held as well.
    QTest::newRow("shift_esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("alt_c") << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::AltModifier);
}

void tst_RecordEditorForm::escAndAltCClose()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    seedCategories(*m_db, FiveNames.mid(0, 2));
    QPointer<frmBookKind> form = openEditor();
    QVERIFY(form);
    QTest::mouseClick(form->nameBox(), Qt::LeftButton);

    // While adding, Alt+C is Cancel: the new row goes and the form stays.
    click(form->cmdAdd());
    QTest::mouseClick(form->nameBox(), Qt::LeftButton);
    typeText(form->nameBox(), QStringLiteral("新类"));
    // Cancel and Close both carry C as their Alt key. Only one of them is visible at a time, so
    // the state of the form decides what the key does.
    pressKey(Qt::Key_C, Qt::AltModifier);
    QVERIFY(form);
    QVERIFY(!form->IsAdding());
    QCOMPARE(form->adoPrimaryRS()->recordCount(), 2);

    QTest::mouseClick(form->nameBox(), Qt::LeftButton);
    pressKey(Qt::Key(key), modifiers);
    // The form goes some time after the key was handled, so the check waits for the QPointer to
    // turn null.
    QTRY_VERIFY(!form);
    QVERIFY(m_host->area->subWindowList().isEmpty());
    // The name typed and cancelled must not have been saved by the close that followed.
    QCOMPARE(storedCategories(*m_db), FiveNames.mid(0, 2));
}

void tst_RecordEditorForm::deleteLandsOnTheFollowingRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("landing"); // 1-based; 0 for no row
    QTest::addColumn<QStringList>("stored");

    const QStringList &n = FiveNames;
    // Deleting row 3 of 3 leaves nothing behind it, so the form steps back to row 2. In the other
    // cases the following row moves up and keeps the number: deleting row 2 of 3 lands on 2, which
    // is now 历史.
    QTest::newRow("last") << 3 << 3 << 2 << QStringList{n[0], n[1]};
    QTest::newRow("first") << 3 << 1 << 1 << QStringList{n[1], n[2]};
    QTest::newRow("middle") << 3 << 2 << 2 << QStringList{n[0], n[2]};
    QTest::newRow("only_row") << 1 << 1 << 0 << QStringList{};
}

void tst_RecordEditorForm::deleteLandsOnTheFollowingRow()
{
    QFETCH(int, rows);
    QFETCH(int, start);
    QFETCH(int, landing);
    QFETCH(QStringList, stored);

    seedCategories(*m_db, FiveNames.mid(0, rows));
    frmBookKind *form = openEditor();
    QVERIFY(form);
    QVERIFY(form->adoPrimaryRS()->moveTo(start - 1));

    // Delete asks first, and the answer has to be waiting when it does.
    m_desktop->answers = {Desktop::Yes};
    click(form->cmdDelete());

    QCOMPARE(storedCategories(*m_db), stored);
    // The question must name the category about to go, so that a wrong row is noticed before Yes.
    QCOMPARE(
        m_desktop->messageTexts(),
        QStringList{
            QStringLiteral("确定删除书籍类别“%1”吗?删除以后不能恢复。").arg(FiveNames[start - 1])});
    if (landing > 0) {
        QCOMPARE(status(form), QStringLiteral("Record: %1").arg(landing));
        // The landing number counts from 1 within the rows that remain, so the index is one less:
        // landing 2 in the middle case gives stored[1].
        QCOMPARE(form->nameBox()->text(), stored[landing - 1]);
    } else {
        QCOMPARE(form->adoPrimaryRS()->recordCount(), 0);
        QVERIFY(form->nameBox()->text().isEmpty());
        // With no row the label shows the set's negative position as it is.
        const int position = form->adoPrimaryRS()->absolutePosition();
        QVERIFY(position < 0);
        QCOMPARE(status(form), QStringLiteral("Record: %1").arg(position));
    }
}

void tst_RecordEditorForm::typedWhileBrowsingIsSavedOnTheNextMove()
{
    seedCategories(*m_db, FiveNames.mid(0, 2));
    frmBookKind *form = openEditor();
    QVERIFY(form);

    typeInto(form->nameBox(), QStringLiteral("外国文学"));
    // Typing alone writes nothing; the table still has the old name until the move.
    QCOMPARE(storedCategories(*m_db), FiveNames.mid(0, 2));
    pressKey(Qt::Key_Down);

    // Only the row left behind changes. The row moved to is loaded afterwards and must not pick up
    // the typed text.
    QCOMPARE(storedCategories(*m_db), (QStringList{QStringLiteral("外国文学"), FiveNames[1]}));
    QCOMPARE(status(form), QStringLiteral("Record: 2"));
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_RecordEditorForm::cancelAfterEditReturnsToSavedBookmarkOrFirstRow()
{
    seedCategories(*m_db, FiveNames.mid(0, 3));
    frmBookKind *form = openEditor();
    QVERIFY(form);

    // No Add yet: Cancel lands on the first row, not on the row edited.
    click(form->cmdLast());
    click(form->cmdEdit());
    typeInto(form->nameBox(), QStringLiteral("改过的"));
    click(form->cmdCancel());
    QCOMPARE(status(form), QStringLiteral("Record: 1"));
    QCOMPARE(form->nameBox()->text(), FiveNames[0]);
    // Going back to the edited row shows that the typed name was dropped from the record set too,
    // not just from the box.
    click(form->cmdLast());
    QCOMPARE(form->nameBox()->text(), FiveNames[2]);
    click(form->cmdFirst());
    // A move would have saved a leftover change, so this check comes after one.
    QCOMPARE(storedCategories(*m_db), FiveNames.mid(0, 3));

    // After an Add on row 2, every later Cancel returns to row 2.
    click(form->cmdNext());
    // Add remembers the row it started from, here row 2. Cancel returns to that place even when it
    // ends an Edit much later.
    click(form->cmdAdd());
    click(form->cmdCancel());
    click(form->cmdLast());
    click(form->cmdEdit());
    click(form->cmdCancel());
    // The Edit was on row 3, so landing on 2 can only come from the place the earlier Add
    // remembered.
    QCOMPARE(status(form), QStringLiteral("Record: 2"));
    QCOMPARE(form->nameBox()->text(), FiveNames[1]);
    QCOMPARE(storedCategories(*m_db), FiveNames.mid(0, 3));
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_RecordEditorForm::cancelAfterAddDropsTheNewRow()
{
    seedCategories(*m_db, FiveNames.mid(0, 3));
    frmBookKind *form = openEditor();
    QVERIFY(form);
    click(form->cmdNext());

    click(form->cmdAdd());
    QVERIFY(form->nameBox()->text().isEmpty());
    // The unsaved row already counts: 3 stored rows and the new one make 4.
    QCOMPARE(form->adoPrimaryRS()->recordCount(), 4);
    typeInto(form->nameBox(), QStringLiteral("新类"));
    click(form->cmdCancel());

    QCOMPARE(form->adoPrimaryRS()->recordCount(), 3);
    // Back on the row from which Add was pressed, not on the last or the first.
    QCOMPARE(status(form), QStringLiteral("Record: 2"));
    QCOMPARE(form->nameBox()->text(), FiveNames[1]);
    QVERIFY(form->cmdAdd()->isVisible());
    // A move saves whatever is pending, so this would write the cancelled row if any of it were
    // left.
    click(form->cmdLast());
    QCOMPARE(storedCategories(*m_db), FiveNames.mid(0, 3));

    // A row added and saved here is a row like any other to come back to.
    click(form->cmdAdd());
    typeInto(form->nameBox(), QStringLiteral("新类"));
    click(form->cmdUpdate());
    // The row just saved is number 4 and current, so that is the place this second Add remembers.
    click(form->cmdAdd());
    click(form->cmdCancel());
    QCOMPARE(status(form), QStringLiteral("Record: 4"));
    QCOMPARE(form->nameBox()->text(), QStringLiteral("新类"));
}

void tst_RecordEditorForm::gridPicksTheRow()
{
    seedCategories(*m_db, FiveNames.mid(0, 3));
    frmBookKind *form = openEditor();
    QVERIFY(form);
    QTableView *grid = form->Dg();
    QCOMPARE(grid->model()->rowCount(), 3);
    // The grid's selection follows the form from the start, before anything is clicked.
    QCOMPARE(grid->currentIndex().row(), 0);

    const QRect cell = grid->visualRect(grid->model()->index(2, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(status(form), QStringLiteral("Record: 3"));
    QCOMPARE(form->nameBox()->text(), FiveNames[2]);

    // The reverse direction: moving with a button must carry the grid's current row along.
    click(form->cmdFirst());
    QCOMPARE(grid->currentIndex().row(), 0);

    // A name typed while browsing is saved by picking another row too.
    typeInto(form->nameBox(), QStringLiteral("外国文学"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(storedCategories(*m_db).first(), QStringLiteral("外国文学"));
    // The grid shows the saved name without a refresh, because the form and the grid share the
    // changed row.
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("外国文学"));
}

void tst_RecordEditorForm::tabPassesThroughTheGrid_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("browsing") << "browsing";
    QTest::newRow("adding") << "adding";
    QTest::newRow("editing") << "editing";
}

void tst_RecordEditorForm::tabPassesThroughTheGrid()
{
    // Tab from the name box reaches the grid, and the next Tab leaves it, as
    // Shift+Tab does the other way; the current row stays, and a new row is
    // neither saved nor lost on the way.
    QFETCH(QString, state);
    seedCategories(*m_db, FiveNames.mid(0, 3));
    frmBookKind *form = openEditor();
    QVERIFY(form);
    QVERIFY(form->adoPrimaryRS()->moveTo(1));
    if (state == u"adding")
        click(form->cmdAdd());
    else if (state == u"editing")
        click(form->cmdEdit());
    typeInto(form->nameBox(), QStringLiteral("外国文学"));
    // When adding, this is the new row at the end rather than row 1, so it is read after the state
    // has been entered.
    const int row = form->adoPrimaryRS()->currentRow();
    QTableView *grid = form->Dg();

    int presses = 0;
    // The limit of 20 presses ends the loop if the grid cannot be reached; the comparison after it
    // then fails instead of the test hanging.
    while (QApplication::focusWidget() != grid && presses < 20) {
        pressKey(Qt::Key_Tab);
        ++presses;
    }
    QCOMPARE(QApplication::focusWidget(), grid);
    pressKey(Qt::Key_Tab);
    QVERIFY2(QApplication::focusWidget() != grid,
             "Tab in the grid must move the focus to the next control");
    pressKey(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), grid);
    pressKey(Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY2(QApplication::focusWidget() != grid, "Shift+Tab in the grid must leave it");

    // Moving the focus must not count as a move between records, which would have saved the typed
    // name.
    QCOMPARE(form->adoPrimaryRS()->currentRow(), row);
    QCOMPARE(form->IsAdding(), state == u"adding");
    QCOMPARE(form->IsEditing(), state == u"editing");
    QCOMPARE(form->nameBox()->text(), QStringLiteral("外国文学"));
    // The name is still only in the box, in the browsing state as well as in the other two.
    QCOMPARE(storedCategories(*m_db), FiveNames.mid(0, 3));
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_RecordEditorForm::typingInTheGridDoesNotMove()
{
    seedCategories(*m_db, FiveNames.mid(0, 3));
    frmBookKind *form = openEditor();
    QVERIFY(form);
    QTableView *grid = form->Dg();
    // The click selects the ID column, since a table view's keyboard search looks in the current
    // column.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    QCOMPARE(QApplication::focusWidget(), grid);

    // The first column holds the IDs: "3" would find the third row.
    QTest::keyClicks(grid, QStringLiteral("3"));
    QTest::keyClicks(grid, QStringLiteral("a"));

    // A jump by search would change the grid's row and pull the form along, so both are checked.
    QCOMPARE(status(form), QStringLiteral("Record: 1"));
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(form->nameBox()->text(), FiveNames[0]);
}

void tst_RecordEditorForm::gridHoldsThePendingRow_data()
{
    QTest::addColumn<bool>("adding");
    QTest::newRow("adding") << true;
    QTest::newRow("editing") << false;
}

void tst_RecordEditorForm::gridHoldsThePendingRow()
{
    // While adding or editing, neither a click on another row nor the keys in
    // the grid move the position (which would save the row); Cancel still
    // takes it all back.
    QFETCH(bool, adding);
    seedCategories(*m_db, FiveNames.mid(0, 3));
    frmBookKind *form = openEditor();
    QVERIFY(form);
    // The pending row is index 1 when editing and index 3 when adding. The clicks below go to rows
    // 0 and 2, so they aim at another row in either case.
    QVERIFY(form->adoPrimaryRS()->moveTo(1));
    click(adding ? form->cmdAdd() : form->cmdEdit());
    typeInto(form->nameBox(), QStringLiteral("外国文学"));
    const int row = form->adoPrimaryRS()->currentRow();
    QTableView *grid = form->Dg();

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 1)).center());
    // A double click is tried too, since by default it opens a cell editor in a table view.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                       grid->visualRect(grid->model()->index(2, 1)).center());
    // Makes sure that the keys that follow really go to the grid; sent to the box they would prove
    // nothing.
    QCOMPARE(QApplication::focusWidget(), grid);
    for (const Qt::Key key :
         {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End, Qt::Key_Right})
        pressKey(key);

    QCOMPARE(form->adoPrimaryRS()->currentRow(), row);
    QCOMPARE(form->IsAdding(), adding);
    QCOMPARE(form->nameBox()->text(), QStringLiteral("外国文学"));
    QCOMPARE(storedCategories(*m_db), FiveNames.mid(0, 3));
    QVERIFY(m_desktop->prompts.isEmpty());

    click(form->cmdCancel());
    QCOMPARE(storedCategories(*m_db), FiveNames.mid(0, 3));
    // The new row is gone again when adding, and no stored row was lost when editing.
    QCOMPARE(form->adoPrimaryRS()->recordCount(), 3);
    // Browsing again, the grid picks rows as before.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(2, 1)).center());
    QCOMPARE(status(form), QStringLiteral("Record: 3"));
}

void tst_RecordEditorForm::refreshRereadsTheTable()
{
    seedCategories(*m_db, FiveNames.mid(0, 2));
    frmBookKind *form = openEditor();
    QVERIFY(form);
    // The form goes to row 2, so the landing on row 1 after Refresh is a real change of place.
    click(form->cmdLast());
    // Inserted behind the form's back: the open record set knows nothing of this third row until
    // it is read again.
    seedCategories(*m_db, {FiveNames[2]});
    typeInto(form->nameBox(), QStringLiteral("外国文学"));

    click(form->cmdRefresh());

    // Refresh first saves the typed name and then reads the table. Read first, the change to row 2
    // would have been lost.
    QCOMPARE(form->adoPrimaryRS()->recordCount(), 3);
    QCOMPARE(form->Dg()->model()->rowCount(), 3);
    QCOMPARE(status(form), QStringLiteral("Record: 1"));
    QCOMPARE(storedCategories(*m_db),
             (QStringList{FiveNames[0], QStringLiteral("外国文学"), FiveNames[2]}));
}

void tst_RecordEditorForm::closeSavesAPendingChange()
{
    seedCategories(*m_db, FiveNames.mid(0, 1));
    QPointer<frmBookKind> form = openEditor();
    QVERIFY(form);

    // A new row typed but not updated, closed with the window's own close box.
    click(form->cmdAdd());
    typeInto(form->nameBox(), QStringLiteral("新类"));
    // The close box is used because the Close button is hidden while adding.
    QVERIFY(form->subWindow()->close());
    QTRY_VERIFY(!form);
    // No question is asked: a change that can be saved is simply saved on the way out.
    QCOMPARE(storedCategories(*m_db), (QStringList{FiveNames[0], QStringLiteral("新类")}));

    // A name typed while browsing, closed with the Close button; the mouse
    // pointer is the default one again, however often it was set.
    form = openEditor();
    QVERIFY(form);
    typeInto(form->nameBox(), QStringLiteral("旧类"));
    // Override cursors pile up in Qt and each needs a restore of its own, so two are set to show
    // that closing removes more than the top one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    click(form->cmdClose());
    QTRY_VERIFY(!form);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(storedCategories(*m_db),
             (QStringList{QStringLiteral("旧类"), QStringLiteral("新类")}));
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_RecordEditorForm::closeRightAfterAdd_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("pending"); // PendingBookKindName
    QTest::addColumn<QString>("typed");   // null: nothing typed
    QTest::addColumn<QStringList>("stored");

    const QString name = FiveNames[0];
    // A null typed value means the box is not touched at all, which is different from typing an
    // empty text.
    QTest::newRow("untouched") << QStringList{name} << QString() << QString() << QStringList{name};
    // The row Add put into the set must vanish here as well, leaving the table empty.
    QTest::newRow("untouched_on_empty_table")
        << QStringList{} << QString() << QString() << QStringList{};
    QTest::newRow("typed") << QStringList{name} << QString() << QStringLiteral("新类")
                           << QStringList{name, QStringLiteral("新类")};
    // Blanks are something typed, so the row is saved with both of them and not trimmed away.
    QTest::newRow("blanks_typed") << QStringList{name} << QString() << QStringLiteral("  ")
                                  << QStringList{name, QStringLiteral("  ")};
    // A name proposed by Add counts as content: the row is stored although the person typed
    // nothing.
    QTest::newRow("prefilled") << QStringList{name} << QStringLiteral("童书") << QString()
                               << QStringList{name, QStringLiteral("童书")};
}

void tst_RecordEditorForm::closeRightAfterAdd()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, pending);
    QFETCH(QString, typed);
    QFETCH(QStringList, stored);

    seedCategories(*m_db, rows);
    // Set before the form opens and before Add, which proposes it.
    Session().PendingBookKindName = pending;
    QPointer<frmBookKind> form = openEditor();
    QVERIFY(form);
    click(form->cmdAdd());
    // Tested with isNull() because an empty text would be a value to type.
    if (!typed.isNull())
        typeInto(form->nameBox(), typed);

    // The close box is the only way out while adding.
    QVERIFY(form->subWindow()->close());
    QTRY_VERIFY(!form);
    QCOMPARE(storedCategories(*m_db), stored);
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_RecordEditorForm::closeKeepsANewRowThatCannotBeSaved()
{
    auto *form = m_host->open(new NoteProbe(RecordEditorForm::SaveStep::SaveCurrent));
    QVERIFY(form);
    QPointer<QMdiSubWindow> window = form->subWindow();
    const QString count = QStringLiteral("SELECT COUNT(*) FROM tblMemberNote");

    click(form->cmdAdd());
    typeInto(form->member, QStringLiteral("王五"));
    // This text cannot become a date, so the save that closing tries has to fail.
    typeInto(form->date, QStringLiteral("不是日期"));
    m_desktop->answers << Desktop::No; // keep the changes
    // close() returning false means the window refused to go.
    QVERIFY(!window->close());
    QApplication::processEvents();
    QVERIFY(window && window->isVisible());
    QCOMPARE(m_desktop->prompts.size(), 1);
    QCOMPARE(m_desktop->prompts[0].code, 36);
    QVERIFY(form->IsAdding());
    QCOMPARE(form->member->text(), QStringLiteral("王五"));
    // Both the good and the bad value stay in their boxes, so the person can correct the date
    // instead of typing the row again.
    QCOMPARE(form->date->text(), QStringLiteral("不是日期"));
    QCOMPARE(m_db->scalar(count).toInt(), 0);

    // A new row of boxes left as they came, the check box too, is no change.
    click(form->cmdCancel());
    click(form->cmdAdd());
    QVERIFY(window->close());
    QTRY_VERIFY(!window);
    // Still the one question from before: this close neither asked nor saved. The bad row went
    // with Cancel.
    QCOMPARE(m_desktop->prompts.size(), 1);
    QCOMPARE(m_db->scalar(count).toInt(), 0);
}

void tst_RecordEditorForm::failedSaveAsksWhetherToGiveUp_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("giveUp");
    // Five ways out, each answered with Yes and with No, make ten rows; the two rows below add the
    // lost database.
    for (const char *way : {"close_button", "close_box", "esc", "alt_c", "refresh"}) {
        QTest::addRow("%s_give_up", way) << QString::fromLatin1(way) << true;
        QTest::addRow("%s_stay", way) << QString::fromLatin1(way) << false;
    }
    // On a server, the connection lost stands for the file gone.
    const bool server = !TestDb::serverConnection().isEmpty();
    // Only the row's title depends on the kind of database. The way stays deleted_file, which the
    // test looks for.
    QTest::newRow(server ? "lost_connection_while_adding_give_up"
                         : "deleted_file_while_adding_give_up")
        << "deleted_file" << true;
    QTest::newRow(server ? "lost_connection_while_adding_stay" : "deleted_file_while_adding_stay")
        << "deleted_file" << false;
}

void tst_RecordEditorForm::failedSaveAsksWhetherToGiveUp()
{
    // A change another copy made first cannot be saved over, and a file that
    // is gone takes nothing: every way out says why and asks; Yes gives the
    // change up and goes on, No stays with what was typed.
    QFETCH(QString, way);
    QFETCH(bool, giveUp);
    seedCategories(*m_db, FiveNames.mid(0, 2));
    QPointer<frmBookKind> form = openEditor();
    QVERIFY(form);
    QPointer<QMdiSubWindow> window = form->subWindow();
    const bool deleted = way == u"deleted_file";
    if (deleted) {
        // The lost database is tried while adding, so the pending row is one that was never
        // stored.
        click(form->cmdAdd());
        typeInto(form->nameBox(), QStringLiteral("丙"));
        if (m_db->isServer()) {
            // The process number is asked through the form's own connection and ended through the
            // test's. That cuts the form off while the test can still work.
            const auto pid = CurrentDb().OpenRecordset(QStringLiteral("SELECT pg_backend_pid()"));
            QVERIFY(pid);
            QVERIFY(m_db->exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid->value(0)}));
        } else {
            QVERIFY(QFile::remove(m_db->path()));
        }
    } else {
        // Changes the stored row after the form has read it, so saving over it must be refused as
        // a conflict.
        QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBookKind SET 书籍类别名称='甲' WHERE ID=1")));
        typeInto(form->nameBox(), QStringLiteral("丙")); // while browsing, no Edit
    }
    // One answer is enough, since one question is expected on any of these ways.
    m_desktop->answers << (giveUp ? Desktop::Yes : Desktop::No);

    if (way == u"close_button") {
        click(form->cmdClose());
    } else if (way == u"close_box" || deleted) {
        // The lost-database rows come through here too: while adding, the Close button is not
        // there to be clicked.
        window->close();
    } else if (way == u"esc") {
        pressKey(Qt::Key_Escape);
    } else if (way == u"alt_c") {
        pressKey(Qt::Key_C, Qt::AltModifier);
    } else {
        click(form->cmdRefresh());
    }
    QApplication::processEvents();

    // One prompt holds both the reason and the question; a separate message before it would make
    // two.
    QCOMPARE(m_desktop->prompts.size(), 1);
    const ScriptedDesktop::Prompt asked = m_desktop->prompts[0];
    QCOMPARE(asked.code, 36);
    const QString gone = m_db->isServer() ? QStringLiteral("连接断开了")
                                          : QStringLiteral("被删除、移走或换成了别的文件");
    QVERIFY2(asked.text.contains(deleted ? gone : QStringLiteral("已被别人修改或删除")) &&
                 asked.text.contains(QStringLiteral("要放弃这些修改吗")),
             qPrintable(asked.text));
    // The other copy's 甲 must survive both answers. When the database is lost there is no
    // comparison of rows.
    if (!deleted)
        QCOMPARE(storedCategories(*m_db), (QStringList{QStringLiteral("甲"), FiveNames[1]}));
    if (!giveUp) {
        QVERIFY(window && window->isVisible());
        QCOMPARE(form->nameBox()->text(), QStringLiteral("丙"));
        // Adding is the state only in the lost-database rows; the others typed while browsing.
        QCOMPARE(form->IsAdding(), deleted);
        // Deleted rather than closed, since closing would try to save and ask again.
        delete window;
        return;
    }
    if (way == u"refresh") {
        // The rows show the other copy's change, and the person browses on.
        QVERIFY(window && window->isVisible());
        QCOMPARE(form->nameBox()->text(), QStringLiteral("甲"));
        QCOMPARE(status(form), QStringLiteral("Record: 1"));
        // Nothing may be left waiting, or the next move would run into the same conflict.
        QVERIFY(!form->adoPrimaryRS()->hasPending());
        return;
    }
    QTRY_VERIFY(!window);
}

void tst_RecordEditorForm::secondCopyConflictKeepsTypedValues()
{
    seedCategories(*m_db, FiveNames.mid(0, 2));
    frmBookKind *first = openEditor();
    QVERIFY(first);
    // Declared before the second form and living to the end of the function, because that form
    // works on it.
    clsCurrentDb otherConnection(m_db->target());
    QVERIFY(otherConnection.isOpen());
    QPointer<frmBookKind> second = openEditor(&otherConnection);
    QVERIFY(second);

    // The second copy is editing the row while the first saves it: coming
    // back to the front does not read it again.
    m_host->area->setActiveSubWindow(second->subWindow());
    // From here the second copy keeps the row as it read it, with the old name, whatever the first
    // one saves.
    click(second->cmdEdit());
    m_host->area->setActiveSubWindow(first->subWindow());
    click(first->cmdEdit());
    typeInto(first->nameBox(), QStringLiteral("甲"));
    click(first->cmdUpdate());
    QVERIFY(!first->IsEditing());
    QCOMPARE(storedCategories(*m_db), (QStringList{QStringLiteral("甲"), FiveNames[1]}));

    m_host->area->setActiveSubWindow(second->subWindow());
    typeInto(second->nameBox(), QStringLiteral("乙"));
    click(second->cmdUpdate());
    QCOMPARE(m_desktop->prompts.size(), 1);
    QCOMPARE(m_desktop->prompts[0].code, 64);
    QVERIFY(!m_desktop->prompts[0].text.isEmpty());
    // The failed Update leaves the form as it was, still editing and with Update on offer, so the
    // person can cancel or try again.
    QVERIFY(second->IsEditing());
    QVERIFY(second->cmdUpdate()->isVisible());
    QCOMPARE(second->nameBox()->text(), QStringLiteral("乙"));
    QCOMPARE(storedCategories(*m_db), (QStringList{QStringLiteral("甲"), FiveNames[1]}));

    // A move whose save fails says why and stays, with the typed name.
    click(second->cmdCancel());
    // Cancel brings back the row as this copy had read it, not the 甲 stored since. Typing again
    // therefore leads to the same conflict on the next save.
    typeInto(second->nameBox(), QStringLiteral("丙"));
    pressKey(Qt::Key_Down);
    QCOMPARE(m_desktop->prompts.size(), 2);
    QCOMPARE(status(second), QStringLiteral("Record: 1"));
    QCOMPARE(second->nameBox()->text(), QStringLiteral("丙"));
    // Picking a row in the grid is a move like the key above: the save fails, and the grid's
    // marker has to come back to row 0 with the form.
    QTableView *grid = second->Dg();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(1, 1)).center());
    QCOMPARE(m_desktop->prompts.size(), 3);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(second->nameBox()->text(), QStringLiteral("丙"));

    // Add saves the pending row first; when that fails the form stays browsing.
    click(second->cmdAdd());
    QCOMPARE(m_desktop->prompts.size(), 4);
    QVERIFY(!second->IsAdding());
    QVERIFY(second->cmdAdd()->isVisible());
    // Still two rows: no new one may be appended once the save before it has failed.
    QCOMPARE(second->adoPrimaryRS()->recordCount(), 2);

    // Closing with that change pending: it cannot be saved, and the person
    // keeps it, so the window stays.
    m_desktop->answers << Desktop::No;
    click(second->cmdClose());
    QApplication::processEvents();
    QVERIFY(second);
    QVERIFY(second->subWindow()->isVisible());
    QCOMPARE(m_desktop->prompts.size(), 5);
    QCOMPARE(storedCategories(*m_db), (QStringList{QStringLiteral("甲"), FiveNames[1]}));

    // Refresh saves first too, and so fails the same way without dropping it.
    m_desktop->answers << Desktop::No;
    click(second->cmdRefresh());
    // The prompts are counted through the whole test: Update, the key, the grid, Add, Close and
    // now Refresh, one for each failed save.
    QCOMPARE(m_desktop->prompts.size(), 6);
    QCOMPARE(second->nameBox()->text(), QStringLiteral("丙"));
    // The second form goes before otherConnection leaves scope, and without a close that would ask
    // once more.
    delete second->subWindow();
}

void tst_RecordEditorForm::failedLoadDoesNotOpen()
{
    // Without its table the query fails, so the form has no rows to show.
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE tblBookKind")));
    QPointer<frmBookKind> form = new frmBookKind;

    // Called directly, because the test needs the false result and the state left behind by a form
    // that did not open.
    QVERIFY(!RecordEditorForm::openIn(m_host->area, form));

    // A form that cannot load is deleted by openIn() itself, so the caller must not use the
    // pointer after a false result.
    QVERIFY(!form);
    QVERIFY(m_host->area->subWindowList().isEmpty());
    QCOMPARE(m_desktop->prompts.size(), 1);
    QCOMPARE(m_desktop->prompts[0].code, 64);
    // The message has to say which table is missing.
    QVERIFY2(m_desktop->prompts[0].text.contains(QStringLiteral("tblBookKind")),
             qPrintable(m_desktop->prompts[0].text));
}

void tst_RecordEditorForm::hooksRunAtTheirPoints()
{
    seedCategories(*m_db, FiveNames.mid(0, 2));
    auto *probe = m_host->open(new ProbeForm);
    QVERIFY(probe);
    // The first activation may come only after open() has returned, so the comparison waits for
    // it. Its place after afterOpen is part of the check.
    QTRY_COMPARE(probe->calls,
                 (QStringList{QStringLiteral("afterOpen"), QStringLiteral("activate")}));
    // Cleared so that the next phases are compared by themselves.
    probe->calls.clear();

    // Activate runs when another child window gave way to this one; the
    // main window losing and regaining the focus is no change of child.
    auto *other = new QWidget;
    QMdiSubWindow *otherWindow = m_host->area->addSubWindow(other);
    otherWindow->show();
    m_host->area->setActiveSubWindow(otherWindow);
    m_host->area->setActiveSubWindow(probe->subWindow());
    // Activating the window that is already active must not log a second activate.
    m_host->area->setActiveSubWindow(probe->subWindow());
    QCOMPARE(probe->calls, QStringList{QStringLiteral("activate")});
    probe->calls.clear();

    click(probe->cmdAdd());
    // The hook still runs, as the log shows, because it comes before the required-field check.
    click(probe->cmdUpdate()); // the name is empty: the check stops Update
    click(probe->cmdCancel());
    click(probe->cmdEdit());
    // Cancel leaves no entry between the Update and the Edit, and endOfUpdate has no counterpart
    // here: the three entries are the whole log.
    QCOMPARE(probe->calls,
             (QStringList{QStringLiteral("endOfAdd"), QStringLiteral("startOfUpdate:0"),
                          QStringLiteral("endOfEdit")}));
    QCOMPARE(m_desktop->messageTexts(), QStringList{QStringLiteral("必填项,不允许为空!")});
}

void tst_RecordEditorForm::otherBoxesAndEverySaveStep_data()
{
    // The enumeration travels as an int and is turned back when the form is made.
    QTest::addColumn<int>("step");
    QTest::newRow("all_pending_rows") << int(RecordEditorForm::SaveStep::SaveAll);
    QTest::newRow("current_row") << int(RecordEditorForm::SaveStep::SaveCurrent);
    QTest::newRow("none") << int(RecordEditorForm::SaveStep::None);
}

void tst_RecordEditorForm::otherBoxesAndEverySaveStep()
{
    QFETCH(int, step);
    const QString notes = QStringLiteral(
        "SELECT 会员名, 全部会员提醒, 提醒内容, 提醒日期 FROM tblMemberNote ORDER BY ID");
    for (const char *name : {"张三", "李四"}) {
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblMemberNote (会员名, 全部会员提醒, "
                                          "提醒内容, 提醒日期) VALUES (?, 0, '生日', "
                                          "'2024-03-05 00:00:00')"),
                           {QString::fromUtf8(name)}));
    }
    auto *form = m_host->open(new NoteProbe(RecordEditorForm::SaveStep(step)));
    QVERIFY(form);
    QCOMPARE(form->memo->toPlainText(), QStringLiteral("生日"));
    QVERIFY(!form->all->isChecked());

    // Update writes an edited row at once, whatever the save step.
    click(form->cmdEdit());
    QTest::mouseClick(form->memo->viewport(), Qt::LeftButton);
    form->memo->moveCursor(QTextCursor::End);
    // Return has to stay in the memo as a line break; the stored text below has the \n between the
    // two lines.
    QTest::keyClick(form->memo, Qt::Key_Return);
    typeText(form->memo, QStringLiteral("送书"));
    click(form->all);
    click(form->cmdUpdate());
    QVERIFY(m_desktop->prompts.isEmpty());
    // The ticked box is stored as 1, and the untouched date keeps its stored form.
    QCOMPARE(m_db->dump(notes).first(), QStringLiteral("张三|1|生日\n送书|2024-03-05 00:00:00"));

    // A value the column cannot store: the move says why and stays.
    typeInto(form->date, QStringLiteral("不是日期"));
    pressKey(Qt::Key_Down);
    QCOMPARE(m_desktop->prompts.size(), 1);
    QCOMPARE(m_desktop->prompts[0].code, 64);
    // The label keeps Edit's text until a move succeeds.
    QCOMPARE(form->lblStatus()->text(), QStringLiteral("编辑记录"));
    // The position is unchanged too, so the failed move did not leave the row first and report
    // afterwards.
    QCOMPARE(form->adoPrimaryRS()->absolutePosition(), 1);
    QCOMPARE(form->date->text(), QStringLiteral("不是日期"));
    // The bad date is still pending, so entering Edit and pressing Update meets the same refusal,
    // this time with the form staying in its editing state.
    click(form->cmdEdit());
    click(form->cmdUpdate());
    QCOMPARE(m_desktop->prompts.size(), 2);
    QVERIFY(form->IsEditing());
    // Drops the bad date; otherwise the Add that follows would first try to save it.
    click(form->cmdCancel());

    // A new row reaches the table at Update, and the form is on it.
    click(form->cmdAdd());
    typeInto(form->member, QStringLiteral("王五"));
    typeInto(form->date, QStringLiteral("2024-01-02"));
    click(form->cmdUpdate());
    // Still the two earlier refusals: the new row was saved without a word.
    QCOMPARE(m_desktop->prompts.size(), 2);
    QCOMPARE(form->lblStatus()->text(), QStringLiteral("Record: 3"));
    QCOMPARE(m_db->dump(notes).mid(0, 2),
             (QStringList{QStringLiteral("张三|1|生日\n送书|2024-03-05 00:00:00"),
                          QStringLiteral("李四|0|生日|2024-03-05 00:00:00")}));
    // A date typed without a time is stored with midnight added.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 会员名, 提醒日期 FROM tblMemberNote WHERE ID = 3")),
             QStringList{QStringLiteral("王五|2024-01-02 00:00:00")});
}

void tst_RecordEditorForm::selectorsShowTheCurrentRow()
{
    seedNotes(*m_db);
    Session().CurrentUserName = QStringLiteral("admin");
    auto *form = m_host->open(new SelectorProbe(SelectorField::Copy::AtUpdate));
    QVERIFY(form);

    // After opening: the list was filled when the combo was first shown, and it
    // shows the first row's member again.
    QCOMPARE(form->member->Combo1()->count(), 2);
    QCOMPARE(form->member->text(), QStringLiteral("张三"));
    QCOMPARE(form->date->date(), QDate(2024, 3, 5));
    // The boxes that hold the row's values stay hidden under the selectors, yet they are the
    // fields the row is saved from.
    QVERIFY(!form->txtFields(1)->isVisibleTo(form));
    QVERIFY(!form->txtFields(4)->isVisibleTo(form));

    // After every move; a row without a date shows today; a member not in the
    // list shows as stored.
    click(form->cmdNext());
    QCOMPARE(form->member->text(), QStringLiteral("李四"));
    QCOMPARE(form->date->date(), QDate::currentDate());
    click(form->cmdLast());
    QCOMPARE(form->member->text(), QStringLiteral("王五"));
    // An earlier row had no date and showed today, so the real date has to replace that again.
    QCOMPARE(form->date->date(), QDate(2023, 12, 31));

    // After a refill of the list.
    form->refillLists();
    // 王五 is not among the refilled entries, so keeping the text shows that a refill does not force
    // a listed name on the combo.
    QCOMPARE(form->member->text(), QStringLiteral("王五"));

    // After Cancel: what was typed into the combo goes. The click on Cancel
    // that takes the focus out of the combo is not swallowed by the question
    // about the unknown name, and once it has given the name up nothing is asked.
    click(form->cmdEdit());
    // The focus is put in the combo on purpose, so that the click on Cancel takes it away while an
    // unknown name is there.
    focusOn(form->member);
    typeText(form->member->Combo1(), QStringLiteral("赵六"));
    form->date->setDate(QDate(2025, 1, 1));
    m_desktop->answers << Desktop::No;
    click(form->cmdCancel());
    // The queued No must stay unused: any question here would mean that leaving the combo was
    // treated like finishing the name.
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    m_desktop->clear();
    // No Add has been pressed, so Cancel lands on the first row, which is 张三 with its own date.
    QCOMPARE(form->member->text(), QStringLiteral("张三"));
    QCOMPARE(form->date->date(), QDate(2024, 3, 5));

    // Editing another field only keeps the member and the date as they were.
    click(form->cmdEdit());
    // Only the memo changes, while Update copies the selectors too; they must write back what the
    // row already had.
    form->text->setPlainText(QStringLiteral("改"));
    click(form->cmdUpdate());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    QCOMPARE(storedNotes(*m_db).first(), QStringLiteral("张三|改|2024-03-05 00:00:00"));
    // 李四 showed today's date while being passed, but the shown date must not be stored: the column
    // is still NULL.
    QCOMPARE(storedNotes(*m_db).at(1), QStringLiteral("李四|二|<null>"));
}

void tst_RecordEditorForm::selectorChoiceReachesTheRow()
{
    seedNotes(*m_db);
    Session().CurrentUserName = QStringLiteral("admin");
    auto *form = m_host->open(new SelectorProbe(SelectorField::Copy::AtEveryChoice));
    QVERIFY(form);

    // Down in the combo while browsing moves one row on, and only that: the
    // row reached keeps its member.
    focusOn(form->member);
    // A combo box would by itself step to its next entry on this key. That would change the member
    // of the row instead of moving on.
    pressKey(Qt::Key_Down);
    QCOMPARE(form->lblStatus()->text(), QStringLiteral("Record: 2"));
    QCOMPARE(form->member->text(), QStringLiteral("李四"));
    pressKey(Qt::Key_Down);
    QCOMPARE(form->member->text(), QStringLiteral("王五"));
    pressKey(Qt::Key_Home);
    // The moves would have saved any change made on the way, so the untouched last row shows that
    // there was none.
    QCOMPARE(storedNotes(*m_db).at(2), QStringLiteral("王五|三|2023-12-31 00:00:00"));
    QCOMPARE(form->lblStatus()->text(), QStringLiteral("Record: 1"));

    // A choice from the list while browsing is in the row at once and written
    // on the next move.
    chooseEntry(form->member->Combo1(), 1);
    // Entry 1 is the second of the list, 李四, while the row held 张三.
    QCOMPARE(form->member->text(), QStringLiteral("李四"));
    form->date->setDate(QDate(2024, 4, 1));
    click(form->cmdNext());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    // Both the choice and the date reached the row without Edit or Update; the move wrote them.
    QCOMPARE(storedNotes(*m_db).first(), QStringLiteral("李四|一|2024-04-01 00:00:00"));

    // Add carries what the selectors show into the new row; closing right
    // after it keeps nothing, since nothing was typed.
    click(form->cmdAdd());
    // The form stood on row 2, whose member is 李四 and whose missing date shows as today, so these
    // are the values carried over.
    QCOMPARE(form->member->text(), QStringLiteral("李四"));
    QCOMPARE(form->date->date(), QDate::currentDate());
    QCOMPARE(qobject_cast<QLineEdit *>(form->txtFields(1))->text(), QStringLiteral("李四"));
    QPointer<QMdiSubWindow> window = form->subWindow();
    QVERIFY(window->close());
    QTRY_VERIFY(!window);
    // The values copied by Add do not count as typed, unlike the proposed name in
    // closeRightAfterAdd(), so no fourth row is stored.
    QCOMPARE(storedNotes(*m_db).size(), 3);

    // With the copy only at Update a choice while browsing changes nothing.
    form = m_host->open(new SelectorProbe(SelectorField::Copy::AtUpdate));
    // The first row now holds 李四 from the part above, so choosing 张三 would be a visible change if
    // it were stored.
    QVERIFY(form);
    chooseEntry(form->member->Combo1(), 0);
    QCOMPARE(form->member->text(), QStringLiteral("张三"));
    click(form->cmdNext());
    // This is the second row's own member; the choice made on the first row was dropped with the
    // move.
    QCOMPARE(form->member->text(), QStringLiteral("李四"));
    QCOMPARE(storedNotes(*m_db).first(), QStringLiteral("李四|一|2024-04-01 00:00:00"));

    // The new row of Add starts empty; Update copies what was typed.
    click(form->cmdAdd());
    // Nothing is carried over in this mode, in contrast to the Add above.
    QCOMPARE(form->member->text(), QString());
    focusOn(form->member);
    typeText(form->member->Combo1(), QStringLiteral("张三"));
    // Only now does the combo's text go into the hidden box that Update saves.
    click(form->cmdUpdate());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    // The date was not touched, yet the day shown by the picker is copied at Update too, with
    // midnight as its time. The empty memo becomes NULL.
    QCOMPARE(storedNotes(*m_db).last(), QStringLiteral("张三|<null>|") +
                                            QDate::currentDate().toString(Qt::ISODate) +
                                            QStringLiteral(" 00:00:00"));
}

void tst_RecordEditorForm::listsComeFromTheFormsConnection()
{
    // A second database with a single member of its own. The first one gets two, so the count
    // tells which of them the list was read from.
    TestDb other;
    QVERIFY(other.isValid());
    other.exec(QStringLiteral("INSERT INTO tblMember (会员名称) VALUES ('别处')"));
    seedNotes(*m_db);
    // The form checks the rights in its own database.
    QVERIFY(other.signIn(QStringLiteral("1"), QString()));
    clsCurrentDb connection(other.target());
    QVERIFY(connection.isOpen());
    auto *form = m_host->open(new SelectorProbe(SelectorField::Copy::AtUpdate, &connection));
    QVERIFY(form);
    QCOMPARE(form->member->Combo1()->count(), 1);
    QCOMPARE(form->member->Combo1()->itemText(0), QStringLiteral("别处"));
    // Opening and filling the form must not have set up the shared connection on the side.
    QVERIFY(!HasCurrentDb());
    // The form goes first, then the connection and the other database at the end of the function,
    // so none of them is used after it is gone.
    delete form->subWindow();
}

void tst_RecordEditorForm::tabGoesThroughTheFieldsFirst()
{
    seedNotes(*m_db);
    Session().CurrentUserName = QStringLiteral("admin");
    auto *form = m_host->open(new SelectorProbe(SelectorField::Copy::AtUpdate));
    QVERIFY(form);
    // Opened, the focus is in the first field; Tab goes through the fields as
    // they were added, the hidden boxes left out, then to the grid.
    QTRY_COMPARE(QApplication::focusWidget(), form->member->Combo1());
    // The fields were added as member, date and text, with the column numbers 1, 4 and 3. Tab
    // follows the adding, so the date comes before the text.
    pressKey(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->date);
    pressKey(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->text);
    pressKey(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->Dg());

    // Add and Edit pressed with their keys leave the focus in the first field.
    pressKey(Qt::Key_A, Qt::AltModifier);
    // Alt+A works with the focus in the grid, so the focus has to travel from there to the first
    // field.
    QVERIFY(form->IsAdding());
    QCOMPARE(QApplication::focusWidget(), form->member->Combo1());
    // While adding, Alt+C is Cancel, so the form stays open for the Edit that follows.
    pressKey(Qt::Key_C, Qt::AltModifier);
    QVERIFY(!form->IsAdding());
    click(form->cmdEdit());
    QCOMPARE(QApplication::focusWidget(), form->member->Combo1());
}

QTEST_MAIN(tst_RecordEditorForm)
#include "tst_recordeditorform.moc"
