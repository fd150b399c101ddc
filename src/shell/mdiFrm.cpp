#include "mdiFrm.h"

#include "AppLifecycle.h"
#include "BackupCommands.h"
#include "ChildWindows.h"
#include "CounterLink.h"
#include "Desktop.h"
#include "FormServices.h"
#include "LocalCopy.h"
#include "LowStock.h"
#include "Messages.h"
#include "Permission.h"
#include "RecordSet.h"
#include "Session.h"
#include "Twips.h"
#include "clsCurrentDb.h"
#include "frmAuditTrail.h"
#include "frmBook.h"
#include "frmBookKind.h"
#include "frmBookSell.h"
#include "frmDaySell.h"
#include "frmImport.h"
#include "frmLowStock.h"
#include "frmMember.h"
#include "frmMemberNote.h"
#include "frmNote.h"
#include "frmOfflineConflicts.h"
#include "frmPayKind.h"
#include "frmReceiptList.h"
#include "frmReceiptSettings.h"
#include "frmReturnList.h"
#include "frmSalesChart.h"
#include "frmSetAsideSales.h"
#include "frmStep.h"
#include "frmStockCount.h"
#include "frmTi.h"
#include "frmUnit.h"
#include "frmUser.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

// These sizes are twips and go through Pixels() before use. The left edge follows from the widths:
// (1515 - 1215) / 2 = 150, so a change of either width needs a new ButtonLeft.
constexpr int Picture1Width = 1515;
constexpr int ButtonLeft = 150; // centred in the panel
constexpr int ButtonTop = 120;
// Measured from the top of one button to the top of the next, so the gap between them is 600 - 375
// = 225.
constexpr int ButtonPitch = 600;
constexpr int ButtonWidth = 1215;
constexpr int ButtonHeight = 375;

// Both keys are used twice, as menu shortcuts and in eventFilter, which keeps text boxes from
// claiming them.
const QKeyCombination MemberKey(Qt::ControlModifier, Qt::Key_T);
const QKeyCombination StockInKey(Qt::ControlModifier, Qt::Key_E);

// What a counter does while it cannot reach the server: sell (checked against
// its local copy, kept in its outbox), log in again, end, and 关于. Every
// other screen reads or writes what only the server holds: the sales and
// reminders are not in the local copy, and nothing but a sale is sent later.
const char *const WorksOfflineItems[] = {"mnu_Setting", "Command1", "mnu_LoginAgain",
                                         "mnu_Exit",    "Command7", "mnu_About"};

bool worksOffline(const QString &name)
{
    return std::any_of(std::begin(WorksOfflineItems), std::end(WorksOfflineItems),
                       [&](const char *item) { return name == QLatin1String(item); });
}

// A count on the status bar that opens its screen when clicked, shown from
// the first count on.
QPushButton *addCountButton(QStatusBar *bar, const QString &name)
{
    auto *button = new QPushButton(bar);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    bar->addWidget(button);
    bar->show();
    return button;
}

} // namespace

mdiFrm::mdiFrm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mdiFrm"));
    setWindowTitle(QString::fromUtf16(ProgramTitle));
    m_day = QDate::currentDate();
    auto *dayClock = new QTimer(this);
    connect(dayClock, &QTimer::timeout, this, [this] {
        checkNewDay(QDate::currentDate());
        refreshDueReminders();
    });
    dayClock->start(60 * 1000);

    auto *client = new QWidget(this);
    auto *layout = new QHBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *panel = new QFrame(client);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    m_picture1 = panel;
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setFixedWidth(Pixels(Picture1Width));
    layout->addWidget(m_picture1);
    m_area = new QMdiArea(client);
    m_area->setObjectName(QStringLiteral("mdiArea"));
    m_area->setBackground(QColor(239, 239, 239));
    layout->addWidget(m_area, 1);
    setCentralWidget(client);

    buildMenus();
    buildPicture1();
    setChildWindowArea(m_area);
    // A reminder added or done in one screen is counted when the person turns
    // to another (and once a minute besides).
    connect(m_area, &QMdiArea::subWindowActivated, this, &mdiFrm::refreshDueReminders);
    connect(&CounterLink::instance(), &CounterLink::stateChanged, this, &mdiFrm::ShowOffline);
    qApp->installEventFilter(this);
    // A person whose user row is gone, or whose password was changed
    // elsewhere, starts again at the login.
    SetSignedOutHandler(&LoginAgain);
}

