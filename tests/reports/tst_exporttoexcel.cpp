/*
 * Runs ExportToExcel on record sets from a test database and checks the files it leaves, the files
 * it opens and the messages it shows. ScriptedDesktop stands in for the person's desktop and
 * records prompts and opened files, so no real dialog or spreadsheet program comes up for them.
 * init() gives each test and data row its own desktop, database and export folder. The workbooks'
 * contents are compared through ReadWorkbooks.
 */
#include "ExportToExcel.h"
#include "RecordSet.h"
#include "ScriptedDesktop.h"
#include "ShopFiles.h"
#include "TestDb.h"
#include "WorkbookReader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The export on a real table, read back cell by cell by a real spreadsheet
// program (LibreOffice), and what the person is told when it cannot be done.
class tst_ExportToExcel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void twiceIntoTwoPrivateWorkbooks();
    void emptyResultDoesNothing();
    void failuresAreMessagesNamingTheFile_data();
    void failuresAreMessagesNamingTheFile();
    void pastTheSheetLimits_data();
    void pastTheSheetLimits();
    void cancelInTheProgressWindow();

private:
    std::unique_ptr<RecordSet> open(const QString &sql, const QVariantList &params = {});
    QStringList exportedFiles() const;

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_out;
};

void tst_ExportToExcel::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    m_out = std::make_unique<QTemporaryDir>();
    // The folder is named but not made: the export has to make it, and emptyResultDoesNothing()
    // checks that it stays absent.
    SetExportFolder(m_out->filePath(QStringLiteral("导出")));
}

// The export folder setting is changed before the folder it names is deleted, and the desktop goes
// last.
void tst_ExportToExcel::cleanup()
{
    SetExportFolder(QString());
    m_out.reset();
    m_db.reset();
    m_desktop.reset();
}

// Gives null and a warning with the statement when it cannot be opened, so callers check the
// result first. The set reads through m_db's connection; as a local of the test it is gone before
// cleanup() ends the database.
std::unique_ptr<RecordSet> tst_ExportToExcel::open(const QString &sql, const QVariantList &params)
{
    DbError error;
    auto rs = RecordSet::open(m_db->connection(), sql, params, &error);
    if (!rs)
        qWarning() << sql << error.message;
    return rs;
}

// Hidden files count too, so that an unfinished file under a hidden name is noticed.
QStringList tst_ExportToExcel::exportedFiles() const
{
    QStringList files;
    for (const QFileInfo &file : QDir(ExportFolder()).entryInfoList(QDir::Files | QDir::Hidden))
        files << file.fileName();
    return files;
}

void tst_ExportToExcel::twiceIntoTwoPrivateWorkbooks()
{
    // The second row has no date, so an empty cell goes through the export as well.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格) "
        "VALUES ('甲', '2007-11-07 17:21:37', '计算机', 'C++ 入门', 2, 318750),"
        "('乙', NULL, '文学', '红楼梦', 1, 123456789)")));
    auto rs = open(QStringLiteral("SELECT * FROM tblBookSell ORDER BY ID"));
    QVERIFY(rs);

    // Twice, from wherever the set stands: the export goes to the first row itself.
    ExportToExcel(*rs, QStringLiteral("日销售-2007 "));
    rs->moveLast();
    ExportToExcel(*rs, QStringLiteral("日销售-2007 "));
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    QCOMPARE(m_desktop->openedFiles.size(), 2);
    // The same name was given twice, so the export has to choose a new file name and not write
    // over the first workbook.
    QVERIFY(m_desktop->openedFiles.at(0) != m_desktop->openedFiles.at(1));
    QCOMPARE(exportedFiles().size(), 2); // and no part file left beside them
    // The members' details are in them: no other account may read them.
    for (const QString &file : m_desktop->openedFiles)
        QCOMPARE(ModeBits(QFileInfo(file).permissions()), MaskedShopPermissions());

    QString error;
    const QList<QStringList> books = ReadWorkbooks(m_desktop->openedFiles, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(books.size(), 2);
    // A header line and the two rows. The second export began with the set on its last row; had it
    // gone on from there, its workbook would be shorter and the next comparison would fail.
    QCOMPARE(books.at(0).size(), 3);
    QCOMPARE(books.at(1), books.at(0));
}

void tst_ExportToExcel::emptyResultDoesNothing()
{
    auto rs = open(QStringLiteral("SELECT * FROM tblBookSell"));
    QVERIFY(rs);
    ExportToExcel(*rs, QStringLiteral("日销售"));
    QVERIFY(m_desktop->prompts.isEmpty());
    QVERIFY(m_desktop->openedFiles.isEmpty());
    // Not even the folder is made, so the empty set is noticed before anything touches the disk.
    QVERIFY(!QFileInfo::exists(ExportFolder()));
}

