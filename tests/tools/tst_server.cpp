/*
 * Runs the data layer and the command-line tool against a live PostgreSQL server and checks what
 * comes back: rows, error kinds, messages and exit codes. The server's connection string is
 * fetched once before the tests and shared by them; when it is empty, the tests that need a server
 * skip themselves. Tests work either in the database of a local TestDb or in one with a fixed name
 * that is dropped and created anew at the start, so what an earlier run left there does not
 * matter. Many of them hold two or more connections at once, one to act and another to disturb it
 * or to look at what was committed. Tool runs go through one helper that feeds standard input and
 * collects standard error.
 */
#include "Currency.h"
#include "DbConnection.h"
#include "RecordSet.h"
#include "SaleCommit.h"
#include "Schema.h"
#include "SchemaVersion.h"
#include "TestDb.h"
#include "backends/PgBackend.h"
#include "clsCurrentDb.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

// A shop on a PostgreSQL server: what a server adds to the data layer's own
// cases (which run against the server too). Needs the test cluster.
class tst_Server : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test calls the slot with the _data suffix first, then runs the slot of the same name once
    // for each row it made. The two names have to stay in step, or QFETCH finds no data.
    void placeholdersAreNumberedAndNothingElseChanges_data();
    void placeholdersAreNumberedAndNothingElseChanges();
    void literalsReachTheServerAsWritten();

    void connectionProblemsAreToldInTheProgramsWords_data();
    void connectionProblemsAreToldInTheProgramsWords();
    void passwordsOfBothFormsNeverShow_data();
    void passwordsOfBothFormsNeverShow();
    void countersRoleReadsAndWritesRowsOnly();
    void connectionLostInTheMiddleOfASaleWritesNothing();
    void rowHeldByAnotherCounterIsWaitedForWhileEventsRun();
    void rowsComeOneAtATimeWhileOtherStatementsRun();
    void statementHeldAcrossALostConnectionFailsCleanlyThenWorks_data();
    void statementHeldAcrossALostConnectionFailsCleanlyThenWorks();
    void databaseOfTheVersionBeforeIsUpgradedOnOpen();
    void initMakesTheSchemaAndTheAdministratorOnce();
    void copyToTheServerAndBackKeepsEveryRow();
    void rowsStreamedInAreKeptWholeOrNotAtAll();
    void copyNamesTheRowsTheServerTakesForOne_data();
    void copyNamesTheRowsTheServerTakesForOne();

private:
    // Gives the tool's exit code, or -1 when it did not start or did not end in time; in both of
    // those cases said is left as it was.
    int run(const QStringList &args, QString *said = nullptr);
    // An empty database on the test server; its connection string.
    QString emptyDatabase(const QString &name);

    // A base string in key=value form. Tests append further settings to it, such as "
    // dbname=init_shop" or " user=guarded", so it must stay in that form and not become a URL.
    QString m_server;
};

// Qt Test runs this before the first test, so the string is in place when the tests look at it.
void tst_Server::initTestCase()
{
    m_server = TestDb::serverConnection();
}

// The rows give the statement as the program writes it, the text expected for the server, and how
// many parameters it takes.
void tst_Server::placeholdersAreNumberedAndNothingElseChanges_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("parameters");
    QTest::newRow("markers_in_order")
        << "SELECT 书籍数量 FROM tblBook WHERE 书籍类别=? and 书籍名称=?"
        << "SELECT 书籍数量 FROM tblBook WHERE 书籍类别=$1 and 书籍名称=$2" << 2;
    // A number used twice is one parameter: ?1, ?2, ?1 makes three markers but a count of 2.
    QTest::newRow("numbered_markers") << "SELECT ?1, ?2, ?1"
                                      << "SELECT $1, $2, $1" << 2;
    QTest::newRow("literals_untouched") << "SELECT 'a?[b]\"c' FROM tblUnit WHERE x = ?"
                                        << "SELECT 'a?[b]\"c' FROM tblUnit WHERE x = $1" << 1;
    // The doubled quote does not end the literal, so the question mark after it is still text and
    // the one outside becomes $1.
    QTest::newRow("quote_doubled_in_a_literal") << "SELECT 'it''s ?', ?"
                                                << "SELECT 'it''s ?', $1" << 1;
    // Names in square brackets are skipped like those in double quotes, and a doubled double quote
    // stays inside its name. Of the four question marks here, the last one alone is a marker.
    QTest::newRow("quoted_names_untouched")
        << "SELECT \"CurrentUser?\", \"a\"\"?\", [b?] FROM tblBookSell WHERE ID = ?"
        << "SELECT \"CurrentUser?\", \"a\"\"?\", [b?] FROM tblBookSell WHERE ID = $1" << 1;
    // A line comment ends at the line break, so the scan has to pick up again there. The question
    // mark in the block comment is passed over, which makes the last marker $2 and not $3.
    QTest::newRow("comments_untouched") << "SELECT ? -- and ?\n, /* ? */ ?"
                                        << "SELECT $1 -- and ?\n, /* ? */ $2" << 2;
    // What an earlier translation rewrote everywhere, inside literals too.
    QTest::newRow("rowid_and_is_in_a_literal")
        << "SELECT ID FROM tblBook WHERE 备注 = 'rowid is ?' AND ID = ?"
        << "SELECT ID FROM tblBook WHERE 备注 = 'rowid is ?' AND ID = $1" << 1;
    // Words such as rowid and IS go through as they are; the translation touches markers and
    // leaves the rest of the statement alone.
    QTest::newRow("no_dialect_rewritten")
        << "SELECT rowid FROM tblUser WHERE x IS ? GROUP BY a"
        << "SELECT rowid FROM tblUser WHERE x IS $1 GROUP BY a" << 1;
}

void tst_Server::placeholdersAreNumberedAndNothingElseChanges()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QFETCH(int, parameters);
    // Starts at a value no row expects, so a translation that left the count unset would fail the
    // comparison below.
    int found = -1;
    QCOMPARE(QString::fromUtf8(PgBackend::numberedPlaceholders(sql, &found)), expected);
    QCOMPARE(found, parameters);
}

// Takes the same idea through a real prepare, bind and step: question marks inside literals must
// reach the server as text, both in the list of columns and in the condition.
void tst_Server::literalsReachTheServerAsWritten()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    TestDb shop;
    QVERIFY(shop.isValid());
    QVERIFY(shop.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 备注) VALUES "
                                     "('小说', '红楼梦', 'rowid is ?'), ('小说', '水浒传', 'x')")));
    DbError error;
    DbStatement statement = shop.connection().prepare(
        QStringLiteral("SELECT 'rowid is ?', 书籍名称 FROM tblBook WHERE 备注 = 'rowid is ?' "
                       "AND ID = ?"),
        &error);
    QVERIFY_DB(statement.isValid(), error);
    // One value is enough, because two of the three question marks are in literals. Were those
    // counted as parameters, this bind would not match the statement. ID 1 is the first book
    // inserted above.
    QVERIFY_DB(statement.bind({1}, &error), error);
    QCOMPARE(statement.step(&error), DbStatement::Row);
    QCOMPARE(statement.rawValue(0).toString(), QStringLiteral("rowid is ?"));
    QCOMPARE(statement.rawValue(1).toString(), QStringLiteral("红楼梦"));
    // One book of the two has the matching remark, so the second step has to report the end.
    QCOMPARE(statement.step(&error), DbStatement::Done);
}