mdiFrm::~mdiFrm()
{
    if (childWindowArea() == m_area)
        setChildWindowArea(nullptr);
    SetSignedOutHandler(nullptr);
}

QPushButton *mdiFrm::command(int number) const
{
    // Numbers start at 1, so 7 reads index 6. A number outside the list gives a null pointer.
    return m_commands.value(number - 1);
}

QMenu *mdiFrm::addMenu(const char *name, const QString &caption)
{
    QMenu *menu = menuBar()->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

QAction *mdiFrm::addItem(QMenu *menu, const char *name, const QString &caption,
                         void (mdiFrm::*handler)(), const QKeySequence &shortcut)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this, guarded(item->objectName(), handler));
    return item;
}

std::function<void()> mdiFrm::guarded(const QString &name, void (mdiFrm::*handler)())
{
    if (worksOffline(name))
        return [this, handler] { (this->*handler)(); };
    return [this, handler] {
        if (!WaitsForServer())
            (this->*handler)();
    };
}

void mdiFrm::buildMenus()
{
    QMenu *system = addMenu("mnu_SysTem", QStringLiteral("系统设置(&F)"));
    addItem(system, "mnu_UserSetting", QStringLiteral("用户管理(&U)"),
            &mdiFrm::mnu_UserSetting_Click);
    addItem(system, "mnu_AuditTrail", QStringLiteral("操作记录"), &mdiFrm::mnu_AuditTrail_Click);
    addItem(system, "mnu_Backup", QStringLiteral("备份数据库…"), &mdiFrm::mnu_Backup_Click);
    addItem(system, "mnu_Restore", QStringLiteral("恢复数据库…"), &mdiFrm::mnu_Restore_Click);
    addItem(system, "mnu_Import", QStringLiteral("导入数据…"), &mdiFrm::mnu_Import_Click);
    addItem(system, "mnu_ReceiptSettings", QStringLiteral("小票设置…"),
            &mdiFrm::mnu_ReceiptSettings_Click);
    addItem(system, "mnu_PayKind", QStringLiteral("付款方式"), &mdiFrm::mnu_PayKind_Click);
    addItem(system, "mnu_LoginAgain", QStringLiteral("重新登陆(&R)"),
            &mdiFrm::mnu_LoginAgain_Click);
    addItem(system, "mnu_Exit", QStringLiteral("退出系统(&X)"), &mdiFrm::mnu_Exit_Click);

    QMenu *admin = addMenu("mnuAdmin", QStringLiteral("基本操作(&A)"));
    addItem(admin, "mnu_Setting", QStringLiteral("图书信息出售(&S)"), &mdiFrm::mnu_Setting_Click);
    admin->addSeparator()->setObjectName(QStringLiteral("mnu_bar1"));
    addItem(admin, "mnu_BookKind", QStringLiteral("图书类别录入"), &mdiFrm::mnu_BookKind_Click);

    QMenu *member = addMenu("mnuMember", QStringLiteral("会员管理(&E)"));
    addItem(member, "mnu_Member", QStringLiteral("会员录入(&M)"), &mdiFrm::mnu_Member_Click,
            QKeySequence(MemberKey));
    addItem(member, "mnu_Step", QStringLiteral("会员类别录入"), &mdiFrm::mnu_Step_Click);
    addItem(member, "mnu_MemberNote", QStringLiteral("会员提醒管理"),
            &mdiFrm::mnu_MemberNote_Click);

    QMenu *stock = addMenu("mnuUser", QStringLiteral("图书入库(&U)"));
    addItem(stock, "mnuStockIn", QStringLiteral("书籍入库"), &mdiFrm::mnuStockIn_Click,
            QKeySequence(StockInKey));
    addItem(stock, "mnuStockCount", QStringLiteral("库存盘点"), &mdiFrm::mnuStockCount_Click);
    addItem(stock, "mnuLowStock", QStringLiteral("库存预警"), &mdiFrm::mnuLowStock_Click);

    QMenu *unit = addMenu("mnuUnit", QStringLiteral("团体管理"));
    addItem(unit, "mnuUnitIn", QStringLiteral("团体信息管理"), &mdiFrm::mnuUnitIn_Click);
    addItem(unit, "mnuUnitSell", QStringLiteral("团体定期管理"), &mdiFrm::mnuUnitSell_Click);

    QMenu *sales = addMenu("mnuSellMamger", QStringLiteral("销售管理"));
    addItem(sales, "mnuSellByDay", QStringLiteral("日常销售管理"), &mdiFrm::mnuSellByDay_Click);
    addItem(sales, "mnuUnitMamger", QStringLiteral("团体销售管理"), &mdiFrm::mnuUnitMamger_Click);
    addItem(sales, "mnuReturns", QStringLiteral("退货记录"), &mdiFrm::mnuReturns_Click);
    addItem(sales, "mnuReceipts", QStringLiteral("小票记录"), &mdiFrm::mnuReceipts_Click);
    addItem(sales, "mnuOfflineConflicts", QStringLiteral("离线冲突"),
            &mdiFrm::mnuOfflineConflicts_Click);
    addItem(sales, "mnuSetAsideSales", QStringLiteral("未接受的离线销售"),
            &mdiFrm::mnuSetAsideSales_Click);
    addItem(sales, "mnuSalesChart", QStringLiteral("销售图表"), &mdiFrm::mnuSalesChart_Click);

    // A menu without items: choosing it on the bar runs it.
    QAction *about = menuBar()->addAction(QStringLiteral("关于"));
    about->setObjectName(QStringLiteral("mnu_About"));
    connect(about, &QAction::triggered, this,
            guarded(about->objectName(), &mdiFrm::mnu_About_Click));
}

