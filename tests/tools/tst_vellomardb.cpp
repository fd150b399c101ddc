/*
 * Runs the database command line tool as a child process and checks what a script would see: exit
 * codes, messages and the files left behind. Each test starts in an empty temporary directory,
 * calls run() with the arguments and compares the exit code it returns; many then open the
 * database themselves to look at the rows. Where a code is pinned down, 0 means done, 1 refused
 * and 2 a wrong command line. The output is kept in m_said and replaced by the next finished run,
 * so a message has to be checked before run() is called again.
 */
#include "DbConnection.h"
#include "PasswordHash.h"
#include "ShopFiles.h"
#include "TestDb.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The database tool: init with a hashed administrator and no overwrite, the
// demo shop, and deterministic generated data.
class tst_VellomarDb : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, and before each row of a data-driven one, so
    // no file carries over from one to the next.
    void init();

    void initCreatesTheAdministratorWithAHash();
    void initRefusesAnExistingFile();
    void initWithoutAPasswordCreatesNothing();
    void demoAddsAShop();
    // Qt Test pairs a test slot with the slot of the same name plus _data and runs the test once
    // per row that slot adds.
    void demoRefusesADatabaseInUse_data();
    void demoRefusesADatabaseInUse();
    void generateIsDeterministic();
    void interruptedGenerateLeavesNoDatabase();
    void optionsStandAnywhere();
    void wrongUseGivesTheUsageOnce_data();
    void wrongUseGivesTheUsageOnce();
    void backupAndRestoreExitCodes();
    void importFromATemplate();
    void exportedBooksImportWithTheirCodes();

private:
    // Returns the tool's exit code, or -1 when it did not start or did not finish in time. After
    // -1, m_said still holds the output of the run before.
    int run(const QStringList &args, const QByteArray &input = QByteArray());
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Replacing the pointer in init() destroys the previous QTemporaryDir, which removes its
    // directory with everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Raw bytes, standard error first and standard output after it, so the order between the two
    // streams is not the order in which they were written.
    QByteArray m_said;
};

void tst_VellomarDb::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure in init() makes Qt Test skip the test function, so no test goes on with an
    // unusable directory.
    QVERIFY(m_dir->isValid());
}

int tst_VellomarDb::run(const QStringList &args, const QByteArray &input)
{
    QProcess tool;
    // The arguments go over as a list without a shell, so a path with blanks needs no quoting.
    // QStringLiteral accepts the macro only if it expands to a string literal.
    tool.start(QStringLiteral(VELLOMAR_DB), args);
    if (!tool.waitForStarted())
        return -1;
    tool.write(input);
    // Closes the channel once the input has been written. The tool then reads end of file instead
    // of waiting for more, also when the input is empty.
    tool.closeWriteChannel();
    // Two minutes instead of the 30 seconds waitForFinished() takes by default, which leaves room
    // for the runs that generate data.
    if (!tool.waitForFinished(120000))
        return -1;
    m_said = tool.readAllStandardError() + tool.readAllStandardOutput();
    return tool.exitCode();
}

// The password has characters outside ASCII, so the bytes sent through the pipe must be decoded to
// the same QString that VerifyPassword gets below.
void tst_VellomarDb::initCreatesTheAdministratorWithAHash()
{
    const QString db = path(QStringLiteral("Data.mdb"));
    QCOMPARE(
        run({QStringLiteral("init"), db, QStringLiteral("--password-stdin")}, "Geheim-密码-7\n"),
        0);
    QFile file(db);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A password stored in the clear as UTF-8 would leave this ASCII part of it readable somewhere
    // in the file's bytes.
    QVERIFY(!file.readAll().contains("Geheim"));
    // Compared with a computed value instead of a fixed mode; a backup and a generated database
    // are held to the same one further down.
    QCOMPARE(ModeBits(file.permissions()), MaskedShopPermissions());

    DbError error;
    auto connection = DbConnection::open(db, DbConnection::OpenMode::Existing, &error);
    QVERIFY2(connection, qPrintable(error.message));
    DbStatement users = connection->prepare(
        QStringLiteral("SELECT UserName, Password, UserLevel FROM tblUser"), &error);
    QCOMPARE(users.step(&error), DbStatement::Row);
    QCOMPARE(users.rawValue(0).toString(), QStringLiteral("admin"));
    // Level 1 is the administrator.
    QCOMPARE(users.rawValue(2), QVariant(qint64(1)));
    const QString hash = users.rawValue(1).toString();
    QVERIFY(IsPasswordHash(hash));
    QVERIFY(VerifyPassword(hash, QStringLiteral("Geheim-密码-7")));
    // A second step must find no row: the administrator is the only user of a new database.
    QCOMPARE(users.step(&error), DbStatement::Done);
}

