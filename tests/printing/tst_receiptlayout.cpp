/*
 * Paints receipts and return slips into PDF files and compares the text and word positions read
 * back from them with the data that went in. saleReceipt builds the common sample, which the tests
 * alter before print writes it under the shared temporary folder. PdfText then reads the file,
 * once as raw text for the content and, in printedWhole, once more with word boxes for the layout.
 * Page text is stripped of whitespace before it is searched, so wrapping does not matter to the
 * content checks. The last test turns to WritePdfFile itself and to the files it leaves on failure
 * and success.
 */
#include "PrintedText.h"
#include "PrinterChoice.h"
#include "ReceiptLayout.h"

#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The text must be a valid amount, since the parsed result is dereferenced unchecked.
Currency money(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

// The amount is given by hand and not worked out, so a caller has to keep it in step with
// quantity, price and rate: 2 * 139 * 85% = 236.3.
PrintedLine line(const QString &book, qint64 quantity, const char *price, const QString &rate,
                 const char *amount)
{
    return {book, QStringLiteral("计算机"), quantity, money(price), rate, money(amount)};
}

// A sale of three books, one of them with a title longer than any roll's
// width, one a single word longer than that; padding adds plain lines.
PrintedReceipt saleReceipt(int padding = 0)
{
    PrintedReceipt r;
    r.shopName = QStringLiteral("维罗玛书店");
    r.shopAddress = QStringLiteral("北京市海淀区中关村南大街27号附3号楼一层东侧书店门市部");
    r.shopPhone = QStringLiteral("010-6275 1234");
    r.number = QStringLiteral("20270102-0042");
    r.time = QDateTime(QDate(2027, 1, 2), QTime(10, 15, 30));
    r.clerk = QStringLiteral("王小明");
    r.member = QStringLiteral("张三");
    r.level = QStringLiteral("金卡会员");
    r.lines << line(QStringLiteral("深入理解计算机系统（原书第3版）Computer Systems: A "
                                   "Programmer's Perspective, Third Edition"),
                    2, "139", QStringLiteral("85%"), "236.3")
            << line(QStringLiteral("红楼梦"), 1, "59.7", QStringLiteral("85%"), "50.745")
            << line(QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis-Handbook"), 3,
                    "12.5", QStringLiteral("100%"), "37.5");
    // Each added line costs exactly 10, which the total and the money given below rely on.
    for (int i = 1; i <= padding; ++i)
        r.lines << line(QStringLiteral("第%1本书").arg(i), 1, "10", QStringLiteral("100%"), "10");
    // The three fixed lines make 236.3 + 50.745 + 37.5 = 324.545. Total and money given both grow
    // by 10 per added line, so the change stays the same: with 60 lines, 1000 - 924.545 = 75.455.
    r.total = money("324.545") + Currency::fromInteger(10 * padding);
    r.payment = QStringLiteral("现金");
    r.given = Currency::fromInteger(400 + 10 * padding);
    r.change = money("75.455");
    r.thanks = QStringLiteral("谢谢惠顾,欢迎再次光临!");
    return r;
}

// Wrapped lines and gaps between columns come back as whitespace at places that depend on the
// paper. Removing it from both sides of a comparison makes the same expectation hold for a roll
// and for A4.
QString squeezed(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

struct Word
{
    QRectF box;
    QString text;
};
struct PrintedPage
{
    QSizeF size;
    QList<Word> words;
};

// The pages of the file with the box of every word, in points, as the reader sees them.
QList<PrintedPage> printedWords(const QString &path, QString *error)
{
    const QString html = PdfText(path, {QStringLiteral("-bbox")}, error);
    QList<PrintedPage> pages;
    static const QRegularExpression page(
        QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    // The groups are left, top, right and bottom, in the order in which the QRectF below takes its
    // two corners.
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // Each part holds one page's opening tag and its words. What follows the last closing tag has
    // no page tag and is skipped, and empty output gives an empty list.
    for (const QString &part : html.split(QStringLiteral("</page>"))) {
        const QRegularExpressionMatch p = page.match(part);
        if (!p.hasMatch())
            continue;
        PrintedPage printed{{p.captured(1).toDouble(), p.captured(2).toDouble()}, {}};
        for (auto it = word.globalMatch(part); it.hasNext();) {
            const QRegularExpressionMatch w = it.next();
            printed.words << Word{
                QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                       QPointF(w.captured(3).toDouble(), w.captured(4).toDouble())),
                w.captured(5)};
        }
        pages << printed;
    }
    return pages;
}

constexpr double PointsPerMm = 72 / 25.4;

} // namespace

class tst_ReceiptLayout : public QObject
{
    Q_OBJECT

private slots:
    void paperKeys();
    void printedWhole_data();
    void printedWhole();
    void returnSlip();
    void pdfWrittenWhole();

private:
    QString print(const PrintedReceipt &receipt, ReceiptPaper paper);
    // Shared by the tests and removed with the test object. File names are made of paper key and
    // receipt number, so rows with the same paper write to the same path, one after the other.
    QTemporaryDir m_out;
};

// On failure the reason is returned in place of the path. It names no existing file, so the
// existence check in printedWhole fails and shows the reason as its message.
QString tst_ReceiptLayout::print(const PrintedReceipt &receipt, ReceiptPaper paper)
{
    const QString path = m_out.filePath(PaperKey(paper) + receipt.number + QStringLiteral(".pdf"));
    QString why;
    if (!WritePdfFile(
            path, [&](QPrinter &printer) { return PaintReceipt(printer, receipt, paper); }, &why))
        return QStringLiteral("not written: ") + why;
    return path;
}

void tst_ReceiptLayout::paperKeys()
{
    // Keys are accepted with spaces around them and in lower case; an unknown width must give no
    // paper instead of a default.
    QCOMPARE(PaperFromKey(QStringLiteral(" a4 ")), ReceiptPaper::A4);
    QCOMPARE(PaperFromKey(QStringLiteral("58")), ReceiptPaper::Roll58);
    QCOMPARE(PaperFromKey(PaperKey(ReceiptPaper::Roll80)), ReceiptPaper::Roll80);
    QVERIFY(!PaperFromKey(QStringLiteral("76")));
}

void tst_ReceiptLayout::printedWhole_data()
{
    QTest::addColumn<ReceiptPaper>("paper");
    QTest::addColumn<int>("padding");
    QTest::addColumn<double>("sideMm"); // the paper's margin left and right
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("hugeFigures");
    QTest::addColumn<bool>("offline"); // sold while the counter could not reach the server

    QTest::newRow("roll_58") << ReceiptPaper::Roll58 << 0 << 4.0 << 1 << false << false;
    QTest::newRow("roll_80") << ReceiptPaper::Roll80 << 0 << 4.0 << 1 << false << false;
    QTest::newRow("a4") << ReceiptPaper::A4 << 0 << 15.0 << 1 << false << false;
    // The same 63 lines need a second sheet on A4 but stay on one page on the roll, whose page has
    // to grow with its content.
    QTest::newRow("a4_onto_a_second_sheet")
        << ReceiptPaper::A4 << 60 << 15.0 << 2 << false << false;
    QTest::newRow("roll_58_long_roll") << ReceiptPaper::Roll58 << 60 << 4.0 << 1 << false << false;
    QTest::newRow("roll_58_figures_wider_than_the_roll")
        << ReceiptPaper::Roll58 << 0 << 4.0 << 1 << true << false;
    QTest::newRow("roll_58_offline") << ReceiptPaper::Roll58 << 0 << 4.0 << 1 << false << true;
    QTest::newRow("roll_80_offline") << ReceiptPaper::Roll80 << 0 << 4.0 << 1 << false << true;
    QTest::newRow("a4_offline") << ReceiptPaper::A4 << 0 << 15.0 << 1 << false << true;
}

// Every line, the total and the change come back from the file as printed,
// and every word lies inside the paper's printable width. A receipt of a
// basket sold offline says so and carries the start of the basket's identity,
// since its number is the counter's own; no other receipt does.
void tst_ReceiptLayout::printedWhole()
{
    QFETCH(ReceiptPaper, paper);
    QFETCH(int, padding);
    QFETCH(double, sideMm);
    QFETCH(int, pages);
    QFETCH(bool, hugeFigures);
    QFETCH(bool, offline);

    PrintedReceipt receipt = saleReceipt(padding);
    const QString identity = QStringLiteral("3f2a9c7e-51d4-4b8a-9e0f-6c1d2b3a4f5e");
    if (offline)
        receipt.offlineIdentity = identity;
    if (hugeFigures) {
        // 32767 * 99999999.9999 = 3276699999996.7233, figures too wide to stand side by side on a
        // 58 mm roll. The receipt's total can stay as it is, because the checks below compare text
        // with fields and add nothing up.
        receipt.lines[1].quantity = 32767;
        receipt.lines[1].unitPrice = money("99999999.9999");
        receipt.lines[1].amount = money("3276699999996.7233");
    }
    const QString path = print(receipt, paper);
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));

    QString error;
    // Raw mode keeps the order in which the text was drawn, so the pieces of a wrapped title are
    // not rearranged by their position on the page.
    const QString text = squeezed(PdfText(path, {QStringLiteral("-raw")}, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The expected values are squeezed like the page text: the phone number is looked for as
    // 010-62751234. The time is written here without its space already.
    for (const QString &expected :
         {receipt.shopName, receipt.shopAddress, receipt.shopPhone, receipt.number,
          QStringLiteral("2027-01-0210:15:30"), receipt.clerk, receipt.member, receipt.level,
          QStringLiteral("付款方式:现金"), receipt.thanks})
        QVERIFY2(text.contains(squeezed(expected)), qPrintable(expected + u'\n' + text));
    for (const PrintedLine &line : receipt.lines) {
        QVERIFY2(text.contains(squeezed(line.book)), qPrintable(line.book + u'\n' + text));
        for (const QString &figure : {QString::number(line.quantity), line.unitPrice.toMoneyText(),
                                      line.rate, line.amount.toMoneyText()})
            QVERIFY2(text.contains(figure), qPrintable(figure));
    }
    QVERIFY2(text.contains(QStringLiteral("合计:") + receipt.total.toMoneyText()),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("实收:") + receipt.given->toMoneyText()),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("找零:") + receipt.change->toMoneyText()),
             qPrintable(text));
    const QString mark = QStringLiteral("离线销售,待上传服务器");
    const QString tag = QStringLiteral("交易标识:3f2a9c7e");
    if (offline) {
        for (const QString &expected : {mark, tag, QStringLiteral("本地小票号:") + receipt.number})
            QVERIFY2(text.contains(expected), qPrintable(expected + u'\n' + text));
        // Only the first eight characters of the identity may be printed; the rest, from -51d4 on,
        // must not appear.
        QVERIFY2(!text.contains(identity.mid(8)), qPrintable(text));
    } else {
        // The last of these is a short fragment that would match anywhere on the page, so the
        // sample data in saleReceipt must not contain it.
        for (const QString &absent : {mark, QStringLiteral("交易标识"), QStringLiteral("本地")})
            QVERIFY2(!text.contains(absent), qPrintable(absent + u'\n' + text));
    }

    const QList<PrintedPage> printed = printedWords(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(printed.size(), pages);
    const double paperWidth = paper == ReceiptPaper::Roll58   ? 58
                              : paper == ReceiptPaper::Roll80 ? 80
                                                              : 210;
    for (const PrintedPage &page : printed) {
        // Compared in whole millimetres, since a page size may be rounded to whole points: 164
        // points are 57.86 mm and still count as 58.
        QCOMPARE(qRound(page.size.width() / PointsPerMm), qRound(paperWidth));
        // The reader's boxes are a little wider than the glyphs.
        const QRectF printable(sideMm * PointsPerMm - 1, 0,
                               page.size.width() - 2 * sideMm * PointsPerMm + 2,
                               page.size.height());
        for (const Word &word : page.words)
            QVERIFY2(printable.contains(word.box),
                     qPrintable(QStringLiteral("“%1” at %2..%3 of %4 pt")
                                    .arg(word.text)
                                    .arg(word.box.left())
                                    .arg(word.box.right())
                                    .arg(page.size.width())));
    }
}