void mdiFrm::buildPicture1()
{
    struct Button
    {
        const char16_t *caption;
        void (mdiFrm::*handler)();
    };
    const Button buttons[] = {
        {u"售书", &mdiFrm::mnu_Setting_Click},    {u"购书", &mdiFrm::mnuStockIn_Click},
        {u"会员录入", &mdiFrm::mnu_Member_Click}, {u"团体录入", &mdiFrm::mnuUnitIn_Click},
        {u"今日提醒", &mdiFrm::Command5_Click},   {u"日统计明细", &mdiFrm::mnuSellByDay_Click},
        {u"退出", &mdiFrm::Command7_Click},
    };
    int top = ButtonTop;
    for (const Button &button : buttons) {
        auto *command = new QPushButton(QString::fromUtf16(button.caption), m_picture1);
        command->setObjectName(QStringLiteral("Command%1").arg(m_commands.size() + 1));
        command->setGeometry(Pixels(ButtonLeft), Pixels(top), Pixels(ButtonWidth),
                             Pixels(ButtonHeight));
        command->setAutoDefault(true); // Enter presses the button that has the focus
        connect(command, &QPushButton::clicked, this,
                guarded(command->objectName(), button.handler));
        m_commands.append(command);
        top += ButtonPitch;
    }
}

bool mdiFrm::closeChildWindows()
{
    // Each form may refuse its close and then stays visible. A form that did close can still be in
    // the list while its deletion is pending, so the test is whether all are hidden, not whether
    // the list is empty. With no child windows the answer is true.
    m_area->closeAllSubWindows();
    const QList<QMdiSubWindow *> windows = m_area->subWindowList();
    return std::all_of(windows.begin(), windows.end(),
                       [](const QMdiSubWindow *window) { return window->isHidden(); });
}

