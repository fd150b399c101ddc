/*
 * Exercises the database layer on real SQLite files, from DbConnection and DbStatement up to
 * clsCurrentDb and its record sets. init() makes a new database for each test function and each
 * data row. A test then usually opens a second connection with clsCurrentDb on the same file, acts
 * through it, and reads the outcome back through the TestDb's own connection, so that only what
 * really reached the file counts. Failures are judged by the kind of the DbError and by fragments
 * of its Chinese message, and mostly also by the tables being unchanged.
 */
#include "Currency.h"
#include "DbConnection.h"
#include "LookupField.h"
#include "RecordSet.h"
#include "Schema.h"
#include "ShopFiles.h"
#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QDir>
#include <QFile>
#include <QTest>

// clsCurrentDb on real files: files it must refuse (and leave as they are), the
// statement text and its bound values, texts stored verbatim, letter case,
// values a column cannot store, and the all-or-nothing transaction.
class tst_Database : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusesFileAndLeavesItUnchanged_data();
    void refusesFileAndLeavesItUnchanged();
    void refusesLockedFile();
    void schemaHasTheShopsTablesAndTheReturns();
    void newFilesAreForOwnerAndGroupOnly();
    void reportQueriesReadAnIndexAlone_data();
    void reportQueriesReadAnIndexAlone();
    void statementCacheDropsTheLeastRecentlyUsed();
    void semicolonsLeaveTheTextNotTheValues();
    void textsAreStoredVerbatim_data();
    void textsAreStoredVerbatim();
    void textComparisonIgnoresLetterCase();
    void badValuesFailAndChangeNothing_data();
    void badValuesFailAndChangeNothing();
    void forEachRowStopsAtTheFirstFailure_data();
    void forEachRowStopsAtTheFirstFailure();
    void transactionRunsNothingAfterAFailingStatement();
    void transactionCommitsWhenWorkSucceeds();
    void transactionGivesTheWorksOwnReason();
    void transactionBusyAtCommitRunsTheWorkAgain();
    void fileGoneWhileOpenIsToldAsGone_data();
    void fileGoneWhileOpenIsToldAsGone();

private:
    // Owns the test's database and the connection used to prepare and inspect it. A clsCurrentDb
    // in a test is a separate connection to the same file.
    std::unique_ptr<TestDb> m_db;
};

void tst_Database::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
}

// A test may have taken away the file's permissions, so they are given back before the TestDb
// goes. If the test removed the file, the call merely fails.
void tst_Database::cleanup()
{
    const QString path = m_db->path();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    m_db.reset();
}

namespace {
// A file that cannot be opened reads as empty, so a missing file or a folder compares as empty
// both before and after.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. A failing QVERIFY returns from this helper only, though the test is
// still recorded as failed.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

// kind selects the damage done in the test below; reason is a fragment that the error message must
// contain, so that each cause is told apart for the user.
void tst_Database::refusesFileAndLeavesItUnchanged_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing" << QStringLiteral("找不到");
    QTest::newRow("folder") << "folder" << QStringLiteral("文件夹");
    QTest::newRow("empty_file") << "empty" << QStringLiteral("不是本程序的数据库");
    QTest::newRow("not_a_database") << "text" << QStringLiteral("不是本程序的数据库");
    QTest::newRow("jet_file") << "jet" << QStringLiteral("Jet");
    QTest::newRow("truncated") << "truncated" << QStringLiteral("损坏");
    QTest::newRow("read_only") << "readonly" << QStringLiteral("只读");
    QTest::newRow("unreadable") << "unreadable" << QStringLiteral("读取");
}

