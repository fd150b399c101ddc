/*
 * Takes sheet rows through the stages of an import and checks the outcome in a real database.
 * ParseCsv or ReadSheetFile turns a file into numbered rows, TableImport::prepare checks them
 * against a table without a connection, preview counts what would happen, and apply writes.
 * Refusals found by prepare travel in Data, those found against stored rows in Counts, and the
 * tests look at both. The last test runs the import as a separate process so that it can be
 * killed.
 */
#include "PasswordHash.h"
#include "SheetFile.h"
#include "TableImport.h"
#include "TestDb.h"
#include "WorkbookReader.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Import from CSV files and workbooks: the dialects spreadsheet programs and
// the older program write, the same rows from LibreOffice's CSV and .xlsx, the
// preview's refused lines, stored rows updated or kept, missing categories
// created only when asked, users' passwords hashed, and an import killed
// midway leaving the table as it was.
class tst_TableImport : public QObject
{
    Q_OBJECT

private slots:
    void csvDialects_data();
    void csvDialects();
    void libreOfficeCsvAndWorkbookGiveTheSameRows();
    void badPriceIsNamedAndNothingIsWritten();
    void headerErrorsStopBeforeAnything_data();
    void headerErrorsStopBeforeAnything();
    void storedRows_data();
    void storedRows();
    void missingCategoriesAreCreatedOnlyOnConsent();
    void userPasswordsAreStoredAsHashes();
    void theLastAdministratorStays();
    void killedImportLeavesTheTableAsBefore();

private:
    static bool importText(TestDb &db, const QString &table, const QString &csv,
                           const TableImport::Options &options, TableImport::Data *data,
                           TableImport::Counts *counts, DbError *error);
};

namespace {

// Writes no byte order mark, so a row that needs one has to prepend it.
QByteArray encoded(const QString &text, const char *encoding)
{
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Flattens rows to one string, each as its file line, a colon and its cells joined by bars, so
// that one comparison covers line numbers, cell count and content. A line break inside a cell
// shows up as a real one.
QString cellsOf(const QList<SheetRow> &rows)
{
    QStringList lines;
    for (const SheetRow &row : rows)
        lines << QString::number(row.line) + u':' + row.cells.join(u'|');
    return lines.join(u'\n');
}

} // namespace

void tst_TableImport::csvDialects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString header = QStringLiteral("书籍类别,书籍名称,书籍单价\r\n");
    // Holds the three cases that need quoting: a comma, doubled quotes and a line break inside a
    // cell. The second book spans two physical lines but is one row, numbered 3 after the line it
    // starts on.
    const QString rows =
        QStringLiteral("小说,\"红楼梦, 上\",12.5\r\n诗歌,\"他说\"\"好\"\"\n第二行\",3\r\n");
    const QString expected = QStringLiteral("1:书籍类别|书籍名称|书籍单价\n2:小说|红楼梦, 上|12.5\n"
                                            "3:诗歌|他说\"好\"\n第二行|3");
    // The mark must be stripped, or it would stick to the first column name.
    QTest::newRow("utf8_with_bom") << "\xEF\xBB\xBF" + (header + rows).toUtf8() << expected;
    QTest::newRow("utf8_without_bom") << (header + rows).toUtf8() << expected;
    QTest::newRow("gb18030_of_the_older_program") << encoded(header + rows, "GB18030") << expected;
    // Replacing every comma with a tab also hits the one inside the quoted title, so the second
    // replace puts that comma back.
    QTest::newRow("utf16_tabs_of_unicode_text")
        << encoded(QString(header + rows)
                       .replace(u',', u'\t')
                       .replace(QStringLiteral("红楼梦\t 上"), QStringLiteral("红楼梦, 上")),
                   "UTF-16LE")
               .prepend("\xFF\xFE")
        << expected;
    QTest::newRow("tabs_and_lf")
        << QStringLiteral("书籍类别\t书籍名称\t书籍单价\n小说\t红楼梦, 上\t12.5\n").toUtf8()
        << QStringLiteral("1:书籍类别|书籍名称|书籍单价\n2:小说|红楼梦, 上|12.5");
    // Lone carriage returns end the rows here, and the semicolon inside quotes must not split its
    // cell.
    QTest::newRow("semicolons_and_cr")
        << QStringLiteral("书籍类别;书籍名称\r小说;\"a;b\"\r").toUtf8()
        << QStringLiteral("1:书籍类别|书籍名称\n2:小说|a;b");
    QTest::newRow("trailing_commas_and_blank_lines")
        << QStringLiteral("书籍类别,书籍名称,,\r\n小说,红楼梦,,\r\n,,,\r\n\r\n诗歌,宋词,,").toUtf8()
        << QStringLiteral("1:书籍类别|书籍名称||\n2:小说|红楼梦||\n5:诗歌|宋词||");
}

