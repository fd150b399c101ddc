/*
 * Works the sale form with simulated clicks and typing, then checks what a sale leaves behind: the
 * row in tblBookSell, the messages, the label in the status bar and the text of the PDF files.
 * Printing runs beside the form, so a test writes its printer settings before selling and waits
 * until ReceiptPrinter has nothing pending before it reads finished output. Database, main window
 * and simulated desktop come from EditorTestCase and are shared by the helpers. Money is stored in
 * ten-thousandths, so 125000 is 12.50, and the discount 8500 is 85%.
 */
#include "BasketList.h"
#include "EditorHost.h"
#include "PrintedText.h"
#include "ReceiptPrinter.h"
#include "RecordSet.h"
#include "Settings.h"
#include "ShopFiles.h"
#include "frmBookReturn.h"
#include "frmBookSell.h"
#include "usrCombo.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>

// The receipt of a sale on 售书: recorded first and printed after, the
// status bar telling a printer that is not there; 补打小票 from the grid; and
// the slip of a return.
class tst_SaleReceipt : public EditorTestCase
{
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each test function, also when the test has
    // failed.
    void init();
    void cleanup();
    void saleIsRecordedWhenThePrinterIsMissing();
    void receiptOfTheSaleAsPdf();
    void basketPaidInCash();
    void reprintFromTheGrid();
    void returnPrintsASlip();

private:
    // Null when the form did not open. QVERIFY cannot be used in a function that returns a value,
    // so the caller has to check the result.
    frmBookSell *sellTwo();
    QStringList pdfs() const;
    // The text of the newest PDF file in the exports folder, its blanks left out.
    QString newestPdf() const;
    // Looked up by object name on each call; null as long as the status bar has no such label.
    QLabel *status() const
    {
        return m_host->main.statusBar()->findChild<QLabel *>(QStringLiteral("lblReceipt"));
    }
};

// The base init has to come first, since m_db and m_host are used right after it. The names set
// here return in the expected receipts: the clerk signed in as 收银员, the shop name as a line of its
// own. The old sale takes ID 1, so the first sale a test makes is ID 2.
void tst_SaleReceipt::init()
{
    EditorTestCase::init();
    QVERIFY(m_db->signIn(QStringLiteral("1"), QString(), QStringLiteral("店员甲")));
    setChildWindowArea(m_host->area);
    SetExportFolder(m_db->folder() + QStringLiteral("/导出"));
    WriteIni(QStringLiteral("ShopName"), QStringLiteral("维罗玛书店"));
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                       "VALUES ('小说', '红楼梦', 5, 125000), ('小说', '围城', 5, 200000)")));
    // A sale of the time before receipts were kept.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格) "
        "VALUES ('张三', '2024-01-01 00:00:00', '小说', '红楼梦', 1, 106250)")));
}

// The export folder lies inside the folder of the test database, so waiting jobs must finish
// before the folder is unset and the base class clears up.
void tst_SaleReceipt::cleanup()
{
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    SetExportFolder(QString());
    EditorTestCase::cleanup();
}

// Sells two copies of 红楼梦 to 张三 straight from the fields, without the basket: 2 × 12.50 at 85% is
// 21.25, stored as 212500.
frmBookSell *tst_SaleReceipt::sellTwo()
{
    frmBookSell *form = m_host->open(new frmBookSell);
    if (!form)
        return nullptr;
    chooseWithArrows(form->usrMember(), QStringLiteral("张三"));
    chooseWithArrows(form->usrBookKind(), QStringLiteral("小说"));
    chooseWithArrows(form->UsrBookName(), QStringLiteral("红楼梦"));
    click(form->quantityBox());
    typeText(form->quantityBox(), QStringLiteral("2"));
    // Messages are cleared just before the sale, so the indexes the tests use count from this
    // click.
    m_desktop->clear();
    click(form->cmdSell());
    return form;
}

