/*
 * Prints barcode labels to a PDF in a temporary folder and checks what other programs read out of
 * it. QTest calls initTestCase first, then each test once per row of its _data method. In
 * labelReadBack the outside programs go through run, and where their output is wanted a failed run
 * becomes empty text, so a broken tool shows up as a failed comparison. The refusal test needs no
 * outside program and looks only at the return value and the message.
 */
#include "BarcodeLabel.h"

#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Runs a program to its end; what it printed, or nothing when it failed.
std::optional<QString> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the program cannot be started or takes longer than 30
    // seconds. The exit code catches tools that ran without success, such as zbarimg on an image
    // in which it finds no barcode.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The labels are read back as a shop's scanner and a reader of PDF files see
// them: the text with pdftotext, the barcode with zbarimg from an image of
// the page.
class tst_BarcodeLabel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void labelReadBack_data();
    void labelReadBack();
    void codeThatIsNoEan13IsRefused_data();
    void codeThatIsNoEan13IsRefused();
};

void tst_BarcodeLabel::initTestCase()
{
    // A failed check here makes QTest skip the test functions, so a missing tool is reported by
    // its name.
    for (const char *tool : {"pdftotext", "pdftoppm", "zbarimg"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
}

void tst_BarcodeLabel::labelReadBack_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");

    QTest::newRow("book_isbn") << QStringLiteral("9787020002207") << QStringLiteral("红楼梦")
                               << QStringLiteral("¥59.80");
    QTest::newRow("member_card") << QStringLiteral("2900000000179") << QStringLiteral("王磊")
                                 << QStringLiteral("金卡会员");
    QTest::newRow("long_title_elided")
        << QStringLiteral("9787111111115")
        << QStringLiteral("一本书名很长很长很长很长很长很长很长很长很长的书")
        << QStringLiteral("¥12.50");
}

void tst_BarcodeLabel::labelReadBack()
{
    QFETCH(QString, code);
    QFETCH(QString, title);
    QFETCH(QString, detail);

    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("label.pdf"));
    {
        // The writer has a block of its own so that it is destroyed before the tools open the
        // file.
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        QString error;
        // Two labels: the second page must be the same label again.
        QVERIFY2(
            PrintBarcodeLabels(&writer, {{code, title, detail}, {code, title, detail}}, &error),
            qPrintable(error));
    }
    const QString info = run(QStringLiteral("pdfinfo"), {pdf}).value_or(QString());
    QVERIFY2(info.contains(QStringLiteral("Pages:           2")), qPrintable(info));
    // At 72 points to 25.4 mm this is about 50 x 30 mm.
    QVERIFY2(info.contains(QStringLiteral("142 x 85 pts")), qPrintable(info));

    const QString text =
        run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).value_or(QString());
    // Without spaces and line breaks, digits grouped as 9 787020 002207 are one run again and can
    // be compared with the code.
    const QString flat = QString(text).remove(u' ').remove(u'\n');
    // Shorter titles must come back whole; a longer one may be cut, but keeps its first six
    // characters and gains an ellipsis.
    if (title.size() < 12)
        QVERIFY2(flat.contains(title), qPrintable(text));
    else
        QVERIFY2(flat.contains(title.left(6)) && flat.contains(u'…'), qPrintable(text));
    QVERIFY2(flat.contains(detail), qPrintable(text));
    // The digits under the bars, in their usual groups.
    QVERIFY2(flat.contains(code), qPrintable(text));

    const QString image = folder.filePath(QStringLiteral("page"));
    QVERIFY(run(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, image}));
    // pdftoppm adds the page number to the name it is given, padded to the width of the last
    // page's number: page-1.png with two pages, but page-01.png with ten.
    const QString decoded =
        run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), image + QStringLiteral("-1.png")})
            .value_or(QString());
    QCOMPARE(decoded.trimmed(), QStringLiteral("EAN-13:") + code);
}

void tst_BarcodeLabel::codeThatIsNoEan13IsRefused_data()
{
    QTest::addColumn<QString>("code");
    // The first twelve digits, weighted 1 and 3 in turn, give 21 + 3 * 18 = 75, so the check digit
    // would have to be 5.
    QTest::newRow("wrong_check_digit") << QStringLiteral("9787111111114");
    QTest::newRow("letters") << QStringLiteral("97871111A1113");
    QTest::newRow("too_long") << QStringLiteral("97871111111130");
    QTest::newRow("empty") << QString();
}

void tst_BarcodeLabel::codeThatIsNoEan13IsRefused()
{
    QFETCH(QString, code);
    QTemporaryDir folder;
    QPdfWriter writer(folder.filePath(QStringLiteral("label.pdf")));
    QString error;
    QVERIFY(
        !PrintBarcodeLabels(&writer, {{code, QStringLiteral("书"), QStringLiteral("¥1")}}, &error));
    QVERIFY2(error.contains(code), qPrintable(error));
}

// The class is declared in a source file, so the moc output has to be included below it.
QTEST_MAIN(tst_BarcodeLabel)
#include "tst_barcodelabel.moc"
