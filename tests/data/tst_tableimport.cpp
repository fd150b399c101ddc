/*
 * Runs TableImport over CSV text, workbooks and the command-line tool, and checks the report it
 * fills together with the rows left in the tables. Many tests give their CSV to importText, which
 * parses it and calls apply; others build a source with rowsSource or fileSource and call preview
 * or apply themselves. A test that needs a database opens a TestDb of its own, so no rows carry
 * over. For the memory test writeWorkbook packs a zip with libzip, and a RepeatedEntry makes the
 * huge part piece by piece while zip_close reads it. A common pattern is a refused run that must
 * write nothing, then the same input with dropRefused.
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

#include <cstring>
#include <sys/resource.h>
#include <zip.h>

// Import from CSV files and workbooks: the dialects spreadsheet programs and
// the older program write, the same rows from LibreOffice's CSV and .xlsx, the
// preview's refused lines, stored rows updated or kept, missing categories
// created only when asked, users' passwords hashed, and an import killed
// midway leaving the table as it was.
class tst_TableImport : public QObject
{
    Q_OBJECT

private slots:
    void bombWorkbookIsRefusedWithinBoundedMemory_data();
    void bombWorkbookIsRefusedWithinBoundedMemory();
    void csvDialects_data();
    void csvDialects();
    void libreOfficeCsvAndWorkbookGiveTheSameRows();
    void badPriceIsNamedAndNothingIsWritten();
    void valuesTheWriteWouldRefuse_data();
    void valuesTheWriteWouldRefuse();
    void olderProgramsExport();
    void duplicatesInTheFileNameTheEarlierLine();
    void namesOutsideAToZMatchAsOnAServer();
    void workbookFormulasAndDateCells();
    void headerErrorsStopBeforeAnything_data();
    void headerErrorsStopBeforeAnything();
    void storedRows_data();
    void storedRows();
    void changedPricesAndRatesAreInTheTrail_data();
    void changedPricesAndRatesAreInTheTrail();
    void bookCodesAreCheckedAndKeptWithTheirBooks();
    void missingCategoriesAreCreatedOnlyOnConsent();
    void userPasswordsAreStoredAsHashes();
    void theLastAdministratorStays();
    void killedImportLeavesTheTableAsBefore();

private:
    static bool importText(TestDb &db, const QString &table, const QString &csv,
                           TableImport::Options options, TableImport::Report *report,
                           DbError *error);
};

namespace {

// Encodes without a byte order mark, since an encoder writes none by default; a row that needs a
// mark puts it in front itself.
QByteArray encoded(const QString &text, const char *encoding)
{
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Writes each row as its line number, a colon and its cells joined by |, so that one text
// comparison covers the cells and the line a row is said to start on.
QString cellsOf(const QList<SheetRow> &rows)
{
    QStringList lines;
    for (const SheetRow &row : rows)
        lines << QString::number(row.line) + u':' + row.cells.join(u'|');
    return lines.join(u'\n');
}

// A zip entry of `size` bytes made as it is packed, never held: a prefix, a
// piece repeated, a suffix.
struct RepeatedEntry
{
    QByteArray head, tail;
    // Must not be empty: the reader takes the position modulo its length.
    QByteArray fill = "a";
    // The length of the whole entry, head and tail included; the repeated piece fills whatever
    // lies between them and may be cut where the tail begins.
    qint64 size = 0;
    qint64 at = 0;
};

// The callback libzip calls for a source whose bytes are made on demand. The state pointer is the
// RepeatedEntry given to zip_source_function, so that object has to outlive zip_close, where the
// reading happens.
zip_int64_t repeatedSource(void *state, void *data, zip_uint64_t length, zip_source_cmd_t cmd)
{
    auto *e = static_cast<RepeatedEntry *>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        // Rewinds, so that a source opened a second time gives the same bytes from the start.
        e->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        char *out = static_cast<char *>(data);
        zip_int64_t n = 0;
        const qint64 tailStart = e->size - e->tail.size();
        // Fills the buffer until it is full or the entry ends; a return of 0 then tells libzip
        // that the end is reached.
        while (n < zip_int64_t(length) && e->at < e->size) {
            // Head and tail are short and copied byte by byte; the repeated middle goes in blocks
            // below.
            if (e->at < e->head.size() || e->at >= tailStart) {
                out[n++] = e->at < e->head.size() ? e->head[e->at] : e->tail[e->at - tailStart];
                ++e->at;
                continue;
            }
            const qint64 offset = (e->at - e->head.size()) % e->fill.size();
            // The longest block that stays within the buffer, before the tail and inside one copy
            // of the piece. With size 20, a head of 3, a tail of 2 and a piece of 4, the position
            // goes 3, 7, 11, 15 and then 18, the last block being cut to 3. The block has at least
            // one byte here, so the loop moves on.
            const qint64 run = std::min<qint64>(
                {zip_int64_t(length) - n, tailStart - e->at, e->fill.size() - offset});
            std::memcpy(out + n, e->fill.constData() + offset, size_t(run));
            n += run;
            e->at += run;
        }
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        // Gives the size beforehand and marks that field alone as valid; libzip works out the rest
        // as it packs.
        st->size = zip_uint64_t(e->size);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_SUPPORTS:
        // Tells libzip which commands are answered. The list ends with -1, and seeking is not in
        // it, so the source is read from front to back.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, -1);
    default:
        return -1;
    }
}

// A workbook of the given parts (name, XML); a part given as a RepeatedEntry
// is packed as it is made.
bool writeWorkbook(const QString &path, const QList<QPair<QString, QByteArray>> &parts,
                   RepeatedEntry *big = nullptr, const QString &bigName = QString())
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    for (const auto &part : parts) {
        // The last argument 0 leaves the bytes with the caller. libzip keeps just the pointer, so
        // the parts have to stay unchanged until zip_close.
        zip_source_t *source =
            zip_source_buffer(zip, part.second.constData(), zip_uint64_t(part.second.size()), 0);
        if (!source || zip_file_add(zip, part.first.toUtf8().constData(), source, 0) < 0)
            return false;
    }
    if (big) {
        zip_source_t *source = zip_source_function(zip, repeatedSource, big);
        const zip_int64_t index =
            source ? zip_file_add(zip, bigName.toUtf8().constData(), source, 0) : -1;
        if (index < 0)
            return false;
        // The strongest deflate level, so that the repeated bytes shrink to a small file.
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    // The packing happens here: sources are read and the file is written at this call, so its
    // result decides whether a workbook exists.
    return zip_close(zip) == 0;
}

const QByteArray SheetHead =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
    "spreadsheetml/2006/main\"><sheetData>";
const QByteArray SheetTail = "</sheetData></worksheet>";

// On Linux ru_maxrss is in kilobytes and is the highest value so far, which does not fall when
// memory is freed. The difference of two calls is how far the peak rose in between.
qint64 peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

void tst_TableImport::bombWorkbookIsRefusedWithinBoundedMemory_data()
{
    // The part named here is the one that grows huge. A fill of one byte makes a single endless
    // text, a longer fill makes a great many small elements; the two are refused with different
    // words.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QByteArray>("fill");
    QTest::addColumn<QString>("said");
    QTest::newRow("one_long_shared_text")
        << QStringLiteral("xl/sharedStrings.xml") << QByteArray("a") << QStringLiteral("文字");
    QTest::newRow("many_shared_texts")
        << QStringLiteral("xl/sharedStrings.xml") << QByteArray("<si><t>a</t></si>")
        << QStringLiteral("不像是表格程序写的工作簿");
    QTest::newRow("one_long_cell")
        << QStringLiteral("xl/worksheets/sheet1.xml") << QByteArray("a") << QStringLiteral("文字");
    QTest::newRow("many_rows") << QStringLiteral("xl/worksheets/sheet1.xml")
                               << QByteArray("<row><c t=\"inlineStr\"><is><t>a</t></is></c></row>")
                               << QStringLiteral("不像是表格程序写的工作簿");
}

// A file of a few hundred kilobytes whose one part unpacks to 128 MB (and
// would take twice that as text): read as it unpacks, it is refused within
// bounded memory, whatever size the container declares.
void tst_TableImport::bombWorkbookIsRefusedWithinBoundedMemory()
{
    QFETCH(QString, part);
    QFETCH(QByteArray, fill);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.xlsx"));
    // Used when the shared texts are the huge part: a small sheet whose only cell points at shared
    // text 0, the first entry, which holds the column name of tblBookKind.
    const QByteArray header =
        SheetHead + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" + SheetTail;
    RepeatedEntry big;
    // 128 << 20 is 134217728 bytes.
    big.size = 128LL << 20;
    // A whole number of copies, so the markup joins up where one piece follows another: the 17
    // bytes of <si><t>a</t></si> go 3855 times into 65536 and make a piece of 65535 bytes.
    big.fill = fill.repeated(65536 / fill.size()); // made in large pieces
    QList<QPair<QString, QByteArray>> parts;
    // A one-byte fill is bare text, so the head has to open an element around it and the tail has
    // to close it; longer fills bring their own tags.
    const bool text = fill.size() == 1;
    if (part.contains(QStringLiteral("sharedStrings"))) {
        big.head = QByteArray("<sst><si><t>书籍类别名称</t></si>") + (text ? "<si><t>" : "");
        big.tail = QByteArray(text ? "</t></si>" : "") + "</sst>";
        parts << qMakePair(QStringLiteral("xl/worksheets/sheet1.xml"), header);
    } else {
        big.head = SheetHead +
                   "<row r=\"1\"><c t=\"inlineStr\"><is><t>书籍类别名称</t></is></c>"
                   "</row>" +
                   (text ? "<row><c t=\"inlineStr\"><is><t>" : "");
        big.tail = QByteArray(text ? "</t></is></c></row>" : "") + SheetTail;
    }
    QVERIFY(writeWorkbook(path, parts, &big, part));
    // Shows that the file really is small next to what it unpacks to: under 8 MB for 128 MB.
    QVERIFY2(QFileInfo(path).size() < 8 << 20, qPrintable(QString::number(QFileInfo(path).size())));

    // Taken after the workbook is packed, so the memory spent on making it is not charged to the
    // import.
    const qint64 before = peakResidentKb();
    TestDb db;
    QVERIFY(db.isValid());
    TableImport::Report report;
    DbError error;
    QVERIFY(!TableImport::preview(db.connection(), QStringLiteral("tblBookKind"),
                                  TableImport::fileSource(path), {}, &report, &error));
    QCOMPARE(error.kind, DbError::Refused);
    QVERIFY2(error.message.contains(part) && error.message.contains(said),
             qPrintable(error.message));
    // The allowance of 64 MB is half of what the part unpacks to, so reading the part whole before
    // refusing it would go past it.
    QVERIFY2(peakResidentKb() - before < 64 * 1024,
             qPrintable(QStringLiteral("%1 KB more").arg(peakResidentKb() - before)));
}

void tst_TableImport::csvDialects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString header = QStringLiteral("书籍类别,书籍名称,书籍单价\r\n");
    // Has a separator inside quotes, doubled quotes and a line break inside quotes, the three
    // things that splitting at separators and line ends gets wrong.
    const QString rows =
        QStringLiteral("小说,\"红楼梦, 上\",12.5\r\n诗歌,\"他说\"\"好\"\"\n第二行\",3\r\n");
    const QString expected = QStringLiteral("1:书籍类别|书籍名称|书籍单价\n2:小说|红楼梦, 上|12.5\n"
                                            "3:诗歌|他说\"好\"\n第二行|3");
    QTest::newRow("utf8_with_bom") << "\xEF\xBB\xBF" + (header + rows).toUtf8() << expected;
    QTest::newRow("utf8_without_bom") << (header + rows).toUtf8() << expected;
    // These bytes carry no mark, so the parser has to tell GB18030 from UTF-8 by the content.
    QTest::newRow("gb18030_of_the_older_program") << encoded(header + rows, "GB18030") << expected;
    // Changing every comma to a tab also changes the one inside the quoted title, so the second
    // replace puts that one back. The mark FF FE is added by hand in front of the encoded text.
    QTest::newRow("utf16_tabs_of_unicode_text")
        << encoded(QString(header + rows)
                       .replace(u',', u'\t')
                       .replace(QStringLiteral("红楼梦\t 上"), QStringLiteral("红楼梦, 上")),
                   "UTF-16LE")
               .prepend("\xFF\xFE")
        << expected;
    // With tabs as the separator, the comma in the unquoted title is plain text.
    QTest::newRow("tabs_and_lf")
        << QStringLiteral("书籍类别\t书籍名称\t书籍单价\n小说\t红楼梦, 上\t12.5\n").toUtf8()
        << QStringLiteral("1:书籍类别|书籍名称|书籍单价\n2:小说|红楼梦, 上|12.5");
    // Lines end in a bare CR, and the semicolon inside the quotes must not split its cell.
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

// Parses the text and applies it in one step. A parse error returns false with the reason in the
// message and leaves the error's kind as it was, so a test that checks the kind is checking the
// import itself.
bool tst_TableImport::importText(TestDb &db, const QString &table, const QString &csv,
                                 TableImport::Options options, TableImport::Report *report,
                                 DbError *error)
{
    QList<SheetRow> rows;
    QString reason;
    if (!ParseCsv(csv.toUtf8(), &rows, &reason)) {
        error->message = reason;
        return false;
    }
    // Supplied for every table, so that tests importing users need not pass it; a function that
    // the caller has set is kept.
    if (!options.hashPassword)
        options.hashPassword = HashPassword;
    return TableImport::apply(db.connection(), table, TableImport::rowsSource(rows), options,
                              report, error);
}

void tst_TableImport::libreOfficeCsvAndWorkbookGiveTheSameRows()
{
    QTemporaryDir out;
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
    // A new database for each format, so neither run finds the other's rows stored. The files are
    // in the order of the fixtures, which is why index 0 goes into the books and index 1 into the
    // notes.
    for (const QStringList &files : {csv, xlsx}) {
        TestDb db;
        QVERIFY(db.isValid());
        for (int i = 0; i < files.size(); ++i) {
            TableImport::Report report;
            DbError dbError;
            QVERIFY_DB(TableImport::apply(db.connection(),
                                          i == 0 ? QStringLiteral("tblBook")
                                                 : QStringLiteral("tblmembernote"),
                                          TableImport::fileSource(files[i]), {}, &report, &dbError),
                       dbError);
            // Warnings count as a failure here too: a value that was changed or left empty on the
            // way in would not be the same row.
            QVERIFY2(report.refusals.isEmpty() && report.warnings.isEmpty(),
                     qPrintable(TableImport::describe(report)));
        }
        // IDs follow the order of writing, so this also compares the order of the rows with that
        // of the file.
        dumps << db.dump(QStringLiteral("SELECT 书籍类别, 书籍名称, 书籍数量, 书籍单价, 备注 "
                                        "FROM tblBook ORDER BY ID"))
                         .join(u'\n') +
                     u'\n' +
                     db.dump(QStringLiteral("SELECT 会员名, 全部会员提醒, 提醒内容, 提醒日期 "
                                            "FROM tblMemberNote ORDER BY ID"))
                         .join(u'\n');
    }
    // Prices are stored as whole ten-thousandths, so 12.5 is 125000 and 19.9 is 199000.
    const QString expected = QStringLiteral("小说|红楼梦, 上册|3|125000|第一行\n第二行\n"
                                            "诗歌|他说\"你好\",然后走了|10|199000|\n"
                                            "计算机|C++ 程序设计|0|890000|备注, 有逗号\n"
                                            "小说|全角价格|1|125000|\n"
                                            "张伟|0|会员卡续期|2024-03-05 14:30:00\n"
                                            "全部会员|1|店庆, \"打折\"\n活动|2025-01-01 00:00:00");
    // Both dumps are held against the written text and not just against each other, since an error
    // common to the two readers would otherwise go unseen.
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
    TableImport::Report report;
    DbError error;
    QVERIFY(!importText(db, QStringLiteral("tblBook"), csv, {}, &report, &error));
    QCOMPARE(error.kind, DbError::Refused);
    QCOMPARE(report.refusedLines, 1);
    QCOMPARE(report.refusals.size(), 1);
    QCOMPARE(report.refusals[0].line, 57);
    QCOMPARE(report.refusals[0].column, QStringLiteral("书籍单价"));
    QVERIFY2(
        TableImport::describe(report.refusals[0]).startsWith(QStringLiteral("第 57 行,书籍单价")),
        qPrintable(TableImport::describe(report.refusals[0])));
    // The 55 good lines ahead of the bad one must not have been written either.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBook")).toLongLong(), 0);

    // The preview counts what would happen.
    QList<SheetRow> rows;
    QString reason;
    QVERIFY(ParseCsv(csv.toUtf8(), &rows, &reason));
    // The preview succeeds in spite of the refused line, unlike apply, because listing such lines
    // is what it is for; 99 lines less one leave 98 to add.
    QVERIFY_DB(TableImport::preview(db.connection(), QStringLiteral("tblBook"),
                                    TableImport::rowsSource(rows), {}, &report, &error),
               error);
    QCOMPARE(report.added, 98);
    QVERIFY(TableImport::describe(report).contains(QStringLiteral("拒绝 1 行")));

    // Going on without that line.
    TableImport::Options without;
    without.dropRefused = true;
    QVERIFY_DB(importText(db, QStringLiteral("tblBook"), csv, without, &report, &error), error);
    QCOMPARE(report.added, 98);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBook")).toLongLong(), 98);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBook WHERE 书籍名称 = '书57'"))
                 .toLongLong(),
             0);
}

void tst_TableImport::valuesTheWriteWouldRefuse_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("badLine");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("said");
    // Four good fields and a separator, to be followed by the remark that a row tests.
    const QByteArray book = "小说,红楼梦,3,12.5,";
    QTest::newRow("negative_stock") << "tblBook" << QByteArray("小说,红楼梦,-1,12.5,")
                                    << QStringLiteral("书籍数量") << QStringLiteral("不能小于 0");
    // The length is given because the text holds a NUL, at which a QByteArray made from the bare
    // literal would end. It is 25 bytes: three for each Chinese character and one for each of the
    // others.
    QTest::newRow("nul_in_title") << "tblBook" << QByteArray("小说,红楼\0梦,3,12.5,", 25)
                                  << QStringLiteral("书籍名称") << QStringLiteral("U+0000(NUL)");
    // An escape sequence that would set the title of a terminal. It has to be refused, and the
    // message about it must not carry the raw character.
    QTest::newRow("escape_in_remark") << "tblBook" << book + "\"\x1b]0;owned\x07\""
                                      << QStringLiteral("备注") << QStringLiteral("U+001B(ESC)");
    // U+202E turns the display order round, so the letters after it read backwards on screen and
    // gpj.exe looks like exe.jpg.
    QTest::newRow("right_to_left_override")
        << "tblBook" << QByteArray("小说,abc\xE2\x80\xAEgpj.exe,3,12.5,")
        << QStringLiteral("书籍名称") << QStringLiteral("U+202E(RLO)");
    QTest::newRow("isolate") << "tblBook" << QByteArray("小说,abc\xE2\x81\xA7x,3,12.5,")
                             << QStringLiteral("书籍名称") << QStringLiteral("U+2067(RLI)");
    // A title is limited to one line; a remark may have several, as the LibreOffice fixture shows.
    QTest::newRow("line_break_in_a_title")
        << "tblBook" << QByteArray("小说,\"红楼\n梦\",3,12.5,") << QStringLiteral("书籍名称")
        << QStringLiteral("只能写一行");
    // One character more than LongestText, the smallest text that has to be refused.
    QTest::newRow("remark_longer_than_a_cell")
        << "tblBook" << book + QByteArray(TableImport::LongestText + 1, 'x')
        << QStringLiteral("备注") << QStringLiteral("32767 个字符");
    // The byte E9 followed by a comma is not valid UTF-8. It reaches the check as the replacement
    // character U+FFFD, and the line is refused instead of storing a damaged title.
    QTest::newRow("latin1_byte_in_utf8") << "tblBook" << QByteArray("小说,Caf\xE9,3,12.5,")
                                         << QStringLiteral("书籍名称") << QStringLiteral("U+FFFD");
    // Five decimals: 12.50001 is no whole number of ten-thousandths, so the line is refused and
    // the price is not rounded.
    QTest::newRow("money_past_four_decimals")
        << "tblBook" << QByteArray("小说,红楼梦,3,12.50001,") << QStringLiteral("书籍单价")
        << QStringLiteral("四位");
    // The exponent is worked out first: 1.23456e-01 is 0.123456, which has six decimals.
    QTest::newRow("exponent_past_four_decimals")
        << "tblStep" << QByteArray("金卡,1.23456e-01") << QStringLiteral("等级打折率")
        << QStringLiteral("四位");
    // A rate is the share of the price: 95 for 九五折 would charge 95 times it.
    QTest::newRow("rate_above_one")
        << "tblStep" << QByteArray("金卡,95") << QStringLiteral("等级打折率")
        << QStringLiteral("“95”:折率是 0 到 1 之间的小数,例如九五折写 0.95");
    QTest::newRow("rate_below_zero")
        << "tblStep" << QByteArray("金卡,-0.5") << QStringLiteral("等级打折率")
        << QStringLiteral("折率是 0 到 1");
    // Columns that may be empty refuse what is not empty and not a value.
    QTest::newRow("rate_in_words") << "tblStep" << QByteArray("金卡,八折")
                                   << QStringLiteral("等级打折率") << QStringLiteral("八折");
    QTest::newRow("date_in_words") << "tblMemberNote" << QByteArray("张伟,明天,0")
                                   << QStringLiteral("提醒日期") << QStringLiteral("明天");
    QTest::newRow("yes_no_in_words") << "tblMemberNote" << QByteArray("张伟,2024-03-05,也许")
                                     << QStringLiteral("全部会员提醒") << QStringLiteral("也许");
}

// Every rule of a column is checked per line, in the preview as in the
// write: the line is named, nothing is written without consent, and the other
// lines go in with it.
void tst_TableImport::valuesTheWriteWouldRefuse()
{
    QFETCH(QString, table);
    QFETCH(QByteArray, badLine);
    QFETCH(QString, column);
    QFETCH(QString, said);
    TestDb db;
    QVERIFY(db.isValid());
    QByteArray csv;
    if (table == u"tblBook")
        csv = "书籍类别,书籍名称,书籍数量,书籍单价,备注\n小说,围城,1,3,\n" + badLine +
              "\n小说,家,1,3,\n";
    else if (table == u"tblStep")
        csv = "等级名称,等级打折率\n银卡,0.95\n" + badLine + "\n铜卡,\n";
    else
        csv = "会员名,提醒日期,全部会员提醒\n李娜,2024-03-05,1\n" + badLine + "\n王芳,,\n";
    QList<SheetRow> rows;
    QString reason;
    QVERIFY2(ParseCsv(csv, &rows, &reason), qPrintable(reason));
    // One source serves the preview and both runs of apply, so a source has to give its rows again
    // from the start each time it is used.
    const TableImport::SheetSource source = TableImport::rowsSource(rows);
    TableImport::Report report;
    DbError error;
    QVERIFY_DB(TableImport::preview(db.connection(), table, source, {}, &report, &error), error);
    QCOMPARE(report.refusedLines, 1);
    // One refusal for the one line: a single bad value must not draw further complaints about the
    // same line.
    QCOMPARE(report.refusals.size(), 1);
    QCOMPARE(report.refusals[0].line, 3);
    QCOMPARE(report.refusals[0].column, column);
    const QString told = TableImport::describe(report.refusals[0]);
    QVERIFY2(told.contains(said), qPrintable(told));
    // What is told shows every character that acts on a terminal as an escape.
    QVERIFY2(std::none_of(told.begin(), told.end(),
                          [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x202E; }),
             qPrintable(told));

    const QString count = QStringLiteral("SELECT count(*) FROM %1").arg(table);
    QVERIFY(!TableImport::apply(db.connection(), table, source, {}, &report, &error));
    QCOMPARE(error.kind, DbError::Refused);
    QCOMPARE(db.scalar(count).toLongLong(), 0);
    TableImport::Options without;
    without.dropRefused = true;
    QVERIFY_DB(TableImport::apply(db.connection(), table, source, without, &report, &error), error);
    // The same source with dropRefused writes the line before the bad one and the line after it.
    QCOMPARE(db.scalar(count).toLongLong(), 2);
}

// Files as mdb-export writes the older program's tables: exponent forms of
// small numbers, the date it cannot show, users without a password.
void tst_TableImport::olderProgramsExport()
{
    TestDb db;
    QVERIFY(db.isValid());
    TableImport::Report report;
    DbError error;
    QVERIFY_DB(importText(db, QStringLiteral("tblStep"),
                          QStringLiteral("ID,备注,等级打折率,等级名称\n1,,8.5e-01,金卡\n"
                                         "2,,1.0E-4,员工\n3,,1.0E+00,全价\n"),
                          {}, &report, &error),
               error);
    // Rates are whole ten-thousandths: 8.5e-01 becomes 8500, 1.0E+00 becomes 10000, and 1.0E-4
    // becomes 1, the smallest rate above zero that can be stored.
    QCOMPARE(db.dump(QStringLiteral("SELECT 等级名称, 等级打折率 FROM tblStep ORDER BY ID")),
             QStringList({QStringLiteral("金卡|8500"), QStringLiteral("员工|1"),
                          QStringLiteral("全价|10000")}));

    // An impossible date is left empty where the column may be, and told.
    QVERIFY_DB(importText(db, QStringLiteral("tblMemberNote"),
                          QStringLiteral("会员名,全部会员提醒,提醒内容,提醒日期\n"
                                         "张伟,0,续卡,\"1900-01-00 00:00:00\"\n"
                                         "李娜,1,店庆,2024-02-30\n"),
                          {}, &report, &error),
               error);
    // One warning for each line: the first date has day 0, and February 2024 ends on the 29th.
    // Both rows are written with an empty date.
    QCOMPARE(report.warnings.size(), 2);
    QCOMPARE(report.warnings[0].line, 2);
    QCOMPARE(report.warnings[1].column, QStringLiteral("提醒日期"));
    QVERIFY2(TableImport::describe(report.warnings[0]).contains(QStringLiteral("导入为空")),
             qPrintable(TableImport::describe(report.warnings[0])));
    QCOMPARE(db.dump(QStringLiteral("SELECT 会员名, 提醒日期 FROM tblMemberNote ORDER BY ID")),
             QStringList({QStringLiteral("张伟|<null>"), QStringLiteral("李娜|<null>")}));
    // A sale cannot be without its date.
    QVERIFY(!importText(db, QStringLiteral("tblBookSell"),
                        QStringLiteral("会员名称,卖书时间,书籍类别,书籍名称,书籍数量,收入价格\n"
                                       "张伟,\"1900-01-00 00:00:00\",小说,家,1,3\n"),
                        {}, &report, &error));
    // value(0) gives an empty refusal when the list is empty, so a missing refusal fails the
    // comparison instead of stopping the program.
    QCOMPARE(report.refusals.value(0).column, QStringLiteral("卖书时间"));
}

// Two lines with one key on an empty table: the later one is refused as a
// duplicate of the earlier one, by line, whatever the letter case.
void tst_TableImport::duplicatesInTheFileNameTheEarlierLine()
{
    TestDb db;
    QVERIFY(db.isValid());
    const QString csv = QStringLiteral("书籍类别,书籍名称,书籍数量,书籍单价\n"
                                       "小说,Red Mansions,1,1\n小说,围城,2,2\n"
                                       "小说,red mansions,3,3\n小说,围城,4,4\n");
    TableImport::Report report;
    DbError error;
    QVERIFY(!importText(db, QStringLiteral("tblBook"), csv, {}, &report, &error));
    // Repeats within the file do not count as existing rows; that number is for rows already
    // stored.
    QCOMPARE(report.existing, 0);
    QCOMPARE(report.refusedLines, 2);
    QCOMPARE(report.refusals[0].line, 4);
    // The key is the category and the title together, so the refusal names both columns.
    QCOMPARE(report.refusals[0].column, QStringLiteral("书籍类别、书籍名称"));
    QVERIFY2(report.refusals[0].reason.contains(QStringLiteral("和第 2 行重复")),
             qPrintable(report.refusals[0].reason));
    QVERIFY2(report.refusals[1].reason.contains(QStringLiteral("和第 3 行重复")),
             qPrintable(report.refusals[1].reason));
    TableImport::Options without;
    without.dropRefused = true;
    QVERIFY_DB(importText(db, QStringLiteral("tblBook"), csv, without, &report, &error), error);
    // The first line of each pair wins, as the quantities 1 and 2 show, not the 3 and 4 of the
    // later lines.
    QCOMPARE(db.dump(QStringLiteral("SELECT 书籍名称, 书籍数量 FROM tblBook ORDER BY ID")),
             QStringList({QStringLiteral("Red Mansions|1"), QStringLiteral("围城|2")}));
}

// A title that differs from a stored one in letter case outside A-Z is that
// book, on a file as on a server: updated in place, its stored spelling kept;
// and two such lines of one file are one book given twice.
void tst_TableImport::namesOutsideAToZMatchAsOnAServer()
{
    TestDb db;
    QVERIFY(db.isValid());
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                   "VALUES ('小说', 'Élan', 5, 100000), ('计算机', 'ＪＡＶＡ', 1, "
                                   "10000)")));
    TableImport::Options options;
    options.existing = TableImport::Existing::Update;
    TableImport::Report report;
    DbError error;
    QVERIFY_DB(importText(db, QStringLiteral("tblBook"),
                          QStringLiteral("书籍类别,书籍名称,书籍数量,书籍单价\n小说,éLAN,7,12.5\n"
                                         "计算机,ｊａｖａ,2,1\n计算机,Java,3,1\n"),
                          options, &report, &error),
               error);
    // Letter case is ignored but letter width is not: ｊａｖａ updates ＪＡＶＡ, while Java in ordinary
    // letters is another title and is added.
    QCOMPARE(report.updated, 2);
    QCOMPARE(report.added, 1);
    QCOMPARE(
        db.dump(QStringLiteral("SELECT 书籍类别, 书籍名称, 书籍数量 FROM tblBook ORDER BY ID")),
        QStringList({QStringLiteral("小说|Élan|7"), QStringLiteral("计算机|ＪＡＶＡ|2"),
                     QStringLiteral("计算机|Java|3")}));

    // The two Greek titles differ in case alone, the accented letter included, so the second
    // repeats the first.
    QVERIFY(!importText(db, QStringLiteral("tblBook"),
                        QStringLiteral("书籍类别,书籍名称,书籍数量,书籍单价\n诗歌,Ωμέγα,1,1\n"
                                       "诗歌,ΩΜΈΓΑ,1,1\n"),
                        {}, &report, &error));
    QCOMPARE(report.refusedLines, 1);
    QVERIFY2(report.refusals[0].reason.contains(QStringLiteral("和第 2 行重复")),
             qPrintable(report.refusals[0].reason));

    // A category written in another case outside A-Z is the stored one, and
    // the books are written under its stored name, so that the file lists
    // them with it; the same for a category the import adds.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('ＳＱＬ')")));
    TableImport::Options adding;
    adding.createMissing = true;
    // ｓｑｌ finds the stored ＳＱＬ. ΨΥΧΉ is new and is added as first spelled, so ψυχή on the next
    // line goes under that name. The sql in ordinary letters differs in width and becomes a
    // category of its own.
    QVERIFY_DB(importText(db, QStringLiteral("tblBook"),
                          QStringLiteral("书籍类别,书籍名称,书籍数量,书籍单价\nｓｑｌ,入门,1,1\n"
                                         "ΨΥΧΉ,一,1,1\nψυχή,二,1,1\nsql,三,1,1\n"),
                          adding, &report, &error),
               error);
    // The first import left the books 1 to 3; IDs above them are the rows of this import.
    QCOMPARE(db.dump(QStringLiteral("SELECT 书籍类别, 书籍名称 FROM tblBook WHERE ID > 3 ORDER "
                                    "BY ID")),
             QStringList({QStringLiteral("ＳＱＬ|入门"), QStringLiteral("ΨΥΧΉ|一"),
                          QStringLiteral("ΨΥΧΉ|二"), QStringLiteral("sql|三")}));
    // 小说 and 计算机 are not in the list although the first import used them, because that import did
    // not ask for missing categories to be created.
    QCOMPARE(
        db.dump(QStringLiteral("SELECT 书籍类别名称 FROM tblBookKind ORDER BY ID")),
        QStringList({QStringLiteral("ＳＱＬ"), QStringLiteral("ΨΥΧΉ"), QStringLiteral("sql")}));
}

// A workbook written by a program that computes no formulas, and a title a
// spreadsheet program took for a date.
void tst_TableImport::workbookFormulasAndDateCells()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("books.xlsx"));
    // The second format, index 1, has number format 14, a built-in date format of spreadsheets; a
    // cell with s="1" is therefore shown as a date.
    const QByteArray styles =
        "<styleSheet><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"
        "</styleSheet>";
    // Writes the text into the cell itself, so the workbook needs no part for shared texts.
    const auto text = [](const char *cell, const char *value) {
        return "<c r=\"" + QByteArray(cell) + "\" t=\"inlineStr\"><is><t>" + value +
               "</t></is></c>";
    };
    const QByteArray sheet =
        SheetHead + "<row r=\"1\">" + text("A1", "书籍类别") + text("B1", "书籍名称") +
        text("C1", "书籍数量") + text("D1", "书籍单价") + "</row><row r=\"2\">" +
        text("A2", "小说") + text("B2", "围城") +
        "<c r=\"C2\"><v>3</v></c><c r=\"D2\"><v>12.300000000000001</v></c></row>"
        "<row r=\"3\">" +
        text("A3", "小说") + text("B3", "家") +
        "<c r=\"C3\"><v>1</v></c><c r=\"D3\"><f>D2*2</f><v></v></c></row>"
        "<row r=\"4\">" +
        text("A4", "小说") +
        "<c r=\"B4\" s=\"1\"><v>23337</v></c><c r=\"C4\"><v>1</v></c><c r=\"D4\"><v>5</v></c>"
        "</row>" +
        SheetTail;
    QVERIFY(writeWorkbook(path, {qMakePair(QStringLiteral("xl/worksheets/sheet1.xml"), sheet),
                                 qMakePair(QStringLiteral("xl/styles.xml"), styles)}));
    TestDb db;
    QVERIFY(db.isValid());
    TableImport::Options without;
    without.dropRefused = true;
    TableImport::Report report;
    DbError error;
    QVERIFY_DB(TableImport::apply(db.connection(), QStringLiteral("tblBook"),
                                  TableImport::fileSource(path), without, &report, &error),
               error);
    // Only the formula without a result is refused, and the reason asks for the workbook to be
    // saved once so that the result is in it.
    QCOMPARE(report.refusals.size(), 1);
    QCOMPARE(report.refusals[0].line, 3);
    QCOMPARE(report.refusals[0].column, QStringLiteral("书籍单价"));
    QVERIFY2(report.refusals[0].reason.contains(QStringLiteral("公式")) &&
                 report.refusals[0].reason.contains(QStringLiteral("保存一次")),
             qPrintable(report.refusals[0].reason));
    // A title that arrives as a date can be imported, so it draws a warning and the row still goes
    // in.
    QCOMPARE(report.warnings.size(), 1);
    QCOMPARE(report.warnings[0].line, 4);
    QCOMPARE(report.warnings[0].column, QStringLiteral("书籍名称"));
    QVERIFY2(report.warnings[0].reason.contains(QStringLiteral("日期")),
             qPrintable(report.warnings[0].reason));
    // 12.300000000000001 is stored as 123000, without a complaint about too many decimals as a CSV
    // price would get. Day 23337 comes out as 1963-11-22.
    QCOMPARE(
        db.dump(QStringLiteral("SELECT 书籍名称, 书籍单价 FROM tblBook ORDER BY ID")),
        QStringList({QStringLiteral("围城|123000"), QStringLiteral("1963-11-22 00:00:00|50000")}));
}

void tst_TableImport::headerErrorsStopBeforeAnything_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("said");
    // Both missing columns are named in one message, so the user need not mend the header twice.
    QTest::newRow("required_column_missing")
        << "tblBook" << QStringLiteral("书籍类别,书籍名称\n小说,红楼梦\n")
        << QStringLiteral("书籍数量、书籍单价");
    // The second name has spaces around it; names are trimmed before they are compared, so it is
    // the same column again.
    QTest::newRow("column_twice") << "tblBookKind"
                                  << QStringLiteral("书籍类别名称, 书籍类别名称 \n小说,诗歌\n")
                                  << QStringLiteral("两次");
    // A table that does exist in a SQLite file but has no import rules is refused by name.
    QTest::newRow("not_a_table") << "sqlite_master" << QStringLiteral("name\nx\n")
                                 << QStringLiteral("不能导入到表 sqlite_master");
}

void tst_TableImport::headerErrorsStopBeforeAnything()
{
    QFETCH(QString, table);
    QFETCH(QString, csv);
    QFETCH(QString, said);
    TestDb db;
    QVERIFY(db.isValid());
    TableImport::Report report;
    DbError error;
    QVERIFY(!importText(db, table, csv, {}, &report, &error));
    QCOMPARE(error.kind, DbError::Refused);
    QVERIFY2(error.message.contains(said), qPrintable(error.message));
}

void tst_TableImport::storedRows_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    // The stored title red mansions keeps its spelling and its remark; the quantity goes from 5 to
    // 7 and the price from 100000 to 125000.
    QTest::newRow("update") << int(TableImport::Existing::Update) << true
                            << QStringLiteral(
                                   "小说|red mansions|7|125000|旧备注\n小说|围城|1|30000|<null>");
    // The stored row stays as it was in every column, and the new book is added all the same.
    QTest::newRow("skip") << int(TableImport::Existing::Skip) << true
                          << QStringLiteral(
                                 "小说|red mansions|5|100000|旧备注\n小说|围城|1|30000|<null>");
    // Without a choice the whole import stops, so the new book on the other line is not written
    // either.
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
    TableImport::Report report;
    DbError error;
    QCOMPARE(importText(db, QStringLiteral("tblBook"), csv, options, &report, &error), ok);
    QCOMPARE(db.dump(QStringLiteral("SELECT 书籍类别, 书籍名称, 书籍数量, 书籍单价, 备注 "
                                    "FROM tblBook ORDER BY ID"))
                 .join(u'\n'),
             expected);
    // When nothing was chosen, the message has to say that rows already exist. Otherwise both
    // lines must be accounted for: one added, and one either updated or skipped.
    if (!ok)
        QVERIFY2(error.message.contains(QStringLiteral("已经存在")), qPrintable(error.message));
    else
        QCOMPARE(report.added + report.updated + report.skipped, 2);
}

// An update that changes a book's price or a level's rate leaves one trail
// record of it, with the value before and after, by the importing user; a row
// whose price or rate stays, a row added, and a stock changed alone leave none.
void tst_TableImport::changedPricesAndRatesAreInTheTrail_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expected");
    // 围城 goes from 1 copy to 2 at the same price, since 3.00 equals the stored 30000, and leaves
    // no record; neither does the added 新书. 红楼梦 leaves the one record, with its price as decimals,
    // 10 and 12.5, and not as the stored 100000 and 125000.
    QTest::newRow("book_price")
        << QStringLiteral("tblBook")
        << QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES "
                          "('小说', '红楼梦', 5, 100000), ('小说', '围城', 1, 30000)")
        << QStringLiteral("书籍类别,书籍名称,书籍数量,书籍单价\n"
                          "小说,围城,2,3.00\n小说,红楼梦,5,12.5\n小说,新书,1,8\n")
        << QStringLiteral("alice")
        << QStringLiteral("alice|修改|tblBook|1|红楼梦(小说)|{\"书籍单价\":\"10\"}|"
                          "{\"书籍单价\":\"12.5\"}");
    // 银卡 changes its remark alone, since 0.9 is the stored 9000. 金卡 goes from 8000 to 7500 and is
    // recorded as 0.8 and 0.75. There is no importing user here, and the record is written even
    // so.
    QTest::newRow("level_rate")
        << QStringLiteral("tblStep")
        << QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率, 备注) VALUES "
                          "('金卡', 8000, '旧'), ('银卡', 9000, NULL)")
        << QStringLiteral("等级名称,等级打折率,备注\n银卡,0.9,新备注\n金卡,0.75,旧\n") << QString()
        << QStringLiteral("|修改|tblStep|1|金卡|{\"等级打折率\":\"0.8\"}|"
                          "{\"等级打折率\":\"0.75\"}");
}

void tst_TableImport::changedPricesAndRatesAreInTheTrail()
{
    QFETCH(QString, table);
    QFETCH(QString, stored);
    QFETCH(QString, csv);
    QFETCH(QString, user);
    QFETCH(QString, expected);
    TestDb db;
    QVERIFY(db.isValid());
    QVERIFY(db.exec(stored));
    // coalesce turns a user stored as NULL into an empty text, so both ways of having no user
    // compare alike.
    const QString trail = QStringLiteral(
        "SELECT coalesce(操作用户, ''), 操作, 表名, 记录ID, 记录名称, 修改前, 修改后 FROM "
        "tblAudit ORDER BY ID");
    TableImport::Options options;
    options.existing = TableImport::Existing::Update;
    options.user = user;
    TableImport::Report report;
    DbError error;
    QVERIFY_DB(importText(db, table, csv, options, &report, &error), error);
    QCOMPARE(db.dump(trail), QStringList{expected});
    // The same file again changes no price or rate.
    QVERIFY_DB(importText(db, table, csv, options, &report, &error), error);
    // Rows count as updated when they match a stored one, even if no value differs: on the second
    // run 新书 is stored as well, which makes 3 books.
    QCOMPARE(report.updated, table == u"tblBook" ? 3 : 2);
    QCOMPARE(db.dump(trail), QStringList{expected});
}

// The ISBN column of a book file: read as every screen reads a code, listed
// by line, and written with the books (an updated book keeps its codes).
void tst_TableImport::bookCodesAreCheckedAndKeptWithTheirBooks()
{
    TestDb db;
    QVERIFY(db.isValid());
    // The template for books has to offer the ISBN column, although the codes are kept in
    // tblBookCode and not with the book's own columns.
    QCOMPARE(TableImport::templateColumns(*TableImport::rules(u"tblBook")).last(),
             QStringLiteral("ISBN"));
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
    // By line: a ten-digit ISBN with a prefix and a small x; one code written in two ways; a code
    // whose last digit is wrong; a code that is too short; and no code at all. The column name is
    // in small letters and still counts.
    const QString csv = QStringLiteral("书籍类别,书籍名称,书籍数量,书籍单价,isbn\n"
                                       "小说,红楼梦,1,1,ISBN 7-02-000220-x\n"
                                       "小说,围城,1,1,\"9787020090006; 978-7-02-009000-6 (平装)\"\n"
                                       "小说,平凡的世界,1,1,978-7-5302-1466-5\n"
                                       "小说,坏的,1,1,978-7-02\n"
                                       "小说,没有条码,1,1,\n");
    const QString codes = QStringLiteral(
        "SELECT b.书籍名称, c.条码, c.未校验 FROM tblBookCode c JOIN tblBook b ON b.ID = c.书籍ID "
        "ORDER BY c.ID");
    TableImport::Report report;
    DbError error;
    QVERIFY(!importText(db, QStringLiteral("tblBook"), csv, {}, &report, &error));
    QCOMPARE(report.refusedLines, 1);
    QCOMPARE(report.refusals[0].line, 5);
    QCOMPARE(report.refusals[0].column, QStringLiteral("ISBN"));
    // A wrong check digit is a warning and not a refusal: the line goes in, and its code is marked
    // as not verified.
    QCOMPARE(report.warnings.size(), 1);
    QCOMPARE(report.warnings[0].line, 4);
    QVERIFY2(report.warnings[0].reason.contains(u"应该是 4,不是 5"),
             qPrintable(report.warnings[0].reason));
    QCOMPARE(report.codes, 3);
    QCOMPARE(db.dump(codes), QStringList());

    TableImport::Options options;
    options.dropRefused = true;
    QVERIFY_DB(importText(db, QStringLiteral("tblBook"), csv, options, &report, &error), error);
    // The ten-digit code is stored in its 13-digit form, with 978 in front and a new check digit:
    // 7-02-000220-x becomes 9787020002207. The last field is 1 for the code that failed its check.
    QCOMPARE(db.dump(codes), (QStringList{QStringLiteral("红楼梦|9787020002207|0"),
                                          QStringLiteral("围城|9787020090006|0"),
                                          QStringLiteral("平凡的世界|9787530214665|1")}));
    QVERIFY2(TableImport::describe(report).contains(u"条码(ISBN):3 个"),
             qPrintable(TableImport::describe(report)));

    // An update adds what a book lacks and takes nothing away.
    options.existing = TableImport::Existing::Update;
    QVERIFY_DB(importText(db, QStringLiteral("tblBook"),
                          QStringLiteral("书籍类别,书籍名称,书籍数量,书籍单价,ISBN\n"
                                         "小说,围城,2,1,4006381333931;9787020090006\n"
                                         "小说,红楼梦,2,1,\n"),
                          options, &report, &error),
               error);
    // The new code of 围城 comes last, so its old code kept its row and was not deleted and written
    // again. The empty cell of 红楼梦 removed nothing.
    QCOMPARE(db.dump(codes), (QStringList{QStringLiteral("红楼梦|9787020002207|0"),
                                          QStringLiteral("围城|9787020090006|0"),
                                          QStringLiteral("平凡的世界|9787530214665|1"),
                                          QStringLiteral("围城|4006381333931|0")}));
}

void tst_TableImport::missingCategoriesAreCreatedOnlyOnConsent()
{
    // A new database for each pass, so the categories created with consent cannot show up in the
    // pass without it.
    for (const bool consent : {false, true}) {
        TestDb db;
        QVERIFY(db.isValid());
        QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
        const QString csv =
            QStringLiteral("书籍类别,书籍名称,书籍数量,书籍单价\n"
                           "小说,红楼梦,1,1\n诗歌,唐诗,1,1\nABC,x,1,1\nabc,y,1,1\n");
        QList<SheetRow> rows;
        QString reason;
        QVERIFY(ParseCsv(csv.toUtf8(), &rows, &reason));
        TableImport::Report report;
        DbError error;
        QVERIFY_DB(TableImport::preview(db.connection(), QStringLiteral("tblBook"),
                                        TableImport::rowsSource(rows), {}, &report, &error),
                   error);
        QCOMPARE(report.missing.size(), 1);
        QCOMPARE(report.missing[0].table, QStringLiteral("tblBookKind"));
        // ABC and abc are one missing category, listed as first spelled; 小说 is stored and not
        // listed.
        QCOMPARE(report.missing[0].names,
                 QStringList({QStringLiteral("诗歌"), QStringLiteral("ABC")}));
        // The preview names what is missing but creates nothing: the one category from the start
        // is still alone.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBookKind")).toLongLong(), 1);

        TableImport::Options options;
        options.createMissing = consent;
        QVERIFY_DB(importText(db, QStringLiteral("tblBook"), csv, options, &report, &error), error);
        // The books go in with or without consent; what consent decides is whether their
        // categories get rows in tblBookKind.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBook")).toLongLong(), 4);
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
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblUser VALUES ('admin', ?, '1', 1, NULL)"),
                    {HashPassword(QStringLiteral("new-admin"))}));
    const QString csv = QStringLiteral("UserName,Password,UserID,UserLevel,PurView\n"
                                       "clerk,Secret-7731,2,2,\"100,101\"\n"
                                       "boss,,3,1,\nthird,x,4,3,\n"
                                       "fourth,y,1,2,\nfifth,z,2,2,\n");
    TableImport::Report report;
    TableImport::Options options;
    options.dropRefused = true;
    DbError error;
    QVERIFY_DB(importText(db, QStringLiteral("tblUser"), csv, options, &report, &error), error);
    // A level that is none; the user numbers of admin and of clerk, an
    // earlier line.
    QCOMPARE(report.refusedLines, 3);
    QCOMPARE(report.refusals.size(), 3);
    QCOMPARE(report.refusals[0].column, QStringLiteral("UserLevel"));
    QCOMPARE(report.refusals[1].line, 5);
    QCOMPARE(report.refusals[2].line, 6);
    QCOMPARE(report.refusals[2].column, QStringLiteral("UserID"));
    // The older program's user without a password comes without one: no
    // password logs in until the user sets one.
    QCOMPARE(report.warnings.size(), 1);
    QCOMPARE(report.warnings[0].line, 3);
    QCOMPARE(report.warnings[0].column, QStringLiteral("Password"));
    // Asks just whether a password is there, because the hash itself is not a text a test can
    // foresee; it is checked with VerifyPassword below.
    QCOMPARE(db.dump(QStringLiteral("SELECT UserName, UserID, Password IS NULL FROM tblUser "
                                    "ORDER BY UserID")),
             QStringList({QStringLiteral("admin|1|0"), QStringLiteral("clerk|2|0"),
                          QStringLiteral("boss|3|1")}));
    // Nor does a stored user lose the password it has.
    options.existing = TableImport::Existing::Update;
    // An empty password cell in an update means no change, so the old password still has to verify
    // afterwards.
    QVERIFY_DB(importText(db, QStringLiteral("tblUser"),
                          QStringLiteral("UserName,Password,UserLevel\nadmin,,1\n"), options,
                          &report, &error),
               error);
    QCOMPARE(report.updated, 1);
    QVERIFY(VerifyPassword(
        db.scalar(QStringLiteral("SELECT Password FROM tblUser WHERE UserName = 'admin'"))
            .toString(),
        QStringLiteral("new-admin")));
    const QString stored =
        db.scalar(QStringLiteral("SELECT Password FROM tblUser WHERE UserName = 'clerk'"))
            .toString();
    // The form is checked first, then that the password verifies against it: a plain text stored
    // as it came would fail here.
    QVERIFY2(IsPasswordHash(stored), qPrintable(stored));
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
    options.existing = TableImport::Existing::Update;
    TableImport::Report report;
    DbError error;
    // ADMIN is the stored admin in another letter case, so the update would take the only user of
    // level 1 down to level 2. The import is refused and the level stays.
    QVERIFY(!importText(db, QStringLiteral("tblUser"),
                        QStringLiteral("username,password,userlevel\nADMIN,pw2,2\n"), options,
                        &report, &error));
    QVERIFY2(error.message.contains(QStringLiteral("管理员")), qPrintable(error.message));
    QCOMPARE(db.scalar(QStringLiteral("SELECT UserLevel FROM tblUser")).toLongLong(), 1);
}

void tst_TableImport::killedImportLeavesTheTableAsBefore()
{
    TestDb db;
    QVERIFY(db.isValid());
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                   "VALUES ('小说', '红楼梦', 5, 100000)")));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("books.csv"));
    {
        // The block ends the QFile's life, so the text is flushed and the file closed before the
        // tool opens it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QByteArray text = "书籍类别,书籍名称,书籍数量,书籍单价,备注\n";
        // So many rows keep the import running long enough to be caught inside its transaction.
        for (int i = 0; i < 300000; ++i)
            text += "小说,书" + QByteArray::number(i) + ",3,12.5,一段备注\n";
        out.write(text);
    }
    // SQLite's rollback journal lies beside the database under this name while a transaction is
    // writing.
    const QString journal = db.path() + QStringLiteral("-journal");
    // Whether the import's transaction is open and has written: on a file its
    // journal is there, on a server its transaction has a number.
    const auto inTransaction = [&] {
        if (!db.isServer())
            return QFileInfo::exists(journal);
        // PostgreSQL gives a transaction its number when it first writes, so this query, which
        // only reads, does not count itself.
        return db.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                        "current_database() AND backend_xid IS NOT NULL"))
                   .toLongLong() > 0;
    };
    // Killed at a few moments while the transaction is open: right after it
    // begins, and later.
    int killed = 0;
    for (const int delayMs : {0, 40, 150}) {
        // A run that ended before it could be killed has imported its rows:
        // each run is held against the table as it found it.
        const QStringList before = db.dump(QStringLiteral("SELECT * FROM tblBook"));
        QProcess tool;
        // Rows already stored are skipped, so 红楼梦 does not stop the import, nor do the books of an
        // earlier round that finished.
        tool.start(QStringLiteral(VELLOMAR_DB),
                   {QStringLiteral("import"), db.target(), QStringLiteral("tblBook"), file,
                    QStringLiteral("--skip")});
        QVERIFY(tool.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        // Waits for the first write, looking again every 200 microseconds. It also stops when the
        // tool has ended, or after a minute, so a tool that fails at once does not hang the test.
        while (!inTransaction() && tool.state() == QProcess::Running && clock.elapsed() < 60000)
            QThread::usleep(200);
        QThread::msleep(delayMs);
        // Asked again after the delay, because the import may have committed meanwhile; only a
        // kill inside the open transaction counts.
        if (tool.state() == QProcess::Running && inTransaction()) {
            // On Unix this sends SIGKILL, which the tool cannot catch, so it has no chance to roll
            // back by itself.
            tool.kill();
            ++killed;
        }
        tool.waitForFinished();
        // The next connection rolls the interrupted transaction back; a server
        // does so when the connection ends.
        if (!db.isServer()) {
            DbError error;
            std::shared_ptr<DbConnection> again =
                DbConnection::open(db.path(), DbConnection::OpenMode::Existing, &error);
            QVERIFY2(again, qPrintable(error.message));
            // The interrupted writes must leave a sound file, not just the right rows.
            QVERIFY2(again->checkIntegrity(&error), qPrintable(error.message));
        }
        // A tool that finished on its own has rightly changed the table. The comparison is made
        // just for one that the signal ended.
        if (tool.exitStatus() == QProcess::CrashExit)
            QCOMPARE(db.dump(QStringLiteral("SELECT * FROM tblBook")), before);
    }
    // Without a single kill the rounds would have compared nothing, and the test must not pass on
    // that.
    QVERIFY2(killed > 0, "the import ended before it could be killed");
}

QTEST_GUILESS_MAIN(tst_TableImport)
#include "tst_tableimport.moc"
