/*
 * Exercises the shop program's main window as a user would: it triggers menu items, clicks the
 * panel buttons, sends shortcut keys, and then looks at which child windows, prompts, database
 * rows and status bar texts result. Before a test or data row runs, init() fills the shared
 * Session() and shows a new window; cleanup() destroys the window, waits for a running daily
 * backup and resets the session. Cases that need rows build a TestDb as the program folder and
 * sign a user in before they trigger anything. A ScriptedDesktop records prompts, started programs
 * and the program's end, and supplies answers queued beforehand. TestForm and OtherForm serve as
 * plain child screens where a real editor would only get in the way.
 */
#include "Backup.h"
#include "BackupCommands.h"
#include "Captions.h"
#include "ChildWindows.h"
#include "CounterLink.h"
#include "LocalCopy.h"
#include "Messages.h"
#include "PasswordHash.h"
#include "PrintedText.h"
#include "ReceiptPrinter.h"
#include "ReportTextBox.h"
#include "SaleCommit.h"
#include "ScriptedDesktop.h"
#include "Session.h"
#include "Settings.h"
#include "ShopFiles.h"
#include "TestDb.h"
#include "UserGrid.h"
#include "UserRights.h"
#include "clsCurrentDb.h"
#include "frmBookKind.h"
#include "frmBookReturn.h"
#include "frmBookSell.h"
#include "frmLowStock.h"
#include "frmNote.h"
#include "frmReceiptList.h"
#include "frmReturnList.h"
#include "frmTi.h"
#include "frmUser.h"
#include "mdiFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

// A screen as the main window sees one: it fits itself into the main window
// and stamps the captions while it loads.
class TestForm : public QWidget
{
    Q_OBJECT

public:
    // The title has to be there before Form_Load() runs, because StampCaptions() works on it:
    // captionTaggedByFirstChild() expects 测试 to have become 测试-2007 with a trailing space.
    TestForm()
    {
        setWindowTitle(QStringLiteral("测试"));
        edit = new QLineEdit(this);
        // The box's events pass through eventFilter() first, which is how wantsAllKeys can answer
        // for the box before QLineEdit handles the event.
        edit->installEventFilter(this);
        // A size of the form's own, so that a window still at its first place can be told from one
        // that was fitted to the free area.
        resize(300, 200);
    }
    // The tests expect one call per new instance, made while the screen is being opened; loads
    // counts the calls so that a fresh load can be told from a window merely brought to the front.
    void Form_Load()
    {
        ++loads;
        // Read before FitToMainWindow() moves the window, so it keeps the place the window had
        // before the fitting. Once the form sits in the MDI area its parent is the subwindow;
        // without a parent an empty rectangle is kept.
        loadedGeometry = parentWidget() ? parentWidget()->geometry() : QRect();
        StampCaptions();
        FitToMainWindow(this);
    }

    QLineEdit *edit;
    // Stays at 1 however often the same form is opened again; loading it a second time would make
    // it 2.
    int loads = 0;
    QRect loadedGeometry;
    // Makes the form veto its own closing, as an editor does when its change is neither saved nor
    // given up.
    bool refuseClose = false;
    // Like a text box that edits with the key: it asks for every shortcut key.
    bool wantsAllKeys = false;

protected:
    // Qt sends ShortcutOverride to the focused widget before it tries shortcuts. Accepting it
    // claims the key as ordinary input, and returning true keeps the line edit from giving its own
    // answer. shortcutsWorkFromChildWindows() uses this to show that the main window's shortcuts
    // win even then.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (wantsAllKeys && event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // A close event starts out accepted, so doing nothing lets the window close; only ignore()
    // keeps it open.
    void closeEvent(QCloseEvent *event) override
    {
        if (refuseClose)
            event->ignore();
    }
};

// A second screen class that can be open beside TestForm. Since it derives from TestForm, a search
// that merely cast to TestForm could take one for the other; the tests expect openChild() to keep
// the two apart.
class OtherForm : public TestForm
{
    Q_OBJECT
};

// Qt Test runs init() and cleanup() around each data row as well, so rows share no window and no
// session. A slot whose name ends in _data fills the table for the slot of the same name before
// that one runs.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndPanel();
    void menus_data();
    void menus();
    void buttons_data();
    void buttons();
    void screenOpensOnceAndComesToFront();
    void childTakesFreeAreaOfUnmaximisedWindow();
    void shortcutsWorkFromChildWindows_data();
    void shortcutsWorkFromChildWindows();
    void exitButtonAsksAndMenuDoesNot_data();
    void exitButtonAsksAndMenuDoesNot();
    void childThatStaysOpenKeepsTheProgram();
    void changeThatCannotBeSavedAsksOnTheWayOut_data();
    void changeThatCannotBeSavedAsksOnTheWayOut();
    void reloginStartsANewCopy();
    void guardedItemsNeedTheirCode_data();
    void guardedItemsNeedTheirCode();
    void demotedAdministratorLosesUserManagement();
    void permissionBoxesGuardTheirActions_data();
    void permissionBoxesGuardTheirActions();
    void aboutMessage();
    void captionTaggedByFirstChild();
    void reportScreensOpen();
    void enterPressesTheFocusedButton();
    void dueRemindersInStatusBar();
    void lowStockInStatusBar();
    void backupAndRestoreFromTheMenu();
    void failedDailyBackupIsToldAndWorkGoesOn();
    void dailyCheckOfTheLedgerIsToldToTheNextAdministrator();
    void dailyBackupEndingAfterItsWindowTellsNobody();
    void dailyStepRemovesTheOldTrail();
    void newDayWhileLoggedInCountsAndCopiesAgain();
    void editorsOpenOnce_data();
    void editorsOpenOnce();
    void altLettersInTheMainWindow();
    void offlineOnlySellingAndLeaving_data();
    void offlineOnlySellingAndLeaving();
    void offlineMarkWaitingSalesAndReturns();
    void offlineMarkKeepsItsWidth();

private:
    // Looks an action up by its object name, so a changed caption does not break the callers. The
    // result is null when the window has no action of that name.
    QAction *item(const char *name) const
    {
        return m_window->findChild<QAction *>(QLatin1String(name));
    }
    // The counter of the shop on db's server offline on a fresh local copy,
    // as when its server stops answering; empty when it is, else why not.
    static QString goOffline(TestDb &db);
    // Some cases close the window, which then destroys itself. The guarded pointer turns null at
    // that moment, so tests can wait for it and cleanup() cannot delete the window twice.
    QPointer<mdiFrm> m_window;
};

// The session is filled in by hand, as an administrator's, instead of going through a login. Cases
// that need a database sign in later through their own TestDb.
void tst_MainWindow::init()
{
    Session().IsLoggedIn = true;
    Session().CurrentUserName = QStringLiteral("admin");
    Session().CurrentUserLevel = QStringLiteral("1");
    m_window = ShowMainWindow();
    // The geometry checks and mouse clicks need a window that is really on screen and laid out, so
    // a case does not start before that.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// Also runs after a failed case, so nothing here may assume that the case reached its end.
void tst_MainWindow::cleanup()
{
    // The window goes before the wait below, so a backup still running has no window left to
    // report to. If the case already closed it, the pointer is null and the delete does nothing.
    delete m_window;
    // The window's daily backup tells its end to this case, not to the next
    // (the case's own desktop is gone by now).
    {
        ScriptedDesktop lastWord;
        // The macro keeps processing events while it waits, which lets the backup deliver its end.
        // Copying may take longer than the default five seconds, hence a limit of 60.
        QTRY_VERIFY_WITH_TIMEOUT(!DailyBackupRunning(), 60000);
    }
    // Session() is shared by the whole process; a default state keeps one case's user and rights
    // from leaking into the next.
    Session() = SessionState();
}

// Checks the fixed layout: a panel 101 pixels wide at the left edge and the MDI area filling the
// rest of the central widget.
void tst_MainWindow::windowAndPanel()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Vellomar"));
    QVERIFY(m_window->isMaximized());
    QCOMPARE(m_window->area()->background().color(), QColor(239, 239, 239));
    QCOMPARE(childWindowArea(), m_window->area());
    QCOMPARE(m_window->Picture1()->width(), 101);
    QCOMPARE(m_window->Picture1()->geometry().left(), 0);
    QCOMPARE(m_window->Picture1()->height(), m_window->area()->height());
    // The panel covers x = 0 to 100, so the area starts at 101 without a gap or an overlap.
    QCOMPARE(m_window->area()->geometry().left(), 101);
    // QRect::right() is left + width - 1, the last pixel inside, hence the 1 taken off the central
    // widget's width.
    QCOMPARE(m_window->area()->geometry().right(), m_window->centralWidget()->width() - 1);
}

// The row name is the object name of the QMenu, and the lists describe its items in order. items
// and shortcuts are read by the same index, so a new menu item needs an entry in both, with an
// empty shortcut when it has none.
void tst_MainWindow::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items"); // objectName=caption
    QTest::addColumn<QStringList>("shortcuts");
    QTest::newRow("mnu_SysTem")
        << "系统设置(&F)"
        << QStringList{"mnu_UserSetting=用户管理(&U)", "mnu_AuditTrail=操作记录",
                       "mnu_Backup=备份数据库…",       "mnu_Restore=恢复数据库…",
                       "mnu_Import=导入数据…",         "mnu_ReceiptSettings=小票设置…",
                       "mnu_PayKind=付款方式",         "mnu_LoginAgain=重新登陆(&R)",
                       "mnu_Exit=退出系统(&X)"}
        << QStringList{"", "", "", "", "", "", "", "", ""};
    // Nothing follows the equals sign of mnu_bar1, which is how menus() knows that this entry is a
    // separator.
    QTest::newRow("mnuAdmin") << "基本操作(&A)"
                              << QStringList{"mnu_Setting=图书信息出售(&S)",
                                             "mnu_bar1=", "mnu_BookKind=图书类别录入"}
                              << QStringList{"", "", ""};
    QTest::newRow("mnuMember") << "会员管理(&E)"
                               << QStringList{"mnu_Member=会员录入(&M)", "mnu_Step=会员类别录入",
                                              "mnu_MemberNote=会员提醒管理"}
                               << QStringList{"Ctrl+T", "", ""};
    QTest::newRow("mnuUser") << "图书入库(&U)"
                             << QStringList{"mnuStockIn=书籍入库", "mnuStockCount=库存盘点",
                                            "mnuLowStock=库存预警"}
                             << QStringList{"Ctrl+E", "", ""};
    QTest::newRow("mnuUnit") << "团体管理"
                             << QStringList{"mnuUnitIn=团体信息管理", "mnuUnitSell=团体定期管理"}
                             << QStringList{"", ""};
    QTest::newRow("mnuSellMamger")
        << "销售管理"
        << QStringList{"mnuSellByDay=日常销售管理",    "mnuUnitMamger=团体销售管理",
                       "mnuReturns=退货记录",          "mnuReceipts=小票记录",
                       "mnuOfflineConflicts=离线冲突", "mnuSetAsideSales=未接受的离线销售",
                       "mnuSalesChart=销售图表"}
        << QStringList{"", "", "", "", "", "", ""};
}

