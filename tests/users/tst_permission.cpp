/*
 * Checks that permissions follow the user's row in the database as it stands at the moment of the
 * check, not what the session remembered at sign-in. The tests sign a user in through a TestDb of
 * their own, change the row behind the session's back where needed, and then ask HasPermission or
 * RequirePermission. They look at the answer, at the messages ScriptedDesktop collected and at
 * whether the program was ended. The session and the signed-out handler outlive a single test, so
 * cleanup resets both.
 */
#include "Permission.h"
#include "ScriptedDesktop.h"
#include "Session.h"
#include "TestDb.h"
#include "UserRights.h"
#include "clsCurrentDb.h"

#include <QTest>

class tst_Permission : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void hasPermission_data();
    void hasPermission();
    void followsTheRowChangedElsewhere();
    void signedOutWhenTheRowIsNoLongerTheLogins_data();
    void signedOutWhenTheRowIsNoLongerTheLogins();
    void requirePermissionDeclinesInsideTheWrite();
};

// Qt Test calls this after each test function and each data row. The handler set in
// signedOutWhenTheRowIsNoLongerTheLogins captures a local counter by reference, so it must not
// outlive that call; the next data row also starts by expecting that no handler is set.
void tst_Permission::cleanup()
{
    SetSignedOutHandler(nullptr);
    Session() = SessionState();
}

// Level 1 is granted whatever its list says; another level needs the code's digits somewhere in
// purView. The column missing serves as the expected answer too, so a refused row must never leave
// it empty.
void tst_Permission::hasPermission_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("purView");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("missing"); // the second line of the refusal; empty: granted

    // clang-format off
    const QString none;
    QTest::newRow("admin_code_100") << "1" << none << 100 << "";
    // The list lacks 4, so only the level can grant it.
    QTest::newRow("admin_code_4_not_listed") << "1" << ";1;2" << 4 << "";
    QTest::newRow("admin_code_1") << "1" << ";6;5;4;1;2" << 1 << "";
    QTest::newRow("ordinary_code_1") << "2" << ";1;2" << 1 << "";
    QTest::newRow("ordinary_code_2") << "2" << ";1;2" << 2 << "";
    QTest::newRow("ordinary_code_4") << "2" << ";1;2" << 4 << "缺少的权限:基本信息删除";
    QTest::newRow("ordinary_code_100") << "2" << ";1;2" << 100
        << "缺少的权限:管理员(用户管理、备份、恢复和导入只有管理员可以做)";
    // Holding all five listed codes still does not amount to code 100.
    QTest::newRow("ordinary_all_boxes_code_100") << "2" << ";6;5;4;1;2" << 100
        << "缺少的权限:管理员(用户管理、备份、恢复和导入只有管理员可以做)";
    // An empty list and a null one, as in the next row, both grant nothing.
    QTest::newRow("ordinary_empty_code_1") << "2" << "" << 1 << "缺少的权限:基本信息查看";
    QTest::newRow("ordinary_null_code_2") << "2" << none << 2 << "缺少的权限:基本信息新增,修改";
    QTest::newRow("ordinary_null_code_5") << "2" << none << 5 << "缺少的权限:报废查看";
    QTest::newRow("ordinary_null_code_6") << "2" << none << 6 << "缺少的权限:报废操作";
    // A plain substring search: 1 also stands inside 10.
    QTest::newRow("ordinary_code_inside_longer_number") << "2" << ";10" << 1 << "";
    // A user without a level is treated as an ordinary one, not as an administrator.
    QTest::newRow("no_level_code_1") << "" << none << 1 << "缺少的权限:基本信息查看";
    // clang-format on
}

void tst_Permission::hasPermission()
{
    QFETCH(QString, level);
    QFETCH(QString, purView);
    QFETCH(int, code);
    QFETCH(QString, missing);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(level, purView, QStringLiteral("li")));

    // Both calls must agree, but only HasPermission tells the user. They run before the prompts
    // are counted, so the single prompt expected below also proves that PermissionGranted stays
    // silent.
    QCOMPARE(HasPermission(short(code)), missing.isEmpty());
    QCOMPARE(PermissionGranted(short(code)), missing.isEmpty());

    if (missing.isEmpty()) {
        QVERIFY(desktop.prompts.isEmpty());
    } else {
        QCOMPARE(desktop.prompts.size(), 1);
        QCOMPARE(desktop.prompts.first().text,
                 QStringLiteral("您没有权限完成此操作!\r\n") + missing);
        QCOMPARE(desktop.prompts.first().title, QStringLiteral("Vellomar-2007 "));
        QCOMPARE(desktop.prompts.first().code, 64);
    }
    // A plain refusal leaves the program running, unlike a login whose row is gone.
    QVERIFY(!desktop.ended());
}

