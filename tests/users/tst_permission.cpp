/*
 * Sets a user level and a list of permitted codes in the shared session, asks HasPermission for
 * one code, and checks both the answer and the message box. A granted code must stay silent, while
 * a refused one must show exactly one prompt. The session is global, so it is reset after each
 * row.
 */
#include "Permission.h"
#include "ScriptedDesktop.h"
#include "Session.h"

#include <QTest>

class tst_Permission : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void hasPermission_data();
    void hasPermission();
};

void tst_Permission::cleanup()
{
    // Qt Test calls this after each data row, so a level or code list set by one row cannot decide
    // the next.
    Session() = SessionState();
}

void tst_Permission::hasPermission_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("purView");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("granted");

    // clang-format off
    const QString none;
    QTest::newRow("admin_code_100") << "1" << none << 100 << true;
    // Level 1 is granted code 4 although the list holds only 1 and 2: for this level the list does
    // not count.
    QTest::newRow("admin_code_4_not_listed") << "1" << ";1;2" << 4 << true;
    QTest::newRow("admin_code_1") << "1" << ";6;5;4;1;2" << 1 << true;
    QTest::newRow("ordinary_code_1") << "2" << ";1;2" << 1 << true;
    QTest::newRow("ordinary_code_2") << "2" << ";1;2" << 2 << true;
    QTest::newRow("ordinary_code_4") << "2" << ";1;2" << 4 << false;
    QTest::newRow("ordinary_code_100") << "2" << ";1;2" << 100 << false;
    QTest::newRow("ordinary_all_boxes_code_100") << "2" << ";6;5;4;1;2" << 100 << false;
    QTest::newRow("ordinary_empty_code_1") << "2" << "" << 1 << false;
    QTest::newRow("ordinary_empty_code_100") << "2" << "" << 100 << false;
    QTest::newRow("ordinary_null_code_1") << "2" << none << 1 << false;
    QTest::newRow("ordinary_null_code_6") << "2" << none << 6 << false;
    // A plain substring search: 1 also stands inside 10.
    QTest::newRow("ordinary_code_inside_longer_number") << "2" << ";10" << 1 << true;
    QTest::newRow("no_level_code_1") << "" << none << 1 << false;
    // clang-format on
}

void tst_Permission::hasPermission()
{
    QFETCH(QString, level);
    QFETCH(QString, purView);
    QFETCH(int, code);
    QFETCH(bool, granted);
    // Must exist before HasPermission is called, since the prompts checked below are read from it.
    ScriptedDesktop desktop;
    Session().CurrentUserLevel = level;
    Session().CurrentPurView = purView;

    QCOMPARE(HasPermission(short(code)), granted);

    if (granted) {
        QVERIFY(desktop.prompts.isEmpty());
    } else {
        QCOMPARE(desktop.prompts.size(), 1);
        QCOMPARE(desktop.prompts.first().text, QStringLiteral("您没有权限完成此操作!"));
        QCOMPARE(desktop.prompts.first().title, QStringLiteral("Vellomar-2007 "));
        QCOMPARE(desktop.prompts.first().code, 64);
    }
}

QTEST_GUILESS_MAIN(tst_Permission)
#include "tst_permission.moc"
