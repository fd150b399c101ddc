#include "RecordSet.h"
#include "ShopFiles.h"
#include "TestDb.h"
#include "WorkbookReader.h"
#include "WriteWorkbook.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The workbook writer with no window: a real table written and read back cell
// by cell by a real spreadsheet program (LibreOffice), cancelling, and the
// names of new workbooks.
class tst_WriteWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyCellAsTheSpreadsheetReadsIt();
    void cancelLeavesNoFile();
    void failedWritesLeaveNoWorkbook();
    void leftoversOfStoppedExportsAreRemoved();
    void workbookNames_data();
    void workbookNames();

private:
    std::unique_ptr<RecordSet> open(const QString &sql, const QVariantList &params = {});
    QStringList files() const;

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_out;
};

void tst_WriteWorkbook::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
}

void tst_WriteWorkbook::cleanup()
{
    m_out.reset();
    m_db.reset();
}

std::unique_ptr<RecordSet> tst_WriteWorkbook::open(const QString &sql, const QVariantList &params)
{
    DbError error;
    auto rs = RecordSet::open(m_db->connection(), sql, params, &error);
    if (!rs)
        qWarning() << sql << error.message;
    return rs;
}

QStringList tst_WriteWorkbook::files() const
{
    return QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden);
}

void tst_WriteWorkbook::everyCellAsTheSpreadsheetReadsIt()
{
    // Money is stored in ten-thousandths.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格, "
        "备注, "
        "CurrentUser) VALUES "
        "('甲', '2007-11-07 00:00:00', '计算机', '+C++ 入门', 2, 318750, '=1+1', 'admin'),"
        "('乙', '2007-11-07 17:21:37', '文学', '-红楼梦', 1, 123456789, '-2+3', NULL),"
        "('丙', NULL, '文学', '@home', 32767, 1234567891234, '@SUM(A1:A2)', '')")));
    auto rs = open(QStringLiteral("SELECT * FROM tblBookSell ORDER BY ID"));
    QVERIFY(rs);
    const QStringList expected = {
        QStringLiteral(
            R"x("ID","会员名称","卖书时间","书籍类别","书籍名称","书籍数量","收入价格","备注","CurrentUser")x"),
        QStringLiteral(
            R"x(1,"甲",2007-11-07 00:00:00,"计算机","+C++ 入门",2,31.875,"=1+1","admin")x"),
        QStringLiteral(R"x(2,"乙",2007-11-07 17:21:37,"文学","-红楼梦",1,12345.6789,"-2+3",)x"),
        QStringLiteral(R"x(3,"丙",,"文学","@home",32767,123456789.1234,"@SUM(A1:A2)",)x"),
    };

    const QString path = m_out->filePath(QStringLiteral("book.xlsx"));
    const WorkbookResult result = WriteWorkbook(*rs, path);
    QVERIFY2(result.status == WorkbookResult::Written, qPrintable(result.message));
    QCOMPARE(files(), QStringList{QStringLiteral("book.xlsx")}); // no part file beside it

    QString error;
    const QList<QStringList> books = ReadWorkbooks({path}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(books.size(), 1);
    QCOMPARE(books.at(0), expected);

    // Dates and times are date cells (the sheet filters and groups them as
    // dates) shown as above, numbers and money numbers, the rest text.
    const QList<QStringList> types = ReadCellTypes({path}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString header = QStringList(9, QStringLiteral("string")).join(u',');
    QCOMPARE(
        types.value(0),
        (QStringList{header,
                     QStringLiteral("float,string,date,string,string,float,float,string,string"),
                     QStringLiteral("float,string,date,string,string,float,float,string"),
                     QStringLiteral("float,string,,string,string,float,float,string")}));
}

void tst_WriteWorkbook::cancelLeavesNoFile()
{
    auto rs = open(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                  "WHERE x < 10000) SELECT x, 'text ' || x FROM n"));
    QVERIFY(rs);
    const QString path = m_out->filePath(QStringLiteral("book.xlsx"));
    QList<qint64> seen;
    const WorkbookResult result = WriteWorkbook(*rs, path, [&](qint64 done, qint64 total) {
        seen << done;
        return total == 10000 && done < 8000; // gives up halfway
    });
    QCOMPARE(result.status, WorkbookResult::Cancelled);
    QVERIFY(seen.size() > 2);
    QCOMPARE(files(), QStringList());

    // The same again to the end; the progress reaches every row.
    seen.clear();
    QCOMPARE(
        WriteWorkbook(*rs, path, [&](qint64 done, qint64) { return seen << done, true; }).status,
        WorkbookResult::Written);
    QCOMPARE(seen.last(), 10000);
    QCOMPARE(files(), QStringList{QStringLiteral("book.xlsx")});
}