void tst_Permission::followsTheRowChangedElsewhere()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString(), QStringLiteral("li")));
    QVERIFY(HasPermission(100));

    // Another copy demotes the administrator; the session does not hear of it.
    QVERIFY(db.exec(QStringLiteral("UPDATE tblUser SET UserLevel = 2, PurView = ';5' "
                                   "WHERE UserName = 'li'")));
    QVERIFY(!HasPermission(100));
    // The row now holds level 2 and ';5', so 5 is granted while 100 and 6 are refused.
    QVERIFY(HasPermission(5));
    QVERIFY(!HasPermission(6));
    // The checks also bring the session's own copy of level and list up to date.
    QCOMPARE(Session().CurrentUserLevel, QStringLiteral("2"));
    QCOMPARE(Session().CurrentPurView, QStringLiteral(";5"));

    // And promotes it again.
    desktop.clear();
    QVERIFY(db.exec(QStringLiteral("UPDATE tblUser SET UserLevel = 1 WHERE UserName = 'li'")));
    // The list is still ';5', so 6 can only be granted through the new level 1.
    QVERIFY(HasPermission(6));
    QVERIFY(desktop.prompts.isEmpty());
}

// Each change must name the user as 'li' or 'LI' inside quotes, because the test swaps these for a
// second user and runs the statement again.
void tst_Permission::signedOutWhenTheRowIsNoLongerTheLogins_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("told");
    const QString gone = SignedOutText(UserRights::Gone);
    QTest::newRow("deleted") << "DELETE FROM tblUser WHERE UserName = 'li'" << gone;
    QTest::newRow("renamed") << "UPDATE tblUser SET UserName = 'li2' WHERE UserName = 'li'" << gone;
    // The new name differs only in letter case, so the login no longer points to one single row
    // and counts as gone.
    QTest::newRow("name_twice") << "INSERT INTO tblUser (UserName, UserID, UserLevel) "
                                   "VALUES ('LI', 'other', 1)"
                                << gone;
    QTest::newRow("password_changed")
        << "UPDATE tblUser SET Password = '$argon2id$other' WHERE UserName = 'li'"
        << SignedOutText(UserRights::PasswordChanged);
}

// Runs the same change twice: first with no handler, where the program ends, then with one, where
// the handler is called instead.
void tst_Permission::signedOutWhenTheRowIsNoLongerTheLogins()
{
    QFETCH(QString, change);
    QFETCH(QString, told);
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString(), QStringLiteral("li")));
    QVERIFY(db.exec(change));

    // Without a main window the process ends; with one, its re-login runs.
    QVERIFY(!HasPermission(1));
    QCOMPARE(desktop.messageTexts(), QStringList{told});
    QVERIFY(desktop.ended());

    // A second user is needed, since the first one's row has been deleted, renamed, doubled or
    // given another password.
    QVERIFY(db.signIn(QStringLiteral("1"), QString(), QStringLiteral("wang")));
    // The quotes are part of the search, so the new name 'li2' in the rename stays as it is.
    QVERIFY(db.exec(QString(change)
                        .replace(QStringLiteral("'li'"), QStringLiteral("'wang'"))
                        .replace(QStringLiteral("'LI'"), QStringLiteral("'WANG'"))));
    desktop.clear();
    int loginsAgain = 0;
    SetSignedOutHandler([&] { ++loginsAgain; });
    QVERIFY(!HasPermission(100));
    QCOMPARE(loginsAgain, 1);
    QCOMPARE(desktop.messageTexts(), QStringList{told});
    QVERIFY(!desktop.ended());
}

void tst_Permission::requirePermissionDeclinesInsideTheWrite()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("2"), QStringLiteral(";6"), QStringLiteral("li")));
    const LoggedInUser li = CurrentLoggedInUser();
    DbConnection &other = db.connection();

    // The check reads the row on the connection it is given, inside that
    // connection's transaction, and a refusal leaves nothing written.
    DbError error;
    QVERIFY(!other.transaction(
        [&](DbError *err) {
            // The insert comes first so that there is something to roll back; otherwise the count
            // of 0 below would prove nothing.
            return other.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('x')"),
                              {}, err) &&
                   RequirePermission(other, li, 4, err);
        },
        &error));
    QCOMPARE(error.kind, DbError::Refused);
    QCOMPARE(error.message, NoPermissionText(4));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM tblBookKind")).toInt(), 0);

    // Granted while the password is unchanged, so the failure after the update can only come from
    // the password. The variable li still describes the login from before it.
    QVERIFY(RequirePermission(other, li, 6, &error));
    QVERIFY(db.exec(QStringLiteral("UPDATE tblUser SET Password = 'x' WHERE UserName = 'li'")));
    QVERIFY(!RequirePermission(other, li, 6, &error));
    QCOMPARE(error.kind, DbError::SignedOut);
    QCOMPARE(error.message, SignedOutText(UserRights::PasswordChanged));
    QVERIFY(desktop.prompts.isEmpty()); // nothing is told from inside a write
}

QTEST_GUILESS_MAIN(tst_Permission)
#include "tst_permission.moc"
