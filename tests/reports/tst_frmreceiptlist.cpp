/*
 * Sells two baskets through the same CommitBasket() call that records sales, then checks how
 * frmReceiptList lists, totals and reprints them. init() builds the shop, makes the sales and
 * loads the form on a fixed day, so the tests share known receipts 1 and 2 but never each other's
 * changes. column() reads one column of the form's model from top to bottom, and the tests compare
 * whole columns. The reprint test goes further and reads the text of the PDF that the printer
 * writes.
 */
#include "PrintedText.h"
#include "ReceiptPrinter.h"
#include "ReportListModel.h"
#include "SaleCommit.h"
#include "ScriptedDesktop.h"
#include "Settings.h"
#include "ShopFiles.h"
#include "TestDb.h"
#include "clsCurrentDb.h"
#include "frmReceiptList.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

// The receipts list: each receipt with its lines, newest first, the four
// periods on the receipt's day, the totals line, and 补打小票 printing the
// receipt of the current row again.
class tst_frmReceiptList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsEachReceiptWithItsLines();
    void todayListsTodaysReceipts();
    void reprintsTheReceiptOfTheCurrentRow();

private:
    QStringList column(int column) const;
    // Returns the receipt's number. A sale that fails only logs a warning here; it is the
    // comparison of that number in init() that stops the test.
    qint64 sell(const QDate &day, const QList<BasketLine> &lines, const Payment &payment);

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<clsCurrentDb> m_connection;
    std::unique_ptr<frmReceiptList> m_form;
};

qint64 tst_frmReceiptList::sell(const QDate &day, const QList<BasketLine> &lines,
                                const Payment &payment)
{
    BasketEntry entry;
    entry.member = QStringLiteral("张三");
    entry.lines = lines;
    entry.payment = payment;
    entry.date = day;
    // Date and time are fixed so that the reprint can be checked for them to the second.
    entry.time = QTime(10, 30);
    entry.user = QStringLiteral("店员甲");
    const BasketOutcome out = CommitBasket(*m_connection, entry);
    if (out.status != BasketOutcome::Recorded)
        qWarning() << "not sold:" << out.message;
    return out.receiptId;
}

void tst_frmReceiptList::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    // The application folder and the export folder are settings of the whole process, so cleanup()
    // has to put both back before the next test.
    SetAppFolderForTesting(m_db->folder());
    // Rates and prices are in ten-thousandths: 8500 is 85%, and a price of 125000 is 12.50.
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES "
                       "('小说', '红楼梦', 5, 125000), ('小说', '围城', 5, 200000)")));
    m_connection = std::make_unique<clsCurrentDb>(m_db->target());
    // Today is 2024-05-15: a receipt of two lines today, one of one line a fortnight ago.
    QCOMPARE(sell(QDate(2024, 5, 1), {{QStringLiteral("小说"), QStringLiteral("围城"), 1, {}, {}}},
                  {QStringLiteral("微信"), {}}),
             1);
    // 2 x 12.50 x 0.85 = 21.25 and 1 x 20.00 x 0.85 = 17.00, together 38.25; from 50.00 paid,
    // 11.75 is given back.
    QCOMPARE(sell(QDate(2024, 5, 15),
                  {{QStringLiteral("小说"), QStringLiteral("红楼梦"), 2, {}, {}},
                   {QStringLiteral("小说"), QStringLiteral("围城"), 1, {}, {}}},
                  {QStringLiteral("现金"), Currency::fromInteger(50)}),
             2);
    m_form = std::make_unique<frmReceiptList>(m_connection.get());
    m_form->setToday(QDate(2024, 5, 15));
    // Attached before Form_Load() so that it watches the model while it is filled. The form is its
    // parent and deletes it.
    new QAbstractItemModelTester(m_form->listModel(), m_form.get());
    m_form->show();
    m_form->Form_Load();
}

void tst_frmReceiptList::cleanup()
{
    // The form uses the connection and the connection the database, so they go in this order. The
    // folders lie inside the database's folder and are unset before it is removed.
    m_form.reset();
    m_connection.reset();
    SetAppFolderForTesting(QString());
    SetExportFolder(QString());
    m_db.reset();
    m_desktop.reset();
}

