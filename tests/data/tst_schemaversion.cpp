/*
 * Checks the tables, indexes and views of a new database, the upgrade of older ones and the
 * refusal of files that must not be opened. Upgrade tests mostly take a database of the present
 * schema, remove or narrow what later versions brought, and set its version number back.
 * Constructing a clsCurrentDb on it then upgrades it during the opening, so the older state has to
 * be complete by then. Afterwards ReadsCurrent checks the recorded version, and queries compare
 * rows and indexes with those noted earlier or with a new database.
 */
#include "BookCodes.h"
#include "DbConnection.h"
#include "LocalCopy.h"
#include "RecordSet.h"
#include "Schema.h"
#include "SchemaVersion.h"
#include "StockLedger.h"
#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The cases of a file's own form; the run against a server leaves them out.
#define FILE_ONLY()                                                                                \
    if (!TestDb::serverConnection().isEmpty())                                                     \
    QSKIP("a file's own form")

namespace {

// Marks the shop's database as an older version wrote it, for its upgrade
// on the next opening.
bool MarkVersion(TestDb &shop, int version)
{
    return shop.exec(shop.isServer()
                         ? QStringLiteral("UPDATE vellomar_version SET version = %1").arg(version)
                         : QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Whether the open database holds the present schema; why not in *error.
bool ReadsCurrent(DbConnection &connection, DbError *error)
{
    // error must point to a DbError, since a differing version writes its message there. When the
    // read itself fails, the error is left as SchemaVersion::read set it.
    SchemaVersion::FileVersion version;
    if (!SchemaVersion::read(connection, &version, error))
        return false;
    if (version.kind == SchemaVersion::FileKind::Current)
        return true;
    error->message = QStringLiteral("the database reads as version %1, not the present %2")
                         .arg(version.version)
                         .arg(SchemaVersion::Current);
    return false;
}

} // namespace

// The schema as this version writes it, the version it records, and what
// happens to files of other versions and of other programs when they are opened.
// The cases of both engines run against a file and, in the server run, a server.
class tst_SchemaVersion : public QObject
{
    Q_OBJECT

private slots:
    void columnsOfEveryTable_data();
    void columnsOfEveryTable();
    void newFileIsCurrentAndMarked();
    void previousVersionIsBackedUpAndUpgradedKeepingItsData_data();
    void previousVersionIsBackedUpAndUpgradedKeepingItsData();
    void versionTwoGetsTheReturnsTable();
    void versionFiveGetsTheWholeSalesIndex();
    void versionSixRecordsASaleWithALongNote();
    void versionEightGetsTheCodesTableKeepingEveryRow();
    void versionNineGetsTheIndexesOfTheCharts();
    void versionTenGetsReceiptsAndPaymentKinds();
    void versionElevenGetsTheLedgerWithEachBooksOpeningStock();
    void versionThirteenGetsTheTrailAndTheReorderLevels();
    void changeNumbersOnAServer_data();
    void changeNumbersOnAServer();
    void viewsShowMoneyAsDecimals_data();
    void viewsShowMoneyAsDecimals();
    void viewsAreReadOnly();
    void refusesAndLeavesUnchanged_data();
    void refusesAndLeavesUnchanged();
};

// The tag of each row is the table's name, which the test puts into its query. An entry is the
// column's name and declared type, with the word key added for the primary key, in the order of
// the table.
void tst_SchemaVersion::columnsOfEveryTable_data()
{
    // As the tables are defined for the shop: key, text and long text, integer,
    // decimal and money as exact ten-thousandths, date/time as its text, yes/no as 0/1.
    QTest::addColumn<QStringList>("columns");
    // No entry here is marked as key: this table has no primary key column, like tblSellCount and
    // tblReceiptLine below.
    QTest::newRow("tblUser") << QStringList{"UserName TEXT", "Password TEXT", "UserID TEXT",
                                            "UserLevel INTEGER", "PurView TEXT"};
    QTest::newRow("tblBookKind") << QStringList{"ID INTEGER key", "书籍类别名称 TEXT"};
    QTest::newRow("tblBook") << QStringList{"ID INTEGER key",   "备注 TEXT",
                                            "书籍类别 TEXT",    "书籍名称 TEXT",
                                            "书籍数量 INTEGER", "书籍单价 INTEGER"};
    QTest::newRow("tblStep") << QStringList{"ID INTEGER key", "备注 TEXT", "等级打折率 INTEGER",
                                            "等级名称 TEXT"};
    QTest::newRow("tblUnit") << QStringList{"ID INTEGER key", "单位法人 TEXT", "单位名称 TEXT",
                                            "地址 TEXT",      "电话 TEXT",     "法人电话 TEXT"};
    QTest::newRow("tblMember") << QStringList{"ID INTEGER key", "备注 TEXT",     "会员单位 TEXT",
                                              "会员等级 TEXT",  "会员名称 TEXT", "年龄 TEXT",
                                              "手机 TEXT",      "邮箱 TEXT",     "宅电 TEXT",
                                              "职务 TEXT",      "住址 TEXT"};
    QTest::newRow("tblMemberNote") << QStringList{
        "ID INTEGER key", "会员名 TEXT", "全部会员提醒 INTEGER", "提醒内容 TEXT", "提醒日期 TEXT"};
    QTest::newRow("tblBookSell") << QStringList{
        "ID INTEGER key",   "会员名称 TEXT",    "卖书时间 TEXT", "书籍类别 TEXT",   "书籍名称 TEXT",
        "书籍数量 INTEGER", "收入价格 INTEGER", "备注 TEXT",     "CurrentUser TEXT"};
    QTest::newRow("tblSellCount") << QStringList{"会员名 TEXT", "图书类别 TEXT", "会员单位名 TEXT"};
    QTest::newRow("tblBookReturn")
        << QStringList{"ID INTEGER key", "销售ID INTEGER", "退货数量 INTEGER", "退款金额 INTEGER",
                       "退货时间 TEXT",  "退货原因 TEXT",  "作废 INTEGER",     "CurrentUser TEXT"};
    QTest::newRow("tblBookCode") << QStringList{"ID INTEGER key", "书籍ID INTEGER", "条码 TEXT",
                                                "未校验 INTEGER"};
    QTest::newRow("tblReceipt") << QStringList{
        "ID INTEGER key", "卖书时间 TEXT",    "会员名称 TEXT",
        "会员等级 TEXT",  "CurrentUser TEXT", "合计金额 INTEGER",
        "付款方式 TEXT",  "实收金额 INTEGER", "找零金额 INTEGER"};
    QTest::newRow("tblReceiptLine") << QStringList{"小票ID INTEGER", "销售ID INTEGER",
                                                   "书籍单价 INTEGER", "等级打折率 INTEGER"};
    QTest::newRow("tblPayKind") << QStringList{"ID INTEGER key", "付款方式 TEXT", "现金 INTEGER"};
    QTest::newRow("tblAudit") << QStringList{"ID INTEGER key", "操作时间 TEXT", "操作用户 TEXT",
                                             "操作 TEXT",      "表名 TEXT",     "记录ID INTEGER",
                                             "记录名称 TEXT",  "修改前 TEXT",   "修改后 TEXT"};
    QTest::newRow("tblBookReorder")
        << QStringList{"ID INTEGER key", "书籍ID INTEGER", "预警数量 INTEGER"};
    QTest::newRow("tblKindReorder")
        << QStringList{"ID INTEGER key", "书籍类别名称 TEXT", "预警数量 INTEGER"};
}

void tst_SchemaVersion::columnsOfEveryTable()
{
    FILE_ONLY();
    QFETCH(QStringList, columns);
    TestDb db;
    QVERIFY(db.isValid());
    // Builds one text per column: ID, with pk 1, becomes "ID INTEGER key", and 备注, with pk 0,
    // becomes "备注 TEXT". Sorting by cid gives the order in which the table declares them, so a
    // column in another place fails too.
    const QStringList found =
        db.dump(QStringLiteral("SELECT name || ' ' || type || CASE pk WHEN 1 THEN ' key' ELSE '' "
                               "END FROM pragma_table_info('%1') ORDER BY cid")
                    .arg(QLatin1String(QTest::currentDataTag())));
    QCOMPARE(found, columns);
}

void tst_SchemaVersion::newFileIsCurrentAndMarked()
{
    FILE_ONLY();
    TestDb db;
    QVERIFY(db.isValid());
    DbError error;
    QVERIFY_DB(ReadsCurrent(db.connection(), &error), error);
    // Both numbers are fields of the SQLite file header, so they can be read without touching a
    // table.
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version")),
             QVariant(qint64(SchemaVersion::Current)));
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA application_id")),
             QVariant(qint64(SchemaVersion::ApplicationId)));
}