void tst_Database::refusesFileAndLeavesItUnchanged()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = m_db->path();
    // Makes the file many pages long: the 300 names take about 50 KB in UTF-8, so cutting the file
    // in half for the truncated case loses real content.
    for (int i = 0; i < 300; ++i)
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"),
                           {QStringLiteral("类别%1").arg(i).repeated(20)}));
    m_db->connection().exec(QStringLiteral("PRAGMA user_version"), {}, nullptr);
    const QByteArray database = readAll(path);

    // Most cases damage the TestDb's own file in place. Only missing and folder aim at another
    // path and leave that file alone.
    QString target = path;
    if (kind == u"missing") {
        // The folder "none" does not exist either, so opening must not create a path on the way.
        target = QDir(m_db->folder()).filePath(QStringLiteral("none/Data.mdb"));
    } else if (kind == u"folder") {
        target = QDir(m_db->folder()).filePath(QStringLiteral("folder.mdb"));
        QVERIFY(QDir().mkpath(target));
    } else if (kind == u"empty") {
        writeAll(path, QByteArray());
    } else if (kind == u"text") {
        writeAll(path, QByteArray("这不是数据库 this is not a database\n").repeated(100));
    } else if (kind == u"jet") {
        QByteArray jet(4096, '\0');
        // The length 19 is given because the text contains NUL bytes; without it the QByteArray
        // would end at the first one and be empty. Replacing 19 bytes by 19 keeps the size at
        // 4096.
        jet.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
        writeAll(path, jet);
    } else if (kind == u"truncated") {
        writeAll(path, database.left(database.size() / 2));
    } else if (kind == u"readonly") {
        // Readable by everybody but writable by nobody: the program needs to write, so a file it
        // could only read is refused as well.
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (kind == u"unreadable") {
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    }
    const QByteArray before = readAll(target);
    const QStringList filesBefore = QDir(m_db->folder()).entryList(QDir::Files);

    // The constructor opens the file and does not throw; the failure is found in isOpen() and
    // lastError().
    clsCurrentDb db(target);
    QVERIFY(!db.isOpen());
    QCOMPARE(db.lastError().kind, DbError::CannotOpen);
    QVERIFY2(db.lastError().message.contains(QDir::toNativeSeparators(target)),
             qPrintable(db.lastError().message));
    QVERIFY2(db.lastError().message.contains(reason), qPrintable(db.lastError().message));
    // Calls on a connection that never opened fail with NotOpen and replace the first error. The
    // checks on the opening message therefore have to come before this line.
    QVERIFY(!db.OpenRecordset(QStringLiteral("select * from tblBookKind")));
    QCOMPARE(db.lastError().kind, DbError::NotOpen);
    QVERIFY(!db.ExeSql(QStringLiteral("DELETE FROM tblBookKind")));
    QCOMPARE(db.lastError().kind, DbError::NotOpen);

    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(readAll(target), before);
    // The same list of names means that the failed opening left no journal or new file beside the
    // database.
    QCOMPARE(QDir(m_db->folder()).entryList(QDir::Files), filesBefore);
}

void tst_Database::refusesLockedFile()
{
    // An exclusive transaction keeps other connections from reading the file, which opening it
    // requires.
    QVERIFY(m_db->exec(QStringLiteral("BEGIN EXCLUSIVE")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('x')")));
    DbError error;
    auto other = DbConnection::open(m_db->path(), DbConnection::OpenMode::Existing, &error, 50);
    QVERIFY(!other);
    // A locked file is Busy and not CannotOpen, so a caller can tell a passing state from a file
    // that will not do.
    QCOMPARE(error.kind, DbError::Busy);
    QVERIFY2(error.message.contains(QStringLiteral("锁定")), qPrintable(error.message));
    // Ends the transaction, which releases the lock and drops the inserted row.
    QVERIFY(m_db->exec(QStringLiteral("ROLLBACK")));
}

void tst_Database::schemaHasTheShopsTablesAndTheReturns()
{
    // The names come back sorted, so a new table has to be entered below at its alphabetical
    // place.
    const QStringList tables = m_db->dump(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'tbl%' ORDER BY name"));
    QCOMPARE(tables,
             (QStringList{"tblAudit", "tblBasketIdentity", "tblBook", "tblBookCode", "tblBookKind",
                          "tblBookReorder", "tblBookReturn", "tblBookSell", "tblKindReorder",
                          "tblMember", "tblMemberNote", "tblPayKind", "tblReceipt",
                          "tblReceiptLine", "tblSellCount", "tblStep", "tblStockCount",
                          "tblStockCountLine", "tblStockMove", "tblUnit", "tblUser"}));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT name FROM pragma_table_info('tblBookSell')")),
             (QStringList{"ID", "会员名称", "卖书时间", "书籍类别", "书籍名称", "书籍数量",
                          "收入价格", "备注", "CurrentUser"}));
    // Compares the number of tables whose definition ends in STRICT with the number in the schema.
    // In a STRICT table SQLite itself refuses a value that does not fit the column's type.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' "
                                         "AND sql LIKE '%STRICT'")),
             QVariant(qint64(Schema::tables().size())));
    // Money and the rate are exact ten-thousandths.
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblStep (等级打折率, 等级名称) VALUES (?, ?)"),
                   {QVariant::fromValue(*Currency::parse(u"0.85")), QStringLiteral("金卡会员")}));
    // Read back without the column's type, the rate shows as stored: 0.85 × 10000 = 8500.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 等级打折率 FROM tblStep")),
             QVariant(qint64(8500)));
}