// QDir::Time puts the file changed last at the front, which newestPdf and the slip test rely on.
QStringList tst_SaleReceipt::pdfs() const
{
    return QDir(ExportFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
}

// With the blanks gone, the cells of a receipt line run together: 2, 12.50, 85% and 21.25 are read
// as 212.5085%21.25. A reading error is only logged here; the caller's comparison of the text is
// what fails.
QString tst_SaleReceipt::newestPdf() const
{
    QString error;
    QString text =
        PdfText(QDir(ExportFolder()).filePath(pdfs().value(0)), {QStringLiteral("-raw")}, &error);
    if (!error.isEmpty())
        qWarning() << error;
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// The printer name belongs to no printer, so the job ends with nothing printed. The sale must
// still report success and be stored, and no PDF may appear in place of the paper.
void tst_SaleReceipt::saleIsRecordedWhenThePrinterIsMissing()
{
    WriteIni(QStringLiteral("ReceiptPrinter"), QStringLiteral("没有这台打印机"));
    QVERIFY(sellTwo());
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    QCOMPARE(m_desktop->messageTexts().value(1), QStringLiteral("交易成功！"));
    QCOMPARE(m_db->dump(QStringLiteral(
                 "SELECT 书籍名称, 书籍数量, 收入价格 FROM tblBookSell WHERE ID = 2")),
             QStringList{QStringLiteral("红楼梦|2|212500")});
    QVERIFY(status());
    QVERIFY2(status()->text().contains(QStringLiteral("没有打印:找不到打印机“没有这台打印机”")),
             qPrintable(status()->text()));
    QVERIFY(pdfs().isEmpty());
}

// The receipt must carry the shop, clerk, member and member type from init as well as the book
// line and its total.
void tst_SaleReceipt::receiptOfTheSaleAsPdf()
{
    WriteIni(QStringLiteral("ReceiptPdf"), QStringLiteral("1"));
    QVERIFY(sellTwo());
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    QCOMPARE(pdfs().size(), 1);
    QVERIFY2(status()->text().contains(QStringLiteral("已存为 PDF 文件")),
             qPrintable(status()->text()));
    const QString text = newestPdf();
    for (const QString &expected :
         {QStringLiteral("维罗玛书店"), QStringLiteral("收银员:店员甲"),
          QStringLiteral("会员:张三"), QStringLiteral("会员类型:普通"), QStringLiteral("红楼梦"),
          QStringLiteral("212.5085%21.25"), QStringLiteral("合计:21.25")})
        QVERIFY2(text.contains(expected), qPrintable(expected + u'\n' + text));
}

// A basket of two books paid in cash: every line, the total, what was handed
// over and the change.
void tst_SaleReceipt::basketPaidInCash()
{
    WriteIni(QStringLiteral("ReceiptPdf"), QStringLiteral("1"));
    WriteIni(QStringLiteral("ReceiptPaper"), QStringLiteral("80"));
    frmBookSell *form = m_host->open(new frmBookSell);
    QVERIFY(form);
    chooseWithArrows(form->usrMember(), QStringLiteral("张三"));
    // Each pass fills the fields again and adds one line: 2 × 12.50 × 85% = 21.25, then 1 × 20.00
    // × 85% = 17.00, together 38.25.
    for (const auto &[book, quantity] : {std::pair{QStringLiteral("红楼梦"), QStringLiteral("2")},
                                         std::pair{QStringLiteral("围城"), QStringLiteral("1")}}) {
        chooseWithArrows(form->usrBookKind(), QStringLiteral("小说"));
        chooseWithArrows(form->UsrBookName(), book);
        click(form->quantityBox());
        typeText(form->quantityBox(), quantity);
        click(form->cmdAdd());
    }
    click(form->basket()->txtGiven());
    typeText(form->basket()->txtGiven(), QStringLiteral("100"));
    m_desktop->clear();
    click(form->cmdSell());
    QCOMPARE(m_desktop->messageTexts().value(1), QStringLiteral("交易成功！"));
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    QCOMPARE(pdfs().size(), 1);
    const QString text = newestPdf();
    // The receipt number is 1 because the sale inserted by init has no receipt. The change is
    // 100.00 − 38.25 = 61.75.
    for (const QString &expected :
         {QStringLiteral("小票号:1"), QStringLiteral("红楼梦212.5085%21.25"),
          QStringLiteral("围城120.0085%17.00"), QStringLiteral("合计:38.25"),
          QStringLiteral("付款方式:现金"), QStringLiteral("实收:100.00"),
          QStringLiteral("找零:61.75")})
        QVERIFY2(text.contains(expected), qPrintable(expected + u'\n' + text));
}

// A reprint makes a second file with the same total and shows no message. For a sale without a
// receipt one message appears and the count of files stays at 2.
void tst_SaleReceipt::reprintFromTheGrid()
{
    WriteIni(QStringLiteral("ReceiptPdf"), QStringLiteral("1"));
    frmBookSell *form = sellTwo();
    QVERIFY(form);
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    // The new sale is the grid's current row.
    m_desktop->clear();
    click(form->cmdReprint());
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    QVERIFY(m_desktop->messageTexts().isEmpty());
    QCOMPARE(pdfs().size(), 2);
    QVERIFY(newestPdf().contains(QStringLiteral("合计:21.25")));

    // The old sale has no receipt: told, nothing printed.
    QVERIFY(form->adoPrimaryRS()->moveTo(1));
    click(form->cmdReprint());
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("第 1 号销售是在记录小票之前卖出的,没有小票可以补打。")});
    QCOMPARE(pdfs().size(), 2);
}