void tst_SchemaVersion::previousVersionIsBackedUpAndUpgradedKeepingItsData_data()
{
    // Besides the file as it was made: the older program let a shop keep the
    // same book twice and sell below zero; such files open and keep their rows.
    QTest::addColumn<QString>("setup");
    // The first three parts of the totals query: number of sales and their sum in ten-thousandths,
    // number of tally rows, and copies in stock. 300/285913500 is 300 sales worth 28591.35.
    QTest::addColumn<QString>("expected");
    QTest::newRow("as_made") << QString() << QStringLiteral("300/285913500 300 1391");
    // Adds book 1 a second time with 68 copies below zero, so the stock falls from 1391 to 1323
    // while the sales stay as they are.
    QTest::newRow("a_book_twice_and_a_stock_below_zero")
        << QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) SELECT "
                          "书籍类别, 书籍名称, -68, 书籍单价 FROM tblBook WHERE ID = 1")
        << QStringLiteral("300/285913500 300 1323");
}

// Follows one old file through the upgrade: its data, its indexes, the rules that apply to later
// writes, and the backup made beforehand.
void tst_SchemaVersion::previousVersionIsBackedUpAndUpgradedKeepingItsData()
{
    FILE_ONLY();
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    // A shop's file as the version before schema versions wrote it (init, then demo).
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.mdb"));
    QVERIFY(QFile::copy(QStringLiteral(FIXTURES "/Data-version1.mdb"), path));
    // QFile::copy takes the permissions over as well, so a copy of a write-protected fixture could
    // not be upgraded without this.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // The setup goes through a plain DbConnection because its row breaks rules that hold after the
    // upgrade; opened by clsCurrentDb, the file would refuse it. The connection closes at the end
    // of this block, before the shop opens the file.
    if (!setup.isEmpty()) {
        DbError error;
        auto raw = DbConnection::open(path, DbConnection::OpenMode::Existing, &error);
        QVERIFY_DB(raw && raw->exec(setup, {}, &error), error);
    }
    // Gives one line of five parts parted by spaces: sales count and sum, tally rows, copies in
    // stock, member names, number of users.
    const QString totals = QStringLiteral(
        "SELECT (SELECT count(*) || '/' || sum(收入价格) FROM tblBookSell) || ' ' || (SELECT "
        "count(*) FROM tblSellCount) || ' ' || (SELECT sum(书籍数量) FROM tblBook) || ' ' || "
        "(SELECT group_concat(会员名称) FROM tblMember) || ' ' || (SELECT count(*) FROM tblUser)");

    // The constructor upgrades the file; everything after it sees the present schema.
    clsCurrentDb db(path);
    QVERIFY_DB(db.isOpen(), db.lastError());
    auto rs = db.OpenRecordset(totals);
    QVERIFY_DB(rs != nullptr, db.lastError());
    const QString after = rs->value(0).toString();
    // Only the first three parts have fixed expected values. The member names and the number of
    // users are compared with the backup at the end.
    QCOMPARE(after.section(u' ', 0, 2), expected);

    DbError error;
    QVERIFY_DB(ReadsCurrent(*db.connection(), &error), error);
    // Every index of this version is there.
    auto indexes = db.OpenRecordset(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE "
                       "'tbl%'"));
    QVERIFY_DB(indexes != nullptr, db.lastError());
    QCOMPARE(indexes->value(0).toLongLong(), qint64(Schema::indexStatements().size()));

    // The rules of a book hold from now on, refused in the same words as in a new file.
    QVERIFY(!db.ExeSql(QStringLiteral("UPDATE tblBook SET 书籍数量 = -1 WHERE ID = 2")));
    QCOMPARE(db.lastError().message, QStringLiteral("“书籍数量”的值不在允许的范围内,没有保存。"));
    // Copies category and title of book 2; the price and the number of copies are acceptable, so
    // the repeated pair alone is the reason for the refusal.
    QVERIFY(!db.ExeSql(
        QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                       "SELECT 书籍类别, 书籍名称, 1, 书籍单价 FROM tblBook WHERE ID = 2")));
    QCOMPARE(db.lastError().message,
             QStringLiteral("已经有一行的“书籍类别”和“书籍名称”与它相同,没有保存。"));
    // Zero is the lowest stock allowed, one above the value refused before.
    QVERIFY_DB(db.ExeSql(QStringLiteral("UPDATE tblBook SET 书籍数量 = 0 WHERE ID = 2")),
               db.lastError());

    // The copy taken before the upgrade is the old file, whole.
    const QStringList backups = QDir(dir.filePath(QStringLiteral("备份")))
                                    .entryList({QStringLiteral("Data-升级前-第1版-*.mdb")});
    QCOMPARE(backups.size(), 1);
    clsCurrentDb before(dir.filePath(QStringLiteral("备份/") + backups.first()));
    // (opening it upgrades it as well: it is a shop file of version 1)
    auto old = before.OpenRecordset(totals);
    QVERIFY_DB(old != nullptr, before.lastError());
    // Compares all five parts, so the backup held the same sales, stock, members and users as the
    // upgraded file, including the row added by the setup.
    QCOMPARE(old->value(0).toString(), after);
}