void tst_VellomarDb::initRefusesAnExistingFile()
{
    TestDb existing;
    QVERIFY(
        existing.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('留着')")));
    const QByteArray before = FileDigest(existing.path());
    // A password is supplied, so that the lack of one is not what makes init fail.
    QVERIFY(run({QStringLiteral("init"), existing.path(), QStringLiteral("--password-stdin")},
                "x\n") != 0);
    QVERIFY2(m_said.contains("已经存在"), m_said.constData());
    // Equal digests mean the same bytes, which is stricter than finding the inserted row again.
    QCOMPARE(FileDigest(existing.path()), before);

    // Not even a file that is no database.
    const QString other = path(QStringLiteral("notes.txt"));
    QFile f(other);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    QVERIFY(run({QStringLiteral("init"), other, QStringLiteral("--password-stdin")}, "x\n") != 0);
    // FileDigest must therefore be SHA-256 too; the expected value is computed from the seven
    // bytes written above.
    QCOMPARE(FileDigest(other), QCryptographicHash::hash("keep me", QCryptographicHash::Sha256));
}

void tst_VellomarDb::initWithoutAPasswordCreatesNothing()
{
    const QString db = path(QStringLiteral("Data.mdb"));
    // No terminal to ask on, and no password on standard input: no built-in one instead.
    QVERIFY(run({QStringLiteral("init"), db}) != 0);
    QVERIFY(!QFile::exists(db));
    // A lone line feed is an empty password once the line end is taken off, and it counts as none.
    QVERIFY(run({QStringLiteral("init"), db, QStringLiteral("--password-stdin")}, "\n") != 0);
    QVERIFY(!QFile::exists(db));
}

void tst_VellomarDb::demoAddsAShop()
{
    const QString db = path(QStringLiteral("Data.mdb"));
    QCOMPARE(run({QStringLiteral("init"), db, QStringLiteral("--password-stdin")}, "pw\n"), 0);
    QCOMPARE(run({QStringLiteral("demo"), db}), 0);
    DbError error;
    auto connection = DbConnection::open(db, DbConnection::OpenMode::Existing, &error);
    QVERIFY(connection);
    // Gives the first column of the first row, or an invalid QVariant when there is no row or the
    // statement fails; that does not equal the numbers expected below.
    auto scalar = [&](const QString &sql) {
        DbStatement s = connection->prepare(sql, &error);
        return s.step(&error) == DbStatement::Row ? s.rawValue(0) : QVariant();
    };
    QCOMPARE(scalar(QStringLiteral("SELECT 等级打折率 FROM tblStep WHERE 等级名称='普通会员'")),
             QVariant(qint64(10000)));
    // Rates are stored as integers: 8500 for the gold member against 10000 for the ordinary one, a
    // ratio of 0.85.
    QCOMPARE(scalar(QStringLiteral("SELECT 等级打折率 FROM tblStep WHERE 等级名称='金卡会员'")),
             QVariant(qint64(8500)));
    QVERIFY(scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toLongLong() >= 200);
    // The check for at least 200 sales comes first, so two failed queries cannot pass here as
    // equal.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")),
             scalar(QStringLiteral("SELECT count(*) FROM tblSellCount")));
    // The demo's sales may not take more copies of a book than there are in stock.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM tblBook WHERE 书籍数量 < 0")),
             QVariant(qint64(0)));
    QVERIFY(scalar(QStringLiteral("SELECT count(*) FROM tblMemberNote")).toLongLong() > 0);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM tblUser")), QVariant(qint64(1)));
}

