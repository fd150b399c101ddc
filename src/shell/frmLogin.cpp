#include "frmLogin.h"

#include "Captions.h"
#include "DatabaseLocation.h"
#include "Desktop.h"
#include "FormServices.h"
#include "LookupField.h"
#include "Messages.h"
#include "NameFold.h"
#include "PasswordBox.h"
#include "PasswordHash.h"
#include "RecordSet.h"
#include "SecretText.h"
#include "Session.h"
#include "Settings.h"
#include "Twips.h"
#include "UserRights.h"
#include "UsrText.h"
#include "WindowFrame.h"
#include "clsCurrentDb.h"
#include "mdiFrm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

std::function<void()> &afterLogin()
{
    static std::function<void()> step;
    return step;
}

constexpr int FormWidth = 4140;
constexpr int FormHeight = 1170;
constexpr int MaxFailures = 10;
// clang-format off
const QString LastFailureMessage = QStringLiteral("连续10没输入正确的用户名或密码,请重新开启程序运行,若在次无法成功登入,请与管理员联系!");
// clang-format on

// numerator / denominator (> 0) to the nearest whole number, halves to even.
int roundHalfEven(int numerator, int denominator)
{
    int quotient = numerator / denominator;
    int remainder = numerator % denominator;
    if (remainder < 0) { // toward minus infinity
        --quotient;
        remainder += denominator;
    }
    if (2 * remainder > denominator || (2 * remainder == denominator && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

QPixmap keyPicture(const QSize &size)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor gold(201, 156, 45);
    const QColor dark(120, 84, 20);
    painter.setPen(QPen(dark, 1.5));
    painter.setBrush(gold);
    const qreal w = size.width();
    const qreal h = size.height();
    // The bow, with its hole, at the top; the shank with two bits below it.
    QPainterPath key;
    key.addEllipse(QRectF(w * 0.2, h * 0.04, w * 0.6, w * 0.6));
    key.addRect(QRectF(w * 0.42, h * 0.04 + w * 0.56, w * 0.16, h * 0.9 - w * 0.56));
    key.addRect(QRectF(w * 0.58, h * 0.72, w * 0.18, h * 0.07));
    key.addRect(QRectF(w * 0.58, h * 0.84, w * 0.26, h * 0.07));
    key.setFillRule(Qt::WindingFill);
    painter.drawPath(key.simplified());
    painter.setBrush(QColor(255, 250, 235));
    painter.drawEllipse(QRectF(w * 0.38, h * 0.04 + w * 0.18, w * 0.24, w * 0.24));
    return picture;
}

} // namespace

frmLogin::frmLogin(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmLogin"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf16(ProgramTitle));
    setFixedSize(Pixels(FormWidth), Pixels(FormHeight));

    m_isBCancel = new QPushButton(QStringLiteral("取消"), this);
    m_isBCancel->setObjectName(QStringLiteral("IsBCancel"));
    m_isBCancel->setGeometry(TwipsRect(2880, 840, 735, 255));
    m_isBOK = new QPushButton(QStringLiteral("登录"), this);
    m_isBOK->setObjectName(QStringLiteral("IsBOK"));
    m_isBOK->setGeometry(TwipsRect(1800, 840, 735, 255));
    m_txtPws = new PasswordBox(this);
    m_txtPws->setObjectName(QStringLiteral("txtPws"));
    m_txtPws->setGeometry(TwipsRect(1680, 480, 2295, 300));
    m_txtUser = new UsrText(this);
    m_txtUser->setObjectName(QStringLiteral("txtUser"));
    m_txtUser->setFont(QFont(QStringLiteral("宋体"), 9));
    m_txtUser->setGeometry(TwipsRect(1680, 120, 2295, 300));
    m_lblUser[1] = new QLabel(QStringLiteral("密码:"), this);
    m_lblUser[1]->setObjectName(QStringLiteral("lblUser(1)"));
    m_lblUser[1]->move(Pixels(960), Pixels(540));
    m_lblUser[1]->adjustSize();
    m_lblUser[0] = new QLabel(QStringLiteral("用户名:"), this);
    m_lblUser[0]->setObjectName(QStringLiteral("lblUser(0)"));
    m_lblUser[0]->move(Pixels(960), Pixels(180));
    m_lblUser[0]->adjustSize();
    m_imgKey = new QLabel(this);
    m_imgKey->setObjectName(QStringLiteral("imgKey"));
    m_imgKey->setGeometry(TwipsRect(120, 120, 600, 705));
    m_imgKey->setPixmap(keyPicture(m_imgKey->size()));

    // Enter presses a button that has the focus; neither is the window's default.
    for (QPushButton *button : {m_isBOK, m_isBCancel})
        button->setAutoDefault(true);
    setTabOrder(m_txtUser, m_txtPws);
    setTabOrder(m_txtPws, m_isBOK);
    setTabOrder(m_isBOK, m_isBCancel);

    m_waiting.setSingleShot(true);
    connect(&m_waiting, &QTimer::timeout, this, &frmLogin::endWait);
    connect(m_isBOK, &QPushButton::clicked, this, &frmLogin::IsBOK_Click);
    connect(m_isBCancel, &QPushButton::clicked, this, &frmLogin::IsBCancel_Click);
    connect(m_txtPws, &QLineEdit::returnPressed, this, &frmLogin::IsBOK_Click);

    m_txtUser->setText(ReadIni(QStringLiteral("UserName"), QStringLiteral("admin")));
    TellSettingsNotices();
    KeepFixedDialogFrame(this);
    Form_Load();
}

frmLogin::~frmLogin() = default;

QPoint frmLogin::loadPosition(const QSize &screenTwips, const QSize &windowTwips)
{
    return QPoint(roundHalfEven(screenTwips.width() - windowTwips.width(), 2),
                  roundHalfEven(screenTwips.height() - windowTwips.height(), 4));
}

void frmLogin::Form_Load()
{
    SetTopMost(this, -1);
    StampCaptions();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const QPoint at = loadPosition(area.size() * TwipsPerPixel, QSize(FormWidth, FormHeight));
        move(area.topLeft() + QPoint(Pixels(at.x()), Pixels(at.y())));
    }
}