// The file keeps the tables that versions after 2 brought, apart from the returns, so the later
// upgrade steps also have to cope with finding their tables in place.
void tst_SchemaVersion::versionTwoGetsTheReturnsTable()
{
    FILE_ONLY();
    // A file of version 2: the present schema without the returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.mdb"));
    {
        // The block closes the connection before the shop opens the same file.
        DbError error;
        std::shared_ptr<DbConnection> made = Schema::createDatabase(path, &error);
        QVERIFY_DB(made != nullptr, error);
        for (const char *statement :
             {"DROP TABLE tblBookReturn", "PRAGMA user_version = 2",
              "INSERT INTO tblBookSell (会员名称, 书籍数量, 收入价格) VALUES ('张三', 2, 50000)"})
            QVERIFY_DB(made->exec(QString::fromUtf8(statement), {}, &error), error);
    }
    clsCurrentDb db(path);
    QVERIFY_DB(db.isOpen(), db.lastError());
    DbError error;
    QVERIFY_DB(ReadsCurrent(*db.connection(), &error), error);
    auto rs = db.OpenRecordset(QStringLiteral(
        "SELECT (SELECT count(*) FROM tblBookSell) || ' ' || (SELECT count(*) FROM "
        "tblBookReturn) || ' ' || (SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
        "tbl_name = 'tblBookReturn')"));
    QVERIFY_DB(rs != nullptr, db.lastError());
    // One sale kept, no returns yet, and as many indexes on the new table as the schema lists for
    // it.
    QCOMPARE(rs->value(0).toString(),
             QStringLiteral("1 0 %1").arg(Schema::table(u"tblBookReturn")->indexes.size()));
    // The pattern asks for version 2 in the name: the backup is named after the version found, not
    // the one written.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("备份")))
                 .entryList({QStringLiteral("Data-升级前-第2版-*.mdb")})
                 .size(),
             1);
}

void tst_SchemaVersion::versionFiveGetsTheWholeSalesIndex()
{
    FILE_ONLY();
    // A file of version 5: its index of sales by member lacks the note and the user.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.mdb"));
    // The inner query sorts the names before they are joined, so two files with the same indexes
    // give the same text whatever the order in which they were made.
    const QString indexes = QStringLiteral(
        "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = "
        "'index' AND tbl_name = 'tblBookSell' ORDER BY name)");
    QString present;
    {
        DbError error;
        std::shared_ptr<DbConnection> made = Schema::createDatabase(path, &error);
        QVERIFY_DB(made != nullptr, error);
        {
            // The statement is stepped to its row and not to its end, so it is still reading. Its
            // own block finishes it before the DROP INDEX below, which SQLite refuses while a
            // query is running on the connection.
            DbStatement names = made->prepare(indexes, &error);
            QVERIFY_DB(names.isValid() && names.step(&error) == DbStatement::Row, error);
            present = names.rawValue(0).toString();
        }
        // Puts the narrower index in place of the wide one and sets the version back, leaving
        // everything else as a new file has it.
        for (const char *statement :
             {"DROP INDEX \"tblBookSell_会员名称_书籍类别_书籍名称_书籍数量_卖书时间_收入价格_备注_"
              "CurrentUser\"",
              "CREATE INDEX \"tblBookSell_会员名称_书籍类别_书籍名称_书籍数量_卖书时间_收入价格\" "
              "ON tblBookSell (会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间, 收入价格)",
              "PRAGMA user_version = 5"})
            QVERIFY_DB(made->exec(QString::fromUtf8(statement), {}, &error), error);
    }
    clsCurrentDb db(path);
    QVERIFY_DB(db.isOpen(), db.lastError());
    auto rs = db.OpenRecordset(indexes);
    QVERIFY_DB(rs != nullptr, db.lastError());
    // Equal names mean both that the wide index is back and that the narrow one has gone; an index
    // left over would lengthen the list.
    QCOMPARE(rs->value(0).toString(), present);
    DbError error;
    QVERIFY_DB(ReadsCurrent(*db.connection(), &error), error);
}