// The template's header filled in: the exit status tells a wrong command line,
// a preview and a refused import (nothing written) from a done one.
void tst_VellomarDb::importFromATemplate()
{
    const QString db = path(QStringLiteral("Data.mdb"));
    const QString file = path(QStringLiteral("kinds.csv"));
    QCOMPARE(run({QStringLiteral("init"), db, QStringLiteral("--password-stdin")}, "pw\n"), 0);
    QCOMPARE(run({QStringLiteral("template"), QStringLiteral("tblBookKind"), file}), 0);
    // The same call again is refused because the file is there now, so a template somebody has
    // filled in is not replaced.
    QCOMPARE(run({QStringLiteral("template"), QStringLiteral("tblBookKind"), file}), 1);
    QFile csv(file);
    // Appending keeps the header the tool wrote as the first line and puts the two kinds below it.
    QVERIFY(csv.open(QIODevice::Append));
    csv.write("小说\r\n诗歌\r\n");
    csv.close();
    const QStringList import = {QStringLiteral("import"), db, QStringLiteral("tblBookKind"), file};
    // The two options contradict each other, which counts as wrong use (2) and not as a refused
    // import (1).
    QCOMPARE(run(import + QStringList{QStringLiteral("--update"), QStringLiteral("--skip")}), 2);
    // The plain import two steps on proves that the preview wrote nothing: had it stored the two
    // rows, that import would end with 1, as its repetition does.
    QCOMPARE(run(import + QStringList{QStringLiteral("--preview")}), 0);
    QVERIFY2(m_said.contains("将新增 2 行"), m_said.constData());
    QCOMPARE(run(import), 0);
    QCOMPARE(run(import), 1); // both exist now: --update or --skip must say what to do
    QVERIFY2(m_said.contains("--skip"), m_said.constData());
    QCOMPARE(run(QStringList{QStringLiteral("--skip")} + import), 2); // the command comes first
    QCOMPARE(run(import + QStringList{QStringLiteral("--skip")}), 0);

    // A hostile value is refused, and told with its characters escaped: the
    // terminal is neither retitled nor rung.
    QVERIFY(csv.open(QIODevice::Append));
    // ESC ] 0 ; up to BEL is the terminal sequence that sets a window title, and the bytes e2 80
    // ae are U+202E in UTF-8, which reverses the direction of the text after it.
    csv.write("\x1b]0;owned\x07\xe2\x80\xae\r\n");
    csv.close();
    QCOMPARE(run(import + QStringList{QStringLiteral("--skip")}), 1);
    QVERIFY2(m_said.contains("<U+001B>]0;owned<U+0007><U+202E>"), m_said.constData());
    // The raw characters are looked for as well, since the escaped form could be printed beside
    // the unescaped one.
    QVERIFY2(!m_said.contains('\x1b') && !m_said.contains('\x07') &&
                 !m_said.contains("\xe2\x80\xae"),
             m_said.constData());
    DbError error;
    auto connection = DbConnection::open(db, DbConnection::OpenMode::Existing, &error);
    QVERIFY2(connection, qPrintable(error.message));
    DbStatement count =
        connection->prepare(QStringLiteral("SELECT count(*) FROM tblBookKind"), &error);
    QCOMPARE(count.step(&error), DbStatement::Row);
    // Still the two kinds of the first import: the runs with --skip added nothing, the refused one
    // included.
    QCOMPARE(count.cell(0).integer, 2);
}

void tst_VellomarDb::demoRefusesADatabaseInUse_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("a_book_in_stock")
        << QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                          "VALUES ('小说', '红楼梦', 5, 598000)");
    QTest::newRow("a_second_user")
        << QStringLiteral("INSERT INTO tblUser (UserName, UserLevel) VALUES ('clerk', 2)");
    // The null text tells the test to run demo itself instead of a statement, so the second demo
    // meets the first one's data.
    QTest::newRow("the_demo_shop") << QString();
}