void tst_Database::newFilesAreForOwnerAndGroupOnly()
{
    // Password hashes and the members' addresses are in the file and its journal.
    QCOMPARE(ModeBits(QFileInfo(m_db->path()).permissions()), MaskedShopPermissions());
    // SQLite writes its rollback journal beside the database once a transaction changes something.
    // The journal normally goes away at the commit, so it has to be looked at before that.
    QVERIFY(m_db->exec(QStringLiteral("BEGIN IMMEDIATE")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('x')")));
    const QString journal = m_db->path() + QStringLiteral("-journal");
    QVERIFY(QFile::exists(journal));
    QCOMPARE(ModeBits(QFileInfo(journal).permissions()), MaskedShopPermissions());
    QVERIFY(m_db->exec(QStringLiteral("COMMIT")));

    // A file that cannot be made is told, and nothing is left behind.
    DbError error;
    // The folder is missing, so even the mode that creates files cannot make this one.
    const QString nowhere = QDir(m_db->folder()).filePath(QStringLiteral("none/Data.mdb"));
    QVERIFY(!DbConnection::open(nowhere, DbConnection::OpenMode::Create, &error));
    QVERIFY2(error.message.contains(QDir::toNativeSeparators(nowhere)), qPrintable(error.message));
    QVERIFY(!QFile::exists(nowhere));
}

// Each query has at most one "?", because the test below binds a single value.
void tst_Database::reportQueriesReadAnIndexAlone_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("sales_by_member_with_sums")
        << QStringLiteral("SELECT 会员名称, count(*), sum(书籍数量), sum(收入价格) FROM "
                          "tblBookSell GROUP BY 会员名称");
    QTest::newRow("purchase_lines_of_every_member")
        << QStringLiteral("SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间 FROM "
                          "tblBookSell ORDER BY 会员名称, 书籍类别");
    QTest::newRow("purchase_lines_of_one_member")
        << QStringLiteral("SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间 FROM "
                          "tblBookSell WHERE 会员名称 = ? ORDER BY 书籍类别");
    QTest::newRow("sales_by_category_with_sums")
        << QStringLiteral("SELECT 书籍类别, count(*), sum(书籍数量), sum(收入价格) FROM "
                          "tblBookSell GROUP BY 书籍类别");
    QTest::newRow("tally_of_one_group")
        << QStringLiteral("SELECT * FROM tblSellCount WHERE 会员单位名 = ? "
                          "ORDER BY 会员单位名, 图书类别");
    // SELECT * needs every column of tblBookSell from the index. A column added to the table must
    // be added to that index too, or this row fails.
    QTest::newRow("every_sale_by_member")
        << QStringLiteral("SELECT * From tblBookSell  ORDER BY 会员名称");
    QTest::newRow("group_of_a_member")
        << QStringLiteral("Select [会员单位] From [tblMember] Where 会员名称=?");
}

// Over a million sales a look-up into the table for every row, or a sort,
// costs seconds: the reports' queries are answered from an index in its order.
void tst_Database::reportQueriesReadAnIndexAlone()
{
    QFETCH(QString, sql);
    QString plan;
    {
        DbError error;
        DbStatement statement =
            m_db->connection().prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, &error);
        QVERIFY2(statement.isValid(), qPrintable(error.message));
        // The plan does not depend on the value, so any name will do. Queries without a
        // placeholder get nothing bound.
        if (sql.contains(u'?'))
            QVERIFY2(statement.bind({QStringLiteral("名")}, &error), qPrintable(error.message));
        // Column 3 of EXPLAIN QUERY PLAN is the text describing a step; the columns before it only
        // number and nest the steps.
        while (statement.step(&error) == DbStatement::Row)
            plan += statement.rawValue(3).toString() + u'\n';
        // The loop ends at the last row and on a failure alike; only the error tells which it was.
        QVERIFY2(!error.isError(), qPrintable(error.message));
    }
    // A covering index holds all the columns a query asks for, so the table is not visited. A TEMP
    // B-TREE in the plan would mean that SQLite sorts or groups the rows itself, because the index
    // does not supply their order.
    QVERIFY2(plan.contains(QStringLiteral("USING COVERING INDEX")), qPrintable(plan));
    QVERIFY2(!plan.contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan));
}