// A note of a few thousand characters that do not compress: a server refuses
// an index entry above about 2.7 kB, and the index of sales by member of
// version 6 held the note. Its upgrade takes the note out of that index on a
// server; a file keeps the index whole, its list of every sale reads it alone.
void tst_SchemaVersion::versionSixRecordsASaleWithALongNote()
{
    TestDb shop;
    QVERIFY(shop.isValid());
    QString note;
    // A fixed start makes the same note on every run. The product wraps at 32 bits by design, and
    // the upper 16 bits choose one of 20000 characters from U+4E00 on: the first step gives
    // 1103527590, whose upper half is 16838, so the note starts with U+8FC6.
    quint32 next = 1;
    // 3000 characters of three bytes each in UTF-8 are 9000 bytes, well above the limit of an
    // index entry even before the other columns are added.
    for (int i = 0; i < 3000; ++i) {
        next = next * 1103515245u + 12345u;
        note += QChar(char16_t(0x4E00 + (next >> 16) % 20000));
    }
    const QString sale = QStringLiteral(
        "INSERT INTO tblBookSell (会员名称, 书籍类别, 书籍名称, 书籍数量, 收入价格, 备注) "
        "VALUES ('张三', '小说', '围城', 1, 290000, ?)");
    // Counts the indexes on sales whose definition mentions the note. The server's catalogue holds
    // the table name in lower case, because names written without quotes are folded there.
    const QString noteIndexed =
        shop.isServer()
            ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = 'tblbooksell' AND "
                             "indexdef LIKE '%备注%'")
            : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                             "tbl_name = 'tblBookSell' AND sql LIKE '%备注%'");
    // Goes through quotedName because the name has capital letters, which a server would fold
    // without quotes. The index is dropped and made again under this same name.
    const QString whole = shop.connection().quotedName(
        QStringLiteral("tblBookSell_会员名称_书籍类别_书籍名称_书籍数量_卖书时间_收入价格_备注_"
                       "CurrentUser"));
    // The database as version 6 made it.
    QVERIFY(shop.exec(QStringLiteral("DROP INDEX ") + whole));
    QVERIFY(
        shop.exec(QStringLiteral("CREATE INDEX %1 ON tblBookSell (会员名称, 书籍类别, 书籍名称, "
                                 "书籍数量, 卖书时间, 收入价格, 备注, CurrentUser)")
                      .arg(whole)));
    QVERIFY(MarkVersion(shop, 6));
    DbError error;
    // Shows that the older index really does refuse the note; otherwise the sale after the upgrade
    // would prove nothing. The refused statement leaves no row behind.
    if (shop.isServer())
        QVERIFY(!shop.connection().exec(sale, {note}, &error));

    clsCurrentDb db(shop.target());
    QVERIFY_DB(db.isOpen(), db.lastError());
    QVERIFY_DB(ReadsCurrent(*db.connection(), &error), error);
    // None on a server, where the upgrade takes the note out; one in a file, where the index stays
    // whole.
    QCOMPARE(shop.scalar(noteIndexed), QVariant(qint64(shop.isServer() ? 0 : 1)));
    QVERIFY_DB(db.ExeSql(sale, {note}), db.lastError());
    // The query has no condition, as the table holds just the one sale stored after the upgrade.
    // Comparing the whole text would show a shortened note.
    QCOMPARE(shop.scalar(QStringLiteral("SELECT 备注 FROM tblBookSell")).toString(), note);
    // A new database has the same indexes.
    TestDb made;
    // Upgraded and newly made databases must agree, or the two would behave differently with the
    // same long note.
    QVERIFY(made.isValid());
    QCOMPARE(made.scalar(noteIndexed), shop.scalar(noteIndexed));
}

// A shop of version 8, a row in every table, gets the table of the books'
// codes; every row of the other tables is as it was.
void tst_SchemaVersion::versionEightGetsTheCodesTableKeepingEveryRow()
{
    TestDb shop;
    QVERIFY(shop.isValid());
    // Gives every table older than version 9 at least one row, so that the comparison after the
    // upgrade has something to compare in each.
    for (const char *statement :
         {"INSERT INTO tblUser (UserName, Password, UserID, UserLevel, PurView) VALUES ('admin', "
          "'x', '1', 1, '1111111')",
          "INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')",
          "INSERT INTO tblBook (备注, 书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES ('旧版', "
          "'小说', "
          "'围城', 3, 125000)",
          "INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES ('小说', '红楼梦', "
          "0, 598000)",
          "INSERT INTO tblStep (等级打折率, 等级名称) VALUES (8500, '金卡会员')",
          "INSERT INTO tblUnit (单位名称, 地址) VALUES ('星光中学', '城南路 10 号')",
          "INSERT INTO tblMember (会员单位, 会员等级, 会员名称) VALUES ('星光中学', '金卡会员', "
          "'张三')",
          "INSERT INTO tblMemberNote (会员名, 全部会员提醒, 提醒内容, 提醒日期) VALUES ('张三', 0, "
          "'续卡', '2024-03-05 00:00:00')",
          "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格) "
          "VALUES ('张三', '2024-03-05 14:30:00', '小说', '围城', 2, 212500)",
          "INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) VALUES ('张三', '小说', "
          "'星光中学')",
          "INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, 退货时间) VALUES (1, 1, 106250, "
          "'2024-03-06 09:00:00')"})
        QVERIFY(shop.exec(QString::fromUtf8(statement)));
    // Sorts by the first two columns instead of by ID, because tables such as tblUser and
    // tblSellCount have none.
    const auto rows = [&](const Schema::Table &t) {
        return shop.dump(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(t.name));
    };
    QHash<QString, QStringList> before;
    for (const Schema::Table &t : Schema::tables()) {
        // Leaves out what came with version 9 or later, which a shop of version 8 could not have
        // filled.
        if (t.since < 9) {
            before.insert(t.name, rows(t));
            // Two empty lists would compare as equal, so a table without a row here fails the test
            // instead of passing unnoticed.
            QVERIFY2(!before[t.name].isEmpty(), qPrintable(t.name));
        }
    }
    // The database as version 8 made it.
    QVERIFY(shop.exec(QStringLiteral("DROP TABLE tblBookCode")));
    QVERIFY(MarkVersion(shop, 8));

    clsCurrentDb db(shop.target());
    QVERIFY_DB(db.isOpen(), db.lastError());
    DbError error;
    QVERIFY_DB(ReadsCurrent(*db.connection(), &error), error);
    for (const Schema::Table &t : Schema::tables()) {
        if (t.since < 9)
            QCOMPARE(rows(t), before.value(t.name));
    }
    // Counts the indexes the schema asks for and not those the engine adds: on a server the one of
    // the primary key is excluded by name, in a file the automatic ones are those without an SQL
    // text.
    const QString indexes =
        shop.isServer()
            ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = 'tblbookcode' AND "
                             "indexname <> 'tblbookcode_pkey'")
            : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                             "tbl_name = 'tblBookCode' AND sql IS NOT NULL");
    const Schema::Table *codes = Schema::table(u"tblBookCode");
    // The schema lists plain and unique indexes apart, while the catalogue counts them together.
    QCOMPARE(shop.scalar(indexes).toLongLong(),
             qint64(codes->indexes.size() + codes->uniqueIndexes.size()));
    // The new table works as a new database's does.
    const qint64 book =
        shop.scalar(QStringLiteral("SELECT ID FROM tblBook WHERE 书籍名称 = '围城'")).toLongLong();
    // The code is stored without hyphens and looked up with them; both forms have to lead to the
    // same book, so the lookup cannot be a bare comparison of the typed text.
    QVERIFY_DB(AddBookCode(db, book, QStringLiteral("9787020090006"), false, &error), error);
    const QList<CodedBook> found = BooksOfCode(db, QStringLiteral("978-7-02-009000-6"), &error);
    QVERIFY_DB(found.size() == 1, error);
    QCOMPARE(found[0].title, QStringLiteral("围城"));
}