void tst_TableImport::csvDialects()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QList<SheetRow> rows;
    QString error;
    QVERIFY2(ParseCsv(bytes, &rows, &error), qPrintable(error));
    QCOMPARE(cellsOf(rows), expected);

    // A quote left open is told with the line it starts on.
    QVERIFY(!ParseCsv("a,b\r\n1,\"open\r\n2,3\r\n", &rows, &error));
    QVERIFY2(error.contains(QStringLiteral("第 2 行")), qPrintable(error));
}

// Runs parse, prepare and apply in one go for tests that do not look between the stages. A failure
// in the first two only fills error->message and never reaches the database. Refused lines do not
// stop it there: they stay in data, and apply decides by the options. The hasher is passed for
// every table.
bool tst_TableImport::importText(TestDb &db, const QString &table, const QString &csv,
                                 const TableImport::Options &options, TableImport::Data *data,
                                 TableImport::Counts *counts, DbError *error)
{
    QList<SheetRow> rows;
    QString reason;
    if (!ParseCsv(csv.toUtf8(), &rows, &reason) ||
        !TableImport::prepare(table, rows, HashPassword, data, &reason)) {
        error->message = reason;
        return false;
    }
    return TableImport::apply(db.connection(), *data, options, counts, error);
}

void tst_TableImport::libreOfficeCsvAndWorkbookGiveTheSameRows()
{
    QTemporaryDir out;
    // The order matters: the loop below imports index 0 into tblBook and index 1 into the notes
    // table.
    const QStringList fixtures = {QStringLiteral(FIXTURES "/books.fods"),
                                  QStringLiteral(FIXTURES "/notes.fods")};
    QString error;
    const QStringList csv = ConvertWithLibreOffice(
        fixtures, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
        QStringLiteral("csv"), out.filePath(QStringLiteral("csv")), &error);
    const QStringList xlsx = ConvertWithLibreOffice(
        fixtures, QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("xlsx"),
        out.filePath(QStringLiteral("xlsx")), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QStringList dumps;
    // Each format gets its own empty database, so the second import cannot meet rows of the first.
    // The dumps end up as CSV at index 0 and workbook at index 1.
    for (const QStringList &files : {csv, xlsx}) {
        TestDb db;
        QVERIFY(db.isValid());
        for (int i = 0; i < files.size(); ++i) {
            QList<SheetRow> rows;
            TableImport::Data data;
            TableImport::Counts counts;
            DbError dbError;
            QVERIFY2(ReadSheetFile(files[i], &rows, &error), qPrintable(error));
            // The notes table is named in lower case here and as tblMemberNote in the query below,
            // so prepare has to accept a table name in another letter case.
            QVERIFY2(TableImport::prepare(i == 0 ? QStringLiteral("tblBook")
                                                 : QStringLiteral("tblmembernote"),
                                          rows, {}, &data, &error),
                     qPrintable(error));
            // The message argument may be evaluated even when the check passes, so the first
            // refusal is only touched if there is one.
            QVERIFY2(data.refusals.isEmpty(),
                     qPrintable(data.refusals.isEmpty() ? QString()
                                                        : TableImport::describe(data.refusals[0])));
            QVERIFY2(TableImport::apply(db.connection(), data, {}, &counts, &dbError),
                     qPrintable(dbError.message));
        }
        // Ordering by ID gives the order of insertion, which must follow the order of the file.
        // Books and notes go into one string so that a single comparison covers both tables.
        dumps << db.dump(QStringLiteral("SELECT 书籍类别, 书籍名称, 书籍数量, 书籍单价, 备注 "
                                        "FROM tblBook ORDER BY ID"))
                         .join(u'\n') +
                     u'\n' +
                     db.dump(QStringLiteral("SELECT 会员名, 全部会员提醒, 提醒内容, 提醒日期 "
                                            "FROM tblMemberNote ORDER BY ID"))
                         .join(u'\n');
    }
    // Prices are stored as whole ten-thousandths, so 12.5 is kept as 125000. Commas, quotes and
    // line breaks inside cells must survive both formats, and dates come out with their seconds.
    const QString expected = QStringLiteral("小说|红楼梦, 上册|3|125000|第一行\n第二行\n"
                                            "诗歌|他说\"你好\",然后走了|10|199000|\n"
                                            "计算机|C++ 程序设计|0|890000|备注, 有逗号\n"
                                            "小说|全角价格|1|125000|\n"
                                            "张伟|0|会员卡续期|2024-03-05 14:30:00\n"
                                            "全部会员|1|店庆, \"打折\"\n活动|2025-01-01 00:00:00");
    QCOMPARE(dumps[0], expected);
    QCOMPARE(dumps[1], expected);
}

void tst_TableImport::badPriceIsNamedAndNothingIsWritten()
{
    TestDb db;
    QVERIFY(db.isValid());
    QString csv = QStringLiteral("书籍类别,书籍名称,书籍数量,书籍单价\n");
    for (int line = 2; line <= 100; ++line)
        csv += QStringLiteral("小说,书%1,1,%2\n")
                   .arg(line)
                   .arg(line == 57 ? QStringLiteral("12.5元") : QStringLiteral("9.5"));
    TableImport::Data data;
    TableImport::Counts counts;
    DbError error;
    // Default options do not drop refused lines, so a single bad one fails the whole import.
    QVERIFY(!importText(db, QStringLiteral("tblBook"), csv, {}, &data, &counts, &error));
    // importText sets no kind itself, so this one has to come from apply.
    QCOMPARE(error.kind, DbError::Refused);
    QCOMPARE(data.refusedLines, 1);
    QCOMPARE(data.refusals.size(), 1);
    QCOMPARE(data.refusals[0].line, 57);
    QCOMPARE(data.refusals[0].column, QStringLiteral("书籍单价"));
    QVERIFY2(
        TableImport::describe(data.refusals[0]).startsWith(QStringLiteral("第 57 行,书籍单价")),
        qPrintable(TableImport::describe(data.refusals[0])));
    // The 98 good lines must not be written either.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBook")).toLongLong(), 0);

    // The preview counts what would happen.
    QVERIFY2(
        TableImport::preview(db.connection(), data, TableImport::Existing::Ask, &counts, &error),
        qPrintable(error.message));
    // 99 lines less the refused one. The same data is used again, so a failed apply must leave it
    // fit for use.
    QCOMPARE(counts.added, 98);
    QVERIFY(TableImport::describe(data, counts).contains(QStringLiteral("拒绝 1 行")));

    // Going on without that line.
    TableImport::Options without;
    // Leaves out the refused lines and imports the rest from the data already prepared, without
    // reading the file again.
    without.dropRefused = true;
    QVERIFY2(TableImport::apply(db.connection(), data, without, &counts, &error),
             qPrintable(error.message));
    QCOMPARE(counts.added, 98);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBook")).toLongLong(), 98);
    // The refused book is titled after its line, so this asks for exactly that one.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBook WHERE 书籍名称 = '书57'"))
                 .toLongLong(),
             0);
}