// In the first case the workbook is written but cannot be opened; in the second there is nowhere
// to write it.
void tst_ExportToExcel::failuresAreMessagesNamingTheFile_data()
{
    QTest::addColumn<bool>("folderBlocked");
    QTest::addColumn<bool>("written");
    QTest::newRow("no_spreadsheet_program") << false << true;
    QTest::newRow("folder_cannot_be_made") << true << false;
}

void tst_ExportToExcel::failuresAreMessagesNamingTheFile()
{
    QFETCH(bool, folderBlocked);
    QFETCH(bool, written);
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称) VALUES ('甲')")));
    auto rs = open(QStringLiteral("SELECT * FROM tblBookSell"));
    QVERIFY(rs);
    // Makes each attempt to open a file fail. It has no bearing on the blocked folder, where the
    // export does not come as far as opening.
    m_desktop->openFileResult = false;
    if (folderBlocked) {
        // A file stands where the folder would go.
        QFile blocker(m_out->filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        SetExportFolder(m_out->filePath(QStringLiteral("file/导出")));
    }
    ExportToExcel(*rs, QStringLiteral("日销售"));
    QCOMPARE(m_desktop->prompts.size(), 1);
    const QString message = m_desktop->prompts.at(0).text;
    QVERIFY2(message.contains(QDir::toNativeSeparators(ExportFolder())), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral(".xlsx")), qPrintable(message));
    // The desktop records the attempt even though it fails, so a written workbook counts 1 here.
    QCOMPARE(m_desktop->openedFiles.size(), written ? 1 : 0);
    if (written) {
        QVERIFY(QFileInfo::exists(m_desktop->openedFiles.at(0)));
        QVERIFY2(message.contains(QDir::toNativeSeparators(m_desktop->openedFiles.at(0))),
                 qPrintable(message));
    }
}

// A sheet has 1048576 rows and the header takes one, so 1048575 records is the most that fits; the
// query gives one more. A cell holds at most 32767 characters, tested at the limit and one past
// it.
void tst_ExportToExcel::pastTheSheetLimits_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("textLength"); // of a text bound to the statement
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QString>("told"); // a part of the message
    const QString rows = QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
        "SELECT x FROM n");
    const QString text = QStringLiteral("SELECT 1 AS ID, ? AS 备注");
    QTest::newRow("rows_with_header_over_the_sheet")
        << rows.arg(1048576) << 0 << false << QStringLiteral("1048575");
    // The place named counts the header as row 1, so the first record is row 2, and 备注 as the
    // second column is B.
    QTest::newRow("cell_of_32768_characters")
        << text << 32768 << false << QStringLiteral("第 2 行 B 列");
    QTest::newRow("cell_of_32767_characters") << text << 32767 << true << QString();
}

void tst_ExportToExcel::pastTheSheetLimits()
{
    QFETCH(QString, sql);
    QFETCH(int, textLength);
    QFETCH(bool, fits);
    QFETCH(QString, told);
    // A length of 0 means that the statement has no placeholder, so nothing may be bound to it.
    auto rs = textLength > 0 ? open(sql, {QString(textLength, u'0')}) : open(sql);
    QVERIFY(rs);
    ExportToExcel(*rs, QStringLiteral("日销售"));
    if (fits) {
        QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
        QCOMPARE(m_desktop->openedFiles.size(), 1);
        return;
    }
    QCOMPARE(m_desktop->prompts.size(), 1);
    QVERIFY2(m_desktop->prompts.at(0).text.contains(told),
             qPrintable(m_desktop->prompts.at(0).text));
    QVERIFY(m_desktop->openedFiles.isEmpty());
    // A refused export leaves nothing behind, a part file included.
    QCOMPARE(exportedFiles(), QStringList());
}

void tst_ExportToExcel::cancelInTheProgressWindow()
{
    // Rows enough for an export of several seconds: the progress window shows
    // only for one that takes a moment (and the cancel ends it after half a second).
    auto rs = open(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                  "WHERE x < 1000000) SELECT x, 'text ' || x FROM n"));
    QVERIFY(rs);
    // It lets events through while the rows are written: the person presses
    // its 取消 as soon as it shows.
    bool pressed = false;
    QTimer poll;
    // ExportToExcel does not return until the export ends, so the click has to come from a timer
    // that fires inside it. The window is looked for every 10 ms among the top-level ones, and
    // pressed keeps it to one click.
    connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<QProgressDialog *>(window);
            if (progress && progress->isVisible() && !pressed) {
                // The window's push button is its 取消, found by type and not by its text.
                QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
                pressed = true;
            }
        }
    });
    poll.start(10);
    ExportToExcel(*rs, QStringLiteral("日销售"));
    // Fails when the export ended before the window showed, in which case nothing was cancelled
    // and the checks below would mean nothing.
    QVERIFY(pressed);
    // Cancelling is the person's own choice, so it brings no message, opens no file and leaves no
    // part of a workbook.
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    QVERIFY(m_desktop->openedFiles.isEmpty());
    QCOMPARE(exportedFiles(), QStringList());
}

QTEST_MAIN(tst_ExportToExcel)
#include "tst_exporttoexcel.moc"