void tst_WriteWorkbook::failedWritesLeaveNoWorkbook()
{
    if (m_db->isServer())
        QSKIP("the export's writes are the same on both engines; the file's shop runs it");
    // Rows enough for the library to write its temporary files block by block.
    QVERIFY(m_db->exec(QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
        "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格, "
        "备注) "
        "SELECT '会员' || (x % 97), datetime('2026-01-01', '+' || x || ' minutes'), "
        "'类别' || (x % 13), '书名 ' || x, 1 + x % 5, x * 1250, 'x' || x FROM n")));
    // A plain name: strace writes the bytes of other characters as escapes.
    const QString folder = m_out->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    const QString book = QDir(folder).filePath(QStringLiteral("book.xlsx"));
    const auto run = [&](const QStringList &strace, QString *message) {
        QProcess helper;
        helper.start(QStringLiteral("strace"),
                     strace + QStringList{QStringLiteral(EXPORTHELPER), m_db->path(), book});
        if (!helper.waitForFinished(60000))
            return -1;
        *message = QString::fromLocal8Bit(helper.readAllStandardError()).trimmed();
        return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    };

    // Once without faults, noting which of the export's writes go to which file.
    const QString trace = m_out->filePath(QStringLiteral("trace"));
    QString message;
    QCOMPARE(run({QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-e"),
                  QStringLiteral("trace=write"), QStringLiteral("-o"), trace},
                 &message),
             0);
    QFile log(trace);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QList<int> temporary; // the numbers of the writes into the library's temporary files
    QList<int> workbook;  // and into the workbook
    int number = 0;
    const QRegularExpression write(QStringLiteral(R"(write\(\d+<([^>]*)>)"));
    while (!log.atEnd()) {
        const QString line = QString::fromUtf8(log.readLine());
        const QRegularExpressionMatch match = write.match(line);
        if (!match.hasMatch())
            continue;
        ++number;
        if (match.captured(1).startsWith(book))
            workbook << number;
        else if (match.captured(1).startsWith(folder + u'/'))
            temporary << number;
    }
    QVERIFY2(
        temporary.size() > 20 && workbook.size() > 5,
        qPrintable(QStringLiteral("%1 and %2 writes").arg(temporary.size()).arg(workbook.size())));
    const QString whole = m_out->filePath(QStringLiteral("whole.xlsx"));
    QVERIFY(QFile::rename(book, whole));

    // Then with one of those writes failing: at the start, in the middle and
    // at the end of the rows, in the workbook, and the workbook's last write;
    // a full disk as well as a failing one.
    QList<QPair<QString, int>> faults;
    for (const int at : {0, 1, int(temporary.size()) / 2, int(temporary.size()) - 1})
        faults << qMakePair(QStringLiteral("EIO"), temporary.at(at));
    for (const int at : {0, int(workbook.size()) / 2, int(workbook.size()) - 1})
        faults << qMakePair(QStringLiteral("EIO"), workbook.at(at));
    faults << qMakePair(QStringLiteral("ENOSPC"), temporary.at(temporary.size() / 3))
           << qMakePair(QStringLiteral("ENOSPC"), workbook.at(1));
    QStringList written; // workbooks whose failed write the library made good
    int failures = 0;
    for (const auto &[error, at] : faults) {
        const QString what = QStringLiteral("%1 at write %2").arg(error).arg(at);
        const int code =
            run({QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                 QStringLiteral("-e"), QStringLiteral("trace=write"), QStringLiteral("-e"),
                 QStringLiteral("inject=write:error=%1:when=%2").arg(error).arg(at)},
                &message);
        const QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (code == 1) {
            // Told, and nothing left: no workbook, no part of one, no temporary file.
            ++failures;
            QVERIFY2(message.contains(QDir::toNativeSeparators(book)), qPrintable(what + message));
            QVERIFY2(left.isEmpty(), qPrintable(what + u' ' + left.join(u' ')));
            continue;
        }
        QVERIFY2(code == 0,
                 qPrintable(QStringLiteral("%1: exit %2 %3").arg(what).arg(code).arg(message)));
        QCOMPARE(left, QStringList{QStringLiteral("book.xlsx")});
        const QString kept = m_out->filePath(QStringLiteral("written-%1.xlsx").arg(at));
        QVERIFY(QFile::rename(book, kept));
        written << kept;
    }
    // A block of rows the library lost (a failed write of its temporary file)
    // is told, not left out of a workbook said to be written.
    QVERIFY2(failures >= faults.size() / 2,
             qPrintable(QStringLiteral("%1 of %2 faults told").arg(failures).arg(faults.size())));
    // A workbook said to be written holds every row.
    QString error;
    const QList<QStringList> books = ReadWorkbooks(QStringList{whole} + written, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(books.at(0).size(), 3001);
    for (int i = 1; i < books.size(); ++i)
        QVERIFY2(books.at(i) == books.at(0), qPrintable(written.at(i - 1)));
}