void tst_TableImport::headerErrorsStopBeforeAnything_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("said");
    // Both missing columns have to be named in one message, not just the first.
    QTest::newRow("required_column_missing")
        << "tblBook" << QStringLiteral("书籍类别,书籍名称\n小说,红楼梦\n")
        << QStringLiteral("书籍数量、书籍单价");
    // The second heading differs only by the blanks around it, so headings must be trimmed before
    // they are compared.
    QTest::newRow("column_twice") << "tblBookKind"
                                  << QStringLiteral("书籍类别名称, 书籍类别名称 \n小说,诗歌\n")
                                  << QStringLiteral("两次");
    // This table exists in every SQLite database, yet it must not be open to imports.
    QTest::newRow("not_a_table") << "sqlite_master" << QStringLiteral("name\nx\n")
                                 << QStringLiteral("不能导入到表 sqlite_master");
}

// Parsing has to succeed and prepare has to fail. No database is opened, so the refusal rests on
// the table name and the header alone.
void tst_TableImport::headerErrorsStopBeforeAnything()
{
    QFETCH(QString, table);
    QFETCH(QString, csv);
    QFETCH(QString, said);
    QList<SheetRow> rows;
    QString error;
    TableImport::Data data;
    QVERIFY(ParseCsv(csv.toUtf8(), &rows, &error));
    QVERIFY(!TableImport::prepare(table, rows, {}, &data, &error));
    QVERIFY2(error.contains(said), qPrintable(error));
}

