/*
 * Drives the login window as a person would, by typing, clicking and pressing Enter, and checks
 * what then stands in the session, the settings, the user table and the list of open windows. Each
 * window case first creates a scripted desktop, which records the prompts and hands out prepared
 * answers, then a temporary database that also serves as the program folder, then any rows and
 * settings, and last the window through openLogin(). That order matters because the window reads
 * its settings as it opens, while the database is first touched by an attempt. Session, settings
 * and windows outlive a test function's locals, so cleanup() resets the session and removes the
 * windows after each data row.
 */
#include "BackupCommands.h"
#include "PasswordHash.h"
#include "ScriptedDesktop.h"
#include "SecretText.h"
#include "Session.h"
#include "Settings.h"
#include "TestDb.h"
#include "UserRights.h"
#include "UsrText.h"
#include "clsCurrentDb.h"
#include "frmLogin.h"
#include "mdiFrm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// The text of the tenth failure. It stands in place of a count of zero, so
// tenthFailureEndsTheProgram() expects it after the nine counted messages.
const QString LongMessage = QStringLiteral(
    "连续10没输入正确的用户名或密码,请重新开启程序运行,若在次无法成功登入,请与管理员联系!");

// Builds the text of failures one to nine from the attempts that remain: the first failure leaves
// 9, the ninth leaves 1. The comparison is exact, line break included.
QString countedMessage(int left)
{
    return QStringLiteral("您输入的用户或密码不正确,请重新输入!\r\n还有%1机会!").arg(left);
}

// Walks the application's top-level widgets and keeps those that qobject_cast recognises as
// mdiFrm. Hidden windows are found too, so an empty result means that no main window exists, not
// just that none is showing. The list is a snapshot, which lets cleanup() delete its entries while
// the application's own list shrinks.
QList<mdiFrm *> mainWindows()
{
    QList<mdiFrm *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<mdiFrm *>(widget))
            windows << window;
    }
    return windows;
}

// Binds every value, so a null QVariant as password is stored as NULL, which the login treats
// differently from a stored text. Callers must check the result, since a failed insert would
// otherwise look like an unknown user.
bool addUser(TestDb &db, const QString &name, const QVariant &password, int level = 1,
             const QVariant &purView = QVariant())
{
    // Counts on through the whole run, not per database, so two rows added in one case get
    // different UserIDs even when their names are equal.
    static int id = 0;
    return db.exec(QStringLiteral("insert into tblUser (UserName, Password, UserID, UserLevel, "
                                  "PurView) values (?, ?, ?, ?, ?)"),
                   {name, password, QString::number(++id), level, purView});
}

// Each message box is a window of its own that takes the activation while it
// is open. As on a real desktop, the window below gets the activation back
// only after the box has returned: the window system tells it later.
class WindowedDesktop : public ScriptedDesktop
{
public:
    int messageBox(const QString &prompt, const QString &title, int code) override
    {
        // A guarded pointer, because the queued call below runs later and the window may have been
        // deleted by then. The lambda takes it by value, as this function's locals are gone when
        // it runs.
        QPointer<QWidget> before = QApplication::activeWindow();
        QWidget box;
        box.setWindowTitle(title);
        box.show();
        box.activateWindow();
        // QVERIFY needs a function that returns void, so a box that does not become active is
        // reported as a warning and the case goes on.
        if (!QTest::qWaitForWindowActive(&box))
            qWarning("the message window did not become active");
        box.hide();
        // Queued rather than called directly: the activation then returns only when the event loop
        // next runs, after the caller has dealt with the answer. A direct call would give the
        // login window its activation before its failure handling had set the focus, and the case
        // would miss a focus lost afterwards.
        QMetaObject::invokeMethod(
            qApp,
            [before] {
                if (before)
                    before->activateWindow();
            },
            Qt::QueuedConnection);
        return ScriptedDesktop::messageBox(prompt, title, code);
    }
};

} // namespace

class tst_Login : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void layoutAndCaptions();
    void loadPosition_data();
    void loadPosition();
    void proposedNameAndFocus_data();
    void proposedNameAndFocus();
    void focusStaysWhereItWasLeft_data();
    void focusStaysWhereItWasLeft();
    void login_data();
    void login();
    void nameInAnotherCaseOutsideAToZ_data();
    void nameInAnotherCaseOutsideAToZ();
    void firstLoginSetsThePassword_data();
    void firstLoginSetsThePassword();
    void tenthFailureEndsTheProgram();
    void passwordInTheSettingsIsWarnedOf();
    void delayGrowsWithEachFailure();
    void everyRefusalSpendsOneVerification_data();
    void everyRefusalSpendsOneVerification();
    void cancelEndsTheProgram();
    void databaseFailureIsNoFailedAttempt_data();
    void databaseFailureIsNoFailedAttempt();
    void unopenableDatabaseIsToldAndAnotherCanBeNamed();
    void unreadableSettingsFileIsToldOnce();

private:
    // A shown, active login window over the program folder of db.
    frmLogin *openLogin();
    // Becomes null by itself when the window is deleted, which is how the cases see that a
    // finished login window is gone. The plain pointer from openLogin() gives no such sign and
    // must not be used after that.
    QPointer<frmLogin> m_login;
};

void tst_Login::initTestCase()
{
    // Each case's database goes with the case; a daily backup of it, running
    // on, would tell its failure to whichever case or desktop came next.
    SetDailyBackupEnabledForTesting(false);
}