// Starts the tool, hands it a password line, waits for it and reads what it wrote to standard
// error. It blocks the calling test until the tool ends or the time is up.
int tst_Server::run(const QStringList &args, QString *said)
{
    QProcess tool;
    tool.start(QStringLiteral(VELLOMAR_DB), args);
    if (!tool.waitForStarted())
        return -1;
    // Written for each command, whether or not it was asked to read a password, so callers need
    // not tell the cases apart.
    tool.write("geheim-123\n");
    // Closing the channel gives the tool an end of input; a tool reading to the end would
    // otherwise wait until the timeout.
    tool.closeWriteChannel();
    // The limit is in milliseconds, one minute. When it passes, the QProcess is destroyed on
    // return, which kills a tool that is still running.
    if (!tool.waitForFinished(60000))
        return -1;
    // Standard output is not looked at; the tests judge the messages on standard error.
    if (said)
        *said = QString::fromUtf8(tool.readAllStandardError());
    return tool.exitCode();
}

// Drops and creates the database through a connection to the base server. An empty result means
// that the connection or the creation failed, so callers check for it or let the tool's run fail
// on it.
QString tst_Server::emptyDatabase(const QString &name)
{
    DbError error;
    auto admin = DbConnection::openServer(m_server, &error);
    if (!admin)
        return QString();
    // FORCE ends sessions still connected to an old database of this name, which would block the
    // drop. The result is not checked here: if the old database stays, the CREATE below fails on
    // the duplicate name and reports it.
    admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name), {}, &error);
    if (!admin->exec(QStringLiteral("CREATE DATABASE %1").arg(name), {}, &error))
        return QString();
    // The server folds the unquoted name in the CREATE to lower case, while dbname is taken as
    // written. Callers therefore pass plain lower-case names such as copy_shop.
    return m_server + QStringLiteral(" dbname=") + name;
}

void tst_Server::connectionProblemsAreToldInTheProgramsWords_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("told");
    QTest::addColumn<int>("kind");
    // A server that does not answer may come back; a refusal will not mend itself.
    QTest::newRow("no_server_there") << "host=/nonexistent-folder port=1"
                                     << "无法连接数据库服务器" << int(DbError::Unreachable);
    QTest::newRow("login_refused") << "user=guarded"
                                   << "拒绝了登录" << int(DbError::CannotOpen);
    QTest::newRow("no_such_database") << "dbname=no_such_shop"
                                      << "没有这个数据库" << int(DbError::CannotOpen);
}

// Opens a connection that must fail, then checks the kind, which code can act on, and the wording,
// which people read.
void tst_Server::connectionProblemsAreToldInTheProgramsWords()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    QFETCH(QString, target);
    QFETCH(QString, told);
    DbError error;
    {
        // The admin connection lives in this block alone, so it is closed before the failing
        // attempt. Roles belong to the whole cluster and outlast a test run, and CREATE ROLE has
        // no IF NOT EXISTS; the DO block swallows the duplicate so that a second run works.
        auto admin = DbConnection::openServer(m_server, &error);
        QVERIFY2(admin, qPrintable(error.message));
        admin->exec(QStringLiteral("DO $$BEGIN CREATE ROLE guarded LOGIN PASSWORD 'x'; "
                                   "EXCEPTION WHEN duplicate_object THEN NULL; END$$"),
                    {}, &error);
    }
    // A target that names a host replaces the whole string, since it must not reach the real
    // server. The others are added to the base string and change one setting of it, for example
    // "... user=guarded".
    const QString full = target.startsWith(u"host=") ? target : m_server + u' ' + target;
    QFETCH(int, kind);
    QVERIFY(!DbConnection::openServer(full, &error));
    QCOMPARE(int(error.kind), kind);
    QVERIFY2(error.message.contains(told), qPrintable(error.message));
    QVERIFY2(!error.message.contains(u"password=x"), qPrintable(error.message));
}

// Two ways to write a connection string times two ways to be refused: a login the server turns
// down, and a database it does not have.
void tst_Server::passwordsOfBothFormsNeverShow_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("database");
    QTest::newRow("url_login_refused") << "url"
                                       << "postgres";
    QTest::newRow("url_no_such_database") << "url"
                                          << "no_such_shop";
    QTest::newRow("key_value_login_refused") << "key_value"
                                             << "postgres";
    QTest::newRow("key_value_no_such_database") << "key_value"
                                                << "no_such_shop";
}

// Puts a recognisable password into the target, makes the connection fail, and searches both the
// library's message and the tool's output for it.
void tst_Server::passwordsOfBothFormsNeverShow()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    QFETCH(QString, form);
    QFETCH(QString, database);
    // Differs from the password the role is created with below, and is unusual enough that finding
    // it in a message cannot be chance.
    const QString secret = QStringLiteral("Zq7-s3cret");
    // Takes the value after host= up to the next white space. The targets below are built from it
    // from scratch instead of by appending to the base string, because one of them is a URL.
    const QString socket =
        QRegularExpression(QStringLiteral(R"(host=(\S+))")).match(m_server).captured(1);
    QVERIFY(!socket.isEmpty());
    DbError error;
    {
        auto admin = DbConnection::openServer(m_server, &error);
        QVERIFY2(admin, qPrintable(error.message));
        admin->exec(QStringLiteral("DO $$BEGIN CREATE ROLE guarded LOGIN PASSWORD 'x'; "
                                   "EXCEPTION WHEN duplicate_object THEN NULL; END$$"),
                    {}, &error);
    }
    // The login that the server refuses (or the database it does not have).
    const QString user =
        database == u"postgres" ? QStringLiteral("guarded") : QStringLiteral("vellomar");
    // Both forms carry the same four values. The URL leaves the place for the host empty and
    // passes it in the query part, where a folder path with slashes can stand.
    const QString target =
        form == u"url"
            ? QStringLiteral("postgresql://%1:%2@/%3?host=%4").arg(user, secret, database, socket)
            : QStringLiteral("host=%1 user=%2 password=%3 dbname=%4")
                  .arg(socket, user, secret, database);

    // The program's message.
    QVERIFY(!DbConnection::openServer(target, &error));
    // A refused login and an absent database are both of this kind, so the four rows share one
    // expectation.
    QCOMPARE(error.kind, DbError::CannotOpen);
    QVERIFY2(!error.message.contains(secret), qPrintable(error.message));
    // Absence of the password alone would also hold for a message that left the target out. The
    // stars show that the target is told, with the password masked.
    QVERIFY2(error.message.contains(u"***"), qPrintable(error.message));

    // The command's, with the warning that the password does not belong there.
    QString said;
    // The tool gets the same target as an argument and must fail with exit code 1, not with the -1
    // that run gives when the tool did not start or finish.
    QCOMPARE(run({QStringLiteral("demo"), target}, &said), 1);
    QVERIFY2(!said.contains(secret), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("口令文件")), qPrintable(said));
}