void mdiFrm::mnu_UserSetting_Click()
{
    if (!HasPermission(100))
        return;
    openChild<frmUser>();
}

void mdiFrm::mnu_AuditTrail_Click()
{
    if (HasPermission(100))
        openChild<frmAuditTrail>();
}

void mdiFrm::mnuLowStock_Click()
{
    openChild<frmLowStock>();
}

void mdiFrm::mnu_Backup_Click()
{
    if (HasPermission(100))
        BackupDatabase();
}

void mdiFrm::mnu_Restore_Click()
{
    // No window may keep rows of the file that is about to be replaced: they
    // close once the person has chosen the backup and confirmed.
    if (HasPermission(100))
        RestoreDatabase([this] { return closeChildWindows(); });
}

void mdiFrm::mnu_Import_Click()
{
    if (HasPermission(100))
        openChild<frmImport>();
}

void mdiFrm::mnu_PayKind_Click()
{
    if (HasPermission(100))
        openChild<frmPayKind>();
}

void mdiFrm::mnu_ReceiptSettings_Click()
{
    if (HasPermission(100))
        openChild<frmReceiptSettings>();
}

void mdiFrm::mnu_LoginAgain_Click()
{
    // A form that refuses to close cancels the new login, and the session goes on as it was.
    if (!closeChildWindows())
        return;
    LoginAgain();
}

void mdiFrm::mnu_Exit_Click()
{
    if (!closeChildWindows())
        return;
    ExitProgram();
}

void mdiFrm::mnu_Setting_Click()
{
    openChild<frmBookSell>();
}

void mdiFrm::mnu_BookKind_Click()
{
    openChild<frmBookKind>();
}

void mdiFrm::mnu_Member_Click()
{
    openChild<frmMember>();
}

void mdiFrm::mnu_Step_Click()
{
    openChild<frmStep>();
}

void mdiFrm::mnu_MemberNote_Click()
{
    openChild<frmMemberNote>();
}

void mdiFrm::mnuStockIn_Click()
{
    openChild<frmBook>();
}

void mdiFrm::mnuStockCount_Click()
{
    if (HasPermission(100))
        openChild<frmStockCount>();
}

void mdiFrm::mnuUnitIn_Click()
{
    openChild<frmUnit>();
}

void mdiFrm::mnuUnitSell_Click()
{
    openChild<frmTi>();
}

void mdiFrm::mnuSellByDay_Click()
{
    if (frmDaySell *form = openChild<frmDaySell>())
        connect(form, &frmDaySell::chartAsked, this, &mdiFrm::ShowSalesChart, Qt::UniqueConnection);
}

void mdiFrm::mnuUnitMamger_Click()
{
    // Both menu items lead to the same form.
    mnuUnitSell_Click();
}

void mdiFrm::mnuReturns_Click()
{
    if (HasPermission(5))
        openChild<frmReturnList>();
}

void mdiFrm::mnuSalesChart_Click()
{
    ShowSalesChart(-1);
}

void mdiFrm::ShowSalesChart(int toggle)
{
    // Also asked by 日销售's button, in a window opened before the server went away.
    if (WaitsForServer())
        return;
    frmSalesChart *form = openChild<frmSalesChart>();
    if (form && toggle >= 0)
        form->ShowToggle(toggle);
}

void mdiFrm::mnuReceipts_Click()
{
    openChild<frmReceiptList>();
}

void mdiFrm::mnuOfflineConflicts_Click()
{
    if (HasPermission(100))
        openChild<frmOfflineConflicts>();
}

void mdiFrm::mnuSetAsideSales_Click()
{
    if (HasPermission(100))
        openChild<frmSetAsideSales>();
}

void mdiFrm::mnu_About_Click()
{
    ShowMessage(QStringLiteral("更多帮助查看论文"), Desktop::Information);
}

void mdiFrm::Command5_Click()
{
    openChild<frmNote>();
}