// Compares one menu per row, position by position, so an item that was moved fails just as a
// missing one does.
void tst_MainWindow::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QFETCH(QStringList, shortcuts);
    auto *found = m_window->findChild<QMenu *>(QLatin1String(QTest::currentDataTag()));
    QVERIFY(found);
    QCOMPARE(found->title(), menu);
    const QList<QAction *> actions = found->actions();
    // Comes before the loop because the loop indexes both lists by the same i.
    QCOMPARE(actions.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        // split() keeps empty parts, so "mnu_bar1=" gives the two parts "mnu_bar1" and "", and
        // parts.at(1) exists for a separator too. Captions must not contain an equals sign
        // themselves.
        const QStringList parts = items.at(i).split(u'=');
        QCOMPARE(actions.at(i)->objectName(), parts.at(0));
        QCOMPARE(actions.at(i)->isSeparator(), parts.at(1).isEmpty());
        if (!actions.at(i)->isSeparator())
            QCOMPARE(actions.at(i)->text(), parts.at(1));
        // toString() gives the portable form, such as Ctrl+T, and an empty string for an action
        // without a shortcut, which matches the empty entries of the table.
        QCOMPARE(actions.at(i)->shortcut().toString(), shortcuts.at(i));
    }

    // The bar holds the menus in order, and 关于 last, without items.
    if (qstrcmp(QTest::currentDataTag(), "mnu_SysTem") == 0) {
        // The order of the bar does not depend on the row, so one row is enough to check it.
        QStringList bar;
        for (QAction *action : m_window->menuBar()->actions())
            bar << action->text();
        QCOMPARE(bar, (QStringList{"系统设置(&F)", "基本操作(&A)", "会员管理(&E)", "图书入库(&U)",
                                   "团体管理", "销售管理", "关于"}));
        // An action of the bar without a menu acts when it is chosen; aboutMessage() triggers this
        // one.
        QVERIFY(!m_window->menuBar()->actions().last()->menu());
    }
}

void tst_MainWindow::buttons_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("sameAs"); // the menu item it acts as
    QTest::newRow("Command1") << 1 << "售书"
                              << "mnu_Setting";
    QTest::newRow("Command2") << 2 << "购书"
                              << "mnuStockIn";
    QTest::newRow("Command3") << 3 << "会员录入"
                              << "mnu_Member";
    QTest::newRow("Command4") << 4 << "团体录入"
                              << "mnuUnitIn";
    QTest::newRow("Command5") << 5 << "今日提醒"
                              << "";
    QTest::newRow("Command6") << 6 << "日统计明细"
                              << "mnuSellByDay";
    QTest::newRow("Command7") << 7 << "退出"
                              << "";
}

// Finds the button by its number, counted from 1, and checks its name, parent, caption and place.
void tst_MainWindow::buttons()
{
    QFETCH(int, number);
    QFETCH(QString, caption);
    QPushButton *button = m_window->command(number);
    QVERIFY(button);
    QCOMPARE(button->objectName(), QStringLiteral("Command%1").arg(number));
    QCOMPARE(button->parentWidget(), m_window->Picture1());
    QCOMPARE(button->text(), caption);
    // 1215 × 375 twips, 600 twips from one top to the next.
    QCOMPARE(button->size(), QSize(81, 25));
    // At 15 twips to the pixel, 1215 × 375 is 81 × 25 and 600 is 40. The first button is at y = 8
    // and the seventh at 8 + 40 × 6 = 248.
    QCOMPARE(button->y(), 8 + 40 * (number - 1));
    // Tests that the button is centred without dividing: in a panel of 101 pixels, 2 × 10 + 81 =
    // 101 puts it at x = 10.
    QCOMPARE(button->x() * 2 + button->width(), m_window->Picture1()->width());
}

// One window per screen class: opening a class again raises the window that is there, restores it
// when minimised, and builds a new one only after the old one was closed.
void tst_MainWindow::screenOpensOnceAndComesToFront()
{
    TestForm *first = openChild<TestForm>();
    QVERIFY(first);
    OtherForm *other = openChild<OtherForm>();
    QVERIFY(other);
    QCOMPARE(m_window->area()->activeSubWindow()->widget(), other);

    // The other form is in front at this point, so the call has to return the first one and bring
    // it forward, without a third window or a second load.
    QCOMPARE(openChild<TestForm>(), first);

    QCOMPARE(m_window->area()->subWindowList().size(), 2);
    QCOMPARE(m_window->area()->activeSubWindow()->widget(), first);
    QCOMPARE(first->loads, 1);
    QCOMPARE(other->loads, 1);

    // A minimised screen comes back when opened again; a closed one opens afresh.
    first->parentWidget()->showMinimized();
    QCOMPARE(openChild<TestForm>(), first);
    QVERIFY(!first->parentWidget()->isMinimized());
    // A guarded pointer taken before the close, since the form is destroyed some time after it and
    // first would then dangle.
    QPointer<TestForm> closed = first;
    first->parentWidget()->close();
    // Opened right after the close, while the old form may still be waiting for its deletion; the
    // closed form must not be handed out again. A load count of 1 shows that this is a new object.
    TestForm *again = openChild<TestForm>();
    QVERIFY(again);
    QCOMPARE(again->loads, 1);
    QTRY_VERIFY(!closed);
    // The other form and the new one. The count is taken only after the closed form is gone, so
    // its window cannot be counted by mistake.
    QCOMPARE(m_window->area()->subWindowList().size(), 2);
}

// Checks the fitting in a window that is not maximised, where the free area is clearly smaller
// than the screen.
void tst_MainWindow::childTakesFreeAreaOfUnmaximisedWindow()
{
    m_window->showNormal();
    m_window->setGeometry(40, 40, 640, 420);
    // Window state and size can arrive late from the window system, so both are waited for before
    // the free area is measured.
    QTRY_VERIFY(!m_window->isMaximized());
    QTRY_COMPARE(m_window->size(), QSize(640, 420));
    const QSize free = m_window->area()->viewport()->size();
    // The panel takes 101 of the 640 pixels, so at most 539 are left, just under the limit of 540.
    QVERIFY(free.width() < 640 - 100);

    TestForm *form = openChild<TestForm>();
    QVERIFY(form);
    QMdiSubWindow *window = m_window->area()->activeSubWindow();
    QCOMPARE(window->widget(), form);
    // Subwindow coordinates are relative to the area's viewport, so the free area starts at (0,
    // 0), not at the panel's right edge.
    QCOMPARE(window->geometry(), QRect(QPoint(0, 0), free));
    QVERIFY(form->loadedGeometry != window->geometry()); // it was moved, not born there
}

void tst_MainWindow::shortcutsWorkFromChildWindows_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("box_name"); // a text box of the screen it opens
    QTest::newRow("member_ctrl_t") << "mnu_Member" << int(Qt::Key_T) << "txtFields(4)";
    QTest::newRow("stock_in_ctrl_e") << "mnuStockIn" << int(Qt::Key_E) << "txtFields(3)";
}

// Presses the same key from three places: the MDI area, a text box that claims all keys, and a
// text box of the editor which the key itself opened. The count of triggers must rise by one each
// time.
void tst_MainWindow::shortcutsWorkFromChildWindows()
{
    QFETCH(QString, item);
    QFETCH(int, key);
    QFETCH(QString, box_name);
    QAction *action = m_window->findChild<QAction *>(item);
    QVERIFY(action);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    // The key opens a real editor, which needs a database and a signed-in user with the right to
    // view.
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    QSignalSpy triggered(action, &QAction::triggered);
    m_window->activateWindow();
    // Qt only matches a window's shortcuts while that window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_window));

    QTest::keyClick(m_window->area(), Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(triggered.size(), 1);

    // From a child window whose text box would keep the key for itself.
    TestForm *form = openChild<TestForm>();
    form->wantsAllKeys = true;
    form->edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form->edit);
    QTest::keyClick(form->edit, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(triggered.size(), 2);
    // The key must act as the shortcut alone; if it had reached the box as input as well, it could
    // have left text there.
    QVERIFY(form->edit->text().isEmpty());

    // And from a text box of the editor the key opened, which previews keys.
    QMdiSubWindow *editor = m_window->area()->subWindowList().first();
    // subWindowList() goes by creation unless told otherwise, so the first entry is the editor
    // opened by the first key press, before the TestForm. The second press only raised it again.
    m_window->area()->setActiveSubWindow(editor);
    auto *box = editor->widget()->findChild<QLineEdit *>(box_name);
    QVERIFY(box);
    box->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), box);
    QTest::keyClick(box, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(triggered.size(), 3);
    QVERIFY(desktop.prompts.isEmpty());
}

void tst_MainWindow::exitButtonAsksAndMenuDoesNot_data()
{
    QTest::addColumn<bool>("button");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("ended");
    // The menu item asks nothing, so the queued answer 0 is never used.
    QTest::newRow("menu_item") << false << 0 << true;
    QTest::newRow("button_yes") << true << int(Desktop::Yes) << true;
    QTest::newRow("button_no") << true << int(Desktop::No) << false;
}

// The panel's exit button asks for confirmation and the menu item does not; once the exit goes
// ahead, both end the program in the same way.
void tst_MainWindow::exitButtonAsksAndMenuDoesNot()
{
    QFETCH(bool, button);
    QFETCH(int, answer);
    QFETCH(bool, ended);
    ScriptedDesktop desktop;
    desktop.answers << answer;
    // Guarded because a successful exit closes the child and may already have destroyed it when
    // the checks run.
    QPointer<TestForm> form = openChild<TestForm>();

    if (button)
        QTest::mouseClick(m_window->command(7), Qt::LeftButton);
    else
        item("mnu_Exit")->trigger();

    // Only the button's path may show a prompt. For the menu item, an empty list shows that
    // nothing at all was asked.
    if (button) {
        QCOMPARE(desktop.messageTexts(), QStringList{QStringLiteral("确定退出系统?")});
        QCOMPARE(desktop.prompts.first().code, 36);
        QCOMPARE(desktop.prompts.first().title, QStringLiteral("Vellomar-2007 "));
    } else {
        QVERIFY(desktop.prompts.isEmpty());
    }
    QCOMPARE(desktop.ended(), ended);
    // The expected -1 stands for a program that has not ended, and 0 for a normal end.
    QCOMPARE(desktop.endedWith, ended ? 0 : -1);
    QVERIFY(desktop.startedPrograms.isEmpty());
    QCOMPARE(Session().IsLoggedIn, !ended);
    // The child windows close before the program ends, so none drops a change.
    QCOMPARE(!form || form->parentWidget()->isHidden(), ended);
}

// A child that refuses to close must stop both ways out: the exit item, and closing the window's
// own frame.
void tst_MainWindow::childThatStaysOpenKeepsTheProgram()
{
    ScriptedDesktop desktop;
    TestForm *form = openChild<TestForm>();
    form->refuseClose = true;

    item("mnu_Exit")->trigger();
    QVERIFY(!desktop.ended());
    // The session must outlive a refused exit, as the user goes on working in the same window.
    QVERIFY(Session().IsLoggedIn);

    m_window->close();
    QVERIFY(m_window->isVisible());
    QVERIFY(form->isVisible());

    form->refuseClose = false;
    m_window->close();
    // The window deletes itself once it is closed, and this can happen later than close() returns,
    // so the null pointer is waited for.
    QTRY_VERIFY(!m_window); // closed with its children; the program ends with its last window
    QVERIFY(!desktop.ended());
}

// Pairs four ways out with two answers, which makes eight rows, such as relogin_stay and
// frame_close_give_up.
void tst_MainWindow::changeThatCannotBeSavedAsksOnTheWayOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("giveUp");
    for (const char *way : {"exit_menu", "exit_button", "relogin", "frame_close"}) {
        QTest::addRow("%s_give_up", way) << QString::fromLatin1(way) << true;
        QTest::addRow("%s_stay", way) << QString::fromLatin1(way) << false;
    }
}

