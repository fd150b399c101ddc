/*
 * Runs a counter's login against a test server through a proxy that can be told to refuse
 * connections. Before a test, a fresh database gets one user, the settings are pointed at the
 * proxy and the local copy is refreshed while the server still answers. The test then cuts the
 * proxy and logs in through the real login window. Results are read from state the program shares:
 * the session, the counter link, the current database and the messages kept by the scripted
 * desktop.
 */
#include "BackupCommands.h"
#include "CounterLink.h"
#include "LocalCopy.h"
#include "PasswordHash.h"
#include "Permission.h"
#include "ScriptedDesktop.h"
#include "ServerProxy.h"
#include "Session.h"
#include "Settings.h"
#include "TestDb.h"
#include "UsrText.h"
#include "clsCurrentDb.h"
#include "frmLogin.h"
#include "mdiFrm.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

// A counter of a server shop started while its server cannot be reached: it
// starts offline on its local copy and logs in from the copy's users, with
// the same checks; once the server is back, the login's rights are the
// server's again. Only against a server, reached through a proxy.
class tst_OfflineLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsOfflineAndLogsInFromTheCopy_data();
    void startsOfflineAndLogsInFromTheCopy();
    void userRemovedMeanwhileIsSignedOutOnceOnline();

private:
    // The login window, the name and password typed, 登录 pressed.
    void logIn(const QString &name, const QString &password);

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<ServerProxy> m_proxy;
    // Turns null by itself if the window is destroyed elsewhere, so cleanup can delete it either
    // way.
    QPointer<frmLogin> m_login;
};

void tst_OfflineLogin::initTestCase()
{
    SetDailyBackupEnabledForTesting(false);
}

void tst_OfflineLogin::init()
{
    if (TestDb::serverConnection().isEmpty())
        QSKIP("a counter of a server shop (VELLOMAR_TEST_SERVER is not set)");
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_db = std::make_unique<TestDb>(TestDb::AsProgramFolder);
    QVERIFY(m_db->isValid());
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblUser (UserName, Password, UserID, UserLevel, "
                                      "PurView) VALUES (?, ?, '1', 2, ';1;2')"),
                       {QStringLiteral("clerk"), HashPassword(QStringLiteral("secret"))}));
    m_proxy = std::make_unique<ServerProxy>(ServerProxy::serverSocket(TestDb::serverConnection()));
    WriteIni(QStringLiteral("ServerTimeout"), QStringLiteral("1"));
    // The program reaches the server by this setting and so through the proxy; m_db does not, and
    // keeps working after refuse().
    WriteIni(QStringLiteral("DataBaseServer"), m_proxy->target(m_db->target()));
    // The copy as the counter's last refresh left it.
    DbError error;
    // Has to come after the insert, or the copy would lack clerk and no offline login could
    // succeed.
    QVERIFY_DB(
        LocalCopy::refresh(m_db->connection(), CounterLink::instance().localCopyPath(), &error),
        error);
    ClearSession();
}

void tst_OfflineLogin::cleanup()
{
    delete m_login;
    QList<mdiFrm *> windows;
    // The windows are gathered first and deleted after the loop, since deleting one could destroy
    // another still in the list and leave the cast a dangling pointer.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<mdiFrm *>(widget))
            windows << window;
    }
    qDeleteAll(windows);
    CounterLink::instance().reset();
    m_proxy.reset();
    m_db.reset();
    Session() = SessionState();
    m_desktop.reset();
}

// Leaves the window in m_login so that a test can read its failureCount(). A failed QVERIFY here
// returns from this helper only: the test is marked failed, but its caller runs on.
void tst_OfflineLogin::logIn(const QString &name, const QString &password)
{
    m_login = new frmLogin;
    m_login->show();
    m_login->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_login));
    m_login->txtUser()->setText(name);
    m_login->txtPws()->setText(password);
    QTest::mouseClick(m_login->IsBOK(), Qt::LeftButton);
}

void tst_OfflineLogin::startsOfflineAndLogsInFromTheCopy_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("right password") << true << "secret" << true;
    // Differs from the stored password in the case of one letter, so the check must be
    // case-sensitive.
    QTest::newRow("wrong password") << true << "Secret" << false;
    QTest::newRow("no local copy") << false << "secret" << false;
}

void tst_OfflineLogin::startsOfflineAndLogsInFromTheCopy()
{
    QFETCH(bool, copy);
    QFETCH(QString, password);
    QFETCH(bool, loggedIn);
    if (!copy)
        QVERIFY(QFile::remove(CounterLink::instance().localCopyPath()));
    m_proxy->refuse();
    logIn(QStringLiteral("clerk"), password);
    // Read right after the click without waiting: the login must be finished when mouseClick
    // returns.
    QCOMPARE(Session().IsLoggedIn, loggedIn);
    // With a copy the counter is offline even after a wrong password; without one it does not
    // count as offline.
    QCOMPARE(CounterLink::instance().isOffline(), copy);
    if (!copy) {
        // As ever: the server is told unreachable, and nobody logs in.
        QCOMPARE(m_desktop->messageTexts().size(), 1);
        QVERIFY2(m_desktop->messageTexts()[0].startsWith(QStringLiteral("无法连接数据库服务器")),
                 qPrintable(m_desktop->messageTexts()[0]));
        // An unreachable server uses up no attempt, while the wrong password below counts as one.
        QCOMPARE(m_login->failureCount(), 0);
        return;
    }
    QVERIFY(CurrentDb().isOnCopy());
    if (!loggedIn) {
        QCOMPARE(m_login->failureCount(), 1);
        return;
    }
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    QCOMPARE(Session().CurrentUserLevel, QStringLiteral("2"));
    QCOMPARE(Session().CurrentPurView, QStringLiteral(";1;2"));
    // The rights checks read the copy's row.
    QVERIFY(PermissionGranted(2));
    // The user's PurView is ";1;2": it lists 2 but not 4.
    QVERIFY(!PermissionGranted(4));
}

void tst_OfflineLogin::userRemovedMeanwhileIsSignedOutOnceOnline()
{
    m_proxy->refuse();
    logIn(QStringLiteral("clerk"), QStringLiteral("secret"));
    QVERIFY(Session().IsLoggedIn);
    QVERIFY(CounterLink::instance().isOffline());
    // Removed on the server while the counter is cut off, so the copy still holds the user who is
    // logged in.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblUser WHERE UserName = 'clerk'")));
    bool signedOut = false;
    // Installed before the proxy is restored, so the sign-out cannot be missed. The lambda holds a
    // reference to the local signedOut and must not outlive this function.
    SetSignedOutHandler([&] { signedOut = true; });
    m_proxy->restore();
    CounterLink::instance().setIntervals(100, 60000);
    CounterLink::instance().startWatching();
    // The macro keeps the event loop running while it waits, which lets the link notice the
    // server.
    QTRY_VERIFY_WITH_TIMEOUT(!CounterLink::instance().isOffline(), 10000);
    QTRY_VERIFY(signedOut);
    SetSignedOutHandler(nullptr);
    // value(0) gives an empty string when there was no message, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(m_desktop->messageTexts().value(0), SignedOutText(UserRights::Gone));
}

QTEST_MAIN(tst_OfflineLogin)
#include "tst_offlinelogin.moc"