// Sets up two logins, lets the tool's init make the schema as the owner, and then tries statements
// as the counters' login, first those that must work and then those that must not.
void tst_Server::countersRoleReadsAndWritesRowsOnly()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    const QString socket =
        QRegularExpression(QStringLiteral(R"(host=(\S+))")).match(m_server).captured(1);
    DbError error;
    {
        auto admin = DbConnection::openServer(m_server, &error);
        QVERIFY2(admin, qPrintable(error.message));
        // Both roles are made without a password and may remain from an earlier run, which the DO
        // block allows for.
        for (const char *role : {"shop_owner", "shop_counter"})
            QVERIFY_DB(admin->exec(QStringLiteral("DO $$BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN "
                                                  "duplicate_object THEN NULL; END$$")
                                       .arg(QLatin1String(role)),
                                   {}, &error),
                       error);
        // The old database goes first, so that tables and rights left by an earlier run cannot
        // make a check pass or fail.
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS vt_roles WITH (FORCE)"), {}, &error);
        // The database belongs to shop_owner, which lets that login create the schema in it. The
        // counters' login owns nothing here, and the refusals below depend on that.
        QVERIFY_DB(
            admin->exec(QStringLiteral("CREATE DATABASE vt_roles OWNER shop_owner"), {}, &error),
            error);
    }
    const QString owner = QStringLiteral("host=%1 user=shop_owner dbname=vt_roles").arg(socket);
    const QString counter = QStringLiteral("host=%1 user=shop_counter dbname=vt_roles").arg(socket);
    QString said;
    // The --counters option is the one source of shop_counter's rights on the tables; the test
    // itself grants none, so what follows checks what init gave.
    QCOMPARE(run({QStringLiteral("init"), owner, QStringLiteral("--counters"),
                  QStringLiteral("shop_counter"), QStringLiteral("--password-stdin")},
                 &said),
             0);

    // The program opens the database with the counters' login and works with rows.
    clsCurrentDb program(counter);
    QVERIFY2(program.isOpen(), qPrintable(program.lastError().message));
    // A plain connection beside the program's own runs the raw statements. Each one runs by itself
    // and not in a shared transaction, where PostgreSQL would refuse everything after the first
    // failure and hide which statement was at fault.
    auto db = DbConnection::openServer(counter, &error);
    QVERIFY2(db, qPrintable(error.message));
    // The order matters: the user li is inserted, changed and deleted again, and the kind
    // likewise. Reading the version mark is allowed, while writing to it is among the refused
    // statements below.
    for (const char *allowed :
         {"INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')",
          "UPDATE tblBookKind SET 书籍类别名称 = '诗歌'", "DELETE FROM tblBookKind",
          "INSERT INTO tblUser (UserName, Password, UserID, UserLevel) VALUES ('li', 'x', '2', 2)",
          "UPDATE tblUser SET Password = 'y', PurView = ';1', UserLevel = 1 WHERE UserName = 'li'",
          "DELETE FROM tblUser WHERE UserName = 'li'", "SELECT count(*) FROM vellomar_version"})
        QVERIFY2(db->exec(QString::fromUtf8(allowed), {}, &error),
                 qPrintable(QString::fromUtf8(allowed) + u' ' + error.message));

    // No table made, changed or dropped; the version mark and the users' row
    // numbers are the owner's.
    for (const char *refused :
         {"CREATE TABLE tblOther (x integer)", "DROP TABLE tblBook",
          "ALTER TABLE tblUser ADD COLUMN extra integer", "TRUNCATE tblBookSell",
          "CREATE INDEX ix_other ON tblBook (书籍数量)", "UPDATE vellomar_version SET version = 1",
          "UPDATE tblUser SET rowid = 99",
          "CREATE FUNCTION f() RETURNS integer AS 'SELECT 1' "
          "LANGUAGE sql"})
        QVERIFY2(!db->exec(QString::fromUtf8(refused), {}, &error),
                 qPrintable(QString::fromUtf8(refused)));

    // A table an upgrade of the owner's adds gives the counters its rows too.
    auto ownerDb = DbConnection::openServer(owner, &error);
    // The owner's connection is opened after init has finished, so the table it makes was not
    // there when the rights were first given. The counters can reach it only if rights also apply
    // to later tables.
    QVERIFY2(ownerDb, qPrintable(error.message));
    QVERIFY_DB(ownerDb->exec(QStringLiteral("CREATE TABLE tblLater (ID serial PRIMARY KEY, x "
                                            "integer)"),
                             {}, &error),
               error);
    // The ID comes from a sequence, so this insert needs a right on the sequence as well as on the
    // table.
    QVERIFY_DB(db->exec(QStringLiteral("INSERT INTO tblLater (x) VALUES (1)"), {}, &error), error);
    // Dropping a table takes ownership of it, which the right to its rows does not bring.
    QVERIFY(!db->exec(QStringLiteral("DROP TABLE tblLater"), {}, &error));
}