void tst_MainWindow::changeThatCannotBeSavedAsksOnTheWayOut()
{
    // An editor whose row another copy changed first: leaving the program asks
    // once whether to give the change up; No keeps the program and the change.
    QFETCH(QString, way);
    QFETCH(bool, giveUp);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    // The user must be signed in before the editor opens, since opening it checks the rights.
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
    item("mnu_BookKind")->trigger();
    // The editor has read the row by now. The update that follows changes it in the database
    // behind the editor's back, so saving the text typed afterwards meets a conflict.
    QPointer<frmBookKind> editor =
        qobject_cast<frmBookKind *>(m_window->area()->activeSubWindow()->widget());
    QVERIFY(editor);
    QVERIFY(db.exec(QStringLiteral("UPDATE tblBookKind SET 书籍类别名称='别人改的'")));
    QTest::mouseClick(editor->nameBox(), Qt::LeftButton);
    editor->nameBox()->setText(QStringLiteral("我改的"));

    if (way == u"exit_button")
        desktop.answers << Desktop::Yes; // 确定退出系统?
    // Answers are used in the order they were queued. On the exit button's path the confirmation
    // comes first, so its Yes must already be in the queue.
    desktop.answers << (giveUp ? Desktop::Yes : Desktop::No);
    if (way == u"exit_menu")
        item("mnu_Exit")->trigger();
    else if (way == u"exit_button")
        QTest::mouseClick(m_window->command(7), Qt::LeftButton);
    else if (way == u"relogin")
        item("mnu_LoginAgain")->trigger();
    else
        m_window->close();
    QApplication::processEvents();

    // Index of the question about giving up the change. With the exit button prompts[0] is the
    // confirmation and prompts[1] this question, two in all; on the other ways it is prompts[0]
    // and the only one.
    const int asked = way == u"exit_button" ? 1 : 0;
    QCOMPARE(desktop.prompts.size(), asked + 1);
    QCOMPARE(desktop.prompts[asked].code, 36);
    QVERIFY2(desktop.prompts[asked].text.contains(QStringLiteral("要放弃这些修改吗")),
             qPrintable(desktop.prompts[asked].text));
    // The other copy's value stays in the table whatever the answer: giving up drops the typed
    // text, and staying does not force it in.
    QCOMPARE(db.dump(QStringLiteral("SELECT 书籍类别名称 FROM tblBookKind")),
             QStringList{QStringLiteral("别人改的")});
    if (giveUp) {
        // Either the editor has been destroyed already or its window is hidden and waits for that.
        QVERIFY(!editor || editor->parentWidget()->isHidden());
        if (way == u"frame_close")
            QTRY_VERIFY(!m_window);
        else
            QCOMPARE(desktop.endedWith, 0);
        // Only logging in again starts another copy of the program; the other three ways just
        // leave.
        QCOMPARE(desktop.startedPrograms.size(), way == u"relogin" ? 1 : 0);
        return;
    }
    QVERIFY(!desktop.ended());
    QVERIFY(desktop.startedPrograms.isEmpty());
    QVERIFY(m_window && m_window->isVisible());
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->nameBox()->text(), QStringLiteral("我改的"));
    // The editor still holds text that cannot be saved. It is destroyed here, while the case's
    // desktop and database exist, and not in cleanup(), when both are gone.
    delete editor->subWindow();
}

// Logging in again is done by starting the program anew and ending this copy, so no window of the
// old user survives. It asks nothing when no change is pending.
void tst_MainWindow::reloginStartsANewCopy()
{
    ScriptedDesktop desktop;
    item("mnu_LoginAgain")->trigger();
    QCOMPARE(desktop.startedPrograms.size(), 1);
    QCOMPARE(desktop.endedWith, 0);
    QVERIFY(desktop.prompts.isEmpty());
    // The old user is logged out in this process too, and not just replaced in the new one.
    QVERIFY(!Session().IsLoggedIn);
}

// Each row names a menu item, the user's level and permission codes, and the form that should
// open. Level 1 needs no codes; level 2 has just the codes listed in purView, written like ;6;5;4.
void tst_MainWindow::guardedItemsNeedTheirCode_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("purView");
    QTest::addColumn<QString>("opens"); // the form's class; empty when refused
    QTest::addColumn<QString>("caption");
    // User management: code 100, which no box grants. Its window is the one
    // screen that leaves the captions as they are.
    QTest::newRow("users_administrator") << "mnu_UserSetting"
                                         << "1"
                                         << ""
                                         << "frmUser"
                                         << "系统用户设置";
    QTest::newRow("users_ordinary_all_boxes") << "mnu_UserSetting"
                                              << "2"
                                              << ";6;5;4;1;2"
                                              << ""
                                              << "";
    QTest::newRow("users_ordinary_none") << "mnu_UserSetting"
                                         << "2"
                                         << ""
                                         << ""
                                         << "";
    // The import: code 100, like user management.
    QTest::newRow("import_administrator") << "mnu_Import"
                                          << "1"
                                          << ""
                                          << "frmImport"
                                          << "导入数据-2007 ";
    QTest::newRow("import_ordinary_all_boxes") << "mnu_Import"
                                               << "2"
                                               << ";6;5;4;1;2"
                                               << ""
                                               << "";
    QTest::newRow("receipt_settings_administrator") << "mnu_ReceiptSettings"
                                                    << "1"
                                                    << ""
                                                    << "frmReceiptSettings"
                                                    << "小票设置-2007 ";
    QTest::newRow("receipt_settings_ordinary_all_boxes") << "mnu_ReceiptSettings"
                                                         << "2"
                                                         << ";6;5;4;1;2"
                                                         << ""
                                                         << "";
    // The payment kinds: code 100.
    QTest::newRow("pay_kinds_administrator") << "mnu_PayKind"
                                             << "1"
                                             << ""
                                             << "frmPayKind"
                                             << "付款方式-2007 ";
    QTest::newRow("pay_kinds_ordinary_all_boxes") << "mnu_PayKind"
                                                  << "2"
                                                  << ";6;5;4;1;2"
                                                  << ""
                                                  << "";
    // The trail of changes: code 100.
    QTest::newRow("trail_administrator") << "mnu_AuditTrail"
                                         << "1"
                                         << ""
                                         << "frmAuditTrail"
                                         << "操作记录-2007 ";
    QTest::newRow("trail_ordinary_all_boxes") << "mnu_AuditTrail"
                                              << "2"
                                              << ";6;5;4;1;2"
                                              << ""
                                              << "";
    // The offline conflicts: code 100.
    QTest::newRow("conflicts_administrator") << "mnuOfflineConflicts"
                                             << "1"
                                             << ""
                                             << "frmOfflineConflicts"
                                             << "离线冲突-2007 ";
    QTest::newRow("conflicts_ordinary_all_boxes") << "mnuOfflineConflicts"
                                                  << "2"
                                                  << ";6;5;4;1;2"
                                                  << ""
                                                  << "";
    // The baskets the server refused: code 100.
    QTest::newRow("set_aside_administrator") << "mnuSetAsideSales"
                                             << "1"
                                             << ""
                                             << "frmSetAsideSales"
                                             << "未接受的离线销售-2007 ";
    QTest::newRow("set_aside_ordinary_all_boxes") << "mnuSetAsideSales"
                                                  << "2"
                                                  << ";6;5;4;1;2"
                                                  << ""
                                                  << "";
    // The returns: code 5.
    QTest::newRow("returns_administrator") << "mnuReturns"
                                           << "1"
                                           << ""
                                           << "frmReturnList"
                                           << "退货记录-2007 ";
    // Code 5 alone is enough, so the list of returns does not need the view permission 1 as well.
    QTest::newRow("returns_code_5") << "mnuReturns"
                                    << "2"
                                    << ";5"
                                    << "frmReturnList"
                                    << "退货记录-2007 ";
    // Has the other four codes but not 5, so a check against a wrong code would let this user in.
    QTest::newRow("returns_code_6_only") << "mnuReturns"
                                         << "2"
                                         << ";6;4;1;2"
                                         << ""
                                         << "";
    QTest::newRow("returns_none") << "mnuReturns"
                                  << "2"
                                  << ""
                                  << ""
                                  << "";
}

// Runs a row in one of two ways: a refusal gives one message and no window, while an allowed item
// opens its form once, fitted to the area.
void tst_MainWindow::guardedItemsNeedTheirCode()
{
    QFETCH(QString, item);
    QFETCH(QString, level);
    QFETCH(QString, purView);
    QFETCH(QString, opens);
    QFETCH(QString, caption);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(level, purView));

    // The local string item hides the method of the same name, hence the explicit this.
    this->item(item.toLatin1().constData())->trigger();

    if (opens.isEmpty()) {
        // The refusal, and on its second line the permission that is missing.
        QCOMPARE(desktop.messageTexts().size(), 1);
        QVERIFY2(desktop.messageTexts().first().startsWith(
                     QStringLiteral("您没有权限完成此操作!\r\n缺少的权限:")),
                 qPrintable(desktop.messageTexts().first()));
        QCOMPARE(desktop.prompts.first().code, 64);
        QVERIFY(m_window->area()->subWindowList().isEmpty());
    } else {
        // The messages are printed on failure, so an unexpected refusal shows its reason in the
        // test log.
        QVERIFY2(desktop.prompts.isEmpty(), qPrintable(desktop.messageTexts().join(u'|')));
        QMdiSubWindow *window = m_window->area()->activeSubWindow();
        QVERIFY(window);
        QCOMPARE(QLatin1String(window->widget()->metaObject()->className()), opens);
        QCOMPARE(window->geometry(), QRect(QPoint(0, 0), m_window->area()->viewport()->size()));
        QCOMPARE(window->windowTitle(), caption);
        // Applies to the user management row, whose caption carries no year tag: opening it must
        // leave the main window's title untagged as well.
        if (!caption.contains(YearTag()))
            QCOMPARE(m_window->windowTitle(), QStringLiteral("Vellomar"));
        // A second trigger must find the open window instead of adding another.
        this->item(item.toLatin1().constData())->trigger();
        QCOMPARE(m_window->area()->subWindowList().size(), 1);
    }
    QVERIFY(!desktop.ended());
}