// Runs after each data row, also after a failed check has left the test function early. The case's
// desktop and database are already destroyed by then, so deleting the windows must not depend on
// them. Deleting a null m_login does nothing, which covers the cases where the window has closed
// itself.
void tst_Login::cleanup()
{
    delete m_login;
    qDeleteAll(mainWindows());
    ClearSession();
    // Puts a default-constructed state in place of whatever is left, so a case that expects an
    // empty user name or level cannot see values of the case before.
    Session() = SessionState();
}

// Returns null if the window does not become active in time, and each caller checks for that.
// Focus checks need an active window, since QApplication::focusWidget() reports nothing for an
// inactive one. The caller's TestDb must already exist, because the proposed name is read from its
// folder.
frmLogin *tst_Login::openLogin()
{
    m_login = new frmLogin;
    m_login->show();
    m_login->activateWindow();
    if (!QTest::qWaitForWindowActive(m_login))
        return nullptr;
    return m_login;
}

void tst_Login::layoutAndCaptions()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    frmLogin *login = openLogin();
    QVERIFY(login);

    QCOMPARE(login->windowTitle(), QStringLiteral("Vellomar-2007 "));
    // In pixels, and the same window that loadPosition_data() gives in twips: at 15 twips to the
    // pixel, 4140 / 15 = 276 and 1170 / 15 = 78.
    QCOMPARE(login->size(), QSize(276, 78));
    QVERIFY(login->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!login->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!login->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!login->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    QCOMPARE(login->IsBOK()->text(), QStringLiteral("登录"));
    QCOMPARE(login->IsBCancel()->text(), QStringLiteral("取消"));
    QCOMPARE(login->lblUser(0)->text(), QStringLiteral("用户名:"));
    QCOMPARE(login->lblUser(1)->text(), QStringLiteral("密码:"));
    // Positions are relative to the window's client area. The lowest edge is that of the buttons,
    // 56 + 17 = 73 of 78, and the rightmost that of the text boxes, 112 + 153 = 265 of 276.
    QCOMPARE(login->imgKey()->geometry(), QRect(8, 8, 40, 47));
    QCOMPARE(login->lblUser(0)->pos(), QPoint(64, 12));
    QCOMPARE(login->txtUser()->geometry(), QRect(112, 8, 153, 20));
    QCOMPARE(login->lblUser(1)->pos(), QPoint(64, 36));
    QCOMPARE(login->txtPws()->geometry(), QRect(112, 32, 153, 20));
    QCOMPARE(login->IsBOK()->geometry(), QRect(120, 56, 49, 17));
    QCOMPARE(login->IsBCancel()->geometry(), QRect(192, 56, 49, 17));
    QCOMPARE(login->txtUser()->font().family(), QStringLiteral("宋体"));
    QCOMPARE(login->txtUser()->font().pointSize(), 9);
    QCOMPARE(login->txtPws()->echoMode(), QLineEdit::Password);
    QVERIFY(login->txtPws()->text().isEmpty());
    // Direct children only, because geometry() is relative to the parent: the line edit inside
    // txtUser would be measured against the wrong rectangle. The loop also catches controls that
    // have no check of their own above.
    for (QWidget *control : login->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(login->rect().contains(control->geometry()), qPrintable(control->objectName()));
    QVERIFY(desktop.prompts.isEmpty());
}

// The expected points put half of the spare width to the left and a quarter of the spare height
// above. For the first row that is (15360 - 4140) / 2 = 5610 and (11520 - 1170) / 4 = 2587.5.
// Exact halves go to the even neighbour, so 2587.5 becomes 2588 but 2586.5 becomes 2586; other
// fractions go to the nearest whole number.
void tst_Login::loadPosition_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("expected");
    // The window is 4140 × 1170 twips.
    QTest::newRow("1024x768") << QSize(15360, 11520) << QPoint(5610, 2588); // 2587.5 up to even
    QTest::newRow("half_down_to_even")
        << QSize(15361, 11516) << QPoint(5610, 2586);                           // 5610.5, 2586.5
    QTest::newRow("quarter_down") << QSize(15360, 11515) << QPoint(5610, 2586); // 2586.25
    QTest::newRow("three_quarters_up") << QSize(15360, 11517) << QPoint(5610, 2587); // 2586.75
    // Negative results are kept, not raised to zero: (4000 - 4140) / 2 = -70 and (1000 - 1170) / 4
    // = -42.5, whose even neighbour is -42.
    QTest::newRow("smaller_than_window") << QSize(4000, 1000) << QPoint(-70, -42);   // -42.5
}

void tst_Login::loadPosition()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, expected);
    QCOMPARE(frmLogin::loadPosition(screen, QSize(4140, 1170)), expected);
}

void tst_Login::proposedNameAndFocus_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("proposed");
    // A null string means that no settings file is written at all. It differs from the last row,
    // where the file exists and holds an empty name.
    QTest::newRow("first_run_without_settings_file") << QString() << "admin";
    QTest::newRow("last_login_remembered") << "[UserDefault]\r\nUserName=clerk\r\n"
                                           << "clerk";
    // An empty remembered name is taken as it stands and is not replaced by the default "admin",
    // so the name box is where typing has to start.
    QTest::newRow("remembered_empty_name") << "[UserDefault]\r\nUserName=\r\n"
                                           << "";
}

