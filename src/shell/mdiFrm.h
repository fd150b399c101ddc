#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <QMainWindow>

#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QPushButton;

// The one main window: a menu bar, the shortcut button panel Picture1 along
// the left edge, and the area in which every screen opens as a child window,
// at most once each (openChild in FitToMainWindow.h).
//
// Keys: Ctrl+T and Ctrl+E open their screens from the main window and from
// every child window, even while a text box has the focus. The menus' Alt
// letters are ordinary window shortcuts, so a child form whose buttons use the
// same letters wins by accepting the ShortcutOverride of Alt and the letter
// while the focus is inside it (the record editors do).
class mdiFrm : public QMainWindow
{
    Q_OBJECT

public:
    explicit mdiFrm(QWidget *parent = nullptr);
    ~mdiFrm() override;

    QMdiArea *area() const { return m_area; }
    QWidget *Picture1() const { return m_picture1; }
    // The shortcut buttons Command1 to Command7 by number; null otherwise.
    QPushButton *command(int number) const;

    void mnu_UserSetting_Click();
    // The trail of changes, for administrators.
    void mnu_AuditTrail_Click();
    void mnuLowStock_Click();
    void mnu_Backup_Click();
    void mnu_Restore_Click();
    void mnu_Import_Click();
    void mnu_ReceiptSettings_Click();
    // The payment kinds, for administrators.
    void mnu_PayKind_Click();
    void mnu_LoginAgain_Click();
    void mnu_Exit_Click();
    void mnu_Setting_Click();
    void mnu_BookKind_Click();
    void mnu_Member_Click();
    void mnu_Step_Click();
    void mnu_MemberNote_Click();
    void mnuStockIn_Click();
    void mnuStockCount_Click();
    void mnuUnitIn_Click();
    void mnuUnitSell_Click();
    void mnuSellByDay_Click();
    void mnuUnitMamger_Click();
    // The list of returns, for users with permission 5 (报废查看).
    void mnuReturns_Click();
    void mnuSalesChart_Click();
    // 销售图表 on the period of toggle index (0 to 3), or as it opens (-1).
    void ShowSalesChart(int toggle);
    void mnuReceipts_Click();
    void mnuOfflineConflicts_Click();
    // The baskets sold offline that the server refused, for administrators.
    void mnuSetAsideSales_Click();
    void mnu_About_Click();
    void Command5_Click();
    void Command7_Click();
    // The status bar's count of the reminders due today; a click on it opens
    // the reminders viewer on today's.
    void ShowDueReminders();
    // The count again, when it is shown.
    void refreshDueReminders();
    QPushButton *dueReminders() const { return m_dueReminders; }
    // The status bar's count of the books at or below their reorder level
    // (again with the reminders'); a click on it opens 库存预警.
    void ShowLowStock();
    QPushButton *lowStock() const { return m_lowStock; }
    // The status bar's 离线 mark, shown while the counter works on its local
    // copy: the sales waiting to be sent, when the copy was last refreshed,
    // and for administrators the sales the server did not take (those also
    // once the counter is back on the server).
    QLabel *offlineMark() const { return m_offline; }
    void ShowOffline();
    // A program left logged in into a new day (a minute's timer asks) counts
    // that day's reminders and takes that day's copy, as a login would.
    void checkNewDay(const QDate &today);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildPicture1();
    QMenu *addMenu(const char *name, const QString &caption);
    QAction *addItem(QMenu *menu, const char *name, const QString &caption,
                     void (mdiFrm::*handler)(), const QKeySequence &shortcut = {});
    // What the menu item or button of that name runs: handler, or while the
    // counter is offline, unless the item works offline (WorksOfflineItems),
    // the notice that the work waits for the server.
    std::function<void()> guarded(const QString &name, void (mdiFrm::*handler)());
    // Closes every child window, so that no form drops a pending change; false
    // when one of them stays open (it has said why).
    bool closeChildWindows();
    // Keeps the whole frame, title bar included, inside the screen's free area.
    void fitFrameIntoScreen();

    QMdiArea *m_area = nullptr;
    QWidget *m_picture1 = nullptr;
    QList<QPushButton *> m_commands;
    QPushButton *m_dueReminders = nullptr;
    QPushButton *m_lowStock = nullptr;
    QLabel *m_offline = nullptr;
    bool m_shownOffline = false; // the mark last said the counter is offline
    QDate m_day;                 // the day the reminders were counted and the copy taken for
    // Since the window was last restored from maximised: the manager's moves
    // and frame sizes that follow are fitted into the screen as they come.
    QElapsedTimer m_restored;
};

// Creates the main window and shows it maximised; the login window calls it.
mdiFrm *ShowMainWindow();