// Rights are looked up in the database when an action is taken and are not kept from the login.
// The case takes boss's rights away step by step and expects the save, the next open and finally
// the session to be refused.
void tst_MainWindow::demotedAdministratorLosesUserManagement()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    const QString adminHash = HashPassword(QStringLiteral("admin-pw"));
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblUser (UserName, Password, UserID, UserLevel) "
                                   "VALUES ('admin', ?, '1', 1)"),
                    {adminHash}));
    // Signs in as boss, whose row in tblUser the later statements demote and delete; admin's row
    // is only there as the target of the edit.
    QVERIFY(db.signIn(QStringLiteral("1"), QString(), QStringLiteral("boss")));
    item("mnu_UserSetting")->trigger();
    auto *users = qobject_cast<frmUser *>(m_window->area()->activeSubWindow()->widget());
    QVERIFY(users);

    // Another copy makes boss an ordinary user without permissions.
    QVERIFY(db.exec(QStringLiteral("UPDATE tblUser SET UserLevel = 2, PurView = '' "
                                   "WHERE UserName = 'boss'")));

    // The window still open: a new password typed into admin's 密码 cell is
    // not stored when the row is left.
    QTableView *grid = users->dgUser();
    int adminRow = -1;
    int bossRow = -1;
    // The conditional picks the variable to assign to: the row named admin sets adminRow, and any
    // other row sets bossRow. That is enough because the table is expected to hold just these two
    // users.
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        (grid->model()->index(row, 0).data().toString() == u"admin" ? adminRow : bossRow) = row;
    const QModelIndex cell = grid->model()->index(adminRow, UserGridModel::PasswordColumn);
    // The first click makes admin's row current, and the double click then opens the cell's
    // editor, which indexWidget() returns.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell));
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("taken"));
    // Return only ends the editing of the cell. The row is written when it is left, which the
    // click on boss's row brings about.
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(bossRow, 0)).center());
    QTRY_COMPARE(desktop.messageTexts(), QStringList{NoPermissionText(100)});
    // The stored hash must be exactly the old one, since the refusal has to come before anything
    // is written.
    QCOMPARE(db.scalar(QStringLiteral("SELECT Password FROM tblUser WHERE UserName = 'admin'")),
             QVariant(adminHash));
    // Drops the refused change; otherwise the row would still be pending when the windows are
    // closed.
    users->result()->cancelUpdate();
    m_window->area()->closeAllSubWindows();
    QTRY_VERIFY(m_window->area()->subWindowList().isEmpty());

    // The next 用户管理 is refused.
    desktop.clear();
    item("mnu_UserSetting")->trigger();
    QCOMPARE(desktop.messageTexts().size(), 1);
    QVERIFY2(desktop.messageTexts().first().startsWith(QStringLiteral("您没有权限完成此操作!")),
             qPrintable(desktop.messageTexts().first()));
    QVERIFY(m_window->area()->subWindowList().isEmpty());
    QCOMPARE(db.scalar(QStringLiteral("SELECT Password FROM tblUser WHERE UserName = 'admin'")),
             QVariant(adminHash));
    QVERIFY(!desktop.ended());

    // Deleted altogether, boss is sent back to the login: a new copy starts.
    QVERIFY(db.exec(QStringLiteral("DELETE FROM tblUser WHERE UserName = 'boss'")));
    desktop.clear();
    item("mnu_Import")->trigger();
    // A user who no longer exists gets a different answer from one who lacks a right: not a
    // refusal that leaves the program open, but a message, a new copy and the end of this one.
    QCOMPARE(desktop.messageTexts(), QStringList{SignedOutText(UserRights::Gone)});
    QCOMPARE(desktop.startedPrograms.size(), 1);
    QVERIFY(desktop.ended());
}

// Builds the table from users and actions. Seven users times nine actions are 63 pairs; the four
// editor actions are left out for the two ordinary users without code 1, which leaves 55 rows.
void tst_MainWindow::permissionBoxesGuardTheirActions_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("purView");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("code"); // the permission missing when refused; 0 when allowed

    struct Action
    {
        const char *name;
        int code;
    };
    // Each action with the code it needs. Opening by menu, button or shortcut needs the same code
    // 1, so no way in may skip the check.
    const Action actions[] = {{"open_menu", 1}, {"open_button", 1}, {"open_shortcut", 1},
                              {"add", 2},       {"edit", 2},        {"typed_and_moved", 2},
                              {"delete", 4},    {"return", 6},      {"return_list", 5}};
    const struct
    {
        const char *name;
        const char *level;
        const char *purView;
    } users[] = {
        {"administrator", "1", ""},
        {"ordinary_none", "2", ""},
        {"ordinary_view", "2", ";1"},
        {"ordinary_view_edit", "2", ";1;2"},
        {"ordinary_view_delete", "2", ";1;4"},
        {"ordinary_scrap", "2", ";6;5"},
        {"ordinary_all", "2", ";6;5;4;1;2"},
    };
    for (const auto &user : users) {
        const QString boxes = QString::fromLatin1(user.purView);
        for (const Action &action : actions) {
            // The editor actions after opening need the view permission to
            // get there; the user without it is refused at the open already.
            const bool editorAction = action.code == 2 || action.code == 4;
            if (editorAction && !boxes.contains(u'1') && user.level[0] != '1')
                continue;
            // Searching for the digit is enough because the codes here have a single digit. With
            // ";1;2", add finds its 2 and the row gets code 0, while delete misses its 4 and the
            // row gets code 4.
            const bool granted =
                user.level[0] == '1' || boxes.contains(QString::number(action.code));
            QTest::addRow("%s_%s", user.name, action.name)
                << QString::fromLatin1(user.level) << boxes << QString::fromLatin1(action.name)
                << (granted ? 0 : action.code);
        }
    }
}

// Carries out one action and sets done from its effect, then compares done with the expected
// permission. A refused action must also leave the group and return tables as they were.
void tst_MainWindow::permissionBoxesGuardTheirActions()
{
    QFETCH(QString, level);
    QFETCH(QString, purView);
    QFETCH(QString, action);
    QFETCH(int, code);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(level, purView, QStringLiteral("li")));
    // Two groups are needed: one row to change or delete, and another to move to, or to be left
    // over.
    QVERIFY(db.exec(
        QStringLiteral("INSERT INTO tblUnit (单位名称) VALUES ('新华书店'), ('人民书店')")));
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                   "VALUES ('诗歌', '唐诗', 10, 100000)")));
    // A recorded sale for the return action to work on.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, "
                                   "书籍名称, 书籍数量, 收入价格) VALUES "
                                   "('李四', '2024-01-02 00:00:00', '诗歌', '唐诗', 2, 171000)")));
    // Taken before the action; the refused rows compare it with the state afterwards, so a message
    // that comes with a write still fails.
    const QStringList before = db.dump(QStringLiteral("SELECT * FROM tblUnit")) +
                               db.dump(QStringLiteral("SELECT ID, 销售ID FROM tblBookReturn"));
    // Gives null when no child window is open, which is what a refused opening looks like.
    const auto activeForm = [this]() -> QWidget * {
        QMdiSubWindow *window = m_window->area()->activeSubWindow();
        return window ? window->widget() : nullptr;
    };
    // Casts to the base class of the editors, so the same test serves the group editor and the
    // member editor opened by the shortcut.
    const auto unitEditor = [&]() -> RecordEditorForm * {
        return qobject_cast<RecordEditorForm *>(activeForm());
    };

    bool done = false;
    if (action.startsWith(u"open")) {
        // The group editor: from its menu item, its button, and the member
        // editor from its shortcut.
        if (action == u"open_menu")
            item("mnuUnitIn")->trigger();
        else if (action == u"open_button")
            QTest::mouseClick(m_window->command(4), Qt::LeftButton);
        else
            QTest::keyClick(m_window, Qt::Key_T, Qt::ControlModifier);
        done = unitEditor() != nullptr;
    } else if (action.startsWith(u"return")) {
        if (action == u"return_list") {
            item("mnuReturns")->trigger();
            done = qobject_cast<frmReturnList *>(activeForm()) != nullptr;
        } else {
            // The sale screen itself is open to everyone.
            item("mnu_Setting")->trigger();
            auto *sell = qobject_cast<frmBookSell *>(activeForm());
            QVERIFY(sell);
            QVERIFY(desktop.prompts.isEmpty());
            // The return applies to the current sale, so a row has to be current before the button
            // is pressed.
            QVERIFY(sell->adoPrimaryRS()->moveFirst());
            QTest::mouseClick(sell->cmdReturn(), Qt::LeftButton);
            // Reaching the dialog already shows that the permission was accepted. The dialog is
            // then rejected, so nothing is returned.
            done = sell->returnDialog() != nullptr;
            if (sell->returnDialog())
                sell->returnDialog()->reject();
        }
    } else {
        item("mnuUnitIn")->trigger();
        RecordEditorForm *editor = unitEditor();
        QVERIFY(editor);
        QVERIFY(desktop.prompts.isEmpty());
        // Puts the editor on the first group, which the delete question and the check of the typed
        // text both rely on.
        QVERIFY(editor->adoPrimaryRS()->moveFirst());
        auto *name = qobject_cast<QLineEdit *>(editor->txtFields(2));
        QVERIFY(name);
        if (action == u"add") {
            QTest::mouseClick(editor->cmdAdd(), Qt::LeftButton);
            done = editor->IsAdding();
        } else if (action == u"edit") {
            QTest::mouseClick(editor->cmdEdit(), Qt::LeftButton);
            done = editor->IsEditing();
        } else if (action == u"typed_and_moved") {
            // Typed while browsing, without Edit: the move saves it.
            name->setFocus();
            name->selectAll();
            name->insert(QStringLiteral("改过的"));
            // Moves from the first row to the last. Leaving the row is what writes it, so the
            // permission has to be checked on this way too and not only at the Edit button.
            QTest::mouseClick(editor->cmdLast(), Qt::LeftButton);
            // After a refusal the text is still pending; it is dropped so that closing the window
            // later does not try to save it again.
            editor->adoPrimaryRS()->cancelUpdate();
            // Ordered by ID, the first value is the name of the edited row, so only a real save
            // makes done true.
            done = db.scalar(QStringLiteral("SELECT 单位名称 FROM tblUnit ORDER BY ID")) ==
                   QVariant(QStringLiteral("改过的"));
        } else {
            // The question names the row; 否 is its default answer.
            QTest::mouseClick(editor->cmdDelete(), Qt::LeftButton);
            // An allowed user first leaves the question unanswered, which counts as its default
            // and keeps both rows. Only the second click, answered with Yes, deletes one.
            if (code == 0) {
                QCOMPARE(
                    desktop.messageTexts(),
                    QStringList{QStringLiteral("确定删除团体“新华书店”吗?删除以后不能恢复。")});
                QCOMPARE(desktop.prompts.first().code,
                         int(Desktop::Question | Desktop::YesNo | Desktop::DefaultButton2));
                QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblUnit")).toInt(), 2);
                desktop.clear();
                desktop.answers = {Desktop::Yes};
                QTest::mouseClick(editor->cmdDelete(), Qt::LeftButton);
                // The question was expected and has been checked; clearing it lets the common
                // check below still demand that an allowed action left no prompt.
                desktop.clear();
            }
            // One of the two groups left means the deletion went through. After a refusal the
            // count stays at 2 and done is false.
            done = db.scalar(QStringLiteral("SELECT count(*) FROM tblUnit")).toInt() == 1;
        }
    }

    // Fails in both directions: when a permitted action did nothing, and when a forbidden one went
    // through.
    QCOMPARE(done, code == 0);
    if (code == 0) {
        QVERIFY2(desktop.prompts.isEmpty(), qPrintable(desktop.messageTexts().join(u'|')));
    } else {
        QVERIFY(!desktop.messageTexts().isEmpty());
        QCOMPARE(desktop.messageTexts().first(), NoPermissionText(short(code)));
        QCOMPARE(db.dump(QStringLiteral("SELECT * FROM tblUnit")) +
                     db.dump(QStringLiteral("SELECT ID, 销售ID FROM tblBookReturn")),
                 before);
    }
    QVERIFY(!desktop.ended());
}

void tst_MainWindow::aboutMessage()
{
    ScriptedDesktop desktop;
    QAction *about = item("mnu_About");
    QVERIFY(about);
    QCOMPARE(about->text(), QStringLiteral("关于"));
    about->trigger();
    QCOMPARE(desktop.messageTexts(), QStringList{QStringLiteral("更多帮助查看论文")});
    QCOMPARE(desktop.prompts.first().code, 64);
}

// The year tag reaches the main window's title only when a child loads and stamps the captions;
// before that the title is plain.
void tst_MainWindow::captionTaggedByFirstChild()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Vellomar"));
    TestForm *form = openChild<TestForm>();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Vellomar-2007 "));
    // The subwindow shows its widget's title, so the tag has to appear on both.
    QCOMPARE(m_window->area()->activeSubWindow()->windowTitle(), QStringLiteral("测试-2007 "));
    QCOMPARE(form->windowTitle(), QStringLiteral("测试-2007 "));
}