void tst_WriteWorkbook::workbookNames_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("existing"); // workbooks of the same name and time already there
    QTest::addColumn<QString>("name");
    QTest::newRow("year_tag_left_off") << "日销售-2007 " << 0 << "日销售 2007-11-07 172137.xlsx";
    QTest::newRow("same_second_again") << "日销售" << 2 << "日销售 2007-11-07 172137 (3).xlsx";
    QTest::newRow("no_file_name_characters") << "a/b:c*?" << 0 << "a_b_c__ 2007-11-07 172137.xlsx";
    QTest::newRow("no_caption") << "" << 0 << "导出 2007-11-07 172137.xlsx";
}

void tst_WriteWorkbook::workbookNames()
{
    QFETCH(QString, caption);
    QFETCH(int, existing);
    QFETCH(QString, name);
    const QDateTime time(QDate(2007, 11, 7), QTime(17, 21, 37));
    const QString folder = m_out->path();
    for (int i = 0; i < existing; ++i) {
        QFile file(NewWorkbookPath(folder, caption, time));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(NewWorkbookPath(folder, caption, time), QDir(folder).filePath(name));
}

void tst_WriteWorkbook::leftoversOfStoppedExportsAreRemoved()
{
    // What a kill during an export leaves: its part file and the library's
    // folder of temporary rows. An export still running keeps both; another
    // program's part file is never touched.
    SetExportFolder(m_out->path());
    const QDir folder(m_out->path());
    QVERIFY(folder.mkdir(QStringLiteral(".vellomar-export-Ab12Cd")));
    for (const QString &name :
         {QStringLiteral("日销售 2026-12-22 101010.xlsx.part"), QStringLiteral("film.mp4.part")}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    {
        const PartFile running(
            folder.filePath(QStringLiteral("全部销售 2026-12-22 101011.xlsx.part")));
        QVERIFY(running.isValid() && CreateShopFile(running.path()));
        RemoveLeftoverExports();
        QCOMPARE(
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral(".vellomar-export-Ab12Cd"), QStringLiteral("film.mp4.part"),
                         QStringLiteral("全部销售 2026-12-22 101011.xlsx.part"),
                         QStringLiteral("全部销售 2026-12-22 101011.xlsx.part.lock")}));
    }
    RemoveLeftoverExports();
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("film.mp4.part")});
    SetExportFolder(QString());
}

QTEST_GUILESS_MAIN(tst_WriteWorkbook)
#include "tst_writeworkbook.moc"