// Two connections take part: shop, which prepares the data, ends the other session and looks at
// the result, and db, which plays the clerk whose sale is interrupted.
void tst_Server::connectionLostInTheMiddleOfASaleWritesNothing()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    TestDb shop;
    QVERIFY(shop.isValid());
    QVERIFY(shop.exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 10000)")));
    QVERIFY(shop.exec(
        QStringLiteral("INSERT INTO tblMember (会员名称, 会员等级) VALUES ('张三', '普通')")));
    QVERIFY(shop.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                     "VALUES ('小说', '红楼梦', 5, 125000)")));
    clsCurrentDb db(shop.target());
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().message));
    // The server's process number for the clerk's session, read beforehand because shop needs it
    // to end exactly that session.
    auto pid = db.OpenRecordset(QStringLiteral("SELECT pg_backend_pid()"));
    QVERIFY(pid);
    const qint64 backend = pid->value(0).toLongLong();

    // The server ends the clerk's connection after the first write of the sale.
    const bool ok = db.transaction([&](DbError *) {
        if (!db.ExeSql(QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) "
                                      "VALUES ('张三', '小说', NULL)")))
            return false;
        shop.exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {backend});
        // This is the statement that meets the dead connection. Its false result makes the
        // transaction fail, and the error it left must still be there afterwards.
        return db.ExeSql(QStringLiteral("UPDATE tblBook SET 书籍数量 = 书籍数量 - 1 WHERE ID = 1"));
    });
    QVERIFY(!ok);
    QCOMPARE(db.lastError().kind, DbError::Unreachable);
    QVERIFY2(db.lastError().message.contains(u"连接断开"), qPrintable(db.lastError().message));
    // The insert had succeeded but was not committed, so the server discards it with the session.
    // Reading through shop shows what was committed, independent of the clerk's connection.
    QCOMPARE(shop.scalar(QStringLiteral("SELECT count(*) FROM tblSellCount")), QVariant(qint64(0)));
    QCOMPARE(shop.scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook")), QVariant(qint64(5)));

    // The next sale connects again and goes through whole.
    SaleEntry entry;
    // Two copies at 125000 with the member's rate of 10000, which takes nothing off, come to
    // 250000.
    entry.member = QStringLiteral("张三");
    entry.category = QStringLiteral("小说");
    entry.book = QStringLiteral("红楼梦");
    entry.quantity = 2;
    entry.date = QDate(2026, 12, 22);
    entry.time = QTime(9, 15, 0);
    entry.user = QStringLiteral("admin");
    const SaleOutcome out = CommitSale(db, entry);
    QVERIFY2(out.status == SaleOutcome::Recorded, qPrintable(out.message));
    // 5 - 2 = 3. A stock of 2 would mean that the write of the interrupted sale had counted too.
    QCOMPARE(shop.scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook")), QVariant(qint64(3)));
    // The date and time of the entry come back as one column, and dump puts a bar between columns.
    QCOMPARE(shop.dump(QStringLiteral("SELECT 收入价格, 卖书时间 FROM tblBookSell")),
             QStringList{QStringLiteral("250000|2026-12-22 09:15:00")});
}

// One connection keeps a row locked while a second tries to change it. A callback on the second
// connection counts the stages of its wait and, in the second round, releases the lock from inside
// that wait.
void tst_Server::rowHeldByAnotherCounterIsWaitedForWhileEventsRun()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    TestDb shop;
    QVERIFY(shop.isValid());
    QVERIFY(shop.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                     "VALUES ('小说', '红楼梦', 5, 125000)")));
    DbError error;
    auto holder = DbConnection::openServer(shop.target(), &error);
    QVERIFY2(holder, qPrintable(error.message));
    // The transaction is left open on purpose: the lock on the book's row lasts until this
    // connection commits or rolls back.
    QVERIFY(holder->exec(QStringLiteral("BEGIN"), {}, &error));
    QVERIFY(holder->exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = 4"), {}, &error));

    // Filled by the callback below, which holds references to them, so they must outlive the
    // clerk's connection. Being declared before it, they do.
    int started = 0, pausing = 0, ended = 0;
    bool release = false;
    // The 400 bounds how long a statement waits for the lock; the first attempt below runs into
    // it.
    auto clerk = DbConnection::openServer(shop.target(), &error, 400, [&](DbConnection::Wait wait) {
        started += wait == DbConnection::Wait::Started;
        ended += wait == DbConnection::Wait::Ended;
        // The increment stands before the test of release, so pauses are counted in both rounds.
        // In the second, the third pause rolls the holder back, while the clerk's statement is
        // still under way on its own connection.
        if (wait == DbConnection::Wait::Pausing && ++pausing == 3 && release)
            holder->exec(QStringLiteral("ROLLBACK"), {}, &error);
    });
    QVERIFY2(clerk, qPrintable(error.message));
    const QString sell = QStringLiteral("UPDATE tblBook SET 书籍数量 = 书籍数量 - 1");

    // Held past the timeout: told as busy, once, after the wait.
    QVERIFY(!clerk->exec(sell, {}, &error));
    QCOMPARE(error.kind, DbError::Busy);
    QVERIFY2(error.message.contains(u"请稍后再试"), qPrintable(error.message));
    QCOMPARE(started, 1);
    QCOMPARE(ended, 1);
    // Several pauses within one wait show that control kept coming back to the program and that it
    // was not blocked for the whole time.
    QVERIFY2(pausing >= 5, qPrintable(QString::number(pausing)));

    // Let go during the wait: the statement goes through.
    started = pausing = ended = 0;
    release = true;
    QVERIFY2(clerk->exec(sell, {}, &error), qPrintable(error.message));
    QCOMPARE(started, 1);
    QCOMPARE(ended, 1);
    // The holder's change to 4 was rolled back, so the clerk started from 5 and 5 - 1 = 4. Had the
    // clerk's statement not gone through, this would read 5.
    QCOMPARE(shop.scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook")), QVariant(qint64(4)));
}

// Keeps one half-read query open on a connection and runs other statements in between, then checks
// that no row is lost, repeated or out of order. The same statement is reset and read again
// several times, to show that the connection recovers.
void tst_Server::rowsComeOneAtATimeWhileOtherStatementsRun()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    TestDb shop;
    QVERIFY(shop.isValid());
    DbError error;
    auto db = DbConnection::openServer(shop.target(), &error);
    QVERIFY2(db, qPrintable(error.message));
    const QString numbers = QStringLiteral("SELECT n FROM generate_series(1, 300) AS n");
    // Steps a statement to its end and appends the first column of each row. True means the end
    // was reached, false that a step failed, with the reason in error. It does not clear the list,
    // so rows read earlier can be completed by a later call.
    const auto readAll = [&](DbStatement &statement, QList<qint64> *into) {
        for (;;) {
            switch (statement.step(&error)) {
            case DbStatement::Row:
                into->append(statement.cell(0).integer);
                continue;
            case DbStatement::Done:
                return true;
            case DbStatement::Failed:
                return false;
            }
        }
    };
    QList<qint64> expected;
    for (qint64 n = 1; n <= 300; ++n)
        expected << n;

    // A query half read while the same connection writes in a transaction and
    // reads another list whole: every row of both arrives, in order.
    DbStatement first = db->prepare(numbers, &error);
    QVERIFY2(first.isValid(), qPrintable(error.message));
    QList<qint64> got;
    // Three rows are read and the query is then left open, with 297 still to come.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(first.step(&error), DbStatement::Row);
        got << first.cell(0).integer;
    }
    QVERIFY2(db->transaction(
                 [&](DbError *e) {
                     return db->exec(QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) "
                                                    "VALUES ('普通', 10000)"),
                                     {}, e);
                 },
                 &error),
             qPrintable(error.message));
    // Bound to 290, this query gives 291 to 300, the ten numbers that expected.mid(290) holds.
    DbStatement second = db->prepare(numbers + QStringLiteral(" WHERE n > ?"), &error);
    QVERIFY2(second.isValid() && second.bind({290}, &error), qPrintable(error.message));
    QList<qint64> tail;
    QVERIFY2(readAll(second, &tail), qPrintable(error.message));
    QCOMPARE(tail, expected.mid(290));
    // Goes on where the loop above stopped: the three rows already in got plus the remaining 297
    // must make the full list.
    QVERIFY2(readAll(first, &got), qPrintable(error.message));
    QCOMPARE(got, expected);

    // A query left after its first row: the connection is free for the next one.
    DbStatement left = db->prepare(numbers + QStringLiteral(" WHERE n > 100"), &error);
    QCOMPARE(left.step(&error), DbStatement::Row);
    // Reset gives up the 199 rows not yet read of the 200 that match; no step to the end is needed
    // before the next query.
    left.reset();
    DbStatement count = db->prepare(QStringLiteral("SELECT count(*) FROM tblStep"), &error);
    QCOMPARE(count.step(&error), DbStatement::Row);
    // The one row is that written by the transaction above, so the write made during the half-read
    // query was kept.
    QCOMPARE(count.cell(0).integer, 1);
    QCOMPARE(count.step(&error), DbStatement::Done);
    // After a reset the finished statement runs again from its first row, which is why got is
    // emptied as well.
    first.reset();
    got.clear();
    QVERIFY2(readAll(first, &got), qPrintable(error.message));
    QCOMPARE(got, expected);

    // A row that fails after others were read ends the query with the reason,
    // and the connection goes on.
    DbStatement failing = db->prepare(
        QStringLiteral("SELECT 10 / (5 - n) FROM generate_series(1, 300) AS n"), &error);
    // Preparing succeeds, because the division is worked out when rows are produced. For n = 1 to
    // 4 the divisor is 4, 3, 2 and 1; at n = 5 it is 0 and the query fails.
    QVERIFY2(failing.isValid(), qPrintable(error.message));
    got.clear();
    QVERIFY(!readAll(failing, &got));
    QCOMPARE(error.kind, DbError::BadValue);
    QVERIFY2(error.message.contains(u"division by zero"), qPrintable(error.message));
    // At most the four rows before the failing one can have arrived. Fewer are accepted, since how
    // many reach the caller before the error depends on how rows are fetched.
    QVERIFY2(got.size() <= 4, qPrintable(QString::number(got.size())));
    first.reset();
    got.clear();
    QVERIFY2(readAll(first, &got), qPrintable(error.message));
    QCOMPARE(got, expected);
}