// Prepares twice as many different statements as the cache holds, with one look-up repeated
// between them. If the cache dropped by age alone, the look-up would be the first to go; because
// each use counts, it stays.
void tst_Database::statementCacheDropsTheLeastRecentlyUsed()
{
    DbConnection &connection = m_db->connection();
    // The statement is let go at the end of the lambda, so none is in use when the cache is asked
    // about it.
    const auto run = [&](const QString &sql) {
        DbError error;
        DbStatement statement = connection.prepare(sql, &error);
        QVERIFY2(statement.isValid(), qPrintable(error.message));
    };
    const auto text = [](int i) { return QStringLiteral("SELECT %1").arg(i); };
    const QString lookup = QStringLiteral("SELECT 会员单位 FROM tblMember WHERE 会员名称 = ?");
    // The look-up is the first in and is used again between the others.
    run(lookup);
    for (int i = 0; i < 2 * DbConnection::CacheSize; ++i) {
        run(text(i));
        // Asked before the look-up is run again, since running it would put it back and hide that
        // it had been dropped.
        QVERIFY2(connection.isCached(lookup), qPrintable(text(i)));
        run(lookup);
    }
    // The first of the numbered texts has been used once and long ago, so it is gone, while the
    // last one is still there.
    QVERIFY(!connection.isCached(text(0)));
    QVERIFY(connection.isCached(text(2 * DbConnection::CacheSize - 1)));
}

void tst_Database::semicolonsLeaveTheTextNotTheValues()
{
    clsCurrentDb db(m_db->path());
    QVERIFY(db.isOpen());
    // Blanks around the statement and the ";" at its end are accepted. The bound values hold a
    // ";", a quote and "--", which must come back untouched.
    QVERIFY2(db.ExeSql(QStringLiteral("  INSERT INTO tblBook (书籍名称, 备注) VALUES (?, ?);  "),
                       {QStringLiteral("a;b"), QStringLiteral("it's; --")}),
             qPrintable(db.lastError().message));
    auto rs =
        db.OpenRecordset(QStringLiteral("select 书籍名称, 备注 from tblBook where 书籍名称 = ?;"),
                         CursorType::Keyset, LockType::Optimistic, {QStringLiteral("a;b")});
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->value(1).toString(), QStringLiteral("it's; --"));
    // A second statement after a ";" cannot run: it is joined to the first and refused.
    QVERIFY(!db.ExeSql(QStringLiteral("DELETE FROM tblBook; DROP TABLE tblBook")));
    QCOMPARE(db.lastError().kind, DbError::Statement);
    // One row left shows that not even the DELETE in front of the ";" was carried out.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBook")), QVariant(qint64(1)));
}

void tst_Database::textsAreStoredVerbatim_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << QStringLiteral("O'Brien 的书");
    QTest::newRow("semicolon") << QStringLiteral("a;b;");
    QTest::newRow("dashes") << QStringLiteral("-- 不是注释");
    QTest::newRow("quotes") << QStringLiteral("\"双\" 'single' “中文”");
    QTest::newRow("injection") << QStringLiteral("'); DROP TABLE tblBook; --");
    // Characters that mean something in a LIKE or GLOB pattern or around a column name; bound as
    // values they are plain text.
    QTest::newRow("brackets") << QStringLiteral("[会员名称] %_*?");
    QTest::newRow("line_breaks") << QStringLiteral("第一行\r\n第二行\n");
    // Each of these characters takes two UTF-16 units in a QString and four bytes in UTF-8, so a
    // conversion unit by unit would break them.
    QTest::newRow("outside_bmp") << QStringLiteral("𠀀 😀");
}