// Some editors are listed twice, once by menu item and once by panel button, because both ways
// must lead to the same form class.
void tst_MainWindow::editorsOpenOnce_data()
{
    QTest::addColumn<QString>("item"); // a menu item, or a button of Picture1
    QTest::addColumn<QString>("form");
    QTest::newRow("book_kind") << "mnu_BookKind"
                               << "frmBookKind";
    QTest::newRow("stock_in") << "mnuStockIn"
                              << "frmBook";
    QTest::newRow("stock_in_button") << "Command2"
                                     << "frmBook";
    QTest::newRow("levels") << "mnu_Step"
                            << "frmStep";
    QTest::newRow("groups") << "mnuUnitIn"
                            << "frmUnit";
    QTest::newRow("groups_button") << "Command4"
                                   << "frmUnit";
    QTest::newRow("members") << "mnu_Member"
                             << "frmMember";
    QTest::newRow("members_button") << "Command3"
                                    << "frmMember";
    QTest::newRow("reminders") << "mnu_MemberNote"
                               << "frmMemberNote";
}

// Opens an editor, covers it with another screen and chooses it again; the same object has to come
// back to the front.
void tst_MainWindow::editorsOpenOnce()
{
    QFETCH(QString, item);
    QFETCH(QString, form);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    // The names of items and buttons do not clash, so an action is looked for first and a button
    // only when there is none.
    const auto choose = [&] {
        if (QAction *action = m_window->findChild<QAction *>(item))
            action->trigger();
        else
            m_window->findChild<QPushButton *>(item)->click();
    };

    choose();
    QWidget *editor = m_window->area()->activeSubWindow()->widget();
    QCOMPARE(editor->metaObject()->className(), form.toLatin1());
    QCOMPARE(m_window->area()->activeSubWindow()->geometry(),
             QRect(QPoint(0, 0), m_window->area()->viewport()->size()));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Vellomar-2007 "));
    QVERIFY(editor->windowTitle().endsWith(QStringLiteral("-2007 ")));

    // Without another screen in front, the second choice could not show that it raises the editor.
    openChild<TestForm>();
    choose();
    // The editor and the TestForm; a third window would mean that the editor had been opened
    // twice.
    QCOMPARE(m_window->area()->subWindowList().size(), 2);
    QCOMPARE(m_window->area()->activeSubWindow()->widget(), editor);
    QVERIFY(desktop.prompts.isEmpty());
}

void tst_MainWindow::reportScreensOpen()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    // Both menu items open the one group and member purchases screen.
    item("mnuUnitSell")->trigger();
    auto *purchases = qobject_cast<frmTi *>(m_window->area()->activeSubWindow()->widget());
    QVERIFY(purchases);
    item("mnuUnitMamger")->trigger();
    // The same object and not merely the same class: the second menu item must raise the open
    // screen.
    QCOMPARE(m_window->area()->activeSubWindow()->widget(), purchases);
    QCOMPARE(m_window->area()->subWindowList().size(), 1);

    QTest::mouseClick(m_window->command(5), Qt::LeftButton);
    auto *notes = qobject_cast<frmNote *>(m_window->area()->activeSubWindow()->widget());
    QVERIFY(notes);
    // The panel button opens the reminders with this box checked, whereas the status bar's button
    // opens them with box 0, as dueRemindersInStatusBar() checks.
    QVERIFY(notes->chkDate(3)->isChecked());
    QCOMPARE(m_window->area()->activeSubWindow()->geometry(),
             QRect(QPoint(0, 0), m_window->area()->viewport()->size()));
    QVERIFY(desktop.prompts.isEmpty());
}

// A plain push button reacts to the space bar but need not react to Enter, so the program has to
// see to that itself, both in the panel and inside a child window.
void tst_MainWindow::enterPressesTheFocusedButton()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    // In the panel and in a screen alike, Enter presses the focused button.
    m_window->command(5)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window->command(5), Qt::Key_Return);
    // Guarded, because pressing Command1 closes this screen and destroys it; the null pointer is
    // the sign that the press arrived.
    QPointer<frmNote> notes =
        qobject_cast<frmNote *>(m_window->area()->activeSubWindow()->widget());
    QVERIFY(notes);
    notes->Command1()->setFocus(Qt::TabFocusReason);
    // Key_Enter is the key of the number pad and Key_Return the main one; the two presses of this
    // case cover both.
    QTest::keyClick(notes->Command1(), Qt::Key_Enter);
    QTRY_VERIFY(!notes);
    QVERIFY(desktop.prompts.isEmpty());
}

// A book counts as low when its stock is at or below its level, and its own level goes before its
// category's. Here 围城 has 2 with a level of 2, 宋词选 has 1 with its own 3, and 红楼梦 has 9 with 2, so
// the count is 2.
void tst_MainWindow::lowStockInStatusBar()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    // 围城 at its category's level, 宋词选 below its own, 红楼梦 above it.
    for (const char *statement :
         {"INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量) VALUES ('小说', '围城', 2), "
          "('诗歌', '宋词选', 1), ('小说', '红楼梦', 9)",
          "INSERT INTO tblKindReorder (书籍类别名称, 预警数量) VALUES ('小说', 2)",
          "INSERT INTO tblBookReorder (书籍ID, 预警数量) VALUES (2, 3)"})
        QVERIFY(db.exec(QString::fromUtf8(statement)));
    // Called for its effect alone: the connection has to be open before ShowLowStock() has
    // anything to count in.
    CurrentDb();
    m_window->ShowLowStock();
    QPushButton *low = m_window->lowStock();
    QVERIFY(low);
    QVERIFY(low->isVisible());
    QCOMPARE(low->text(), QStringLiteral("库存预警:2 种书籍的库存已到预警数量"));
    QTest::mouseClick(low, Qt::LeftButton);
    QVERIFY(qobject_cast<frmLowStock *>(m_window->area()->activeSubWindow()->widget()));
    QVERIFY(db.exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = 10")));
    // With each stock at 10, above the levels 2 and 3, nothing is low any more. The same button
    // stays in the bar and only its text changes.
    m_window->ShowLowStock();
    QCOMPARE(low->text(), QStringLiteral("库存预警:没有书籍到预警数量"));
    QVERIFY(desktop.prompts.isEmpty());
}

// Follows the count in the status bar from its first showing, through the click that opens the
// list, to the recount when the user changes screens.
void tst_MainWindow::dueRemindersInStatusBar()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    // Midnight at the start of today, from which the edges of the day are built.
    const QDateTime today = QDate::currentDate().startOfDay();
    // Reminders at 00:00 today, 23:00 today and 00:00 tomorrow. The first two count and the third
    // does not, so a day includes its start and excludes the start of the next, which gives 2.
    for (const QDateTime &when : {today, today.addSecs(3600 * 23), today.addDays(1)})
        QVERIFY(db.exec(QStringLiteral("INSERT INTO tblMemberNote (会员名, 提醒日期) VALUES "
                                       "('张伟', ?)"),
                        {when}));
    // Before login there is no database to count in.
    QVERIFY(!m_window->dueReminders());
    // Opens the connection that the count needs; the result itself is not used.
    CurrentDb();
    m_window->ShowDueReminders();
    QPushButton *due = m_window->dueReminders();
    QVERIFY(due);
    QVERIFY(due->isVisible());
    QCOMPARE(due->text(), QStringLiteral("今日有 2 条会员提醒"));
    QVERIFY(desktop.prompts.isEmpty()); // no message box

    QTest::mouseClick(due, Qt::LeftButton);
    auto *notes = qobject_cast<frmNote *>(m_window->area()->activeSubWindow()->widget());
    QVERIFY(notes);
    QVERIFY(notes->chkDate(0)->isChecked());
    QVERIFY(!notes->chkDate(3)->isChecked());
    // The list must show as many entries as the bar announced.
    QCOMPARE(notes->Text1()->text().count(QStringLiteral("会员名:         张伟")), 2);

    QVERIFY(db.exec(QStringLiteral("DELETE FROM tblMemberNote")));
    m_window->ShowDueReminders();
    // Showing the count again must reuse the button and not add a second one to the bar.
    QCOMPARE(m_window->dueReminders(), due);
    QCOMPARE(due->text(), QStringLiteral("今日没有会员提醒"));

    // A reminder due today, added while the reminders editor is in front, is
    // counted as soon as the person turns to another screen.
    m_window->findChild<QAction *>(QStringLiteral("mnu_MemberNote"))->trigger();
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblMemberNote (会员名, 提醒日期) VALUES "
                                   "('张伟', ?)"),
                    {today.addSecs(3600)}));
    // Adding a row alone changes nothing in the bar; the recount comes when another screen is
    // opened in the next step.
    QCOMPARE(due->text(), QStringLiteral("今日没有会员提醒"));
    m_window->findChild<QAction *>(QStringLiteral("mnuSellByDay"))->trigger();
    QCOMPARE(due->text(), QStringLiteral("今日有 1 条会员提醒"));
    QVERIFY2(desktop.prompts.isEmpty(), qPrintable(desktop.messageTexts().join(u'\n')));
}

