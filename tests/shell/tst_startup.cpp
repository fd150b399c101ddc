/*
 * Checks the tagging of window captions, the splash window, and the two ways out of the program:
 * ending it and logging in again. The session is shared by the whole process, so tests set it up
 * before the call and read it back afterwards. A ScriptedDesktop created before the code under
 * test records prompts, started programs and the exit code, which lets ExitProgram and LoginAgain
 * return to the test.
 */
#include "AppLifecycle.h"
#include "Captions.h"
#include "Messages.h"
#include "ScriptedDesktop.h"
#include "Session.h"
#include "Settings.h"
#include "frmLogo.h"

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void stampCaptionsTagsEachWindowOnce();
    void splashLayoutAndTimer();
    void splashClickClosesWhileFirstShowIsFalse();
    void exitLogsOutAndEnds();
    void reloginStartsOwnExecutable_data();
    void reloginStartsOwnExecutable();
};

// Qt Test runs this after each test function and data row, even a failed one, so a leftover login
// or folder cannot reach the next.
void tst_Startup::cleanup()
{
    SetAppFolderForTesting(QString());
    Session() = SessionState();
}

void tst_Startup::stampCaptionsTagsEachWindowOnce()
{
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Vellomar"));
    auto *area = new QMdiArea;
    main.setCentralWidget(area);
    auto *form = new QWidget;
    form->setWindowTitle(QStringLiteral("tblBookKind"));
    area->addSubWindow(form);
    QWidget tagged;
    // Holds the year but no hyphen before it, and must still count as tagged.
    tagged.setWindowTitle(QStringLiteral("已有2007 的标题"));

    // The second pass must find the tag of the first; otherwise "Vellomar-2007 " would become
    // "Vellomar-2007 -2007 ".
    StampCaptions();
    StampCaptions();

    QCOMPARE(main.windowTitle(), QStringLiteral("Vellomar-2007 "));
    QCOMPARE(form->windowTitle(), QStringLiteral("tblBookKind-2007 "));
    QCOMPARE(area->subWindowList().first()->windowTitle(), QStringLiteral("tblBookKind-2007 "));
    QCOMPARE(tagged.windowTitle(), QStringLiteral("已有2007 的标题"));
}

void tst_Startup::splashLayoutAndTimer()
{
    // Declared before the splash, so it is destroyed after it.
    ScriptedDesktop desktop;
    frmLogo splash;
    QCOMPARE(splash.size(), QSize(391, 216));
    QCOMPARE(splash.titleLabel()->text(), QStringLiteral("Vellomar"));
    QCOMPARE(splash.titleLabel()->pos(), QPoint(180, 59));
    QVERIFY(splash.titleLabel()->font().bold());
    QCOMPARE(splash.versionLabel()->text(), QStringLiteral("版本   1.0.0"));
    QCOMPARE(splash.versionLabel()->pos(), QPoint(276, 104));
    QCOMPARE(splash.timer()->interval(), 1000);
    QVERIFY(splash.timer()->isActive());

    splash.setFirstShow(false);
    QVERIFY(!splash.timer()->isActive());
    splash.setFirstShow(true);
    QVERIFY(splash.timer()->isActive());
}

void tst_Startup::splashClickClosesWhileFirstShowIsFalse()
{
    ScriptedDesktop desktop;
    // On the heap because closing deletes the splash; the QPointer turns null when that happens.
    QPointer<frmLogo> splash = new frmLogo;
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash));

    splash->setFirstShow(true);
    QTest::mouseClick(splash, Qt::LeftButton);
    QVERIFY(splash->isVisible());

    splash->setFirstShow(false);
    QTest::mouseClick(splash, Qt::LeftButton);
    QTRY_VERIFY(!splash); // closed and deleted, before any login window was shown
    QVERIFY(desktop.prompts.isEmpty());
}

void tst_Startup::exitLogsOutAndEnds()
{
    ScriptedDesktop desktop;
    Session().IsLoggedIn = true;
    Session().CurrentUserName = QStringLiteral("admin");
    Session().CurrentUserLevel = QStringLiteral("1");

    ExitProgram();

    QCOMPARE(desktop.endedWith, 0);
    // An empty list tells a plain exit from a new login, which also ends with 0.
    QVERIFY(desktop.startedPrograms.isEmpty());
    QVERIFY(!Session().IsLoggedIn);
    QVERIFY(Session().CurrentUserName.isEmpty());
    QVERIFY(Session().CurrentUserLevel.isEmpty());
    QVERIFY(!HasCurrentDb());
}

void tst_Startup::reloginStartsOwnExecutable_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("root_folder") << QStringLiteral("/");
    QTest::newRow("plain_folder") << QStringLiteral("/opt/vellomar");
    QTest::newRow("trailing_separator") << QStringLiteral("/opt/vellomar/");
}

void tst_Startup::reloginStartsOwnExecutable()
{
    QFETCH(QString, folder);
    ScriptedDesktop desktop;
    SetAppFolderForTesting(folder);
    Session().IsLoggedIn = true;

    LoginAgain();

    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QCOMPARE(desktop.startedPrograms, QStringList{AppFolder() + name});
    // The comparison above takes AppFolder() on both sides, so a doubled separator would pass it;
    // "/opt/vellomar/" plus another "/" is caught here.
    QVERIFY(!desktop.startedPrograms.first().contains(QStringLiteral("//")));
    QVERIFY(!desktop.startedPrograms.first().endsWith(QStringLiteral(".exe.exe")));
    QCOMPARE(desktop.endedWith, 0);
    QVERIFY(!Session().IsLoggedIn);
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