void tst_VellomarDb::demoRefusesADatabaseInUse()
{
    QFETCH(QString, sql);
    const QString db = path(QStringLiteral("Data.mdb"));
    QCOMPARE(run({QStringLiteral("init"), db, QStringLiteral("--password-stdin")}, "pw\n"), 0);
    if (sql.isEmpty()) {
        QCOMPARE(run({QStringLiteral("demo"), db}), 0);
    } else {
        DbError error;
        auto connection = DbConnection::open(db, DbConnection::OpenMode::Existing, &error);
        QVERIFY2(connection && connection->exec(sql, {}, &error), qPrintable(error.message));
    }
    // The connection has gone out of scope with the else block, so the digest is taken after the
    // set-up is over.
    const QByteArray before = FileDigest(db);
    QCOMPARE(run({QStringLiteral("demo"), db}), 1);
    // The message has to say both why demo stopped and that nothing was changed.
    QVERIFY2(m_said.contains("已经有数据") && m_said.contains("没有改动"), m_said.constData());
    QCOMPARE(FileDigest(db), before);
}

void tst_VellomarDb::generateIsDeterministic()
{
    // The date is passed in, so that the generated data does not depend on the day the test runs.
    const QStringList counts = {QStringLiteral("--sales"),      QStringLiteral("2000"),
                                QStringLiteral("--members"),    QStringLiteral("50"),
                                QStringLiteral("--books"),      QStringLiteral("80"),
                                QStringLiteral("--categories"), QStringLiteral("5"),
                                QStringLiteral("--today"),      QStringLiteral("2024-03-15")};
    const QString a = path(QStringLiteral("a.mdb"));
    const QString b = path(QStringLiteral("b.mdb"));
    QCOMPARE(run(QStringList{QStringLiteral("generate"), a} + counts), 0);
    QCOMPARE(run(QStringList{QStringLiteral("generate"), b} + counts), 0);
    // The whole files are compared, so beyond equal rows the two databases must be laid out alike
    // byte for byte.
    QCOMPARE(FileDigest(a), FileDigest(b));
    QVERIFY(run(QStringList{QStringLiteral("generate"), a} + counts) != 0);
    DbError error;
    auto connection = DbConnection::open(a, DbConnection::OpenMode::Existing, &error);
    QVERIFY(connection);
    // The bound is the day after --today, so a sale at any hour of the 15th still passes. The
    // comparison yields 1 for true, and the subquery shows that generate adds no users.
    DbStatement s =
        connection->prepare(QStringLiteral("SELECT count(*), max(卖书时间) < '2024-03-16', "
                                           "(SELECT count(*) FROM tblUser) FROM tblBookSell"),
                            &error);
    QCOMPARE(s.step(&error), DbStatement::Row);
    QCOMPARE(s.rawValue(0), QVariant(qint64(2000)));
    QCOMPARE(s.rawValue(1), QVariant(qint64(1)));
    QCOMPARE(s.rawValue(2), QVariant(qint64(0)));
}