// The columns are: how many rows the list has, how many steps are taken before the connection is
// lost, whether the loss cuts the list short, and whether the statement is destroyed instead of
// being read on.
void tst_Server::statementHeldAcrossALostConnectionFailsCleanlyThenWorks_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("readBefore");
    QTest::addColumn<bool>("cutOff");
    QTest::addColumn<bool>("destroyOnly");
    // With no step taken, the query has not begun when the connection is lost. Its first step
    // comes after the reconnect, so the whole list is expected.
    QTest::newRow("prepared_not_run") << 300 << 0 << false << false;
    // The server sent all of a short list before it ended the connection.
    QTest::newRow("short_list_half_read") << 300 << 3 << false << false;
    // A million rows are too many to have arrived by the time three are read, so the loss must
    // show in the middle of the list.
    QTest::newRow("long_list_half_read") << 1000000 << 3 << true << false;
    // 301 steps on 300 rows: the last one reports the end, so the statement is finished before the
    // connection goes.
    QTest::newRow("read_to_the_end") << 300 << 301 << false << false;
    QTest::newRow("long_list_half_read_then_destroyed") << 1000000 << 3 << true << true;
}

// A statement outlives the session it was prepared in. The test ends that session, lets the
// connection be made anew by other statements, and then reads on, runs again or destroys the old
// statement.
void tst_Server::statementHeldAcrossALostConnectionFailsCleanlyThenWorks()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    QFETCH(int, total);
    QFETCH(int, readBefore);
    QFETCH(bool, cutOff);
    QFETCH(bool, destroyOnly);
    TestDb shop;
    QVERIFY(shop.isValid());
    DbError error;
    auto db = DbConnection::openServer(shop.target(), &error);
    QVERIFY2(db, qPrintable(error.message));
    // The server's process number tells sessions apart: a different number means a new connection.
    // It gives 0 when the query fails, and each call uses a statement of its own that is gone on
    // return.
    const auto backendPid = [&] {
        DbStatement pid = db->prepare(QStringLiteral("SELECT pg_backend_pid()"), &error);
        return pid.step(&error) == DbStatement::Row ? pid.cell(0).integer : 0;
    };
    const qint64 before = backendPid();
    QVERIFY2(before > 0, qPrintable(error.message));

    // Held by pointer so that the test can choose the moment at which it is destroyed.
    auto held = std::make_unique<DbStatement>(
        db->prepare(QStringLiteral("SELECT n FROM generate_series(1, ?) AS n"), &error));
    QVERIFY2(held->isValid() && held->bind({total}, &error), qPrintable(error.message));
    QList<qint64> got;
    // Stops at the end of the list too, so the row with 301 steps collects 300 numbers.
    for (int i = 0; i < readBefore; ++i) {
        if (held->step(&error) != DbStatement::Row)
            break;
        got << held->cell(0).integer;
    }

    // The server ends the connection; the next statement finds it lost, the
    // one after connects again, while the statement above is still held.
    QVERIFY(shop.exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {before}));
    // The first statement after the loss must fail and not be repeated silently on a new
    // connection, so that the caller learns of it.
    QVERIFY(!db->exec(QStringLiteral("SELECT 1"), {}, &error));
    QCOMPARE(error.kind, DbError::Unreachable);
    QVERIFY2(error.message.contains(u"连接断开"), qPrintable(error.message));
    const qint64 after = backendPid();
    // The session has to be a new one. The old number here would mean that it had not ended, and
    // the checks below would prove nothing.
    QVERIFY2(after > 0 && after != before, qPrintable(error.message));

    if (destroyOnly) {
        // Destroying a statement that belongs to the lost session must leave the new one usable,
        // which the next statement checks.
        held.reset();
        QVERIFY2(db->exec(QStringLiteral("SELECT 1"), {}, &error), qPrintable(error.message));
        return;
    }
    // A list cut off by the loss ends with the lost connection's message; the
    // rows before it are the list's first rows.
    DbStatement::StepResult last = DbStatement::Done;
    // A list already read to its end, 301 steps for 300 rows, is not stepped again; last keeps its
    // starting value and counts as done.
    if (readBefore <= total) {
        while ((last = held->step(&error)) == DbStatement::Row)
            got << held->cell(0).integer;
    }
    // The numbers must run 1, 2, 3 without a gap or a repeat. Rows from a second run on the new
    // connection, added after the first three, would break this.
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got[i], qint64(i + 1));
    if (cutOff) {
        QCOMPARE(last, DbStatement::Failed);
        QCOMPARE(error.kind, DbError::Unreachable);
        QVERIFY2(error.message.contains(u"连接断开"), qPrintable(error.message));
        QVERIFY(got.size() < total);
    } else {
        // Here the list is complete, either because its rows had arrived before the loss or
        // because it was run after the reconnect.
        QVERIFY2(last == DbStatement::Done, qPrintable(error.message));
        QCOMPARE(got.size(), total);
    }
    // Run again, the statement works on the new connection.
    QVERIFY2(held->bind({5}, &error), qPrintable(error.message));
    got.clear();
    while (held->step(&error) == DbStatement::Row)
        got << held->cell(0).integer;
    // The new bound value replaces the old total, and the statement begins again at 1.
    QCOMPARE(got, (QList<qint64>{1, 2, 3, 4, 5}));
    held.reset();
    // The same process number as after the reconnect shows that neither running the old statement
    // again nor destroying it cost the connection.
    QCOMPARE(backendPid(), after);
}