// One of the two copies goes back, so the refund is half of 21.25, which is 10.625.
void tst_SaleReceipt::returnPrintsASlip()
{
    WriteIni(QStringLiteral("ReceiptPdf"), QStringLiteral("1"));
    frmBookSell *form = sellTwo();
    QVERIFY(form);
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    click(form->cmdReturn());
    frmBookReturn *dialog = form->returnDialog();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    typeText(dialog->txtQuantity(), QStringLiteral("1"));
    click(dialog->txtReason());
    typeText(dialog->txtReason(), QStringLiteral("书页破损"));
    // The clerk reads the message of the return for a while: the slip is on
    // its way by then, with the moment the return was recorded.
    int printing = -1;
    // Called while the click on cmdOK is still being handled. The sale's own PDF is subtracted, so
    // the sum is 1 whether the slip is still pending or already a file. The wait of more than a
    // second would make a slip stamped at printing time differ from the recorded time.
    m_desktop->onMessage = [&](const QString &text) {
        if (!text.startsWith(QStringLiteral("退货成功")))
            return;
        printing = ReceiptPrinter::instance().pending() + int(pdfs().size()) - 1;
        QTest::qWait(1100);
    };
    click(dialog->cmdOK());
    // The handler refers to local variables, so it is taken off before they go out of scope.
    m_desktop->onMessage = nullptr;
    QCOMPARE(printing, 1);
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    QCOMPARE(pdfs().size(), 2);
    QVERIFY2(pdfs()[0].startsWith(QStringLiteral("退货单 1 ")), qPrintable(pdfs()[0]));
    const QString text = newestPdf();
    for (const QString &expected :
         {QStringLiteral("退货单"), QStringLiteral("退货号:1"), QStringLiteral("原小票:1"),
          QStringLiteral("红楼梦"), QStringLiteral("退款合计:10.625"),
          QStringLiteral("原因:书页破损")})
        QVERIFY2(text.contains(expected), qPrintable(expected + u'\n' + text));
    // The recorded time is brought to the form of the blank-free text: without T and spaces, date
    // and time to the second are 10 + 8 = 18 characters.
    const QString recorded =
        m_db->scalar(QStringLiteral("SELECT 退货时间 FROM tblBookReturn")).toString();
    QVERIFY2(text.contains(QStringLiteral("时间:") +
                           QString(recorded).replace(u'T', u' ').remove(u' ').left(18)),
             qPrintable(recorded + u'\n' + text));
    QVERIFY2(status()->text().startsWith(QStringLiteral("退货单 1 已存为 PDF 文件")),
             qPrintable(status()->text()));
}

// The tests use widgets, so they need the application object this macro creates. The moc file is
// included because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_SaleReceipt)
#include "tst_salereceipt.moc"