// Writes the text into each text column of the whole schema and finds it again by equality, once
// with LookupField and once with a record set. The columns come from Schema::tables(), so a new
// text column is tested without a change here.
void tst_Database::textsAreStoredVerbatim()
{
    QFETCH(QString, text);
    clsCurrentDb db(m_db->path());
    for (const Schema::Table &table : Schema::tables()) {
        for (const Schema::Column &column : table.columns) {
            if (column.type != FieldType::Text && column.type != FieldType::LongText)
                continue;
            const QString where = u'[' + column.name + QStringLiteral("] = ?");
            // Only one column is named, so the others in the table must allow being left out. Each
            // round adds a row with the text in a different column, which is why the search below
            // finds exactly one.
            QVERIFY2(db.ExeSql(QStringLiteral("INSERT INTO [%1] ([%2]) VALUES (?)")
                                   .arg(table.name, column.name),
                               {text}),
                     qPrintable(db.lastError().message));
            QCOMPARE(LookupField(db, column.name, table.name, where, {text}), text);
            auto rs = db.OpenRecordset(QStringLiteral("select [%1] from [%2] where %3")
                                           .arg(column.name, table.name, where),
                                       CursorType::Keyset, LockType::Optimistic, {text});
            QVERIFY(rs);
            QCOMPARE(rs->recordCount(), 1);
            QCOMPARE(rs->value(0).toString(), text);
        }
    }
    // The number of tables is unchanged, so the text that looks like a DROP TABLE was only stored.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' "
                                         "AND name LIKE 'tbl%'")),
             QVariant(qint64(Schema::tables().size())));

    // And through the record set's own writes.
    auto rs = db.OpenRecordset(QStringLiteral("select * from tblMember"));
    QVERIFY(rs);
    QVERIFY(rs->addNew());
    // Sets all columns but the first, so each of them in tblMember has to take text.
    for (int c = 1; c < rs->fieldCount(); ++c)
        QVERIFY(rs->setValue(c, text));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    // Reads the rows again, so the comparison below is with what the database holds and not with
    // what was just set. The loop above left rows in tblMember too; the new one is the last.
    QVERIFY(rs->requery());
    QVERIFY(rs->moveLast());
    for (int c = 1; c < rs->fieldCount(); ++c)
        QCOMPARE(rs->value(c).toString(), text);
}