void tst_TableImport::storedRows_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    // The stored book takes the new quantity and the price 12.5 as 125000, but keeps its own
    // spelling of the title and its remark. The second book is new, and its remark is null because
    // the file has no such column.
    QTest::newRow("update") << int(TableImport::Existing::Update) << true
                            << QStringLiteral(
                                   "小说|red mansions|7|125000|旧备注\n小说|围城|1|30000|<null>");
    // The stored row keeps 5 and 100000, while the new book is still added.
    QTest::newRow("skip") << int(TableImport::Existing::Skip) << true
                          << QStringLiteral(
                                 "小说|red mansions|5|100000|旧备注\n小说|围城|1|30000|<null>");
    // Without a decision on the stored book the import fails, and the second book, which clashes
    // with nothing, is not written either.
    QTest::newRow("no_choice_writes_nothing")
        << int(TableImport::Existing::Ask) << false
        << QStringLiteral("小说|red mansions|5|100000|旧备注");
}

void tst_TableImport::storedRows()
{
    QFETCH(int, existing);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    TestDb db;
    QVERIFY(db.isValid());
    QVERIFY(
        db.exec(QStringLiteral("INSERT INTO tblBook (备注, 书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                               "VALUES ('旧备注', '小说', 'red mansions', 5, 100000)")));
    // The title matches in another letter case; the remarks are not in the file
    // and stay as they are.
    const QString csv = QStringLiteral("书籍类别,书籍名称,书籍数量,书籍单价\n"
                                       "小说,Red Mansions,7,12.5\n小说,围城,1,3\n");
    TableImport::Options options;
    options.existing = TableImport::Existing(existing);
    TableImport::Data data;
    TableImport::Counts counts;
    DbError error;
    QCOMPARE(importText(db, QStringLiteral("tblBook"), csv, options, &data, &counts, &error), ok);
    QCOMPARE(db.dump(QStringLiteral("SELECT 书籍类别, 书籍名称, 书籍数量, 书籍单价, 备注 "
                                    "FROM tblBook ORDER BY ID"))
                 .join(u'\n'),
             expected);
    // A refusal must say that the row already exists. Otherwise both lines are accounted for: one
    // added, the other updated or skipped.
    if (!ok)
        QVERIFY2(error.message.contains(QStringLiteral("已经存在")), qPrintable(error.message));
    else
        QCOMPARE(counts.added + counts.updated + counts.skipped, 2);
}

void tst_TableImport::missingCategoriesAreCreatedOnlyOnConsent()
{
    // Runs the same file with and without consent, each time on a new database, so categories
    // created in one run cannot hide a failure in the other.
    for (const bool consent : {false, true}) {
        TestDb db;
        QVERIFY(db.isValid());
        QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
        // Only the first category is stored. The last two differ in letter case alone and count as
        // one, under the spelling met first, so four lines give two missing names.
        const QString csv =
            QStringLiteral("书籍类别,书籍名称,书籍数量,书籍单价\n"
                           "小说,红楼梦,1,1\n诗歌,唐诗,1,1\nABC,x,1,1\nabc,y,1,1\n");
        QList<SheetRow> rows;
        QString reason;
        TableImport::Data data;
        QVERIFY(ParseCsv(csv.toUtf8(), &rows, &reason));
        QVERIFY(TableImport::prepare(QStringLiteral("tblBook"), rows, {}, &data, &reason));
        TableImport::Counts counts;
        DbError error;
        QVERIFY(TableImport::preview(db.connection(), data, TableImport::Existing::Ask, &counts,
                                     &error));
        // Missing names are grouped by the table they belong in, so two names for one table make a
        // single entry.
        QCOMPARE(counts.missing.size(), 1);
        QCOMPARE(counts.missing[0].table, QStringLiteral("tblBookKind"));
        QCOMPARE(counts.missing[0].names,
                 QStringList({QStringLiteral("诗歌"), QStringLiteral("ABC")}));
        // The preview only counts: the category table still holds its one row.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBookKind")).toLongLong(), 1);

        TableImport::Options options;
        options.createMissing = consent;
        QVERIFY2(TableImport::apply(db.connection(), data, options, &counts, &error),
                 qPrintable(error.message));
        // All four books are stored in both runs, so a missing category does not refuse its book.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBook")).toLongLong(), 4);
        // With consent, the new categories follow the stored one in the order the file first names
        // them.
        QCOMPARE(db.dump(QStringLiteral("SELECT 书籍类别名称 FROM tblBookKind ORDER BY ID")),
                 consent ? QStringList({QStringLiteral("小说"), QStringLiteral("诗歌"),
                                        QStringLiteral("ABC")})
                         : QStringList({QStringLiteral("小说")}));
    }
}

void tst_TableImport::userPasswordsAreStoredAsHashes()
{
    TestDb db;
    QVERIFY(db.isValid());
    // The admin holds user number 1, which a later line of the file claims again.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblUser VALUES ('admin', ?, '1', 1, NULL)"),
                    {HashPassword(QStringLiteral("new-admin"))}));
    const QString csv = QStringLiteral("UserName,Password,UserID,UserLevel,PurView\n"
                                       "clerk,Secret-7731,2,2,\"100,101\"\n"
                                       "boss,,3,1,\nthird,x,4,3,\n"
                                       "fourth,y,1,2,\nfifth,z,2,2,\n");
    TableImport::Data data;
    TableImport::Counts counts;
    TableImport::Options options;
    // Without this, the first refused line would fail the import and nothing could be checked in
    // the table.
    options.dropRefused = true;
    DbError error;
    QVERIFY2(importText(db, QStringLiteral("tblUser"), csv, options, &data, &counts, &error),
             qPrintable(error.message));
    QCOMPARE(data.refusedLines, 2); // an empty password, a level that is none
    // The user numbers of admin and of clerk, an earlier line: the counts of
    // the import say so.
    QCOMPARE(counts.refusals.size(), 2);
    // Clashing numbers show only against the rows in the table, so these refusals come with the
    // counts of apply and not with the data from prepare.
    QCOMPARE(counts.refusals[0].line, 5);
    QCOMPARE(counts.refusals[1].line, 6);
    QCOMPARE(counts.refusals[1].column, QStringLiteral("UserID"));
    // Two refusals from prepare and two from apply.
    QCOMPARE(TableImport::refusedLines(data, counts), 4);
    QCOMPARE(db.dump(QStringLiteral("SELECT UserName, UserID FROM tblUser ORDER BY UserID")),
             QStringList({QStringLiteral("admin|1"), QStringLiteral("clerk|2")}));
    QCOMPARE(data.refusals[0].column, QStringLiteral("Password"));
    QCOMPARE(data.refusals[1].column, QStringLiteral("UserLevel"));
    const QString stored =
        db.scalar(QStringLiteral("SELECT Password FROM tblUser WHERE UserName = 'clerk'"))
            .toString();
    QVERIFY2(IsPasswordHash(stored), qPrintable(stored));
    // The stored text is verified against the password and not compared with a second hash, since
    // hashing the same password again need not give the same text.
    QVERIFY(VerifyPassword(stored, QStringLiteral("Secret-7731")));
    QCOMPARE(db.scalar(QStringLiteral("SELECT PurView FROM tblUser WHERE UserName = 'clerk'")),
             QVariant(QStringLiteral("100,101")));
    // Nor is it left in the file's free pages.
    if (db.isServer())
        return;
    db.exec(QStringLiteral("VACUUM"));
    QFile file(db.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("Secret-7731"));
}

void tst_TableImport::theLastAdministratorStays()
{
    TestDb db;
    QVERIFY(db.isValid());
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblUser VALUES ('admin', ?, '1', 1, NULL)"),
                    {HashPassword(QStringLiteral("pw"))}));
    TableImport::Options options;
    // Needed to reach the rule under test: with the Update choice, ADMIN matches the stored admin
    // in another letter case, and level 2 would leave no user at level 1.
    options.existing = TableImport::Existing::Update;
    TableImport::Data data;
    TableImport::Counts counts;
    DbError error;
    // The headings are in lower case and there is no user number column, so the refusal must come
    // from the lost administrator and not from the header.
    QVERIFY(!importText(db, QStringLiteral("tblUser"),
                        QStringLiteral("username,password,userlevel\nADMIN,pw2,2\n"), options,
                        &data, &counts, &error));
    QVERIFY2(error.message.contains(QStringLiteral("管理员")), qPrintable(error.message));
    // The stored level stays at 1, so the update was not carried out.
    QCOMPARE(db.scalar(QStringLiteral("SELECT UserLevel FROM tblUser")).toLongLong(), 1);
}