void tst_Login::proposedNameAndFocus()
{
    QFETCH(QString, settings);
    QFETCH(QString, proposed);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    // isNull(), not isEmpty(), marks the row without a file. The file is closed at the end of this
    // block, so its content is on disk before the window reads it.
    if (!settings.isNull()) {
        QFile file(AppFolder() + QStringLiteral("UserDefault.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings.toUtf8());
    }

    frmLogin *login = openLogin();
    QVERIFY(login);

    QCOMPARE(login->txtUser()->text(), proposed);
    // With a name proposed, just the password is missing, so the focus belongs there. txtUser is a
    // composite control, and the widget that really holds the focus is its inner line edit.
    QWidget *expected = proposed.isEmpty() ? login->txtUser()->txtText1() : login->txtPws();
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    QVERIFY(!HasCurrentDb()); // the database waits for the first attempt
}

void tst_Login::focusStaysWhereItWasLeft_data()
{
    QTest::addColumn<QString>("away"); // what takes the activation for a while

    QTest::newRow("another_window_while_typing_the_name") << "window";
    QTest::newRow("failure_message_with_empty_name") << "message";
}

// Guards against a window that chooses its focus anew on each activation. Both rows take the
// activation away and give it back, and in each the control in use differs from the one such a
// fresh choice would pick.
void tst_Login::focusStaysWhereItWasLeft()
{
    QFETCH(QString, away);
    WindowedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    frmLogin *login = openLogin();
    QVERIFY(login);
    // The opening focus must have settled first. If it arrived late, it would undo the click on
    // the name box and fail the case for the wrong reason.
    QTRY_COMPARE(QApplication::focusWidget(), login->txtPws());
    QLineEdit *nameBox = login->txtUser()->txtText1();

    if (away == u"window") {
        // With "admin" proposed, the opening choice is the password box, so moving to the name box
        // makes any renewed choice visible.
        QTest::mouseClick(nameBox, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), nameBox);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        login->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(login));
        QCOMPARE(QApplication::focusWidget(), nameBox);
    } else {
        // An empty name would send a fresh choice to the name box, while the failure must leave
        // the focus in the password box. The empty name is still a counted attempt, hence 9 left.
        login->txtUser()->setText(QString());
        login->txtPws()->setText(QStringLiteral("wrong"));
        QTest::keyClick(login->txtPws(), Qt::Key_Return);
        QCOMPARE(desktop.messageTexts(), QStringList{countedMessage(9)});
        QVERIFY(QTest::qWaitForWindowActive(login));
        // Lets the queued activation and whatever it sets off run to the end before the focus is
        // read; checking sooner could pass before a late change of focus.
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), login->txtPws());
        QCOMPARE(login->txtPws()->selectedText(), QStringLiteral("wrong"));
    }
}

void tst_Login::login_data()
{
    QTest::addColumn<QVariant>("stored");   // the Password column; null for none
    QTest::addColumn<bool>("storedHashed"); // stored is the clear text of a hash
    QTest::addColumn<bool>("twoRows");      // a second row with the same name
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<QString>("how"); // click, enter (in the password box), button_enter
    QTest::addColumn<bool>("loggedIn");

    // clang-format off
    const QVariant secret(QStringLiteral("Lü-4711x"));
    QTest::newRow("right_password") << secret << true << false << "admin" << "Lü-4711x" << "click" << true;
    QTest::newRow("right_password_enter") << secret << true << false << "admin" << "Lü-4711x" << "enter" << true;
    QTest::newRow("right_password_button_enter") << secret << true << false << "admin" << "Lü-4711x" << "button_enter" << true;
    // One character short of the stored password, so a comparison of the beginning alone would let
    // it in.
    QTest::newRow("wrong_password") << secret << true << false << "admin" << "Lü-4711" << "click" << false;
    QTest::newRow("empty_password") << secret << true << false << "admin" << "" << "enter" << false;
    // Names match without regard to case, passwords do not: this row logs in, and the next one,
    // with the right name but another case in the password, is refused.
    QTest::newRow("name_in_other_case") << secret << true << false << "ADMin" << "Lü-4711x" << "click" << true;
    QTest::newRow("password_in_other_case") << secret << true << false << "admin" << "LÜ-4711X" << "click" << false;
    QTest::newRow("unknown_name") << secret << true << false << "admin2" << "Lü-4711x" << "click" << false;
    QTest::newRow("name_with_blank_not_trimmed") << secret << true << false << "admin " << "Lü-4711x" << "click" << false;
    // The quotes must reach the query as part of a value. Pasted into the statement, this name
    // would make the condition true for every row.
    QTest::newRow("name_as_sql_text") << secret << true << false << "x' or '1'='1" << "Lü-4711x" << "click" << false;
    QTest::newRow("name_with_semicolon") << secret << true << false << "admin;" << "Lü-4711x" << "click" << false;
    // The second row is named "Admin", which equals "admin" without case. Two matches leave it
    // open who is logging in, so even the right password is refused and counted like a wrong one.
    QTest::newRow("two_rows_one_name") << secret << true << true << "admin" << "Lü-4711x" << "click" << false;
    // A password stored in the clear still logs in once it is typed exactly, and login() then
    // expects its hash in the row. The next two rows show that case and double names are judged as
    // strictly as for a hash.
    QTest::newRow("legacy_clear_password") << secret << false << false << "admin" << "Lü-4711x" << "enter" << true;
    QTest::newRow("legacy_clear_other_case") << secret << false << false << "admin" << "lü-4711X" << "click" << false;
    QTest::newRow("legacy_clear_two_rows") << secret << false << true << "admin" << "Lü-4711x" << "click" << false;
    // For a single row, a null password with an empty one typed would open the dialog that sets a
    // password. With two matching rows that must not start, as it would be unclear whose password
    // is set.
    QTest::newRow("null_password_two_rows") << QVariant() << false << true << "admin" << "" << "click" << false;
    // A null password is not a wildcard: anything typed against it is an ordinary failed attempt.
    QTest::newRow("null_password_typed") << QVariant() << false << false << "admin" << "Lü-4711x" << "click" << false;
    // clang-format on
}