// The charts sum sales by day and by book from two indexes that hold the
// copies and amounts; a database of version 9 has the narrower ones and gets
// the same indexes a new database has.
void tst_SchemaVersion::versionNineGetsTheIndexesOfTheCharts()
{
    TestDb shop;
    QVERIFY(shop.isValid());
    // Joins the full definitions in the order of the names, so an index with the right name but
    // other columns is noticed as well.
    const QString indexes =
        shop.isServer()
            ? QStringLiteral("SELECT string_agg(indexdef, ' ' ORDER BY indexname) FROM pg_indexes "
                             "WHERE tablename = 'tblbooksell'")
            : QStringLiteral("SELECT group_concat(sql, ' ') FROM (SELECT sql FROM sqlite_master "
                             "WHERE type = 'index' AND tbl_name = 'tblBookSell' ORDER BY name)");
    // Taken before anything is dropped, this is the state of a new database and the target of the
    // upgrade.
    const QVariant present = shop.scalar(indexes);
    const auto name = [&](const char *index) {
        return shop.connection().quotedName(QString::fromUtf8(index));
    };
    // The database as version 9 made it.
    QVERIFY(
        shop.exec(QStringLiteral("DROP INDEX ") + name("tblBookSell_卖书时间_书籍数量_收入价格")));
    QVERIFY(shop.exec(QStringLiteral("DROP INDEX ") +
                      name("tblBookSell_书籍类别_书籍名称_书籍数量_收入价格")));
    // The two narrower indexes stand in for the two just dropped: one without copies and amounts,
    // the other without the title.
    QVERIFY(shop.exec(QStringLiteral("CREATE INDEX %1 ON tblBookSell (卖书时间)")
                          .arg(name("tblBookSell_卖书时间"))));
    QVERIFY(
        shop.exec(QStringLiteral("CREATE INDEX %1 ON tblBookSell (书籍类别, 书籍数量, 收入价格)")
                      .arg(name("tblBookSell_书籍类别_书籍数量_收入价格"))));
    QVERIFY(MarkVersion(shop, 9));
    // Makes sure the older state differs; without this the last comparison could pass with no
    // upgrade at all.
    QVERIFY(shop.scalar(indexes) != present);

    clsCurrentDb db(shop.target());
    QVERIFY_DB(db.isOpen(), db.lastError());
    DbError error;
    QVERIFY_DB(ReadsCurrent(*db.connection(), &error), error);
    QCOMPARE(shop.scalar(indexes), present);
}

// A shop of version 10 keeps its sales and gets the receipts' tables, empty,
// with their indexes, and the payment kinds with their starting list.
void tst_SchemaVersion::versionTenGetsReceiptsAndPaymentKinds()
{
    TestDb shop;
    QVERIFY(shop.isValid());
    // Two sales of 318750 and 100000, together 418750 ten-thousandths, or 41.875.
    QVERIFY(shop.exec(QStringLiteral(
        "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格) "
        "VALUES ('张三', '2024-03-05 14:30:00', '小说', '围城', 3, 318750), "
        "('李四', '2024-03-06 09:00:00', '诗歌', '唐诗', 1, 100000)")));
    QVERIFY(shop.exec(QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) "
                                     "VALUES ('张三', '小说', '一中')")));
    // One text of count, sum and latest time: a sale that is lost, doubled or altered in its
    // amount changes it.
    const QString sales = QStringLiteral(
        "SELECT count(*) || '/' || sum(收入价格) || '/' || max(卖书时间) FROM tblBookSell");
    const QString salesBefore = shop.scalar(sales).toString();
    for (const char *table : {"tblReceipt", "tblReceiptLine", "tblPayKind"})
        QVERIFY(shop.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
    QVERIFY(MarkVersion(shop, 10));

    clsCurrentDb db(shop.target());
    QVERIFY_DB(db.isOpen(), db.lastError());
    DbError error;
    QVERIFY_DB(ReadsCurrent(*db.connection(), &error), error);
    QCOMPARE(shop.scalar(sales).toString(), salesBefore);
    QCOMPARE(shop.scalar(QStringLiteral("SELECT count(*) FROM tblSellCount")), QVariant(qint64(1)));
    // The list is read in the order of the IDs, so the order of the starting kinds counts too.
    // Cash is the one kind with 1 in its second column.
    QCOMPARE(shop.dump(QStringLiteral("SELECT 付款方式, 现金 FROM tblPayKind ORDER BY ID")),
             (QStringList{"现金|1", "银行卡|0", "微信|0", "支付宝|0", "其他|0"}));
    QCOMPARE(shop.scalar(QStringLiteral("SELECT count(*) FROM tblReceipt")), QVariant(qint64(0)));
    // The expected number comes from the schema's own tables, so it follows when an index is added
    // there.
    qint64 indexes = 0;
    for (const char *table : {"tblReceipt", "tblReceiptLine", "tblPayKind"}) {
        const Schema::Table *t = Schema::table(QString::fromLatin1(table));
        indexes += t->indexes.size() + t->uniqueIndexes.size();
    }
    QCOMPARE(
        shop.scalar(shop.isServer()
                        ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename IN "
                                         "('tblreceipt', 'tblreceiptline', 'tblpaykind') "
                                         "AND indexname NOT LIKE '%pkey'")
                        : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                         "'index' AND tbl_name IN ('tblReceipt', "
                                         "'tblReceiptLine', 'tblPayKind') AND sql IS NOT NULL")),
        QVariant(indexes));
    // A kind is named once.
    QVERIFY(!db.ExeSql(QStringLiteral("INSERT INTO tblPayKind (付款方式) VALUES ('微信')")));
}

