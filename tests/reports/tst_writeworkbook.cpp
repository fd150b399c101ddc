#include "RecordSet.h"
#include "TestDb.h"
#include "WorkbookReader.h"
#include "WriteWorkbook.h"

#include <QDir>
#include <QFile>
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
            R"x(1,"甲","2007-11-07 00:00:00","计算机","+C++ 入门",2,31.875,"=1+1","admin")x"),
        QStringLiteral(R"x(2,"乙","2007-11-07 17:21:37","文学","-红楼梦",1,12345.6789,"-2+3",)x"),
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

QTEST_GUILESS_MAIN(tst_WriteWorkbook)
#include "tst_writeworkbook.moc"