// Goes through backup and restore in order, each step building on the last: refused users, a
// backup, a backup onto the live file, a restore given up twice, and a restore carried out. The
// row added after the backup shows which state the database is in.
void tst_MainWindow::backupAndRestoreFromTheMenu()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    QVERIFY(
        db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('备份时就有')")));
    const QString copy = db.folder() + QStringLiteral("/copy.mdb");

    // Ordinary users may do neither.
    QVERIFY(db.signIn(QStringLiteral("2"), QStringLiteral(";6;5;4;1;2")));
    item("mnu_Backup")->trigger();
    item("mnu_Restore")->trigger();
    // QStringList(2, text) holds the text twice, one refusal for each of the two items.
    QCOMPARE(desktop.messageTexts(), QStringList(2, NoPermissionText(100)));
    QVERIFY(!QFileInfo::exists(copy));

    // Nor an administrator demoted while the file dialog is open.
    desktop.clear();
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    // Only a shop on a file gets as far as the file dialog, so this step has no meaning on a
    // server.
    if (!db.isServer()) {
        desktop.files = {copy};
        // Runs while the dialog is open and takes the rights away between the first check and the
        // copying. The backup must check again after the file was chosen and write nothing.
        desktop.onChooseFile = [&] { db.exec(QStringLiteral("UPDATE tblUser SET UserLevel = 2")); };
        item("mnu_Backup")->trigger();
        // Cleared so that the file dialogs of the later steps do not demote the user again.
        desktop.onChooseFile = nullptr;
        QCOMPARE(desktop.messageTexts(), QStringList{NoPermissionText(100)});
        QVERIFY(!QFileInfo::exists(copy));
    }

    desktop.clear();
    // The statement above put all users at level 2, so the administrator has to be signed in anew.
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    desktop.files = {copy};
    if (db.isServer()) {
        // The program copies a file; a server is backed up with its own tools.
        item("mnu_Backup")->trigger();
        item("mnu_Restore")->trigger();
        // Both items must give the same explanation, and the total of two prompts shows that
        // neither went on to a file dialog.
        const QStringList texts = desktop.messageTexts();
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts.at(0).contains(u"服务器的备份工具"), qPrintable(texts.at(0)));
        QCOMPARE(texts.at(1), texts.at(0));
        QCOMPARE(desktop.prompts.size(), 2); // no file was asked for
        QVERIFY(!QFileInfo::exists(copy));
        return;
    }
    item("mnu_Backup")->trigger();
    // The proposed name lies in the 备份 folder beside the database, but the copy goes to the file
    // that the dialog returned.
    QCOMPARE(desktop.prompts.first().kind, ScriptedDesktop::Prompt::File);
    QCOMPARE(desktop.prompts.first().title, QStringLiteral("备份数据库-2007 "));
    QVERIFY2(
        desktop.prompts.first().proposed.startsWith(db.folder() + QStringLiteral("/备份/Data-")),
        qPrintable(desktop.prompts.first().proposed));
    QCOMPARE(desktop.messageTexts(),
             QStringList{QStringLiteral("数据库已经备份到 %1,备份是完整的。")
                             .arg(QDir::toNativeSeparators(copy))});

    // The file in use, under another name, is refused and left as it is.
    desktop.clear();
    // The path goes through 备份 and back up to Data.mdb, so it names the live file in a different
    // spelling. Comparing the two paths as text would miss that.
    desktop.files = {db.folder() + QStringLiteral("/备份/../Data.mdb")};
    // Digest of the live file before the attempt; an equal digest afterwards shows that it was
    // neither overwritten nor cut short.
    const QByteArray live = FileDigest(db.path());
    item("mnu_Backup")->trigger();
    QCOMPARE(desktop.messageTexts().size(), 1);
    QVERIFY2(desktop.messageTexts().first().contains(u"就是正在使用的数据库文件"),
             qPrintable(desktop.messageTexts().first()));
    QCOMPARE(FileDigest(db.path()), live);

    // Exists only in the live database and not in the copy, so it stays when a restore is given up
    // and disappears when one is carried out.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('备份以后')")));
    // A restore given up at its file dialog leaves the open screens as they are.
    desktop.clear();
    // A visible screen stands for the user's open work, which must not be closed until the restore
    // is really going ahead.
    QPointer<TestForm> open = openChild<TestForm>();
    item("mnu_Restore")->trigger();
    QVERIFY(open && open->isVisible());
    QVERIFY(desktop.startedPrograms.isEmpty());

    // Enter on the question keeps the database: 取消 is its default button.
    desktop.clear();
    desktop.files = {copy};
    item("mnu_Restore")->trigger();
    // No answer is queued, so the question gets its default. The restore stops after the file and
    // the question, and both rows are still there.
    QCOMPARE(desktop.prompts.size(), 2); // the file, the question
    QVERIFY(open && open->isVisible());
    QVERIFY(desktop.startedPrograms.isEmpty());
    QCOMPARE(db.dump(QStringLiteral("SELECT 书籍类别名称 FROM tblBookKind ORDER BY ID")),
             (QStringList{QStringLiteral("备份时就有"), QStringLiteral("备份以后")}));

    desktop.clear();
    desktop.files = {copy};
    // The first Ok confirms the restore and the second closes the notice that follows it.
    desktop.answers = {Desktop::Ok, Desktop::Ok};
    item("mnu_Restore")->trigger();
    QCOMPARE(desktop.prompts.size(), 3); // the file, the question, the notice
    QCOMPARE(desktop.prompts.at(0).title, QStringLiteral("恢复数据库-2007 "));
    QCOMPARE(desktop.prompts.at(1).code,
             Desktop::OkCancel | Desktop::Question | Desktop::DefaultButton2);
    QCOMPARE(db.dump(QStringLiteral("SELECT 书籍类别名称 FROM tblBookKind")),
             QStringList{QStringLiteral("备份时就有")});
    // The program starts again, so that no window shows rows of the old file.
    QCOMPARE(desktop.startedPrograms.size(), 1);
    QCOMPARE(desktop.endedWith, 0);
}

// A backup that cannot be made is told once and must not disturb the day's work: the window stays,
// and the database still takes writes.
void tst_MainWindow::failedDailyBackupIsToldAndWorkGoesOn()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    if (db.isServer())
        QSKIP("about the copy of a file; there is no daily copy of a server's data");
    // Where the backups go stands a file: no folder can be made there.
    QFile blocker(db.folder() + QStringLiteral("/备份"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The connection is open before the backup starts, as it would be after a login.
    QVERIFY(CurrentDb().isOpen());

    DailyBackup(m_window);
    // The copy runs beside the interface, so the message arrives some time after DailyBackup() has
    // returned.
    QTRY_COMPARE(desktop.messageTexts().size(), 1);
    QVERIFY2(desktop.messageTexts().first().startsWith(QStringLiteral("今天的自动备份没有成功")),
             qPrintable(desktop.messageTexts().first()));
    QVERIFY(!desktop.ended());
    QVERIFY(m_window->isVisible());
    QVERIFY(CurrentDb().ExeSql(
        QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('照常')")));
}

// A finding must wait for someone who can act on it. The clerk's run finds the difference without
// telling it, the administrator's run tells it, and a third run does not repeat it.
void tst_MainWindow::dailyCheckOfTheLedgerIsToldToTheNextAdministrator()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    if (db.isServer())
        QSKIP("the check runs with the daily copy of a file");
    // A stock written behind the ledger's back: no movement for it.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                   "VALUES ('小说', '围城', 3, 290000)")));
    // A clerk's login makes the day's copy and checks; the clerk is not told.
    QVERIFY(db.signIn(QStringLiteral("2"), QString(), QStringLiteral("店员甲")));
    QVERIFY(CurrentDb().isOpen());
    DailyBackup(m_window);
    // Each run has to finish before the next starts or its messages are counted, since the check
    // ends in the background.
    QTRY_VERIFY_WITH_TIMEOUT(!DailyBackupRunning(), 60000);
    QCOMPARE(desktop.messageTexts(), QStringList());
    // The next administrator who logs in is, once.
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    DailyBackup(m_window);
    QTRY_VERIFY_WITH_TIMEOUT(!DailyBackupRunning(), 60000);
    QCOMPARE(desktop.messageTexts().size(), 1);
    // The stock of 3 was inserted directly, without a movement, so the movements add up to 0 and
    // the text names both numbers.
    QVERIFY2(desktop.messageTexts().first().contains(
                 QStringLiteral("图书 ID 1(小说 / 围城):库存 3 本,库存变动合计 0 本")),
             qPrintable(desktop.messageTexts().first()));
    DailyBackup(m_window);
    QTRY_VERIFY_WITH_TIMEOUT(!DailyBackupRunning(), 60000);
    // The total is still 1, so the third run added nothing.
    QCOMPARE(desktop.messageTexts().size(), 1);
}

// The daily step keeps the months of the trail that the setting says: on a
// file after its copy, on a server at once.
void tst_MainWindow::dailyStepRemovesTheOldTrail()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    const QDateTime now = QDateTime::currentDateTime();
    // With six months kept, the entry from seven months ago has to go and the one from five months
    // ago has to stay, which leaves exactly one.
    for (const QDateTime &when : {now.addMonths(-7), now.addMonths(-5)})
        QVERIFY(db.exec(QStringLiteral("INSERT INTO tblAudit (操作时间, 操作用户, 操作, 表名) "
                                       "VALUES (?, 'admin', '修改', 'tblBook')"),
                        {when}));
    // Written before the daily step starts, because that step goes by this setting.
    WriteIni(QStringLiteral("AuditKeepMonths"), QStringLiteral("6"));
    QVERIFY(CurrentDb().isOpen());
    DailyBackup(m_window);
    QTRY_VERIFY_WITH_TIMEOUT(!DailyBackupRunning(), 60000);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblAudit")), QVariant(qint64(1)));
    QVERIFY2(desktop.prompts.isEmpty(), qPrintable(desktop.messageTexts().join(u'|')));
}

void tst_MainWindow::dailyBackupEndingAfterItsWindowTellsNobody()
{
    // The copy runs beside the interface; when it fails after its window
    // has gone (the program or the test ending), no message box is shown
    // with nobody, or no desktop, left to answer it.
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    if (db.isServer())
        QSKIP("about the copy of a file; there is no daily copy of a server's data");
    // A file in the place of the backup folder makes the copy fail, which is the outcome that
    // would otherwise bring up a message.
    QFile blocker(db.folder() + QStringLiteral("/备份"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(CurrentDb().isOpen());
    // A bare QObject is enough to stand for the window, since DailyBackup() only needs something
    // whose lifetime it can follow. It is deleted at once, before the end of the copy can be
    // delivered.
    auto *window = new QObject;
    DailyBackup(window);
    delete window;
    // The empty message list means something only once the backup has ended, so that is waited for
    // first.
    QTRY_VERIFY_WITH_TIMEOUT(!DailyBackupRunning(), 60000);
    QCOMPARE(desktop.messageTexts(), QStringList());
}

// checkNewDay() gets the date as an argument, so the case can pass tomorrow's without touching the
// clock. Today's date must do nothing, and a later one must recount and copy.
void tst_MainWindow::newDayWhileLoggedInCountsAndCopiesAgain()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    if (db.isServer())
        QSKIP("about the copy of a file; there is no daily copy of a server's data");
    QVERIFY(CurrentDb().isOpen());
    m_window->ShowDueReminders();
    QCOMPARE(m_window->dueReminders()->text(), QStringLiteral("今日没有会员提醒"));
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblMemberNote (会员名, 提醒日期) VALUES "
                                   "('张伟', ?)"),
                    {QDate::currentDate().startOfDay()}));
    // The name carries the real date although tomorrow's is passed in below: the argument only
    // decides whether a new day has begun, while the copy is dated by the clock.
    const QString todays = db.folder() + QStringLiteral("/备份/Data-自动-") +
                           QDate::currentDate().toString(u"yyyyMMdd") + QStringLiteral(".mdb");
    // The window was opened today: the same day changes nothing.
    m_window->checkNewDay(QDate::currentDate());
    // The reminder inserted above is not in the bar yet, which shows that the same day brought no
    // recount.
    QCOMPARE(m_window->dueReminders()->text(), QStringLiteral("今日没有会员提醒"));
    // A counter left logged in into a new day counts that day's reminders and
    // takes that day's copy, as a login would.
    m_window->checkNewDay(QDate::currentDate().addDays(1));
    // The count too goes by the real date, so it finds the reminder that is due today.
    QCOMPARE(m_window->dueReminders()->text(), QStringLiteral("今日有 1 条会员提醒"));
    // The copy is made in the background, so its file appears some time after the call.
    QTRY_VERIFY2(QFileInfo::exists(todays), qPrintable(todays));
    QVERIFY(desktop.prompts.isEmpty());
}