// A shop of version 11 has stock but no ledger: the upgrade gives every book
// one opening movement of its stock, so that the ledger adds up from the start.
void tst_SchemaVersion::versionElevenGetsTheLedgerWithEachBooksOpeningStock()
{
    TestDb shop;
    QVERIFY(shop.isValid());
    // Takes the ledger and the tables of stock counts away together; all of them come back with
    // the upgrade.
    for (const char *table : {"tblStockMove", "tblStockCount", "tblStockCountLine"})
        QVERIFY(shop.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
    QVERIFY(MarkVersion(shop, 11));
    // The books are written straight into the table, with no movement for them. The three stocks
    // are the cases an opening movement has to deal with: some copies, none, and no value at all.
    QVERIFY(shop.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                     "VALUES ('小说', '红楼梦', 5, 125000), ('小说', '水浒传', 0, "
                                     "125000), ('诗歌', '宋词选', NULL, 225000)")));
    // Noted with the NULL stock in it, so the upgrade may read that as zero for the ledger but may
    // not write zero into the book.
    const QStringList books = shop.dump(QStringLiteral("SELECT * FROM tblBook ORDER BY ID"));

    clsCurrentDb db(shop.target());
    QVERIFY_DB(db.isOpen(), db.lastError());
    DbError error;
    QVERIFY_DB(ReadsCurrent(*db.connection(), &error), error);
    QCOMPARE(shop.dump(QStringLiteral("SELECT * FROM tblBook ORDER BY ID")), books);
    // Each line is book, change, stock after it, and kind of movement. The first book opens with 5
    // and stands at 5; a stock of zero or NULL still gets its movement, of 0.
    QCOMPARE(shop.dump(QStringLiteral("SELECT 书籍ID, 变动数量, 变动后库存, 变动类型 FROM "
                                      "tblStockMove ORDER BY ID")),
             (QStringList{"1|5|5|期初", "2|0|0|期初", "3|0|0|期初"}));
    QList<StockLedger::Discrepancy> found;
    QVERIFY_DB(StockLedger::FindDiscrepancies(*db.connection(), &found, &error), error);
    // The ledger's own check agrees, also for the book whose stock is NULL and whose movements add
    // up to 0.
    QCOMPARE(found.size(), 0);
    // A new database has the same tables and indexes.
    TestDb made;
    QVERIFY(made.isValid());
    // Compares names, not only their number. In a file the query takes tables and indexes alike,
    // on a server the indexes.
    const QString indexes =
        shop.isServer()
            ? QStringLiteral("SELECT string_agg(indexname, ' ' ORDER BY indexname) FROM "
                             "pg_indexes WHERE tablename LIKE 'tblstock%'")
            : QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                             "WHERE tbl_name LIKE 'tblStock%' ORDER BY name)");
    QCOMPARE(shop.scalar(indexes), made.scalar(indexes));
}

// A database of version 13 gets the trail and the reorder tables with the
// indexes a new one has; its rows stay as they were.
void tst_SchemaVersion::versionThirteenGetsTheTrailAndTheReorderLevels()
{
    TestDb shop;
    QVERIFY(shop.isValid());
    const QString indexes =
        shop.isServer()
            ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename IN ('tblaudit', "
                             "'tblbookreorder', 'tblkindreorder')")
            : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                             "tbl_name IN ('tblAudit', 'tblBookReorder', 'tblKindReorder')");
    // Counted on the new database before the tables go. Indexes made by the engine are included
    // here, which is harmless as the same query is used again after the upgrade.
    const QVariant madeIndexes = shop.scalar(indexes);
    // Guards against a query that matches nothing, for which 0 before and 0 after would pass.
    QVERIFY(madeIndexes.toLongLong() >= 5);
    for (const char *table : {"tblAudit", "tblBookReorder", "tblKindReorder"})
        QVERIFY(shop.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
    QVERIFY(MarkVersion(shop, 13));
    QVERIFY(shop.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                     "VALUES ('小说', '围城', 3, 125000)")));
    const QStringList books = shop.dump(QStringLiteral("SELECT * FROM tblBook"));

    clsCurrentDb db(shop.target());
    QVERIFY_DB(db.isOpen(), db.lastError());
    DbError error;
    QVERIFY_DB(ReadsCurrent(*db.connection(), &error), error);
    QCOMPARE(shop.scalar(indexes), madeIndexes);
    QCOMPARE(shop.dump(QStringLiteral("SELECT * FROM tblBook")), books);
    // The first level for book 1 is accepted, so the refusal of the next statement is due to the
    // repeated book and not to the table.
    QVERIFY_DB(
        db.ExeSql(QStringLiteral("INSERT INTO tblBookReorder (书籍ID, 预警数量) VALUES (1, 5)")),
        db.lastError());
    // One level per book, and per category in any letter case; none below zero.
    QVERIFY(
        !db.ExeSql(QStringLiteral("INSERT INTO tblBookReorder (书籍ID, 预警数量) VALUES (1, 6)")));
    // Stored with a capital so that the next insert, in small letters, differs by case alone and
    // must still be refused.
    QVERIFY_DB(db.ExeSql(QStringLiteral(
                   "INSERT INTO tblKindReorder (书籍类别名称, 预警数量) VALUES ('Poetry', 2)")),
               db.lastError());
    QVERIFY(!db.ExeSql(QStringLiteral(
        "INSERT INTO tblKindReorder (书籍类别名称, 预警数量) VALUES ('poetry', 3)")));
    // The category is a new one, so only the value below zero can be the reason.
    QVERIFY(!db.ExeSql(
        QStringLiteral("INSERT INTO tblKindReorder (书籍类别名称, 预警数量) VALUES ('诗歌', -1)")));
    // The name of the record and the state before are left out: a trail row for something newly
    // added is accepted without them.
    QVERIFY_DB(db.ExeSql(QStringLiteral("INSERT INTO tblAudit (操作时间, 操作用户, 操作, 表名, "
                                        "记录ID, 修改后) VALUES ('2027-01-02 08:00:00', 'admin', "
                                        "'新增', 'tblBook', 1, '{}')")),
               db.lastError());
}