void mdiFrm::Command7_Click()
{
    // Only the button in the side column asks first; the menu item goes straight to
    // mnu_Exit_Click.
    if (ShowMessage(QStringLiteral("确定退出系统?"), Desktop::Question + Desktop::YesNo) ==
        Desktop::No)
        return;
    mnu_Exit_Click();
}

void mdiFrm::ShowDueReminders()
{
    // The reminders are on the server alone: offline the count as last read stays.
    if (!HasCurrentDb() || CounterLink::instance().isOffline())
        return;
    const int due = frmNote::DueTodayCount(CurrentDb());
    if (due < 0)
        return;
    if (!m_dueReminders) {
        m_dueReminders = addCountButton(statusBar(), QStringLiteral("cmdDueReminders"));
        connect(m_dueReminders, &QPushButton::clicked, this, [] {
            if (!WaitsForServer())
                frmNote::OpenDueToday();
        });
    }
    m_dueReminders->setText(due > 0 ? QStringLiteral("今日有 %1 条会员提醒").arg(due)
                                    : QStringLiteral("今日没有会员提醒"));
}

void mdiFrm::ShowLowStock()
{
    // Offline the count as the server last gave it stays.
    if (!HasCurrentDb() || CounterLink::instance().isOffline())
        return;
    const std::unique_ptr<RecordSet> count = CurrentDb().OpenRecordset(LowStock::countQuery());
    if (!count || count->recordCount() != 1)
        return;
    const qint64 low = count->value(0).toLongLong();
    if (!m_lowStock) {
        m_lowStock = addCountButton(statusBar(), QStringLiteral("cmdLowStock"));
        connect(m_lowStock, &QPushButton::clicked, this,
                guarded(m_lowStock->objectName(), &mdiFrm::mnuLowStock_Click));
    }
    m_lowStock->setText(low > 0 ? QStringLiteral("库存预警:%1 种书籍的库存已到预警数量").arg(low)
                                : QStringLiteral("库存预警:没有书籍到预警数量"));
}

void mdiFrm::refreshDueReminders()
{
    // Only once the count is shown: the status bar appears at login, before
    // the first screen takes the free area.
    if (m_dueReminders)
        ShowDueReminders();
    if (m_lowStock)
        ShowLowStock();
}

void mdiFrm::checkNewDay(const QDate &today)
{
    // Offline the new day waits: counted and copied once the server is back.
    if (today == m_day || CounterLink::instance().isOffline())
        return;
    m_day = today;
    ShowDueReminders();
    DailyBackup(this);
}

void mdiFrm::ShowOffline()
{
    const CounterLink &link = CounterLink::instance();
    // A sale the server would not take stays in the outbox after the counter
    // is back on the server: administrators hear of it until it is dealt with.
    const qint64 setAside =
        link.setAsideSales() > 0 && PermissionGranted(100) ? link.setAsideSales() : 0;
    QString text;
    if (link.isOffline()) {
        QDateTime refreshed = link.lastRefresh();
        // Gone offline before the watcher refreshed the copy (at the start,
        // say): the copy itself says when it was made.
        if (!refreshed.isValid())
            refreshed = LocalCopy::refreshedAt(link.localCopyPath());
        text = QStringLiteral("离线:%1 笔销售等待发送,本地资料更新于 %2")
                   .arg(link.waitingSales())
                   .arg(refreshed.isValid() ? refreshed.toString(u"yyyy-MM-dd hh:mm")
                                            : QStringLiteral("从未更新"));
        if (setAside > 0)
            text += QStringLiteral(",%1 笔销售服务器没有接受,等待管理员处理").arg(setAside);
    } else if (setAside > 0) {
        text = QStringLiteral("离线时卖出的 %1 笔销售服务器没有接受,等待管理员处理").arg(setAside);
    }
    if (m_shownOffline && !link.isOffline()) {
        // Back on the server: the counts it holds are read again.
        m_shownOffline = false;
        ShowDueReminders();
        ShowLowStock();
    }
    m_shownOffline = link.isOffline();
    if (text.isEmpty()) {
        if (m_offline)
            m_offline->hide();
        return;
    }
    if (!m_offline) {
        m_offline = new QLabel(statusBar());
        m_offline->setObjectName(QStringLiteral("lblOffline"));
        m_offline->setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; }"));
        statusBar()->insertWidget(0, m_offline);
        statusBar()->show();
    }
    m_offline->setText(text);
    // The mark is read whole; the other notes of the bar give way to it.
    m_offline->setMinimumWidth(m_offline->sizeHint().width());
    m_offline->show();
}