void tst_Login::login()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, storedHashed);
    QFETCH(bool, twoRows);
    QFETCH(QString, typedName);
    QFETCH(QString, typedPassword);
    QFETCH(QString, how);
    QFETCH(bool, loggedIn);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    // Hashes the clear text of the row on demand, so the data table stays readable and
    // typedPassword can be compared with it by eye.
    const QVariant storedValue = storedHashed ? QVariant(HashPassword(stored.toString())) : stored;
    QVERIFY(addUser(db, QStringLiteral("admin"), storedValue, 2, QStringLiteral(";1;2")));
    // Gets level 1 where the first row has 2. It is added second, so the first row by rowid stays
    // the one whose password is read back.
    if (twoRows)
        QVERIFY(addUser(db, QStringLiteral("Admin"), storedValue, 1));
    QVERIFY(addUser(db, QStringLiteral("clerk"), HashPassword(QStringLiteral("other")), 2));

    frmLogin *login = openLogin();
    QVERIFY(login);
    login->txtUser()->setText(typedName);
    login->txtPws()->setText(typedPassword);
    if (how == u"enter") {
        QTest::keyClick(login->txtPws(), Qt::Key_Return);
    } else if (how == u"button_enter") {
        // Enter goes to the focused widget, so the button needs the focus to be tried apart from
        // the password box.
        login->IsBOK()->setFocus();
        QTest::keyClick(login->IsBOK(), Qt::Key_Return);
    } else {
        QTest::mouseClick(login->IsBOK(), Qt::LeftButton);
    }

    // The first row added is "admin"'s.
    const QString storedNow =
        db.scalar(QStringLiteral("select Password from tblUser order by rowid limit 1")).toString();
    QCOMPARE(Session().IsLoggedIn, loggedIn);
    if (loggedIn) {
        QVERIFY2(desktop.prompts.isEmpty(), qPrintable(desktop.messageTexts().join(u'|')));
        // The session keeps the name as typed here, "ADMin" for the row "admin". Names that differ
        // outside A to Z are treated otherwise, see nameInAnotherCaseOutsideAToZ().
        QCOMPARE(Session().CurrentUserName, typedName);
        QCOMPARE(Session().CurrentUserLevel, QStringLiteral("2"));
        QCOMPARE(Session().CurrentPurView, QStringLiteral(";1;2"));
        QCOMPARE(ReadIni(QStringLiteral("UserName")), typedName);
        // The window goes away through the event loop, so this waits. From here on login points to
        // a deleted object.
        QTRY_VERIFY(!m_login); // closed and gone
        const QList<mdiFrm *> windows = mainWindows();
        QCOMPARE(windows.size(), 1);
        QVERIFY(windows.first()->isVisible());
        // A legacy clear value is replaced by its hash; the password still works.
        QVERIFY(IsPasswordHash(storedNow));
        QVERIFY(VerifyPassword(storedNow, typedPassword));
        if (storedHashed)
            QCOMPARE(storedNow, storedValue.toString());
    } else {
        QCOMPARE(desktop.messageTexts(), QStringList{countedMessage(9)});
        QCOMPARE(desktop.prompts.first().title, QStringLiteral("Vellomar-2007 "));
        QCOMPARE(desktop.prompts.first().code, 64);
        QVERIFY(!desktop.ended());
        QCOMPARE(login->failureCount(), 1);
        QVERIFY(Session().CurrentUserName.isEmpty());
        QVERIFY(Session().CurrentUserLevel.isEmpty());
        QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("<none>")),
                 QStringLiteral("<none>"));
        QVERIFY(m_login && login->isVisible());
        QVERIFY(mainWindows().isEmpty());
        QCOMPARE(QApplication::focusWidget(), login->txtPws());
        // The text stays and is selected as a whole, so the next key typed replaces it. For the
        // row with an empty password both sides are empty.
        QCOMPARE(login->txtPws()->selectedText(), typedPassword);
        QCOMPARE(login->txtPws()->text(), typedPassword);
        QCOMPARE(storedNow, storedValue.toString()); // nothing written
    }
}

void tst_Login::nameInAnotherCaseOutsideAToZ_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("legacy"); // the password stored in the clear
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("session"); // the name the session holds

    // A server's text compares every letter without its case; the login
    // finds the user so on a file too, and from then on names the user as
    // the row does, so that every later check of the rights finds the row.
    // clang-format off
    QTest::newRow("accent") << "Émile" << false << "émile" << "Émile";
    QTest::newRow("accent_and_a_to_z") << "Émile" << false << "éMILE" << "Émile";
    // Full-width letters are not ASCII, so folding A to Z alone would miss them. This row also
    // takes the clear-text path, where the hash has to be written to the row found under the other
    // spelling.
    QTest::newRow("full_width_legacy") << "ＡＤＭＩＮ" << true << "ａｄｍｉｎ" << "ＡＤＭＩＮ";
    // clang-format on
}