// Both starting points have to end in the same form, with several numbered rows for each table.
void tst_SchemaVersion::changeNumbersOnAServer_data()
{
    QTest::addColumn<int>("from");
    QTest::newRow("version_14") << 14;
    // The first form of version 15 kept one row per table.
    QTest::newRow("version_15_one_row_per_table") << 15;
}

// A server gets change numbers for each table of a counter's local copy,
// moved by every transaction that writes to that table and by no other; a
// file gets nothing.
void tst_SchemaVersion::changeNumbersOnAServer()
{
    QFETCH(int, from);
    TestDb shop;
    QVERIFY(shop.isValid());
    if (shop.isServer()) {
        QVERIFY(shop.exec(QStringLiteral("DROP TABLE tblChangeNumber")));
        // CASCADE also drops the triggers that call the function, so no table keeps a part of the
        // present mechanism.
        QVERIFY(shop.exec(QStringLiteral("DROP FUNCTION vellomar_change_number() CASCADE")));
        // Version 15 had the table under the same name but with the table's name as its key, which
        // leaves room for a single row each. The upgrade has to replace it, not just find it
        // present.
        if (from == 15)
            QVERIFY(shop.exec(QStringLiteral("CREATE TABLE tblChangeNumber (表名 text PRIMARY KEY, "
                                             "变更号 bigint NOT NULL)")) &&
                    shop.exec(QStringLiteral("INSERT INTO tblChangeNumber VALUES ('tblBook', 7)")));
    }
    // Done for a file as well, so that a file also goes through the upgrade and is then shown to
    // have no such table.
    QVERIFY(MarkVersion(shop, from));
    QVERIFY(shop.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                     "VALUES ('小说', '围城', 3, 125000)")));
    clsCurrentDb db(shop.target());
    QVERIFY_DB(db.isOpen(), db.lastError());
    DbError error;
    QVERIFY_DB(ReadsCurrent(*db.connection(), &error), error);
    if (!shop.isServer()) {
        QCOMPARE(shop.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE "
                                            "name = 'tblChangeNumber'")),
                 QVariant(qint64(0)));
        return;
    }
    // Every table of the local copy has ChangeNumberShards rows, numbered by 分片. The row left from
    // the older form would make the count differ.
    QCOMPARE(shop.scalar(QStringLiteral("SELECT count(*) FROM tblChangeNumber")).toLongLong(),
             qint64(LocalCopy::tables().size()) * Schema::ChangeNumberShards);
    // Gives one line per table, its name, a bar, and its numbers joined in the order of their
    // shards. Whichever shard a transaction moves, the line of that table changes.
    const auto numbers = [&] {
        return shop.dump(QStringLiteral("SELECT 表名, string_agg(变更号::text, ',' ORDER BY 分片) "
                                        "FROM tblChangeNumber GROUP BY 表名 ORDER BY 表名"));
    };
    const QStringList made = numbers();
    QCOMPARE(made.size(), LocalCopy::tables().size());

    // Sales, tallies and receipts are no table of the copy.
    QVERIFY_DB(db.ExeSql(QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别) VALUES "
                                        "('张三', '小说')")),
               db.lastError());
    QCOMPARE(numbers(), made);
    // Two writes to the books in one transaction: the books' numbers alone move.
    QVERIFY_DB(db.transaction([&](DbError *) {
        return db.ExeSql(QStringLiteral("UPDATE tblBook SET 书籍数量 = 书籍数量 - 1")) &&
               db.ExeSql(QStringLiteral("UPDATE tblBook SET 书籍数量 = 书籍数量 - 1"));
    }),
               db.lastError());
    const QStringList moved = numbers();
    // Checks both directions at once: the line of tblBook must differ and every other line must
    // not. The bar in the prefix keeps tables whose names merely begin with tblBook from counting
    // as it.
    for (qsizetype i = 0; i < made.size(); ++i)
        QCOMPARE(moved[i] != made[i], made[i].startsWith(u"tblBook|"));
}

void tst_SchemaVersion::viewsShowMoneyAsDecimals_data()
{
    QTest::addColumn<bool>("upgraded"); // a database of version 7 that gets its views
    QTest::newRow("new") << false;
    QTest::newRow("upgraded") << true;
}