void tst_VellomarDb::interruptedGenerateLeavesNoDatabase()
{
    const QString db = path(QStringLiteral("big.mdb"));
    const QString partial = db + QStringLiteral(".partial");
    QProcess tool;
    // Started here and not through run(), which returns only when the tool has ended. The huge
    // number of sales keeps the tool busy long enough to be killed midway.
    tool.start(
        QStringLiteral(VELLOMAR_DB),
        {QStringLiteral("generate"), db, QStringLiteral("--sales"), QStringLiteral("100000000")});
    QVERIFY(tool.waitForStarted());
    // Killed while it fills the file.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(db) || QFile::exists(partial), 30000);
    // The file appears before much is in it; the pause lets the tool get further. The state check
    // then makes sure that the kill meets a running process and not one that has already given up.
    QTest::qWait(300);
    QCOMPARE(tool.state(), QProcess::Running);
    // kill() leaves the tool no chance to tidy up, so the name asked for may not be in use before
    // the data is complete.
    tool.kill();
    QVERIFY(tool.waitForFinished());
    QVERIFY2(!QFile::exists(db), "a killed run left a partial database under the name");

    // The next run starts afresh and leaves only the finished file.
    QCOMPARE(run({QStringLiteral("generate"), db, QStringLiteral("--sales"), QStringLiteral("10"),
                  QStringLiteral("--members"), QStringLiteral("5"), QStringLiteral("--books"),
                  QStringLiteral("5")}),
             0);
    QVERIFY(QFile::exists(db));
    // The killed run may have left its .partial file behind; the finished one must have used it up
    // or removed it.
    QVERIFY(!QFile::exists(partial));
    QCOMPARE(ModeBits(QFileInfo(db).permissions()), MaskedShopPermissions());
}

void tst_VellomarDb::optionsStandAnywhere()
{
    QCOMPARE(run({QStringLiteral("init"), QStringLiteral("--password-stdin"), path("a.mdb")},
                 "Geheim-1\n"),
             0);
    QCOMPARE(run({QStringLiteral("init"), path("b.mdb"), QStringLiteral("--password-stdin")},
                 "Geheim-1\n"),
             0);
    // The parser has to take 3 as the value of --sales and still recognise c.mdb, between two
    // options, as the file.
    QCOMPARE(run({QStringLiteral("generate"), QStringLiteral("--sales"), QStringLiteral("3"),
                  path("c.mdb"), QStringLiteral("--members"), QStringLiteral("2")}),
             0);
}

void tst_VellomarDb::wrongUseGivesTheUsageOnce_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown_command") << QStringList{"shrink", "x.mdb"};
    QTest::newRow("unknown_option") << QStringList{"init", "x.mdb", "--force"};
    QTest::newRow("option_without_value") << QStringList{"generate", "x.mdb", "--sales"};
    QTest::newRow("backup_without_destination") << QStringList{"backup", "x.mdb"};
    // The option exists and has its value, but it belongs to generate, so restore must turn it
    // down.
    QTest::newRow("restore_with_an_option")
        << QStringList{"restore", "x.mdb", "y.mdb", "--sales", "1"};
}

void tst_VellomarDb::wrongUseGivesTheUsageOnce()
{
    QFETCH(QStringList, args);
    QCOMPARE(run(args), 2);
    // Exactly once: an error reported at two levels would print the usage twice.
    QCOMPARE(QString::fromLocal8Bit(m_said).count(QStringLiteral("用法:")), 1);
    QVERIFY(!QFileInfo::exists(path("x.mdb")));
}