void tst_Database::textComparisonIgnoresLetterCase()
{
    clsCurrentDb db(m_db->path());
    QVERIFY(
        db.ExeSql(QStringLiteral("INSERT INTO tblUser (UserName, UserLevel) VALUES ('admin', 1)")));
    // Three names that are close but not equal: the one searched for, a longer one that begins
    // with it, and the same name in traditional characters. Ignoring letter case must not make any
    // two of them the same.
    QVERIFY(db.ExeSql(QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位) VALUES "
                                     "('张三', '一中'), ('张三丰', '武当'), ('張三', '繁体')")));
    QVERIFY(db.ExeSql(
        QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('Novel'), ('NOVEL')")));

    // The user is stored as "admin" and asked for as "ADMIN". LookupField gives the integer level
    // as text.
    QCOMPARE(LookupField(db, QStringLiteral("UserLevel"), QStringLiteral("tblUser"),
                         QStringLiteral("UserName=?"), {QStringLiteral("ADMIN")}),
             QStringLiteral("1"));
    auto users =
        db.OpenRecordset(QStringLiteral("Select * from tblUser Where UserName=?"),
                         CursorType::Keyset, LockType::Optimistic, {QStringLiteral("Admin")});
    QVERIFY(users);
    QCOMPARE(users->recordCount(), 1);
    QCOMPARE(LookupField(db, QStringLiteral("会员单位"), QStringLiteral("tblMember"),
                         QStringLiteral("会员名称=?"), {QStringLiteral("张三")}),
             QStringLiteral("一中"));
    auto groups = db.OpenRecordset(
        QStringLiteral("SELECT 书籍类别名称 FROM tblBookKind GROUP BY 书籍类别名称"));
    QVERIFY(groups);
    // GROUP BY follows the same rule as "=": Novel and NOVEL fall into one group.
    QCOMPARE(groups->recordCount(), 1);
    auto members = db.OpenRecordset(QStringLiteral("select * from tblMember"));
    QVERIFY(members);
    QVERIFY(members->setFilter(QStringLiteral("会员名称"), QStringLiteral("张三")));
    // The filter compares the whole text: 张三丰 begins with 张三 but is left out.
    QCOMPARE(members->recordCount(), 1);
}

void tst_Database::badValuesFailAndChangeNothing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("value");
    const QString book = QStringLiteral("INSERT INTO tblBook (书籍名称, 书籍数量) VALUES ('x', ?)");
    const QString price =
        QStringLiteral("INSERT INTO tblBook (书籍名称, 书籍单价) VALUES ('x', ?)");
    const QString sale =
        QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间) VALUES ('x', ?)");
    const QString note =
        QStringLiteral("INSERT INTO tblMemberNote (会员名, 全部会员提醒) VALUES ('x', ?)");
    QTest::newRow("text_into_integer") << book << QVariant(QStringLiteral("十本"));
    QTest::newRow("fraction_into_integer") << book << QVariant(1.5);
    // 3000000000 is beyond a 32-bit integer, whose largest value is 2147483647, though it fits the
    // qint64 that carries it.
    QTest::newRow("integer_out_of_range") << book << QVariant(qint64(3000000000));
    QTest::newRow("text_into_money") << price << QVariant(QStringLiteral("很贵"));
    // A text is refused for money even when it reads as a number; the schema test above binds a
    // Currency instead.
    QTest::newRow("decimal_text_into_money") << price << QVariant(QStringLiteral("12.5"));
    // The form is right but the day does not exist: February 2024 has 29 days.
    QTest::newRow("date_that_is_not_a_date")
        << sale << QVariant(QStringLiteral("2024-02-30 00:00:00"));
    QTest::newRow("words_for_a_date") << sale << QVariant(QStringLiteral("明天"));
    QTest::newRow("date_without_time") << sale << QVariant(QStringLiteral("2024-02-03"));
    QTest::newRow("yes_no_of_two") << note << QVariant(2);
    // Half of a surrogate pair followed by an ordinary character is not valid UTF-16 and has no
    // UTF-8 form, so the text cannot be stored as it is.
    QTest::newRow("lone_surrogate")
        << QStringLiteral("INSERT INTO tblBook (书籍名称) VALUES (?)")
        << QVariant(QStringLiteral("红楼") + QChar(0xD800) + QStringLiteral("梦"));
}

void tst_Database::badValuesFailAndChangeNothing()
{
    QFETCH(QString, sql);
    QFETCH(QVariant, value);
    clsCurrentDb db(m_db->path());
    QVERIFY(!db.ExeSql(sql, {value}));
    // The kind is BadValue rather than Statement, so a caller can tell a value that does not fit
    // from SQL that does not run.
    QCOMPARE(db.lastError().kind, DbError::BadValue);
    QVERIFY(!db.lastError().message.isEmpty());
    // The INSERTs go to three different tables; one sum over all of them shows that no row was
    // added, whichever table it was.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT (SELECT count(*) FROM tblBook) + "
                                         "(SELECT count(*) FROM tblBookSell) + "
                                         "(SELECT count(*) FROM tblMemberNote)")),
             QVariant(qint64(0)));
}

// Every row is read, or the reading stops at the row whose step fails or that
// the caller declines; either failure is told, with its reason.
void tst_Database::forEachRowStopsAtTheFirstFailure_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("declineAt");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QList<qint64>>("read");
    // The third row's value overflows, which the engine finds only at that step.
    const QString overflow = QStringLiteral("abs(-9223372036854775807 - 1)");
    QTest::newRow("all_rows") << QStringLiteral("3") << 0 << true << QList<qint64>{1, 2, 3};
    // The smallest 64-bit integer has no positive counterpart, so abs() of it is an error in
    // SQLite. UNION ALL hands out its parts in turn, so 1 and 2 are read before the third step
    // fails.
    QTest::newRow("failing_step") << overflow << 0 << false << QList<qint64>{1, 2};
    QTest::newRow("caller_declines") << QStringLiteral("3") << 2 << false << QList<qint64>{1, 2};
}