// The views for other tools: each column of its table under the same name and
// in the same order, money and rates as decimals, exact to the ten-thousandth.
void tst_SchemaVersion::viewsShowMoneyAsDecimals()
{
    QFETCH(bool, upgraded);
    TestDb shop;
    QVERIFY(shop.isValid());
    // Dropping the views and going back to version 7 makes the upgrade create them; the other case
    // takes those of a new database. The same checks then apply to both.
    if (upgraded) {
        for (const char *view : {"vBooks", "vLevels", "vSales", "vReturns"})
            QVERIFY(shop.exec(QStringLiteral("DROP VIEW %1").arg(QLatin1String(view))));
        QVERIFY(MarkVersion(shop, 7));
    }
    // Amounts are chosen for their decimals: 318750 is 31.875, and the sale of 1 is the smallest
    // amount there is, 0.0001.
    for (const char *statement :
         {"INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES ('小说', '围城', 3, "
          "125000)",
          "INSERT INTO tblStep (等级打折率, 等级名称) VALUES (8500, '金卡会员')",
          "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格) "
          "VALUES ('张三', '2024-03-05 14:30:00', '小说', '围城', 3, 318750)",
          "INSERT INTO tblBookSell (会员名称, 书籍数量, 收入价格) VALUES ('李四', 1, 1)",
          "INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额) VALUES (1, 1, 106250)"})
        QVERIFY(shop.exec(QString::fromUtf8(statement)));

    clsCurrentDb db(shop.target());
    QVERIFY_DB(db.isOpen(), db.lastError());
    // Returns NaN when the query fails or gives other than one row. NaN equals none of the
    // expected numbers, so the comparison fails without a check of its own.
    const auto number = [&](const QString &sql) {
        const std::unique_ptr<RecordSet> rs = db.OpenRecordset(sql);
        return rs && rs->recordCount() == 1 ? rs->value(0).toDouble() : qQNaN();
    };
    QCOMPARE(number(QStringLiteral("SELECT 书籍单价 FROM vBooks")), 12.5);
    QCOMPARE(number(QStringLiteral("SELECT 等级打折率 FROM vLevels")), 0.85);
    // 318750 and 1 add up to 318751, which is 31.8751; a view that rounded to cents would lose the
    // last digits.
    QCOMPARE(number(QStringLiteral("SELECT sum(收入价格) FROM vSales")), 31.8751);
    QCOMPARE(number(QStringLiteral("SELECT 收入价格 FROM vSales WHERE 会员名称 = '张三'")), 31.875);
    QCOMPARE(number(QStringLiteral("SELECT 退款金额 FROM vReturns")), 10.625);
    // Goes through the schema instead of a fixed list, so a view added later is checked too. An
    // empty name means the table has no view.
    for (const Schema::Table &t : Schema::tables()) {
        const QString view = Schema::viewName(t);
        if (view.isEmpty())
            continue;
        const std::unique_ptr<RecordSet> rows =
            db.OpenRecordset(QStringLiteral("SELECT * FROM %1").arg(view));
        QVERIFY_DB(rows != nullptr, db.lastError());
        QStringList names;
        // Names are folded before comparing because a server returns unquoted ones in small
        // letters.
        QStringList expected;
        for (int c = 0; c < rows->fieldCount(); ++c)
            names << rows->fieldName(c).toCaseFolded();
        for (const Schema::Column &c : t.columns)
            expected << c.name.toCaseFolded();
        QCOMPARE(names, expected);
    }
    // The date and the other columns as they are kept.
    QCOMPARE(db.OpenRecordset(QStringLiteral("SELECT 卖书时间 FROM vSales WHERE 书籍数量 = 3"))
                 ->value(0)
                 .toDateTime(),
             QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
}

void tst_SchemaVersion::viewsAreReadOnly()
{
    TestDb shop;
    QVERIFY(shop.isValid());
    QVERIFY(shop.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                     "VALUES ('小说', '围城', 3, 125000)")));
    DbError error;
    // One statement of each kind, since a view could refuse one and still let another through.
    // They run on the connection directly, with no layer of the program that might refuse them
    // first.
    for (const char *statement :
         {"UPDATE vBooks SET 书籍数量 = 9", "DELETE FROM vBooks",
          "INSERT INTO vBooks (书籍类别, 书籍名称) VALUES ('诗歌', '宋词选')"})
        QVERIFY2(!shop.connection().exec(QString::fromUtf8(statement), {}, &error), statement);
    // The table still holds the one book with its 3 copies, so the refused statements had no
    // effect on it.
    QCOMPARE(shop.dump(QStringLiteral("SELECT 书籍名称, 书籍数量 FROM tblBook")),
             QStringList{QStringLiteral("围城|3")});
}

void tst_SchemaVersion::refusesAndLeavesUnchanged_data()
{
    QTest::addColumn<QStringList>("setup"); // statements on a file of the present schema
    QTest::addColumn<bool>("foreignFile");  // a plain SQLite file instead
    // A part of the message the user gets, enough to tell a newer version from a file of another
    // program.
    QTest::addColumn<QString>("reason");
    QTest::newRow("newer_version")
        << QStringList{"PRAGMA user_version = 99"} << false << QStringLiteral("新版本");
    QTest::newRow("another_programs_mark") << QStringList{"PRAGMA application_id = 7"} << false
                                           << QStringLiteral("不是本程序的数据库文件");
    QTest::newRow("other_tables") << QStringList{"CREATE TABLE invoices (n INTEGER)"} << true
                                  << QStringLiteral("不是本程序的数据库文件");
    // Zero in both marks is what SQLite gives a file that was never marked, so the tables alone
    // have to identify it. With one of them missing it must not be taken for an old shop file and
    // upgraded.
    QTest::newRow("one_table_missing")
        << QStringList{"PRAGMA application_id = 0", "PRAGMA user_version = 0",
                       "DROP TABLE tblSellCount"}
        << false << QStringLiteral("不是本程序的数据库文件");
}

void tst_SchemaVersion::refusesAndLeavesUnchanged()
{
    FILE_ONLY();
    QFETCH(QStringList, setup);
    QFETCH(bool, foreignFile);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.mdb"));
    {
        DbError error;
        // A foreign file starts empty and gets only the tables of its setup; the other cases start
        // from the full present schema.
        std::shared_ptr<DbConnection> made =
            foreignFile ? DbConnection::open(path, DbConnection::OpenMode::Create, &error)
                        : Schema::createDatabase(path, &error);
        QVERIFY_DB(made != nullptr, error);
        for (const QString &statement : setup)
            QVERIFY_DB(made->exec(statement, {}, &error), error);
    }
    const QByteArray before = FileDigest(path);

    clsCurrentDb db(path);
    QVERIFY(!db.isOpen());
    // The constructor does not throw: the object exists but is not open, and the reason is in
    // lastError.
    QCOMPARE(db.lastError().kind, DbError::CannotOpen);
    QVERIFY2(db.lastError().message.contains(reason), qPrintable(db.lastError().message));
    // The message names the file in the form the platform shows paths, so the user can find the
    // one that was refused.
    QVERIFY2(db.lastError().message.contains(QDir::toNativeSeparators(path)),
             qPrintable(db.lastError().message));
    // Equal digests mean that not even a mark in the header was written before the refusal.
    QCOMPARE(FileDigest(path), before);
    // The folder is absent too, so the refusal comes before the backup that an upgrade would start
    // with.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("备份"))));
}

QTEST_GUILESS_MAIN(tst_SchemaVersion)
#include "tst_schemaversion.moc"