void tst_Login::nameInAnotherCaseOutsideAToZ()
{
    QFETCH(QString, stored);
    QFETCH(bool, legacy);
    QFETCH(QString, typed);
    QFETCH(QString, session);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    const QString password = QStringLiteral("Lü-4711x");
    QVERIFY(
        addUser(db, stored, legacy ? password : HashPassword(password), 2, QStringLiteral(";1;2")));
    frmLogin *login = openLogin();
    QVERIFY(login);
    login->txtUser()->setText(typed);
    login->txtPws()->setText(password);
    QTest::mouseClick(login->IsBOK(), Qt::LeftButton);

    QVERIFY2(Session().IsLoggedIn, qPrintable(desktop.messageTexts().join(u'|')));
    // Session and settings part here: the session holds the row's spelling "Émile", the settings
    // hold the typed "émile" that will be proposed next time.
    QCOMPARE(Session().CurrentUserName, session);
    QCOMPARE(ReadIni(QStringLiteral("UserName")), typed);
    QTRY_COMPARE(mainWindows().size(), 1);
    const QString storedNow = db.scalar(QStringLiteral("select Password from tblUser")).toString();
    QVERIFY(VerifyPassword(storedNow, password));
    // The rights follow the row; renamed meanwhile in another case, it is
    // still the user's row.
    for (const QString &name : {stored, typed}) {
        // No condition is needed, as the table has one row. The second pass gives it the typed
        // spelling, which differs from the name in the session, and the rights must still be
        // found.
        QVERIFY(db.exec(QStringLiteral("update tblUser set UserName=?"), {name}));
        UserRights rights;
        DbError error;
        QVERIFY2(ReadUserRights(*CurrentDb().connection(), CurrentLoggedInUser(), &rights, &error),
                 qPrintable(error.message));
        QCOMPARE(rights.state, UserRights::Current);
        // The row's PurView is ";1;2", so 2 is granted and 4 is not. The refused one shows that
        // the row was really read, not that everything is granted.
        QVERIFY(rights.grants(2));
        QVERIFY(!rights.grants(4));
    }
}

void tst_Login::firstLoginSetsThePassword_data()
{
    QTest::addColumn<QStringList>("typed"); // the answers of the two password boxes
    QTest::addColumn<bool>("setMeanwhile"); // another login sets one while it asks
    QTest::addColumn<QString>("told");      // the message after the boxes, if any
    QTest::addColumn<bool>("loggedIn");

    const QString secret = QStringLiteral("Lü-4711x");
    QTest::newRow("set") << QStringList{secret, secret} << false << QString() << true;
    QTest::newRow("mismatch") << QStringList{secret, secret + u'x'} << false
                              << QStringLiteral("输入的密码二次不一致,请确认!") << false;
    // No prepared answer means that the first box is cancelled. That ends the matter without a
    // message, whereas cancelling the second box counts as two different entries and is told.
    QTest::newRow("cancelled") << QStringList{} << false << QString() << false;
    QTest::newRow("second_cancelled")
        << QStringList{secret} << false << QStringLiteral("输入的密码二次不一致,请确认!") << false;
    // The "*" stands for exactly one message whose text is not compared, because it comes from the
    // save that finds the row already changed.
    QTest::newRow("set_meanwhile")
        << QStringList{secret, secret} << true << QStringLiteral("*") << false;
}

void tst_Login::firstLoginSetsThePassword()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, setMeanwhile);
    QFETCH(QString, told);
    QFETCH(bool, loggedIn);
    // A user brought over without a password logs in with the empty one once,
    // by setting a password: the row keeps its hash, never an empty password.
    class Desk : public ScriptedDesktop
    {
    public:
        std::function<void()> onSecond;
        QString passwordBox(const QString &prompt, const QString &title) override
        {
            // Checked before the base class records this box, so two prompts mean the notice and
            // the first box. The callback therefore runs as the second box opens, after the login
            // has seen a null password and before it saves the new one.
            if (prompts.size() == 2 && onSecond)
                onSecond();
            return ScriptedDesktop::passwordBox(prompt, title);
        }
    } desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(addUser(db, QStringLiteral("clerk"), QVariant(), 2, QStringLiteral(";1")));
    const QString otherHash = HashPassword(QStringLiteral("other"));
    if (setMeanwhile) {
        desktop.onSecond = [&] {
            QVERIFY(db.exec(QStringLiteral("update tblUser set Password=?"), {otherHash}));
        };
    }
    desktop.inputs = typed;
    frmLogin *login = openLogin();
    QVERIFY(login);
    login->txtUser()->setText(QStringLiteral("clerk"));
    // The password box is left empty, and together with the null in the row that leads to the
    // setting of a password instead of a plain failure.
    QTest::keyClick(login->txtPws(), Qt::Key_Return);

    // Guards the two index accesses below; with fewer prompts they would read past the end of the
    // list.
    QVERIFY(desktop.prompts.size() >= 2);
    QCOMPARE(desktop.prompts[0].kind, ScriptedDesktop::Prompt::Message);
    QCOMPARE(desktop.prompts[0].code, 64);
    QCOMPARE(desktop.prompts[1].kind, ScriptedDesktop::Prompt::Password);
    QCOMPARE(desktop.prompts[1].title, desktop.prompts[0].title);
    // Drops the notice that comes before the first box, so what remains is told after the boxes.
    const QStringList messages = desktop.messageTexts().mid(1);
    if (told.isEmpty())
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
    else if (told != u"*")
        QCOMPARE(messages, QStringList{told});
    else
        QCOMPARE(messages.size(), 1); // the save's own reason
    const QVariant stored = db.scalar(QStringLiteral("select Password from tblUser"));
    QCOMPARE(Session().IsLoggedIn, loggedIn);
    // Setting, cancelling or mistyping a new password is not a failed attempt. The count is read
    // before the event loop runs again, while the window object still exists in the successful
    // case too.
    QCOMPARE(login->failureCount(), 0);
    if (loggedIn) {
        QVERIFY(IsPasswordHash(stored.toString()));
        QVERIFY(VerifyPassword(stored.toString(), typed.first()));
        QCOMPARE(Session().CurrentUserName, QStringLiteral("clerk"));
        QCOMPARE(Session().CurrentPurView, QStringLiteral(";1"));
        QTRY_VERIFY(!m_login);
        QCOMPARE(mainWindows().size(), 1);
        return;
    }
    // A mismatch or a cancel leaves the null in place. If another login has set a password
    // meanwhile, its hash must survive and not be overwritten by the later save.
    QCOMPARE(stored, setMeanwhile ? QVariant(otherHash) : QVariant());
    QVERIFY(m_login && login->isVisible());
    QVERIFY(mainWindows().isEmpty());
    // Nothing is set, so the empty password asks again; it never logs in.
    desktop.clear();
    desktop.inputs.clear();
    QTest::keyClick(login->txtPws(), Qt::Key_Return);
    QVERIFY(!Session().IsLoggedIn);
    // Once the other hash is in the row, the empty password is simply wrong and is counted.
    // Otherwise the row is still null, so the notice and the first box return, and without a
    // prepared answer that box is cancelled.
    if (setMeanwhile)
        QCOMPARE(login->failureCount(), 1);
    else
        QCOMPARE(desktop.prompts.size(), 2); // the notice and the first box
}