void mdiFrm::closeEvent(QCloseEvent *event)
{
    // The frame's close button ends the program once no window remains; the
    // child windows close first, so that each form may keep a pending change.
    if (closeChildWindows())
        event->accept();
    else
        event->ignore();
}

void mdiFrm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Restored from maximised, the window takes its normal size: the whole
    // free area, which with a window manager's frame around it would put the
    // title bar above the screen, out of reach. The manager tells the new
    // place and the frame's new size a little later, so the fit is checked
    // again until both have arrived.
    if (event->type() == QEvent::WindowStateChange &&
        static_cast<QWindowStateChangeEvent *>(event)->oldState().testFlag(Qt::WindowMaximized) &&
        windowState() == Qt::WindowNoState) {
        m_restored.start();
        for (const int ms : {0, 250, 750})
            QTimer::singleShot(ms, this, &mdiFrm::fitFrameIntoScreen);
    }
}

// How long after a restore the window manager's late moves and frame sizes
// are still fitted: on a busy machine they come well after the timers above.
static constexpr qint64 FitAfterRestoreMs = 3000;

void mdiFrm::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (m_restored.isValid() && m_restored.elapsed() < FitAfterRestoreMs)
        fitFrameIntoScreen();
}

void mdiFrm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_restored.isValid() && m_restored.elapsed() < FitAfterRestoreMs)
        fitFrameIntoScreen();
}

void mdiFrm::fitFrameIntoScreen()
{
    const QScreen *shown = screen();
    if (!shown || windowState() != Qt::WindowNoState)
        return;
    const QRect area = shown->availableGeometry();
    const QRect frame = frameGeometry();
    if (area.contains(frame))
        return;
    const QRect inner = geometry();
    // What the frame adds on each side. With 4 at the left, right and bottom and 24 at the top, a
    // free area of 1920 × 1040 leaves 1912 × 1012 for the window itself, starting at (4, 24) in
    // that area.
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    // setGeometry places the inside of the window without its frame, so the margins have to come
    // off first.
    setGeometry(area.marginsRemoved(margins));
}

bool mdiFrm::eventFilter(QObject *watched, QEvent *event)
{
    // A text box asks to keep keys it edits with before the window's shortcuts
    // see them; on X11 Ctrl+E is one of them (to the end of the line). Ctrl+T
    // and Ctrl+E belong to the main window wherever its focus is.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        const QKeyCombination key = static_cast<QKeyEvent *>(event)->keyCombination();
        if ((key == MemberKey || key == StockInKey) &&
            static_cast<QWidget *>(watched)->window() == this) {
            event->ignore();
            return true;
        }
    }
    // The status bar's notes (the sale screen's, the receipt's, the counts)
    // may be cut short when the bar is full, so that the 离线 mark never is.
    if (event->type() == QEvent::ChildPolished && watched->parent() == this &&
        qobject_cast<QStatusBar *>(watched)) {
        auto *note = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
        if (note && note != m_offline && !note->isWindow())
            note->setMinimumWidth(1);
    }
    return QMainWindow::eventFilter(watched, event);
}

mdiFrm *ShowMainWindow()
{
    auto *window = new mdiFrm;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The normal size, for a desktop that does not maximise windows (and for
    // when the person restores it), is the screen's free area.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->availableGeometry());
    window->showMaximized();
    window->ShowDueReminders();
    window->ShowLowStock();
    window->ShowOffline();
    // Once the window is up, so that a slow copy never holds up the login.
    QTimer::singleShot(0, window, [window] { DailyBackup(window); });
    return window;
}