void tst_ReceiptLayout::returnSlip()
{
    // Starts from the sale and replaces what differs on a return. The total has to match the
    // single line left, 59.7 * 85% = 50.745.
    PrintedReceipt slip = saleReceipt();
    slip.kind = PrintedReceipt::Return;
    slip.number = QStringLiteral("T-17");
    slip.saleNumber = QStringLiteral("20270102-0042");
    slip.lines = {line(QStringLiteral("红楼梦"), 1, "59.7", QStringLiteral("85%"), "50.745")};
    slip.total = money("50.745");
    // Payment, money given and change are emptied because the sample sale fills them; the check
    // for the absent change line below depends on it.
    slip.payment.clear();
    slip.given.reset();
    slip.change.reset();
    slip.thanks.clear();
    slip.reason = QStringLiteral("书页破损");

    QString error;
    const QString text =
        squeezed(PdfText(print(slip, ReceiptPaper::Roll58), {QStringLiteral("-raw")}, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const QString &expected :
         {QStringLiteral("退货单"), QStringLiteral("退货号:T-17"),
          QStringLiteral("原小票:20270102-0042"), QStringLiteral("红楼梦"),
          QStringLiteral("退款合计:50.745"), QStringLiteral("原因:书页破损")})
        QVERIFY2(text.contains(expected), qPrintable(expected + u'\n' + text));
    QVERIFY2(!text.contains(QStringLiteral("找零")), qPrintable(text));

    // The kind stays Return, so this checks that the void mark is printed on a return slip too.
    slip.isVoid = true;
    const QString voided =
        squeezed(PdfText(print(slip, ReceiptPaper::A4), {QStringLiteral("-raw")}, &error));
    QVERIFY2(voided.contains(QStringLiteral("作废单")), qPrintable(voided));
}

// A receipt that cannot be drawn leaves no file, and no part of one, behind.
void tst_ReceiptLayout::pdfWrittenWhole()
{
    const QString path = m_out.filePath(QStringLiteral("refused.pdf"));
    QString why;
    // A callback that returns false stands for a failed drawing. WritePdfFile must then fail as
    // well and name the path in its message, written with the platform's own separators.
    QVERIFY(!WritePdfFile(
        path, [](QPrinter &) { return false; }, &why));
    QVERIFY(why.contains(QDir::toNativeSeparators(path)));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".part")));

    // Puts a three-byte file at the target path, so that the next call has to replace an existing
    // file.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QVERIFY2(WritePdfFile(
                 path, [](QPrinter &p) { return PaintReceipt(p, saleReceipt(), ReceiptPaper::A4); },
                 &why),
             qPrintable(why));
    // Far more than the three bytes of the old file, so the size shows that the new receipt took
    // its place.
    QVERIFY(QFileInfo(path).size() > 1000);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".part")));
}

// QTEST_MAIN creates a GUI application object, which Qt needs for painting text with fonts; the
// guiless variant would not do here.
QTEST_MAIN(tst_ReceiptLayout)
#include "tst_receiptlayout.moc"