// Where the focus is decides who gets an Alt letter: the editor's button while the editor is
// active, the main window's menu otherwise. The case goes through the editor's letters first and
// then moves the focus to another child window.
void tst_MainWindow::altLettersInTheMainWindow()
{
    // The main window's menus use Alt+A, Alt+E and Alt+U too; the active
    // editor's buttons come first, and the menus work everywhere else.
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    // Writes straight to the table, as another copy of the program would, so an open editor does
    // not know of these rows until it refreshes.
    const auto seed = [&db](const QStringList &names) {
        for (const QString &name : names)
            db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"), {name});
    };
    const auto stored = [&db] {
        return db.dump(QStringLiteral("SELECT 书籍类别名称 FROM tblBookKind ORDER BY ID"));
    };
    // Sends the key to whichever widget has the focus at that moment, so the focus must be set on
    // purpose before a press.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    // As an input method commits Chinese text: a key that carries its character.
    const auto type = [](QWidget *box, const QString &text) {
        // One event per character, with an unknown key code and the character as its text, so no
        // letter key can be mistaken for a shortcut.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };
    const QStringList names = {QStringLiteral("小说"), QStringLiteral("诗歌")};
    seed(names);
    mdiFrm &main = *m_window;
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    auto *admin = main.findChild<QMenu *>(QStringLiteral("mnuAdmin"));
    auto *member = main.findChild<QMenu *>(QStringLiteral("mnuMember"));
    auto *stock = main.findChild<QMenu *>(QStringLiteral("mnuUser"));
    QVERIFY(admin && member && stock);
    // Covers the three menus that share letters with the editor, and the bar itself, which can be
    // active without an open menu.
    auto noMenuOpen = [&] {
        return !admin->isVisible() && !member->isVisible() && !stock->isVisible() &&
               !main.menuBar()->activeAction();
    };

    QPointer<frmBookKind> form = openChild<frmBookKind>();
    QVERIFY(form);
    // Puts the focus inside the editor, which is what gives its buttons the right to the letters.
    QTest::mouseClick(form->nameBox(), Qt::LeftButton);

    press(Qt::Key_A, Qt::AltModifier);
    QVERIFY(form->IsAdding());
    QVERIFY(noMenuOpen());
    QTest::mouseClick(form->nameBox(), Qt::LeftButton);
    type(form->nameBox(), QStringLiteral("新类"));
    // Alt+U is the Update button here and also the letter of the menu 图书入库(&U). The third stored
    // row shows that the button got it.
    press(Qt::Key_U, Qt::AltModifier);
    QVERIFY(!form->IsAdding());
    QVERIFY(noMenuOpen());
    QCOMPARE(stored().size(), 3);

    press(Qt::Key_E, Qt::AltModifier);
    QVERIFY(form->IsEditing());
    QVERIFY(noMenuOpen());
    // While a row is being edited Alt+C cancels the editing and the form stays open. Further down,
    // while browsing, the same letter closes it.
    press(Qt::Key_C, Qt::AltModifier);
    QVERIFY(!form->IsEditing());
    QVERIFY(form);

    // Alt+R refreshes (a category added elsewhere appears); Alt+D deletes the
    // current row once the question is answered with 是.
    seed({QStringLiteral("别处")});
    press(Qt::Key_R, Qt::AltModifier);
    QVERIFY(noMenuOpen());
    // The two seeded names, the one typed here and the one added elsewhere make 4. The refresh
    // also goes back to the first record, which the deletion below relies on.
    QCOMPARE(form->adoPrimaryRS()->recordCount(), 4);
    QCOMPARE(form->lblStatus()->text(), QStringLiteral("Record: 1"));
    // Counted beforehand, so the check asks for exactly one more prompt and does not depend on
    // earlier ones.
    const int prompts = int(desktop.prompts.size());
    desktop.answers = {Desktop::Yes};
    press(Qt::Key_D, Qt::AltModifier);
    QCOMPARE(desktop.prompts.size(), prompts + 1);
    // The current row was record 1, 小说, so that is the one missing from the list.
    QCOMPARE(stored(), (QStringList{names[1], QStringLiteral("新类"), QStringLiteral("别处")}));

    // With the focus in another child window the letters open the menus,
    // although the editor and its buttons are still on screen.
    auto *other = new QLineEdit;
    QMdiSubWindow *otherWindow = main.area()->addSubWindow(other);
    otherWindow->show();
    main.area()->setActiveSubWindow(otherWindow);
    QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), other);
    press(Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(member->isVisible());
    QVERIFY(!form->IsEditing());
    // An open popup menu takes the keyboard and the mouse, so it has to be closed before the case
    // goes on.
    member->close();

    // Opening the editor again brings it to the front without loading it again.
    const QString shown = form->nameBox()->text();
    // Serves as a marker: loading the form again would overwrite it with the stored name.
    form->nameBox()->setText(QStringLiteral("未保存"));
    QCOMPARE(openChild<frmBookKind>(), form.data());
    QCOMPARE(main.area()->activeSubWindow(), form->subWindow());
    QCOMPARE(main.area()->subWindowList().size(), 2);
    QCOMPARE(form->nameBox()->text(), QStringLiteral("未保存"));
    // Puts the loaded text back so that no change is pending when the form is closed below;
    // otherwise the closing would have something to save.
    form->nameBox()->setText(shown);

    // Alt+C while browsing is Close.
    QTest::mouseClick(form->nameBox(), Qt::LeftButton);
    press(Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(!form);
    QCOMPARE(main.area()->subWindowList().size(), 1);
}

// Copies the server's data first and only then declares the server unreachable, because the copy
// needs the live connection. CounterLink is one instance for the whole process, so a caller has to
// reset it when it is done, which the cases do with a scope guard.
QString tst_MainWindow::goOffline(TestDb &db)
{
    if (!db.isServer())
        return QStringLiteral("the shop is on a file");
    if (!CurrentDb().isOpen())
        return CurrentDb().lastError().message;
    DbError error;
    if (!LocalCopy::refresh(*CurrentDb().connection(), CounterLink::instance().localCopyPath(),
                            &error))
        return error.message;
    DbError why;
    why.kind = DbError::Unreachable;
    why.message = QStringLiteral("与数据库服务器的连接断开了");
    // The local copy was refreshed just before, so going offline should succeed; if it does not,
    // the caller gets a reason to print.
    if (!CounterLink::instance().goOffline(why))
        return QStringLiteral("the counter did not go offline");
    return QString();
}

namespace {

// Every menu item and button of the main window, and what it does while the
// counter is offline: the sale screen's class, "about", "relogin", "exit",
// "asks" (退出's question), or "waits" for OfflineText() and nothing else.
const QList<std::pair<const char *, const char *>> &OfflineItems()
{
    // Serves twice: it provides the data rows, and it is the list against which the window's real
    // items are checked. A new menu item or button therefore has to be entered here with what it
    // does offline.
    static const QList<std::pair<const char *, const char *>> items = {
        {"mnu_Setting", "frmBookSell"},
        {"Command1", "frmBookSell"},
        {"mnu_About", "about"},
        {"mnu_LoginAgain", "relogin"},
        {"mnu_Exit", "exit"},
        {"Command7", "asks"},
        {"mnu_UserSetting", "waits"},
        {"mnu_AuditTrail", "waits"},
        {"mnu_Backup", "waits"},
        {"mnu_Restore", "waits"},
        {"mnu_Import", "waits"},
        {"mnu_ReceiptSettings", "waits"},
        {"mnu_PayKind", "waits"},
        {"mnu_BookKind", "waits"},
        {"mnu_Member", "waits"},
        {"mnu_Step", "waits"},
        {"mnu_MemberNote", "waits"},
        {"mnuStockIn", "waits"},
        {"mnuStockCount", "waits"},
        {"mnuLowStock", "waits"},
        {"mnuUnitIn", "waits"},
        {"mnuUnitSell", "waits"},
        {"mnuSellByDay", "waits"},
        {"mnuUnitMamger", "waits"},
        {"mnuReturns", "waits"},
        {"mnuReceipts", "waits"},
        {"mnuOfflineConflicts", "waits"},
        {"mnuSetAsideSales", "waits"},
        {"mnuSalesChart", "waits"},
        {"Command2", "waits"},
        {"Command3", "waits"},
        {"Command4", "waits"},
        {"Command5", "waits"},
        {"Command6", "waits"},
        {"cmdDueReminders", "waits"},
        {"cmdLowStock", "waits"},
    };
    return items;
}

} // namespace

void tst_MainWindow::offlineOnlySellingAndLeaving_data()
{
    QTest::addColumn<QString>("does");
    // The object name becomes the row's name, and the test reads it back from there to find the
    // item.
    for (const auto &[name, does] : OfflineItems())
        QTest::newRow(name) << QString::fromLatin1(does);
}

// While the server cannot be reached the counter sells, logs in again, ends
// and tells 关于; every other menu item, shortcut button and status bar count
// says that it waits for the server and opens nothing.
void tst_MainWindow::offlineOnlySellingAndLeaving()
{
    QFETCH(QString, does);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    if (!db.isServer())
        QSKIP("a counter goes offline in a shop on a server");
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    QVERIFY(CurrentDb().isOpen());
    // The two status bar buttons appear when their counts are first shown. They have rows of their
    // own, so they must exist before the counter goes offline.
    m_window->ShowDueReminders();
    m_window->ShowLowStock();
    const QString offline = goOffline(db);
    // Set up before the result is checked, so the link is reset even when that check ends the
    // case. It is declared after db and therefore runs before db is destroyed.
    const auto online = qScopeGuard([] { CounterLink::instance().reset(); });
    QVERIFY2(offline.isEmpty(), qPrintable(offline));

    // No item of the window is left out of the table.
    if (QTest::currentDataTag() == QByteArrayView("mnu_Setting")) {
        // The comparison is the same for each row, so only the first one makes it.
        QStringList listed;
        for (const auto &[name, _] : OfflineItems())
            listed << QString::fromLatin1(name);
        QStringList found;
        // Skips unnamed actions, separators and those that Qt creates itself, whose names start
        // with qt_.
        for (const QAction *action : m_window->findChildren<QAction *>()) {
            if (!action->objectName().isEmpty() && !action->isSeparator() &&
                !action->objectName().startsWith(u"qt_"))
                found << action->objectName();
        }
        for (const QPushButton *button : m_window->findChildren<QPushButton *>())
            found << button->objectName();
        // Looks from the window to the table. The other direction is covered by the rows
        // themselves, as a listed name that does not exist ends in QFAIL.
        for (const QString &name : std::as_const(found))
            QVERIFY2(listed.contains(name), qPrintable(name));
    }

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Answered with No, so this row can check the question without ending the program.
    if (does == u"asks")
        desktop.answers << Desktop::No;
    if (QAction *action = m_window->findChild<QAction *>(name))
        action->trigger();
    else if (QPushButton *button = m_window->findChild<QPushButton *>(name))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        QFAIL("no such item or button");

    QMdiSubWindow *window = m_window->area()->activeSubWindow();
    if (does == u"waits") {
        QCOMPARE(desktop.messageTexts(), QStringList{OfflineText()});
        QCOMPARE(desktop.prompts.first().code, int(Desktop::Information));
        // No window may open, not even an empty one, since its rows would have to come from the
        // server.
        QVERIFY(m_window->area()->subWindowList().isEmpty());
        QVERIFY(!desktop.ended());
    } else if (does == u"about") {
        QCOMPARE(desktop.messageTexts(), QStringList{QStringLiteral("更多帮助查看论文")});
    } else if (does == u"relogin" || does == u"exit") {
        // Offline, these two behave as they do online: no question, and a normal end, with a new
        // copy only for the new login.
        QVERIFY(desktop.prompts.isEmpty());
        QCOMPARE(desktop.endedWith, 0);
        QCOMPARE(desktop.startedPrograms.size(), does == u"relogin" ? 1 : 0);
    } else if (does == u"asks") {
        QCOMPARE(desktop.messageTexts(), QStringList{QStringLiteral("确定退出系统?")});
        QVERIFY(!desktop.ended());
    } else {
        // The remaining rows name a form class in does: the sale screen, reached by its menu item
        // or its panel button.
        QVERIFY2(desktop.prompts.isEmpty(), qPrintable(desktop.messageTexts().join(u'|')));
        QVERIFY(window);
        QCOMPARE(QLatin1String(window->widget()->metaObject()->className()), does);
    }
}

// The status bar says the counter is offline, how many sales wait and when
// the copy was last refreshed, and follows the counter's state. Offline a
// sale is made and its receipt printed again with its mark, an editor opened
// before keeps what was typed, and a return waits for the server; once the
// server answers, the sales are sent, and what the server refused stays in
// the bar for the administrator.
void tst_MainWindow::offlineMarkWaitingSalesAndReturns()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    if (!db.isServer())
        QSKIP("a counter goes offline in a shop on a server");
    // The user has the name that the baskets below carry, so the sales belong to the person signed
    // in.
    QVERIFY(db.signIn(QStringLiteral("1"), QString(), QStringLiteral("店员甲")));
    QVERIFY(db.exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(db.exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
    QVERIFY(db.exec(
        QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                       "VALUES ('小说', '红楼梦', 5, 200000), ('小说', '围城', 5, 100000)")));
    WriteIni(QStringLiteral("ReceiptPdf"), QStringLiteral("1"));
    SetExportFolder(db.folder() + QStringLiteral("/导出"));
    // The export folder is a setting of the whole process; it is put back however the case ends,
    // so later cases do not write into this case's folder.
    const auto exports = qScopeGuard([] { SetExportFolder(QString()); });
    BasketEntry basket;
    basket.member = QStringLiteral("张三");
    BasketLine line;
    line.category = QStringLiteral("小说");
    line.book = QStringLiteral("红楼梦");
    line.quantity = 1;
    basket.lines << line;
    basket.date = QDate::currentDate();
    basket.user = QStringLiteral("店员甲");
    // Fixed so that it can be found again: its first eight characters are expected on the printed
    // receipt, and the whole of it is looked up on the server at the end.
    basket.identity = QStringLiteral("5b1f0c3e-8d2a-4e7b-9c61-0a3f2d4e5b6c");
    // A sale on the server, listed in 小票记录 under its receipt 1 before the
    // server goes away: the copy's first receipt will be 1 too.
    BasketEntry onServer = basket;
    // A different identity makes this a sale of its own and not the same basket sent twice.
    onServer.identity = QStringLiteral("0c9d8e7f-1a2b-4c3d-8e9f-a0b1c2d3e4f5");
    const BasketOutcome before = CommitBasket(CurrentDb(), onServer);
    QVERIFY2(before.status == BasketOutcome::Recorded, qPrintable(before.message));
    QCOMPARE(before.receiptId, qint64(1));
    item("mnuReceipts")->trigger();
    auto *receipts = qobject_cast<frmReceiptList *>(m_window->area()->activeSubWindow()->widget());
    QVERIFY(receipts);
    QVERIFY(receipts->lvw()->model()->rowCount() > 0);
    // Selects a receipt now, so the reprint tried later has a row to work on and can only be
    // stopped by the counter being offline.
    receipts->lvw()->setCurrentIndex(receipts->lvw()->model()->index(0, 0));
    item("mnu_BookKind")->trigger();
    auto *kinds = qobject_cast<frmBookKind *>(m_window->area()->activeSubWindow()->widget());
    QVERIFY(kinds);
    // While the server answers, the mark may not exist yet or may be hidden; either is right.
    QVERIFY(!m_window->offlineMark() || m_window->offlineMark()->isHidden());

    const QString offline = goOffline(db);
    const auto online = qScopeGuard([] { CounterLink::instance().reset(); });
    QVERIFY2(offline.isEmpty(), qPrintable(offline));
    QLabel *mark = m_window->offlineMark();
    QVERIFY(mark);
    QCOMPARE(mark->objectName(), QStringLiteral("lblOffline"));
    QCOMPARE(mark->parentWidget(), m_window->statusBar());
    // The time is taken from the copy itself, so the text in the bar can be compared exactly.
    const QString refreshed = LocalCopy::refreshedAt(CounterLink::instance().localCopyPath())
                                  .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    QVERIFY(!refreshed.isEmpty());
    QTRY_VERIFY(mark->isVisible());
    QCOMPARE(mark->text(), QStringLiteral("离线:0 笔销售等待发送,本地资料更新于 ") + refreshed);

    // A new day offline takes no backup of the copy (it is no backup of the shop).
    m_window->checkNewDay(QDate::currentDate().addDays(1));
    DailyBackup(m_window);
    // Can be checked at once without waiting, because offline no backup may even be started.
    QVERIFY(!DailyBackupRunning());
    QVERIFY(!QFileInfo::exists(Backup::defaultFolder(CounterLink::instance().localCopyPath())));

    // The editor opened before: its save says it waits, and the text stays.
    m_window->area()->setActiveSubWindow(kinds->subWindow());
    QTest::mouseClick(kinds->nameBox(), Qt::LeftButton);
    kinds->nameBox()->setText(QStringLiteral("诗歌"));
    QTest::mouseClick(kinds->cmdUpdate(), Qt::LeftButton);
    QCOMPARE(desktop.messageTexts(), QStringList{OfflineText()});
    QCOMPARE(kinds->nameBox()->text(), QStringLiteral("诗歌"));
    // Read through the test's own connection to the server, which still works, so it shows that
    // the save did not get through.
    QCOMPARE(db.dump(QStringLiteral("SELECT 书籍类别名称 FROM tblBookKind")),
             QStringList{QStringLiteral("小说")});
    // Drops the kept text before the editor is destroyed, so it cannot be saved once the server is
    // back.
    kinds->adoPrimaryRS()->cancelUpdate();
    delete kinds->subWindow();
    desktop.clear();

    const BasketOutcome sold = CounterLink::instance().sellOffline(basket);
    QVERIFY2(sold.status == BasketOutcome::Recorded, qPrintable(sold.message));
    // The waiting count follows from the link's state and may reach the label a little later,
    // hence the wait.
    QTRY_COMPARE(mark->text(), QStringLiteral("离线:1 笔销售等待发送,本地资料更新于 ") + refreshed);
    // A second, of a book the server will no longer have.
    BasketEntry gone = basket;
    gone.lines[0].book = QStringLiteral("围城");
    // The basket was copied together with its identity. It is cleared so that the second sale is
    // not taken for the first one again.
    gone.identity.clear();
    QCOMPARE(CounterLink::instance().sellOffline(gone).status, BasketOutcome::Recorded);
    QTRY_COMPARE(mark->text(), QStringLiteral("离线:2 笔销售等待发送,本地资料更新于 ") + refreshed);

    // On the sale screen, the sale of the local copy: its receipt printed
    // again carries the mark, and a return of it waits for the server.
    item("mnu_Setting")->trigger();
    auto *sell = qobject_cast<frmBookSell *>(m_window->area()->activeSubWindow()->widget());
    QVERIFY(sell);
    QVERIFY(sell->adoPrimaryRS()->moveLast()); // newest first: the first sale
    QTest::mouseClick(sell->cmdReprint(), Qt::LeftButton);
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    // Exactly one file: the reprint made it, while the sales committed earlier through the
    // functions printed nothing.
    const QStringList pdfs = QDir(db.folder() + QStringLiteral("/导出")).entryList({"*.pdf"});
    QCOMPARE(pdfs.size(), 1);
    QString error;
    QString text = PdfText(db.folder() + QStringLiteral("/导出/") + pdfs.first(),
                           {QStringLiteral("-raw")}, &error);
    // Text taken from a PDF can have breaks and spaces anywhere, so all white space is removed and
    // the expected strings are written without any.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(text.contains(QStringLiteral("离线销售,待上传服务器")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("交易标识:5b1f0c3e")), qPrintable(text));
    QTest::mouseClick(sell->cmdReturn(), Qt::LeftButton);
    QCOMPARE(desktop.messageTexts(), QStringList{OfflineText()});
    // The return must be stopped before its dialog opens, not when the dialog is confirmed.
    QVERIFY(!sell->returnDialog());
    desktop.clear();
    // 小票记录 is a screen of the server's: its 补打小票 waits, since rows read
    // from the server carry numbers the copy gives again to its own receipts.
    m_window->area()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(receipts->parentWidget()));
    QTest::mouseClick(receipts->cmdReprint(), Qt::LeftButton);
    QCOMPARE(desktop.messageTexts(), QStringList{OfflineText()});
    // Nothing was queued for the printer, so the refusal came before the receipt was built.
    QCOMPARE(ReceiptPrinter::instance().pending(), 0);
    desktop.clear();

    // The server answers: the first sale goes to it; the second, whose book
    // was deleted there meanwhile, is set aside, which the administrator
    // goes on hearing of.
    QVERIFY(db.exec(QStringLiteral("DELETE FROM tblBook WHERE 书籍名称 = '围城'")));
    // Set before the watching starts, so the case does not have to sit through the usual waiting
    // time before the link looks for the server again.
    CounterLink::instance().setIntervals(50, 60 * 1000);
    CounterLink::instance().startWatching();
    QTRY_VERIFY_WITH_TIMEOUT(!CounterLink::instance().isOffline(), 20000);
    // One sale was accepted and one refused, so the waiting count gives way to a notice about the
    // 1 that was refused, and the mark stays visible although the counter is online again.
    QTRY_COMPARE(mark->text(),
                 QStringLiteral("离线时卖出的 1 笔销售服务器没有接受,等待管理员处理"));
    QVERIFY(mark->isVisible());
    // Exactly one row: the offline sale arrived and was not recorded twice.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBasketIdentity WHERE 交易标识 = ?"),
                       {basket.identity})
                 .toInt(),
             1);
    // Stops the watching before the case's database goes away, so that it does not try to reach it
    // afterwards.
    CounterLink::instance().stopWatching();
    QVERIFY2(desktop.prompts.isEmpty(), qPrintable(desktop.messageTexts().join(u'|')));
}