void tst_VellomarDb::backupAndRestoreExitCodes()
{
    const QString db = path(QStringLiteral("Data.mdb"));
    const QString copy = path(QStringLiteral("copy.mdb"));
    QCOMPARE(run({QStringLiteral("init"), db, QStringLiteral("--password-stdin")}, "Geheim-1\n"),
             0);
    QCOMPARE(run({QStringLiteral("backup"), db, copy}), 0);
    QCOMPARE(ModeBits(QFile(copy).permissions()), MaskedShopPermissions());
    // restore names the database to replace first and the copy to read second, so an existing
    // Data.mdb is no obstacle here as it is for init.
    QCOMPARE(run({QStringLiteral("restore"), db, copy}), 0);

    // A script learns that nothing was changed.
    QFile text(path(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a database\n");
    text.close();
    const QByteArray before = FileDigest(db);
    // The file exists and can be read, so the refusal has to come from its content.
    QCOMPARE(run({QStringLiteral("restore"), db, text.fileName()}), 1);
    QVERIFY2(QString::fromLocal8Bit(m_said).contains(QStringLiteral("不能用来恢复")), m_said);
    QCOMPARE(FileDigest(db), before);
    QCOMPARE(run({QStringLiteral("backup"), path(QStringLiteral("missing.mdb")), copy}), 1);
}

// The books of a shop written out and read into another: the same books,
// each with its codes, a code kept unchecked again marked so. The users are
// not written out, nor is a file replaced.
void tst_VellomarDb::exportedBooksImportWithTheirCodes()
{
    const QString from = path(QStringLiteral("from.mdb"));
    const QString to = path(QStringLiteral("to.mdb"));
    const QString file = path(QStringLiteral("books.xlsx"));
    for (const QString &db : {from, to})
        QCOMPARE(run({QStringLiteral("init"), db, QStringLiteral("--password-stdin")}, "pw\n"), 0);
    QCOMPARE(run({QStringLiteral("demo"), from}), 0);
    DbError error;
    // Returns one text per row with the cells joined by |. A failed open or statement gives an
    // empty list, and two of those would compare equal, hence the check on the number of codes at
    // the end.
    const auto dump = [&](const QString &db, const QString &sql) {
        QStringList rows;
        auto connection = DbConnection::open(db, DbConnection::OpenMode::Existing, &error);
        DbStatement s = connection ? connection->prepare(sql, &error) : DbStatement();
        while (s.isValid() && s.step(&error) == DbStatement::Row) {
            QStringList cells;
            for (int c = 0; c < s.columnCount(); ++c)
                cells << s.rawValue(c).toString();
            rows << cells.join(u'|');
        }
        return rows;
    };
    {
        auto shop = DbConnection::open(from, DbConnection::OpenMode::Existing, &error);
        // Book 2 gets two more codes. With the EAN-13 weights 1 and 3 in turn, the first twelve
        // digits of 9787020090007 add up to 74, which calls for a last digit of 6, not 7; it is
        // flagged as unchecked. Those of 2000000000022 add up to 8 and call for the 2 it has.
        QVERIFY_DB(shop &&
                       shop->exec(QStringLiteral("INSERT INTO tblBookCode (书籍ID, 条码, 未校验) "
                                                 "VALUES (2, '9787020090007', 1), (2, "
                                                 "'2000000000022', 0)"),
                                  {}, &error),
                   error);
    }
    const QStringList export_ = {QStringLiteral("export"), from, QStringLiteral("tblBook"), file};
    QCOMPARE(run(export_), 0);
    QCOMPARE(run(export_), 1);
    QVERIFY2(m_said.contains("不会覆盖"), m_said.constData());
    // The user table is refused by name, and no file may be left from the attempt.
    QCOMPARE(run({QStringLiteral("export"), from, QStringLiteral("tblUser"),
                  path(QStringLiteral("users.xlsx"))}),
             1);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("users.xlsx"))));
    // This database went through init alone, without the demo shop, so the import is told to
    // create what the books refer to.
    QCOMPARE(run({QStringLiteral("import"), to, QStringLiteral("tblBook"), file,
                  QStringLiteral("--create-missing")}),
             0);
    // Row 3 of the sheet is book 2, the one with the wrong check digit: the header is row 1 and
    // the first book row 2.
    QVERIFY2(m_said.contains("提醒:第 3 行,ISBN"), m_said.constData());

    const QString books = QStringLiteral(
        "SELECT 书籍类别, 书籍名称, 书籍数量, 书籍单价, 备注 FROM tblBook ORDER BY ID");
    // Lists the title in place of the book's ID, as the two shops may number their books
    // differently.
    const QString codes = QStringLiteral(
        "SELECT b.书籍名称, c.条码, c.未校验 FROM tblBookCode c JOIN tblBook b ON b.ID = c.书籍ID "
        "ORDER BY b.ID, c.ID");
    QCOMPARE(dump(to, books), dump(from, books));
    // Two of the eleven are the codes added above; the other nine come from the demo shop.
    QCOMPARE(dump(to, codes).size(), 11);
    QCOMPARE(dump(to, codes), dump(from, codes));
}

// Runs on a QCoreApplication, as no window is needed; that still gives the event loop that the
// timed waits use.
QTEST_GUILESS_MAIN(tst_VellomarDb)
#include "tst_vellomardb.moc"