// No settings file exists, so the window proposes "admin" and just the password is typed.
// endWait() cuts each delay short, which spares the test the real waiting time.
void tst_Login::tenthFailureEndsTheProgram()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(addUser(db, QStringLiteral("admin"), HashPassword(QStringLiteral("right"))));
    frmLogin *login = openLogin();
    QVERIFY(login);
    login->txtPws()->setText(QStringLiteral("wrong"));

    QStringList expected;
    QTest::keyClick(login->txtPws(), Qt::Key_Return);
    // Each pass starts with the attempt already made: the first by the key press above, the later
    // ones by endWait() at the end of the pass before. Attempt 3, for example, must have left 10 -
    // 3 = 7.
    for (int attempt = 1; attempt <= 9; ++attempt) {
        expected << countedMessage(10 - attempt);
        QCOMPARE(desktop.messageTexts(), expected);
        QVERIFY2(!desktop.ended(), qPrintable(QString::number(attempt)));
        // Until the delay after a failure has passed, Enter and 登录 make no
        // attempt; the press is held and made when the delay ends.
        QVERIFY(login->isWaiting());
        QTest::keyClick(login->txtPws(), Qt::Key_Return);
        // The second press during the same delay. Enter and click together are held as one
        // attempt: the next pass finds the count one higher and one new message, not two.
        QTest::mouseClick(login->IsBOK(), Qt::LeftButton);
        QCOMPARE(login->failureCount(), attempt);
        QCOMPARE(desktop.messageTexts(), expected);
        if (attempt < 9)
            login->endWait();
    }
    // The press held after the ninth failure is the tenth attempt.
    login->endWait();
    QCOMPARE(login->failureCount(), 10);
    expected << LongMessage;
    QCOMPARE(desktop.messageTexts(), expected);
    QCOMPARE(desktop.prompts.last().code, 64);
    QCOMPARE(desktop.endedWith, 0);
    QVERIFY(!Session().IsLoggedIn);
    QVERIFY(mainWindows().isEmpty());
}

void tst_Login::passwordInTheSettingsIsWarnedOf()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    // With a database file there is no connection string that could hold a password, so there is
    // nothing to warn of.
    if (!db.isServer())
        QSKIP("about the server's connection string in the settings file");
    QVERIFY(addUser(db, QStringLiteral("admin"), HashPassword(QStringLiteral("right"))));
    // The test server lets this login in without asking for the password.
    WriteIni(QStringLiteral("DataBaseServer"),
             db.target() + QStringLiteral(" password=Zq7-s3cret"));
    frmLogin *login = openLogin();
    QVERIFY(login);
    login->txtPws()->setText(QStringLiteral("right"));
    QTest::keyClick(login->txtPws(), Qt::Key_Return);
    QVERIFY(Session().IsLoggedIn);
    // The warning is the one message and does not stop the login. The password in the connection
    // string is for the server and has nothing to do with the user's password typed above.
    QCOMPARE(desktop.messageTexts(), QStringList{PasswordInConnectionText()});
}

void tst_Login::delayGrowsWithEachFailure()
{
    // Indexed by the number of failures: none costs no delay, then the value doubles from 1000 to
    // 8000, and the next doubling, 16000, is capped at 15000. The table stops at nine, since the
    // tenth failure ends the program.
    const int expected[] = {0, 1000, 2000, 4000, 8000, 15000, 15000, 15000, 15000, 15000};
    for (int failures = 0; failures < 10; ++failures)
        QCOMPARE(frmLogin::delayAfterFailures(failures), expected[failures]);

    // The first delay ends by itself, and the window paints meanwhile.
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(addUser(db, QStringLiteral("admin"), HashPassword(QStringLiteral("right"))));
    frmLogin *login = openLogin();
    QVERIFY(login);
    login->txtPws()->setText(QStringLiteral("wrong"));
    QTest::keyClick(login->txtPws(), Qt::Key_Return);
    QVERIFY(login->isWaiting());
    // Corrected during the delay, and the following Enter is held. The session must therefore
    // still be empty right after the press.
    login->txtPws()->setText(QStringLiteral("right"));
    QTest::keyClick(login->txtPws(), Qt::Key_Return);
    QVERIFY(!Session().IsLoggedIn);
    // Nothing calls endWait() here. The macro merely keeps the event loop running, so the delay
    // must run out by itself and then make the held attempt.
    QTRY_VERIFY(Session().IsLoggedIn);
}