void frmLogin::Form_Activate()
{
    if (!m_txtUser->text().isEmpty())
        m_txtPws->setFocus(Qt::ActiveWindowFocusReason);
    else
        m_txtUser->setFocus(Qt::ActiveWindowFocusReason);
}

bool frmLogin::event(QEvent *event)
{
    // The window becomes the program's active window once: when it is first
    // shown. Coming back from a message box, the database prompt or another
    // program is no new activation and leaves the focus where the person had
    // it (after a failed attempt, in the password box).
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        Form_Activate();
    }
    return QWidget::event(event);
}

void frmLogin::IsBOK_Click()
{
    // Opening the database keeps the window's events running; a second press
    // meanwhile is the same attempt, not another.
    if (m_attempting)
        return;
    // A press during the delay after a failure is held, and made once the
    // delay has passed.
    if (m_waiting.isActive()) {
        m_attemptHeld = true;
        return;
    }
    m_attempting = true;
    // The password lives in the box alone (the attempt shares its text) and
    // leaves it when the window closes after a successful login.
    const Attempt attempt = logIn(m_txtUser->text(), m_txtPws->text());
    // Keys typed while the database kept the attempt waiting were held back;
    // they belong in the boxes, not in the message that may follow. A press
    // of 登录 among them is this same attempt.
    QPointer<frmLogin> self(this);
    QCoreApplication::processEvents();
    if (!self)
        return;
    m_attempting = false;
    switch (attempt) {
    case Attempt::LoggedIn:
        m_txtPws->clear();
        warnOfStoredPassword();
        close();
        break;
    case Attempt::Refused:
        loginFailed();
        break;
    case Attempt::Unfinished:
        // The password may well be right: a database that cannot be read, or
        // a first password not set, counts no attempt against the person.
        m_txtPws->setFocus(Qt::OtherFocusReason);
        m_txtPws->selectAll();
        break;
    }
}

frmLogin::Attempt frmLogin::logIn(const QString &userName, const QString &password)
{
    // The first attempt locates and opens the database.
    clsCurrentDb &db = HasCurrentDb() ? CurrentDb() : OpenCurrentDb();
    std::unique_ptr<RecordSet> rs;
    for (;;) {
        // The user is found as every look-up by name finds a row (on a file
        // émile finds Émile, as on a server), and the rows read are those the
        // engine takes for the name found. A look-up that cannot read leaves
        // the name as typed; the query then tells why.
        const QString found = LookupField(db, QStringLiteral("UserName"), QStringLiteral("tblUser"),
                                          QStringLiteral("UserName=?"), {userName});
        rs = db.OpenRecordset(QStringLiteral("select * from tblUser where UserName=?"),
                              CursorType::Keyset, LockType::Optimistic,
                              {found.isEmpty() ? userName : found});
        // A file another program holds for longer is its to give back:
        // the person may try again without typing anything anew.
        if (rs || db.lastError().kind != DbError::Busy || !AskRetryBusy(db.lastError().message))
            break;
    }
    if (!rs) {
        // A database that could not be opened has told the person why; the next
        // attempt locates and opens it afresh instead of failing on a closed
        // connection for the rest of the run. One that opened but cannot be
        // read now (a disk error) is told here, once.
        if (!db.isOpen())
            ClearSession();
        else if (db.lastError().kind != DbError::Busy)
            ShowMessage(db.lastError().message, Desktop::Information);
        return Attempt::Unfinished;
    }
    // Every refusal spends the work of one verification, so that the answer
    // does not tell whether the name exists.
    const QVariant stored =
        rs->recordCount() == 1 ? rs->value(QStringLiteral("Password")) : QVariant();
    bool rehash = false;
    if (stored.isNull()) {
        // A user without a password (one brought over from the older
        // program) logs in with the empty password only once: by setting one.
        if (rs->recordCount() == 1 && password.isEmpty())
            return setFirstPassword(*rs) ? logInAs(*rs, userName) : Attempt::Unfinished;
        VerifyPasswordOfNoOne(password);
        return Attempt::Refused;
    }
    const QString storedText = stored.toString();
    if (IsPasswordHash(storedText)) {
        if (!VerifyPassword(storedText, password))
            return Attempt::Refused;
        rehash = PasswordNeedsRehash(storedText);
    } else {
        // A legacy clear value: compared exactly, then replaced by its hash.
        if (storedText != password) {
            VerifyPasswordOfNoOne(password);
            return Attempt::Refused;
        }
        rehash = true;
    }
    if (rehash) {
        // The password matched whatever happens here; a hash that cannot be
        // stored now is stored at the next login.
        const QString hash = HashPassword(password);
        if (!hash.isEmpty() && rs->setValue(QStringLiteral("Password"), hash) && !rs->update())
            rs->cancelUpdate();
    }
    return logInAs(*rs, userName);
}