void tst_Database::forEachRowStopsAtTheFirstFailure()
{
    QFETCH(QString, last);
    QFETCH(int, declineAt);
    QFETCH(bool, succeeds);
    QFETCH(QList<qint64>, read);
    DbError error;
    DbStatement statement = m_db->connection().prepare(
        QStringLiteral("SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT %1").arg(last), &error);
    QVERIFY2(statement.isValid(), qPrintable(error.message));
    QList<qint64> values;
    const bool done = ForEachRow(statement, &error, [&] {
        values << statement.rawValue(0).toLongLong();
        // The value is added before the test, so the declined row counts as read: with declineAt 2
        // the list is 1, 2. With 0 the sizes never match and no row is declined.
        if (values.size() == declineAt)
            return SetDbError(&error, DbError::Refused, QStringLiteral("不要了"));
        return true;
    });
    QCOMPARE(done, succeeds);
    QCOMPARE(values, read);
    // A false result and a set error go together, whether the engine or the caller stopped the
    // reading.
    QCOMPARE(error.isError(), !succeeds);
    if (declineAt > 0)
        QCOMPARE(error.message, QStringLiteral("不要了"));
}

// The work ignores the results of its statements and returns true, and still nothing may be
// committed: the failed statement settles the outcome of the transaction.
void tst_Database::transactionRunsNothingAfterAFailingStatement()
{
    clsCurrentDb db(m_db->path());
    bool laterRan = false;
    const bool ok = db.transaction([&] {
        db.ExeSql(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('甲')"));
        db.ExeSql(QStringLiteral("INSERT INTO tblBook (书籍数量) VALUES (?)"),
                  {QStringLiteral("abc")});
        // A caller that does not look at the result still writes nothing more.
        laterRan =
            db.ExeSql(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('乙')"));
        return true;
    });
    QVERIFY(!ok);
    QVERIFY(!laterRan);
    // The reason kept is that of the statement which failed first; the refusal of the later one
    // does not replace it.
    QCOMPARE(db.lastError().kind, DbError::BadValue);
    // The row 甲, written before the failure, was rolled back too.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookKind")), QVariant(qint64(0)));
    // The connection works normally afterwards.
    QVERIFY(db.ExeSql(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('丙')")));
}

void tst_Database::transactionCommitsWhenWorkSucceeds()
{
    clsCurrentDb db(m_db->path());
    // Takes 2 from a stock of 5, on condition that so many are there. An UPDATE that matches no
    // row still succeeds, so changedRows() is what tells whether the stock was enough.
    QVERIFY(db.transaction([&] {
        return db.ExeSql(
                   QStringLiteral("INSERT INTO tblBook (书籍名称, 书籍数量) VALUES ('书', 5)")) &&
               db.ExeSql(
                   QStringLiteral("UPDATE tblBook SET 书籍数量 = 书籍数量 - ? WHERE 书籍名称 = ? "
                                  "AND 书籍数量 >= ?"),
                   {2, QStringLiteral("书"), 2}) &&
               db.changedRows() == 1;
    }));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook")), QVariant(qint64(3)));
    // Work that refuses (no failing statement) rolls back with no error.
    QVERIFY(!db.transaction([&] {
        db.ExeSql(QStringLiteral("DELETE FROM tblBook"));
        return false;
    }));
    // A refusal without a reason leaves the error at None. The caller has to go by the false
    // result and cannot rely on lastError() for it.
    QCOMPARE(db.lastError().kind, DbError::None);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBook")), QVariant(qint64(1)));
}

void tst_Database::transactionGivesTheWorksOwnReason()
{
    clsCurrentDb db(m_db->path());
    // Work that takes a DbError can say why it refuses. SetDbError returns false, so setting the
    // reason and ending the work are one statement.
    QVERIFY(!db.transaction([&](DbError *error) {
        db.ExeSql(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('甲')"));
        return SetDbError(error, DbError::Refused, QStringLiteral("库存不足"));
    }));
    QCOMPARE(db.lastError().kind, DbError::Refused);
    QCOMPARE(db.lastError().message, QStringLiteral("库存不足"));
    // The INSERT had succeeded by itself; the refusal after it took it back.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookKind")), QVariant(qint64(0)));
}

void tst_Database::transactionBusyAtCommitRunsTheWorkAgain()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('旧')")));
    clsCurrentDb db(m_db->path());
    // A short wait, so that the first commit soon gives up on the reader.
    db.setBusyTimeout(20);
    // Another connection is in the middle of reading: the first commit cannot
    // take the file. It finishes while the work runs the second time.
    TestDb::Hold reader = m_db->holdRead(QStringLiteral("tblBookKind"));
    // While a read is open on the file, SQLite lets another connection prepare changes but not
    // commit them. The INSERT of the first run therefore works and the commit is Busy.
    QVERIFY(reader.isValid());
    int runs = 0;
    QList<qint64> handedOut;
    QVERIFY2(db.transaction([&](DbError *) {
        ++runs;
        // Ends the read during the second run, before its commit.
        if (runs == 2)
            reader.reset();
        // The work may run more than once, so whatever it collects outside itself has to start
        // afresh each time. Without this the ID of the run that was rolled back would stay in the
        // list.
        handedOut.clear();
        if (!db.ExeSql(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('新')")))
            return false;
        handedOut << db.connection()->lastInsertId();
        return true;
    }),
             qPrintable(db.lastError().message));
    QCOMPARE(runs, 2);
    // There is one new row, not two, and its ID is the one handed out by the run that was
    // committed. value(0) gives 0 for an empty list, so a missing ID shows as a difference instead
    // of stopping the program.
    QCOMPARE(
        m_db->dump(QStringLiteral("SELECT ID, 书籍类别名称 FROM tblBookKind ORDER BY ID")),
        (QStringList{QStringLiteral("1|旧"), QStringLiteral("%1|新").arg(handedOut.value(0))}));
    QCOMPARE(handedOut.size(), 1);
}

void tst_Database::fileGoneWhileOpenIsToldAsGone_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("moved") << "moved";
    QTest::newRow("replaced_by_a_copy") << "replaced";
}

void tst_Database::fileGoneWhileOpenIsToldAsGone()
{
    // Not a matter of permissions: the person learns that the file is no
    // longer where the program opened it.
    QFETCH(QString, what);
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('旧')")));
    clsCurrentDb db(m_db->path());
    QVERIFY(db.isOpen());
    // The record set is filled while the file is still in place, so there is a row to edit after
    // it has gone.
    auto rs =
        db.OpenRecordset(QStringLiteral("select ID,书籍类别名称 from tblBookKind Order by ID"));
    QVERIFY(rs);
    const QString path = m_db->path();
    const QString other = path + QStringLiteral(".other");
    if (what == u"deleted") {
        QVERIFY(QFile::remove(path));
    } else if (what == u"moved") {
        QVERIFY(QFile::rename(path, other));
    } else {
        // Afterwards a file with the same name and the same content is at the path, but it is not
        // the one the connection has open. Checking that the path exists or comparing bytes would
        // not notice.
        QVERIFY(QFile::copy(path, other));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(other, path));
    }

    // Changes only the record set's current row, so it succeeds without the file; update() is the
    // step that writes.
    QVERIFY(rs->setValue(1, QStringLiteral("新")));
    QVERIFY(!rs->update());
    const DbError error = rs->lastError();
    // The message must give the cause and say that nothing was saved, and must not speak of
    // permissions.
    QVERIFY2(error.message.contains(QStringLiteral("被删除、移走或换成了别的文件")) &&
                 error.message.contains(QStringLiteral("没有保存")) &&
                 !error.message.contains(QStringLiteral("权限")),
             qPrintable(error.message));
    // A statement run directly is told the same cause as the record set's update.
    QVERIFY(!db.ExeSql(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('又一个')")));
    QVERIFY2(db.lastError().message.contains(QStringLiteral("被删除、移走或换成了别的文件")),
             qPrintable(db.lastError().message));
    // The text entered stays in the record set after the failed update, so it is not lost to the
    // user.
    QCOMPARE(rs->value(1).toString(), QStringLiteral("新"));
    // Only the moved case still has this file; in the others the call finds nothing to remove.
    QFile::remove(other);
}

QTEST_GUILESS_MAIN(tst_Database)
#include "tst_database.moc"