void tst_MainWindow::offlineMarkKeepsItsWidth()
{
    // A narrow screen with the sale screen's and the receipt's long notes in
    // the status bar, one there before the server went, one after: the 离线
    // mark is read whole, the notes give way.
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    if (!db.isServer())
        QSKIP("a counter goes offline in a shop on a server");
    // The window starts maximised, and a size takes effect only after it has been put back to
    // normal.
    m_window->showNormal();
    m_window->resize(800, 600);
    QStatusBar *bar = m_window->statusBar();
    // Adds a label on the left side of the bar, as a screen's note would be, and leaves it to the
    // bar to divide the width.
    const auto note = [bar](const QString &text) {
        auto *label = new QLabel(text, bar);
        bar->addWidget(label);
        return label;
    };
    note(QStringLiteral("上一笔销售的日期: 2027/1/2(今天)(离线保存,待上传)"));
    const QString offline = goOffline(db);
    const auto online = qScopeGuard([] { CounterLink::instance().reset(); });
    QVERIFY2(offline.isEmpty(), qPrintable(offline));
    QLabel *mark = m_window->offlineMark();
    QVERIFY(mark);
    note(QStringLiteral("小票 12 已存为 PDF 文件: /home/shop/Documents/Vellomar 导出/小票 12 "
                        "2027-01-02 082550.pdf"));
    QTRY_VERIFY(mark->isVisible());
    // The size hint is the width the whole text needs; anything less would cut the mark off. The
    // layout settles after the notes were added, so the width is waited for.
    QTRY_VERIFY2(
        mark->width() >= mark->sizeHint().width(),
        qPrintable(QStringLiteral("%1 of %2").arg(mark->width()).arg(mark->sizeHint().width())));
    // Having its full width is not enough: the mark must also lie inside the bar and not run out
    // past its edge.
    QVERIFY(bar->rect().contains(mark->geometry()));
}

// Creates the QApplication and runs the test slots. The classes with Q_OBJECT are declared in a
// source file and not in a header, so the generated moc code has to be included after them.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