// Turns a current database back into an older one by hand, then tries the upgrade three ways: by a
// login without the right to do it, by two connections at once, and by the program's normal open
// on the result.
void tst_Server::databaseOfTheVersionBeforeIsUpgradedOnOpen()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    TestDb shop;
    QVERIFY(shop.isValid());
    // A shop's database as version 4 made it: no row numbers in the tables
    // without a key. A changed user has moved to the end of the server's table.
    for (const char *name : {"admin", "li", "wang"})
        QVERIFY(shop.exec(QStringLiteral("INSERT INTO tblUser (UserName, UserLevel) VALUES (?, 1)"),
                          {name}));
    QVERIFY(shop.exec(QStringLiteral("UPDATE tblUser SET UserLevel = 2 WHERE UserName = 'li'")));
    QVERIFY(shop.exec(
        QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别) VALUES ('张三', '小说')")));
    // These two tables are the ones the upgrade has to number again; the check further down counts
    // the column in both.
    for (const char *table : {"tblUser", "tblSellCount"})
        QVERIFY(shop.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN rowid").arg(table)));
    // The mark has to go back as well, since it tells the program which version the tables are in.
    QVERIFY(shop.exec(QStringLiteral("UPDATE vellomar_version SET version = 4")));
    const auto version = [&] {
        return shop.scalar(QStringLiteral("SELECT version FROM vellomar_version"));
    };
    // Counts how many of the two tables have the column: 0 before the upgrade, 2 after it. A
    // dropped column loses its name in this catalogue and so is not counted.
    const auto numbered = [&] {
        return shop.scalar(
            QStringLiteral("SELECT count(*) FROM pg_attribute WHERE attname = ? "
                           "AND attrelid IN ('tbluser'::regclass, 'tblsellcount'::regclass)"),
            {QStringLiteral("rowid")});
    };

    // A login that may write the rows but does not own the tables cannot
    // upgrade: told so, and nothing changes.
    QVERIFY(shop.exec(QStringLiteral("DO $$BEGIN CREATE ROLE clerk LOGIN; "
                                     "EXCEPTION WHEN duplicate_object THEN NULL; END$$")));
    // This gives clerk the rows and the version mark but not ownership, and PostgreSQL lets a
    // table be altered by its owner.
    QVERIFY(shop.exec(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public TO clerk")));
    {
        // Opening is what sets off the upgrade, so its failure must leave the object closed with
        // the reason in lastError.
        clsCurrentDb clerk(shop.target() + QStringLiteral(" user=clerk"));
        QVERIFY(!clerk.isOpen());
        QVERIFY2(clerk.lastError().message.contains(u"升级没有成功"),
                 qPrintable(clerk.lastError().message));
    }
    // Neither the mark nor the tables may have moved; a mark ahead of its tables would make the
    // next open pass over the upgrade.
    QCOMPARE(version(), QVariant(qint64(4)));
    QCOMPARE(numbered(), QVariant(qint64(0)));

    // Two counters opening it at the same moment: one upgrades, the other
    // waits for it and finds it done.
    bool upgraded[2] = {false, false};
    // Each thread writes to its own place in the two arrays, so no lock is needed, and they are
    // read after both threads have been joined.
    QString why[2];
    {
        std::thread counters[2];
        // The index is captured by value because the loop goes on changing i while the threads
        // run. Each thread opens its own connection, as one connection must not be used by two
        // threads at the same time.
        for (int i = 0; i < 2; ++i)
            counters[i] = std::thread([&, i] {
                DbError e;
                auto db = DbConnection::openServer(shop.target(), &e);
                upgraded[i] = db && SchemaVersion::upgrade(*db, &e);
                why[i] = e.message;
            });
        // Joining is required before the threads go out of scope: destroying a std::thread that
        // can still be joined ends the program.
        for (std::thread &t : counters)
            t.join();
    }
    QVERIFY2(upgraded[0] && upgraded[1], qPrintable(why[0] + u'|' + why[1]));
    QCOMPARE(version(), QVariant(qint64(SchemaVersion::Current)));
    QCOMPARE(numbered(), QVariant(qint64(2)));

    // The rows are numbered in the order the server held them, and keep their
    // places from now on in the order of those numbers; SELECT * shows the
    // program's columns only.
    clsCurrentDb db(shop.target());
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().message));
    // Updating wang makes the server store a new version of the row, which may move it in the
    // table. Its number must not change with that, so the order read below stays admin, wang, li.
    QVERIFY(db.ExeSql(QStringLiteral("UPDATE tblUser SET UserLevel = 1 WHERE UserName = 'wang'")));
    auto users = db.OpenRecordset(QStringLiteral("Select * from tblUser ORDER BY rowid"));
    QVERIFY2(users, qPrintable(db.lastError().message));
    QCOMPARE(users->fieldCount(), 5);
    QStringList names;
    for (; !users->isEof(); users->moveNext())
        names << users->value(QStringLiteral("UserName")).toString();
    // li comes last because it was changed before the numbering, which moved it behind wang.
    QCOMPARE(names, (QStringList{"admin", "wang", "li"}));
    QCOMPARE(shop.scalar(QStringLiteral("SELECT count(*) FROM tblSellCount")), QVariant(qint64(1)));
}

// Runs init twice on one server database: the first run must leave a database the program can open
// with a single user, the second must refuse.
void tst_Server::initMakesTheSchemaAndTheAdministratorOnce()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    const QString target = emptyDatabase(QStringLiteral("init_shop"));
    QVERIFY(!target.isEmpty());
    QString said;
    QCOMPARE(run({QStringLiteral("init"), target, QStringLiteral("--password-stdin")}, &said), 0);
    clsCurrentDb db(target);
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().message));
    auto users = db.OpenRecordset(QStringLiteral("select * from tblUser"));
    QVERIFY(users);
    QCOMPARE(users->recordCount(), 1);
    QCOMPARE(users->value(QStringLiteral("UserName")).toString(), QStringLiteral("admin"));
    // The stored text has the encoded form of an Argon2id hash and is not the line that run sent
    // on standard input.
    QVERIFY(users->value(QStringLiteral("Password")).toString().startsWith(u"$argon2id$"));
    QCOMPARE(run({QStringLiteral("init"), target, QStringLiteral("--password-stdin")}, &said), 1);
    QVERIFY2(said.contains(u"不会覆盖"), qPrintable(said));
}