frmLogin::Attempt frmLogin::logInAs(const RecordSet &user, const QString &userName)
{
    // The rights follow this row from now on: it must keep the password the
    // login found in it, as stored now.
    SessionState &session = Session();
    session.IsLoggedIn = true;
    // The name as typed where the file's own comparison finds the row by it
    // (it differs in the case of A-Z at most), else as the row stores it.
    session.CurrentUserName =
        NameToRecord(userName, user.value(QStringLiteral("UserName")).toString());
    session.CurrentUserLevel = user.value(QStringLiteral("UserLevel")).toString();
    session.CurrentPurView = user.value(QStringLiteral("PurView")).toString();
    session.CurrentPasswordMark = PasswordMark(user.value(QStringLiteral("Password")));
    return Attempt::LoggedIn;
}

bool frmLogin::setFirstPassword(RecordSet &user)
{
    // The boxes carry the title of the message before them.
    const QString title = QString::fromUtf16(ProgramTitle) + u'-' + YearTag();
    ShowMessage(QStringLiteral("这个用户还没有密码,请先设定一个密码,以后用它登录。"),
                Desktop::Information);
    Desktop &desktop = Desktop::instance();
    const QString first = desktop.passwordBox(QStringLiteral("新的密码:"), title);
    // Cancel, or nothing typed: no password is set, and nobody logs in.
    if (first.isEmpty())
        return false;
    const QString second = desktop.passwordBox(QStringLiteral("再输入一次新的密码:"), title);
    if (second != first) {
        ShowMessage(QStringLiteral("输入的密码二次不一致,请确认!"), Desktop::Information);
        return false;
    }
    const QString hash = HashPassword(first);
    if (hash.isEmpty()) {
        ShowMessage(QStringLiteral("不能计算密码的散列值,没有保存!"), Desktop::Information);
        return false;
    }
    // The save matches the row as read, without a password: when another
    // login or the user window set one meanwhile, it writes nothing.
    if (!user.setValue(QStringLiteral("Password"), hash) || !user.update()) {
        const DbError error = user.lastError();
        user.cancelUpdate();
        ShowMessage(error.message, Desktop::Information);
        return false;
    }
    return true;
}

void frmLogin::warnOfStoredPassword()
{
    // Anyone who can read the settings file can read a password kept there.
    if (!ConnectionPassword(GetDatabaseServer()).isEmpty())
        ShowMessage(PasswordInConnectionText(), Desktop::Information);
}

void frmLogin::endWait()
{
    m_waiting.stop();
    if (m_attemptHeld) {
        m_attemptHeld = false;
        IsBOK_Click();
    }
}

int frmLogin::delayAfterFailures(int failures)
{
    // 1, 2, 4, 8 seconds and then 15 at most between attempts.
    if (failures < 1)
        return 0;
    return std::min(1000 << std::min(failures - 1, 4), 15000);
}

void frmLogin::loginFailed()
{
    ++m_failures;
    if (m_failures >= MaxFailures) {
        ShowMessage(LastFailureMessage, Desktop::Information);
        Desktop::instance().endProcess(0);
        return;
    }
    // The next attempt waits a little longer after each failure; the window
    // keeps painting meanwhile, and a press of 登录 (or Enter) is held until
    // the delay has passed.
    m_waiting.start(delayAfterFailures(m_failures));
    ShowMessage(QStringLiteral("您输入的用户或密码不正确,请重新输入!") + QStringLiteral("\r\n") +
                    QStringLiteral("还有") + QString::number(MaxFailures - m_failures) +
                    QStringLiteral("机会!"),
                Desktop::Information);
    m_txtPws->setFocus(Qt::OtherFocusReason);
    m_txtPws->selectAll();
}

void frmLogin::IsBCancel_Click()
{
    close();
    Desktop::instance().endProcess(0);
}

void frmLogin::closeEvent(QCloseEvent *event)
{
    if (Session().IsLoggedIn) {
        WriteIni(QStringLiteral("UserName"), m_txtUser->text());
        if (afterLogin())
            afterLogin()();
        ShowMainWindow();
    }
    event->accept();
}

void SetAfterLogin(std::function<void()> step)
{
    afterLogin() = std::move(step);
}

void ShowLoginWindow()
{
    (new frmLogin)->show();
}