// One row for each way to be refused. The right password is used where the name is at fault, so
// that the name alone causes the refusal.
void tst_Login::everyRefusalSpendsOneVerification_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::newRow("unknown_name") << "nobody"
                                  << "right";
    QTest::newRow("wrong_password") << "admin"
                                    << "wrong";
    QTest::newRow("wrong_legacy_clear_password") << "legacy"
                                                 << "wrong";
    // Something has to be typed here, because an empty password would open the dialog for setting
    // one instead of being refused.
    QTest::newRow("user_without_password") << "empty"
                                           << "x";
    QTest::newRow("name_of_two_rows") << "twice"
                                      << "right";
}

void tst_Login::everyRefusalSpendsOneVerification()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    // Hashed before the counter is read, and shared by three rows, so that preparing the table
    // cannot disturb the count.
    const QString hash = HashPassword(QStringLiteral("right"));
    QVERIFY(addUser(db, QStringLiteral("admin"), hash));
    QVERIFY(addUser(db, QStringLiteral("legacy"), QStringLiteral("clear")));
    QVERIFY(addUser(db, QStringLiteral("empty"), QVariant()));
    QVERIFY(addUser(db, QStringLiteral("twice"), hash));
    QVERIFY(addUser(db, QStringLiteral("twice"), hash));
    frmLogin *login = openLogin();
    QVERIFY(login);
    login->txtUser()->setText(name);
    login->txtPws()->setText(password);

    // A name that does not log in costs the same work as a wrong password, so
    // that the time of the answer tells nothing about the name.
    const quint64 before = PasswordVerifications();
    QTest::keyClick(login->txtPws(), Qt::Key_Return);
    QCOMPARE(login->failureCount(), 1);
    // A difference, because the counter runs on through all cases. Exactly one is required: zero
    // would answer faster for an unknown name, and two for a double name would answer more slowly.
    QCOMPARE(PasswordVerifications() - before, quint64(1));
}

void tst_Login::cancelEndsTheProgram()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(addUser(db, QStringLiteral("admin"), HashPassword(QStringLiteral("right"))));
    frmLogin *login = openLogin();
    QVERIFY(login);
    // The right password is filled in, so if cancelling made an attempt after all, it would
    // succeed and show in the session below.
    login->txtPws()->setText(QStringLiteral("right"));

    QTest::mouseClick(login->IsBCancel(), Qt::LeftButton);

    QCOMPARE(desktop.endedWith, 0);
    QVERIFY(desktop.prompts.isEmpty());
    QTRY_VERIFY(!m_login);
    QVERIFY(!Session().IsLoggedIn);
    QVERIFY(mainWindows().isEmpty());
    QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("<none>")),
             QStringLiteral("<none>"));
}

void tst_Login::databaseFailureIsNoFailedAttempt_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");
    // Asked of the class itself, as no database exists yet when the rows are made. File and server
    // fail in different ways; the last two rows apply to both.
    if (TestDb::serverConnection().isEmpty()) {
        QTest::newRow("not_a_database") << "garbage" << QStringLiteral("不是本程序的数据库文件");
        QTest::newRow("read_only") << "read_only" << QStringLiteral("只读");
    } else {
        QTest::newRow("server_refuses_the_login") << "refused" << QStringLiteral("拒绝了登录");
        QTest::newRow("server_not_reached") << "unreachable" << QStringLiteral("无法连接");
    }
    QTest::newRow("locked_by_another_copy") << "locked" << QStringLiteral("另一个程序");
    QTest::newRow("opens_but_cannot_be_read") << "no_table" << QStringLiteral("tblUser");
}