// Copies a file to the server and from there into a second file, then compares the two files table
// by table. Comparing the ends of the round trip covers both directions at once.
void tst_Server::copyToTheServerAndBackKeepsEveryRow()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Data.mdb"));
    const QString back = dir.filePath(QStringLiteral("back.mdb"));
    QCOMPARE(run({QStringLiteral("init"), file, QStringLiteral("--password-stdin")}), 0);
    QCOMPARE(run({QStringLiteral("demo"), file}), 0);
    {
        // Sales enough for several pieces of the stream to the server, and tally rows
        // whose order is not that of their names.
        DbError error;
        auto shop = DbConnection::open(file, DbConnection::OpenMode::Existing, &error);
        QVERIFY2(shop, qPrintable(error.message));
        // The columns are named so that ID can be left out; the copies of a sale then get numbers
        // of their own and do not clash with the originals.
        const QString sales = QStringLiteral("会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, "
                                             "收入价格, 备注, CurrentUser");
        // Each pass adds the table to itself and so doubles it. Two passes make four times the
        // demo's sales, and the 1200 checked further down thus stands for 300 to begin with.
        for (int i = 0; i < 2; ++i)
            QVERIFY2(shop->exec(QStringLiteral("INSERT INTO tblBookSell (%1) SELECT %1 FROM "
                                               "tblBookSell")
                                    .arg(sales),
                                {}, &error),
                     qPrintable(error.message));
        for (const char *member : {"丙", "甲", "乙"})
            QVERIFY2(shop->exec(QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别) "
                                               "VALUES (?, '小说')"),
                                {QString::fromUtf8(member)}, &error),
                     qPrintable(error.message));
        // A receipt of two lines, paid in cash.
        for (const char *statement :
             {"INSERT INTO tblReceipt (卖书时间, 会员名称, 会员等级, CurrentUser, 合计金额, "
              "付款方式, 实收金额, 找零金额) VALUES ('2024-03-05 14:30:00', '甲', '普通', "
              "'admin', 318750, '现金', 400000, 81250)",
              "INSERT INTO tblReceiptLine (小票ID, 销售ID, 书籍单价, 等级打折率) SELECT 1, ID, "
              "125000, 8500 FROM tblBookSell ORDER BY ID LIMIT 2"})
            QVERIFY2(shop->exec(QString::fromUtf8(statement), {}, &error),
                     qPrintable(error.message));
    }
    const QString server = emptyDatabase(QStringLiteral("copy_shop"));
    QString said;
    // The first file is closed by the end of the block above, so the tool reads it with nothing
    // else holding it open.
    QCOMPARE(run({QStringLiteral("copy"), file, server}, &said), 0);
    QCOMPARE(run({QStringLiteral("copy"), server, back}, &said), 0);

    DbError error;
    auto a = DbConnection::open(file, DbConnection::OpenMode::ReadOnly, &error);
    auto b = DbConnection::open(back, DbConnection::OpenMode::ReadOnly, &error);
    QVERIFY(a && b);
    // The rows of a table without a key keep the order they were added in.
    const auto dump = [](DbConnection &db, const QString &table) {
        QStringList rows;
        DbError e;
        // Tables with a key are sorted by their first two columns. The others have no key to sort
        // by, so their row numbers give the order, which also shows whether the copy kept it.
        const bool keyless = !Schema::hasKey(*Schema::table(table));
        DbStatement s =
            db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                           .arg(table, keyless ? QStringLiteral("rowid") : QStringLiteral("1, 2")),
                       &e);
        while (s.isValid() && s.step(&e) == DbStatement::Row) {
            QStringList cells;
            for (int c = 0; c < s.columnCount(); ++c)
                cells << s.rawValue(c).toString();
            rows << cells.join(u'|');
        }
        return rows;
    };
    for (const QString &table :
         {QStringLiteral("tblUser"), QStringLiteral("tblBook"), QStringLiteral("tblMember"),
          QStringLiteral("tblBookSell"), QStringLiteral("tblSellCount"),
          QStringLiteral("tblMemberNote"), QStringLiteral("tblBookCode"),
          QStringLiteral("tblReceipt"), QStringLiteral("tblReceiptLine"),
          QStringLiteral("tblPayKind"), QStringLiteral("tblStockMove")}) {
        const QStringList rows = dump(*a, table);
        // The lambda gives back whatever it managed to read, so two failed reads would look equal.
        // Requiring rows on one side rules that out.
        QVERIFY2(!rows.isEmpty(), qPrintable(table));
        QCOMPARE(dump(*b, table), rows);
    }
    QCOMPARE(dump(*b, QStringLiteral("tblBookSell")).size(), 1200);
    // The books written out from the server read into another file with their codes.
    const QString books = dir.filePath(QStringLiteral("books.xlsx"));
    const QString again = dir.filePath(QStringLiteral("again.mdb"));
    // Export takes the books from the server and import reads them into a fresh file, so the codes
    // are compared with those of the first file after passing through both the copy and the
    // spreadsheet.
    QCOMPARE(run({QStringLiteral("export"), server, QStringLiteral("tblBook"), books}, &said), 0);
    QCOMPARE(run({QStringLiteral("init"), again, QStringLiteral("--password-stdin")}), 0);
    QCOMPARE(run({QStringLiteral("import"), again, QStringLiteral("tblBook"), books,
                  QStringLiteral("--create-missing")},
                 &said),
             0);
    auto c = DbConnection::open(again, DbConnection::OpenMode::ReadOnly, &error);
    QVERIFY(c);
    QCOMPARE(dump(*c, QStringLiteral("tblBookCode")), dump(*a, QStringLiteral("tblBookCode")));
    // The three rows added last must still come last, in the order they were added. Each ends in a
    // bar because its third column was left unset and is joined as empty text.
    const QStringList tally = dump(*b, QStringLiteral("tblSellCount"));
    QCOMPARE(tally.mid(tally.size() - 3), (QStringList{"丙|小说|", "甲|小说|", "乙|小说|"}));

    // A second copy onto the same server is refused and changes nothing there.
    clsCurrentDb onServer(server);
    QVERIFY2(onServer.isOpen(), qPrintable(onServer.lastError().message));
    // Read before the second copy is tried, so that the comparison below is between a count from
    // before and one from after.
    auto before = onServer.OpenRecordset(QStringLiteral("SELECT count(*) FROM tblBookSell"));
    QVERIFY(before);
    QCOMPARE(run({QStringLiteral("copy"), file, server}, &said), 1);
    QVERIFY2(said.contains(u"不会覆盖"), qPrintable(said));
    auto after = onServer.OpenRecordset(QStringLiteral("SELECT count(*) FROM tblBookSell"));
    QVERIFY(after);
    QCOMPARE(after->value(0), before->value(0));
    // Nor is a file overwritten.
    QCOMPARE(run({QStringLiteral("copy"), server, back}, &said), 1);
}

void tst_Server::copyNamesTheRowsTheServerTakesForOne_data()
{
    QTest::addColumn<QStringList>("rows"); // statements on a new file
    QTest::addColumn<QString>("named");    // in the refusal; empty when the copy is done
    // Builds the insert for one book with a fixed quantity and price. The texts are placed inside
    // quotes as they are, so they must not contain a single quote themselves.
    const auto book = [](const char *kind, const char *title) {
        return QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                              "VALUES ('%1', '%2', 1, 10000)")
            .arg(QString::fromUtf8(kind), QString::fromUtf8(title));
    };
    QTest::newRow("books_outside_a_z")
        << QStringList{book("小说", "Élan"), book("小说", "éLAN")}
        << QStringLiteral("表 tblBook 里:ID 1(小说、Élan)与 ID 2(小说、éLAN)");
    // Both columns differ in case at once; a comparison that folds just one of them would take
    // these for two books.
    QTest::newRow("categories_in_greek") << QStringList{book("ΙΣΤΟΡΙΑ", "x"), book("ιστορια", "X")}
                                         << QStringLiteral("ID 1(ΙΣΤΟΡΙΑ、x)与 ID 2(ιστορια、X)");
    // Both titles are in full-width letters and differ only in case, so folding has to reach
    // beyond the basic alphabet.
    QTest::newRow("full_width_titles")
        << QStringList{book("计算机", "ＪＡＶＡ"), book("计算机", "ｊａｖａ")}
        << QStringLiteral("ID 1(计算机、ＪＡＶＡ)与 ID 2(计算机、ｊａｖａ)");
    // Users are told by name, in quotation marks, where books are told by ID with category and
    // title.
    QTest::newRow("users") << QStringList{"INSERT INTO tblUser (UserName, UserID, UserLevel) "
                                          "VALUES ('ÉMILE', '2', 2), ('émile', '3', 2)"}
                           << QStringLiteral("表 tblUser 里:“ÉMILE”与“émile”");
    // The half-width and the full-width title stay different even with case folded, so the copy
    // must go through.
    QTest::newRow("width_tells_books_apart")
        << QStringList{book("计算机", "JAVA"), book("计算机", "ＪＡＶＡ")} << QString();
}