QStringList tst_frmReceiptList::column(int column) const
{
    QStringList texts;
    const QAbstractItemModel *model = m_form->listModel();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

void tst_frmReceiptList::listsEachReceiptWithItsLines()
{
    // A receipt takes one row for each of its lines, so receipt 2 appears twice.
    QCOMPARE(column(0), (QStringList{"2", "2", "1"}));
    QCOMPARE(column(5), (QStringList{"红楼梦", "围城", "围城"}));
    QCOMPARE(column(6), (QStringList{"2", "1", "1"}));
    QCOMPARE(column(7), (QStringList{"21.25", "17.00", "17.00"}));
    // Column 7 is the amount of the line, while columns 8 to 11 belong to the receipt and repeat
    // on each of its rows.
    QCOMPARE(column(8), (QStringList{"38.25", "38.25", "17.00"}));
    QCOMPARE(column(9), (QStringList{"现金", "现金", "微信"}));
    QCOMPARE(column(10), (QStringList{"50.00", "50.00", ""}));
    // Receipt 1 was paid without an amount handed over, so its paid and change cells are empty,
    // not 0.00.
    QCOMPARE(column(11), (QStringList{"11.75", "11.75", ""}));
    // Each receipt counts once, however many rows it has: 38.25 + 17.00 = 55.25. Adding up column
    // 8 would give 93.50.
    QCOMPARE(m_form->lblTotals()->text(), QStringLiteral("共 2 张小票,合计 55.25 元"));
}

void tst_frmReceiptList::todayListsTodaysReceipts()
{
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    QCOMPARE(column(0), (QStringList{"2", "2"}));
    QCOMPARE(m_form->lblTotals()->text(), QStringLiteral("共 1 张小票,合计 38.25 元"));
    // 1 May is 14 days back: outside the period of toggle 1, inside that of toggle 2.
    QTest::mouseClick(m_form->chkDate(1), Qt::LeftButton);
    QCOMPARE(column(0), (QStringList{"2", "2"}));
    QTest::mouseClick(m_form->chkDate(2), Qt::LeftButton);
    QCOMPARE(column(0), (QStringList{"2", "2", "1"}));
}

void tst_frmReceiptList::reprintsTheReceiptOfTheCurrentRow()
{
    // No row is current after loading, so the button must ask for one and print nothing.
    QTest::mouseClick(m_form->cmdReprint(), Qt::LeftButton);
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("请先在列表中选中要补打的小票")});

    WriteIni(QStringLiteral("ReceiptPdf"), QStringLiteral("1"));
    WriteIni(QStringLiteral("ShopName"), QStringLiteral("维罗玛书店"));
    SetExportFolder(m_db->folder() + QStringLiteral("/导出"));
    // The third row is the only line of receipt 1, the older sale.
    m_form->lvw()->setCurrentIndex(m_form->listModel()->index(2, 0));
    QTest::mouseClick(m_form->cmdReprint(), Qt::LeftButton);
    // Printing goes on in the background; the folder may be read only once nothing is pending.
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    const QStringList files = QDir(ExportFolder()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QString error;
    QString text =
        PdfText(QDir(ExportFolder()).filePath(files[0]), {QStringLiteral("-raw")}, &error);
    // All white space goes, as the spacing in extracted text is unreliable. The expected strings
    // are therefore run together: "120.0085%17.00" is quantity 1, price 20.00, rate 85% and amount
    // 17.00.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const QString &expected :
         {QStringLiteral("维罗玛书店"), QStringLiteral("小票号:1"),
          QStringLiteral("2024-05-0110:30:00"), QStringLiteral("收银员:店员甲"),
          QStringLiteral("会员类型:普通"), QStringLiteral("围城"), QStringLiteral("120.0085%17.00"),
          QStringLiteral("合计:17.00"), QStringLiteral("付款方式:微信")})
        QVERIFY2(text.contains(expected), qPrintable(expected + u'\n' + text));
    // With no amount handed over there is no change, so its line must be left out altogether.
    QVERIFY2(!text.contains(QStringLiteral("找零")), qPrintable(text));
}

QTEST_MAIN(tst_frmReceiptList)
#include "tst_frmreceiptlist.moc"