void tst_Login::databaseFailureIsNoFailedAttempt()
{
    // The right password against a database that cannot be used: its reason
    // is told once per attempt, no attempt is counted, and once the database
    // is sound again the same password logs in.
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(addUser(db, QStringLiteral("admin"), HashPassword(QStringLiteral("right"))));
    // Copied before the file is damaged or write-protected, so the copy keeps the sound content
    // and the permission to write. A server database is repaired through the settings or a
    // statement and needs no copy.
    const QString saved = db.path() + QStringLiteral(".saved");
    QVERIFY(db.isServer() || QFile::copy(db.path(), saved));
    // Declared outside the branches, so the lock lasts through both attempts until it is released
    // on purpose.
    TestDb::Hold holder;
    // A role belongs to the whole server and outlives the test database, so an earlier run may
    // have left it there; the statement takes an existing one as success.
    if (failure == u"refused") {
        // A login that must give a password, which no password file holds.
        QVERIFY(db.exec(QStringLiteral("DO $$BEGIN CREATE ROLE guarded LOGIN PASSWORD 'x'; "
                                       "EXCEPTION WHEN duplicate_object THEN NULL; END$$")));
        WriteIni(QStringLiteral("DataBaseServer"), db.target() + QStringLiteral(" user=guarded"));
    } else if (failure == u"unreachable") {
        WriteIni(QStringLiteral("DataBaseServer"),
                 QStringLiteral("host=/nonexistent-folder port=1"));
    } else if (failure == u"garbage") {
        QFile file(db.path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Long enough not to be an empty file, which SQLite would accept as a new database, and
        // without the header of a real one.
        file.write(QByteArray(4096, 'x'));
    } else if (failure == u"read_only") {
        QVERIFY(QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::ReadGroup));
    } else if (failure == u"locked") {
        QVERIFY((holder = db.holdEverything()).isValid());
        // A busy file is offered again; each time the person gives up.
        desktop.answers = {Desktop::Cancel, Desktop::Cancel};
    } else {
        // The database opens, and the failure comes later, when the user is looked up. That must
        // be told as well and not pass for an unknown name.
        QVERIFY(db.exec(QStringLiteral("ALTER TABLE tblUser RENAME TO tblUserOld")));
    }
    frmLogin *login = openLogin();
    QVERIFY(login);
    login->txtPws()->setText(QStringLiteral("right"));

    QTest::keyClick(login->txtPws(), Qt::Key_Return);
    // The second attempt follows at once. It is carried out and not held, because a delay starts
    // after counted failures and this was none.
    QTest::mouseClick(login->IsBOK(), Qt::LeftButton);

    const QStringList texts = desktop.messageTexts();
    QCOMPARE(texts.size(), 2);
    // Without regard to case, since a server may report the table name in lower case, as
    // PostgreSQL does with unquoted names.
    QVERIFY2(texts.at(0).contains(reason, Qt::CaseInsensitive), qPrintable(texts.at(0)));
    QCOMPARE(texts.at(1), texts.at(0));
    QCOMPARE(login->failureCount(), 0);
    QVERIFY(!Session().IsLoggedIn);
    QVERIFY(!desktop.ended());
    QCOMPARE(QApplication::focusWidget(), login->txtPws());
    QCOMPARE(login->txtPws()->selectedText(), QStringLiteral("right"));
    if (failure == u"locked") {
        // With 重试 and 取消, and no prompt for another place: the file is right there.
        for (const ScriptedDesktop::Prompt &p : std::as_const(desktop.prompts))
            QCOMPARE(p.code, Desktop::Question | Desktop::RetryCancel);
        // Two in all, one per attempt, so nothing else was asked besides the two retry questions.
        QCOMPARE(desktop.prompts.size(), 2);
    }

    if (failure == u"refused" || failure == u"unreachable") {
        WriteIni(QStringLiteral("DataBaseServer"), db.target());
    } else if (failure == u"locked") {
        holder.reset();
    } else if (failure == u"no_table") {
        QVERIFY(db.exec(QStringLiteral("ALTER TABLE tblUserOld RENAME TO tblUser")));
    } else {
        // The write permission comes back first, and the old file is removed because QFile::copy()
        // does not overwrite an existing one.
        QVERIFY(QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::remove(db.path()));
        QVERIFY(QFile::copy(saved, db.path()));
    }
    // The same window and the text still in its box are used again, so the failed opening must not
    // have been remembered. The count of messages stays at two.
    QTest::mouseClick(login->IsBOK(), Qt::LeftButton);
    QCOMPARE(desktop.messageTexts().size(), 2);
    QVERIFY(Session().IsLoggedIn);
}

void tst_Login::unopenableDatabaseIsToldAndAnotherCanBeNamed()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    if (db.isServer())
        QSKIP("about naming another database file; a server is named in the settings, and one "
              "that cannot be used is told above");
    // A second, sound database outside the program folder. The user exists in this one alone, so
    // logging in proves that the program has switched to it.
    TestDb good;
    QVERIFY(addUser(good, QStringLiteral("admin"), HashPassword(QStringLiteral("right"))));
    {
        // Not a database at all.
        QFile file(db.path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
    }
    frmLogin *login = openLogin();
    QVERIFY(login);
    login->txtPws()->setText(QStringLiteral("right"));
    // Answers the question for another file. It has to be ready before the key press, as the
    // prompt is answered within that call.
    desktop.inputs << good.path();
    QTest::keyClick(login->txtPws(), Qt::Key_Return);

    // The person is told why the file cannot be opened, is asked again with
    // that file proposed, names the right one and is logged in with it.
    QCOMPARE(desktop.prompts.size(), 2);
    QCOMPARE(desktop.prompts.at(0).kind, ScriptedDesktop::Prompt::Message);
    // The message shows the path with the platform's separators, while the proposal and the
    // setting below keep the form that Qt uses.
    QVERIFY2(desktop.prompts.at(0).text.contains(QDir::toNativeSeparators(db.path())),
             qPrintable(desktop.prompts.at(0).text));
    QCOMPARE(desktop.prompts.at(1).kind, ScriptedDesktop::Prompt::Input);
    QCOMPARE(desktop.prompts.at(1).proposed, db.path());
    QVERIFY(Session().IsLoggedIn);
    QCOMPARE(login->failureCount(), 0);
    // The chosen path is written to the settings, so the next start opens that file without
    // asking.
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), good.path());
    QVERIFY(!desktop.ended());
}

void tst_Login::unreadableSettingsFileIsToldOnce()
{
    // The settings reader keeps its notice; the login window tells it, once,
    // and proposes the default name.
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    {
        QFile file(AppFolder() + QStringLiteral("UserDefault.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Valid settings at the front, then 3 << 20 = 3145728 bytes of filler. Had the reader used
        // the beginning of the file, the name would be "big"; "admin" shows that the whole file
        // was set aside.
        file.write("[UserDefault]\r\nUserName=big\r\n" + QByteArray(3 << 20, 'x'));
    }
    frmLogin *login = openLogin();
    QVERIFY(login);
    QCOMPARE(login->txtUser()->text(), QStringLiteral("admin"));
    // The settings are read for more than one purpose, yet the notice must appear a single time,
    // and already when the window opens, before any attempt.
    QCOMPARE(desktop.messageTexts().size(), 1);
    QVERIFY2(desktop.messageTexts().first().contains(QStringLiteral("默认设置")),
             qPrintable(desktop.messageTexts().first()));
    QCOMPARE(desktop.prompts.first().code, int(Desktop::Information));
}

QTEST_MAIN(tst_Login)
#include "tst_login.moc"