// Fills a new file with rows that differ only in case, or in width for the last case, and copies
// it to an empty server database. A refusal must name the pair and leave the database empty.
void tst_Server::copyNamesTheRowsTheServerTakesForOne()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    QFETCH(QStringList, rows);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Data.mdb"));
    QCOMPARE(run({QStringLiteral("init"), file, QStringLiteral("--password-stdin")}), 0);
    {
        DbError error;
        auto shop = DbConnection::open(file, DbConnection::OpenMode::Existing, &error);
        // The result of the open is checked here, in front of the first statement; error then
        // holds the reason whichever of the two failed.
        for (const QString &row : rows)
            QVERIFY2(shop && shop->exec(row, {}, &error), qPrintable(error.message));
    }
    const QString server = emptyDatabase(QStringLiteral("copy_names"));
    QString said;
    QCOMPARE(run({QStringLiteral("copy"), file, server}, &said), named.isEmpty() ? 0 : 1);
    QVERIFY2(said.contains(named), qPrintable(said));
    if (named.isEmpty())
        return;
    // Nothing was written: the server database takes the shop once the names are apart.
    DbError error;
    auto onServer = DbConnection::openServer(server, &error);
    QVERIFY2(onServer, qPrintable(error.message));
    // This catalogue lists indexes and sequences along with tables, so a count of 0 means that
    // nothing whose name starts with tbl was left behind. A count gives one row even when it finds
    // nothing.
    DbStatement tables = onServer->prepare(
        QStringLiteral("SELECT count(*) FROM pg_class WHERE relname LIKE 'tbl%'"), &error);
    QCOMPARE(tables.step(&error), DbStatement::Row);
    QCOMPARE(tables.cell(0).integer, 0);
}

// Sends rows to the server as a stream inside a transaction and reads them back. Two further
// streams then fail, one through a value and one through its source, and must leave the stored
// rows as they were.
void tst_Server::rowsStreamedInAreKeptWholeOrNotAtAll()
{
    if (m_server.isEmpty())
        QSKIP("no test server (VELLOMAR_TEST_SERVER)");
    TestDb shop;
    QVERIFY(shop.isValid());
    DbConnection &db = shop.connection();
    // The order here is also the order of the values in the lists below; a row has no names of its
    // own.
    const QStringList columns{QStringLiteral("书籍类别"), QStringLiteral("书籍名称"),
                              QStringLiteral("书籍数量"), QStringLiteral("书籍单价"),
                              QStringLiteral("备注")};
    // The texts hold characters that PostgreSQL's text form of COPY uses itself: the tab between
    // columns, the line break between rows, the backslash and \N for null. The numbers come in
    // several types, with 2147483647 as the largest four-byte integer.
    const QList<QVariantList> books{
        {QStringLiteral("小说"), QStringLiteral("tab\there"), 1,
         QVariant::fromValue(Currency::fromUnits(125000)),
         QStringLiteral("line one\nline two\r\n")},
        {QStringLiteral("小说"), QStringLiteral("back\\slash \\N"), 0, QVariant(), QVariant()},
        {QStringLiteral("诗歌"), QStringLiteral("红楼梦"), qint64(2147483647), 7, QString()},
    };
    // Makes a row source that follows the protocol of the stream: 1 with a row filled in, 0 at the
    // end, -1 for a failure at the index failAt. The default of -1 never matches, since the index
    // starts at 0. The lambda is mutable because it keeps its position between calls.
    const auto source = [](const QList<QVariantList> &rows, int failAt = -1) {
        return [rows, failAt, i = 0](QVariantList *row) mutable {
            if (i == failAt)
                return -1;
            if (i == rows.size())
                return 0;
            *row = rows[i++];
            return 1;
        };
    };
    const QString read = QStringLiteral(
        "SELECT 书籍类别, 书籍名称, 书籍数量, 书籍单价, 备注 FROM tblBook ORDER BY ID");
    DbError error;
    QVERIFY2(db.transaction(
                 [&](DbError *e) {
                     return db.copyIntoServer(QStringLiteral("tblBook"), columns, source(books), e);
                 },
                 &error),
             qPrintable(error.message));
    const QStringList stored = shop.dump(read);
    // A null QVariant comes back as null, while the QString() in the third row comes back as empty
    // text, so the two must not be mixed up on the way.
    QCOMPARE(stored,
             (QStringList{"小说|tab\there|1|125000|line one\nline two\r\n",
                          "小说|back\\slash \\N|0|<null>|<null>", "诗歌|红楼梦|2147483647|7|"}));

    // A row the table refuses, or rows that stop coming, keep nothing of the
    // stream, and the transaction says why.
    const QList<QVariantList> refused{
        {QStringLiteral("历史"), QStringLiteral("史记"), 3, 1, QVariant()},
        {QStringLiteral("历史"), QStringLiteral("汉书"), -1, 1, QVariant()},
    };
    // The first row is fine and the second has a quantity of -1, which the table refuses. The good
    // row must go with the bad one.
    QVERIFY(!db.transaction(
        [&](DbError *e) {
            return db.copyIntoServer(QStringLiteral("tblBook"), columns, source(refused), e);
        },
        &error));
    QVERIFY2(error.message.contains(u"书籍数量"), qPrintable(error.message));
    QVERIFY(!db.transaction(
        [&](DbError *e) {
            // Plays a source that records its own error before it reports failure. With failAt at
            // 1, one row is delivered and the second call gives -1.
            SetDbError(e, DbError::Other, QStringLiteral("源数据读不出来"));
            return db.copyIntoServer(QStringLiteral("tblBook"), columns, source(refused, 1), e);
        },
        &error));
    // Compared as a whole, so the source's own reason must survive both the abandoned stream and
    // the rollback unchanged.
    QCOMPARE(error.message, QStringLiteral("源数据读不出来"));
    QCOMPARE(shop.dump(read), stored);
    // An ordinary statement shows that the connection has left the streaming state after both
    // failures and can be used again.
    QVERIFY2(db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('照常')"), {},
                     &error),
             qPrintable(error.message));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_Server)
#include "tst_server.moc"