// Starts the import tool in its own process, waits until its transaction has written, kills it and
// compares the table with its earlier state. It repeats this with different delays.
void tst_TableImport::killedImportLeavesTheTableAsBefore()
{
    TestDb db;
    QVERIFY(db.isValid());
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                   "VALUES ('小说', '红楼梦', 5, 100000)")));
    // Takes every column, IDs included, so that any trace of a partial import shows.
    const QStringList before = db.dump(QStringLiteral("SELECT * FROM tblBook"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("books.csv"));
    {
        // The inner block closes the file, which flushes it, before the tool is started on it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QByteArray text = "书籍类别,书籍名称,书籍数量,书籍单价,备注\n";
        // This many rows keep the transaction open long enough to be caught by the polling below.
        for (int i = 0; i < 300000; ++i)
            text += "小说,书" + QByteArray::number(i) + ",3,12.5,一段备注\n";
        out.write(text);
    }
    const QString journal = db.path() + QStringLiteral("-journal");
    // Whether the import's transaction is open and has written: on a file its
    // journal is there, on a server its transaction has a number.
    const auto inTransaction = [&] {
        // SQLite keeps its rollback journal beside the database under this name while a
        // transaction is writing, and removes it in its default mode when the transaction ends.
        if (!db.isServer())
            return QFileInfo::exists(journal);
        // PostgreSQL gives a transaction its number only once it writes, so this query, which only
        // reads, does not count itself. The database name keeps out other work on the same server.
        return db.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                        "current_database() AND backend_xid IS NOT NULL"))
                   .toLongLong() > 0;
    };
    // Killed at a few moments while the transaction is open: right after it
    // begins, and later.
    int killed = 0;
    for (const int delayMs : {0, 40, 150}) {
        QProcess tool;
        // The skip flag settles beforehand what to do with books that already exist, so the run
        // does not stop for want of a choice.
        tool.start(QStringLiteral(VELLOMAR_DB),
                   {QStringLiteral("import"), db.target(), QStringLiteral("tblBook"), file,
                    QStringLiteral("--skip")});
        QVERIFY(tool.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        // Polls every 200 microseconds so as not to miss the start of the transaction. It gives up
        // when the tool ends or after 60 seconds.
        while (!inTransaction() && tool.state() == QProcess::Running && clock.elapsed() < 60000)
            QThread::usleep(200);
        QThread::msleep(delayMs);
        // Asked again because the import may have finished during the delay. Only a kill sent into
        // an open transaction counts.
        if (tool.state() == QProcess::Running && inTransaction()) {
            tool.kill();
            ++killed;
        }
        // The process must be gone before the database is opened again, and its exit status means
        // nothing until then.
        tool.waitForFinished();
        // The next connection rolls the interrupted transaction back; a server
        // does so when the connection ends.
        if (!db.isServer()) {
            DbError error;
            // Opening the file anew makes SQLite find the leftover journal and undo the
            // half-written pages. The integrity check then shows that the file itself is sound.
            std::shared_ptr<DbConnection> again =
                DbConnection::open(db.path(), DbConnection::OpenMode::Existing, &error);
            QVERIFY2(again, qPrintable(error.message));
            QVERIFY2(again->checkIntegrity(&error), qPrintable(error.message));
        }
        // A kill can arrive just after the tool has ended by itself, so the exit status decides. A
        // run that completed has rightly added its rows and is not compared.
        if (tool.exitStatus() == QProcess::CrashExit)
            QCOMPARE(db.dump(QStringLiteral("SELECT * FROM tblBook")), before);
    }
    // If the tool finished first in every round, the comparisons above would have proved nothing,
    // so that counts as a failure.
    QVERIFY2(killed > 0, "the import ended before it could be killed");
}

QTEST_GUILESS_MAIN(tst_TableImport)
#include "tst_tableimport.moc"
