/*
 * Prints a fixed receipt through PrintReceiptFor and checks what the status bar says and, where a
 * file comes out, what the PDF holds. initTestCase() points the CUPS library at a scheduler run by
 * the test itself; init() then gives each test and each data row a new app folder and main window,
 * which cleanup() takes away. Printing goes on after PrintReceiptFor returns, so the tests wait
 * until pending() is back at 0 before they read the outcome or look for files. The two tests that
 * need a print queue skip themselves when m_noCups holds a reason.
 */
#include "PrintedText.h"
#include "ReceiptPrinter.h"
#include "Settings.h"
#include "ShopFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// The figures agree with each other: 2 copies at 20 with 85% make 34, and 50 given less 34 leaves
// 16. The tests look for 34.00 and 16.00 in the PDF text, so a change here has to be made there
// too.
PrintedReceipt receipt(const QString &number)
{
    PrintedReceipt r;
    r.shopName = QStringLiteral("维罗玛书店");
    r.number = number;
    r.time = QDateTime(QDate(2027, 1, 2), QTime(9, 30));
    r.clerk = QStringLiteral("店员甲");
    r.member = QStringLiteral("张三");
    r.lines << PrintedLine{
        QStringLiteral("红楼梦"),  QStringLiteral("小说"), 2,
        Currency::fromInteger(20), QStringLiteral("85%"),  Currency::fromInteger(34)};
    r.total = Currency::fromInteger(34);
    r.payment = QStringLiteral("现金");
    r.given = Currency::fromInteger(50);
    r.change = Currency::fromInteger(16);
    return r;
}

// A CUPS scheduler of the test's own: its configuration, socket, spool and
// logs in a temporary folder, started with cupsd -f and stopped at the end.
// Its queue PdfFile takes PDF as it comes and writes each job into a file
// through a small backend of its own; VellomarPDF is Debian's cups-pdf.
class ThrowAwayCups
{
public:
    // Stops the scheduler before the members go, so that m_dir is not deleted under a running
    // cupsd. It is asked to end first and killed after 10 seconds; the last wait collects the
    // killed process and returns at once when it has already ended.
    ~ThrowAwayCups()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000))
                m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
    }

    // Known as soon as the object exists, since the folder is made with it: initTestCase() puts
    // this path into the environment before start() runs.
    QString socket() const { return m_dir.filePath(QStringLiteral("cups.sock")); }
    QString outFolder() const { return m_dir.filePath(QStringLiteral("out")); }

    // Empty when it runs; otherwise why not.
    QString start()
    {
        // The administrators' folders are named because an ordinary user's PATH often lacks them.
        // lpadmin is looked up in PATH, as lpadmin() starts it by its bare name.
        const QString cupsd = QStandardPaths::findExecutable(
            QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (cupsd.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("lpadmin")).isEmpty())
            return QStringLiteral("cupsd or lpadmin is not installed");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        // QTemporaryDir makes a folder that its owner alone can enter. In Qt's flags each hex
        // digit stands for owner, user, group and others, so 0x7755 is rwxr-xr-x.
        const QString root = m_dir.path();
        // The scheduler runs filters and backends under an account of its own.
        QFile::setPermissions(root, QFileDevice::Permissions(0x7755));
        // mkpath makes the parents too, so bin/backend also gives the bin folder that the links
        // below are put into.
        for (const char *sub : {"spool", "state", "cache", "log", "bin/backend"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        // Open to all for writing, because filters and the backend create files here under an
        // account that may not be the test's.
        for (const char *sub : {"tmp", "out"}) {
            QDir(root).mkpath(QString::fromLatin1(sub));
            QFile::setPermissions(m_dir.filePath(QString::fromLatin1(sub)),
                                  QFileDevice::Permissions(0x7777));
        }
        // ServerBin is the test's own bin folder, so the system's helper programs have to be
        // reachable from it through links.
        for (const char *sub : {"filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"})
            QFile::link(QStringLiteral("/usr/lib/cups/") + QString::fromLatin1(sub),
                        m_dir.filePath(QStringLiteral("bin/") + QString::fromLatin1(sub)));
        // The backend folder is a real one with a link per file, not one link to the whole folder,
        // so that the script keep can stand beside the system's backends.
        for (const QFileInfo &backend :
             QDir(QStringLiteral("/usr/lib/cups/backend")).entryInfoList(QDir::Files))
            QFile::link(backend.filePath(),
                        m_dir.filePath(QStringLiteral("bin/backend/") + backend.fileName()));
        // Called without arguments, the script describes itself to the scheduler; with six or more
        // the job is in the file named by the sixth, otherwise on standard input. The target is
        // the device URI without its scheme: keep:/x/out/job.pdf gives /x/out/job.pdf. The job is
        // written as job.pdf.part and renamed at the end, so job.pdf is complete as soon as it
        // exists, which printsThroughCups() counts on.
        write(QStringLiteral("bin/backend/keep"),
              "#!/bin/sh\n"
              "[ $# -eq 0 ] && { echo 'file keep \"Unknown\" \"Keeps each job in a file\"'; exit "
              "0; }\n"
              "out=\"${DEVICE_URI#keep:}\"\n"
              "if [ $# -ge 6 ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi && "
              "mv \"$out.part\" \"$out\"\n",
              QFileDevice::Permissions(0x7755));
        // The one Listen line is the socket in the folder, so no network port is opened. No
        // authentication is asked for, since lpadmin runs here with nobody to type a password.
        write(QStringLiteral("cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                             "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                             "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                             "  </Limit>\n</Policy>\n")
                  .arg(socket())
                  .toUtf8());
        // arg() replaces every %1 at once, which keeps spool, state, cache and logs under the
        // temporary folder. DataDir alone stays the system's.
        write(QStringLiteral("cups-files.conf"),
              QStringLiteral(
                  "ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\nStateDir %1/state\n"
                  "CacheDir %1/cache\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                  "PageLog %1/log/page_log\nPrintcap %1/printcap\nDataDir /usr/share/cups\n"
                  "ServerBin %1/bin\nSandboxing Relaxed\n")
                  .arg(root)
                  .toUtf8());
        write(QStringLiteral("pdf.ppd"), PassThroughPpd);
        // Errors and ordinary output in one stream, so that the readAll() below can put both into
        // the reason.
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // With -f cupsd stays in the foreground, so m_cupsd is the scheduler itself and the
        // destructor can stop it; a daemon in the background would have left this process behind.
        m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                              m_dir.filePath(QStringLiteral("cupsd.conf")), QStringLiteral("-s"),
                              m_dir.filePath(QStringLiteral("cups-files.conf"))});
        if (!m_cupsd.waitForStarted(10000))
            return QStringLiteral("cupsd does not start: ") + m_cupsd.errorString();
        // A started process does not yet listen on its socket, so adding the queue doubles as the
        // test of readiness: it is tried again until it succeeds. The deadline is looked at
        // between tries, and one try may take 10 seconds, so the whole can last longer than 15.
        QDeadlineTimer deadline(15000);
        while (!lpadmin({QStringLiteral("-p"), QStringLiteral("PdfFile"), QStringLiteral("-E"),
                         QStringLiteral("-v"),
                         QStringLiteral("keep:") + outFolder() + QStringLiteral("/job.pdf"),
                         QStringLiteral("-P"), m_dir.filePath(QStringLiteral("pdf.ppd"))})) {
            // A scheduler that has ended will not answer any more, so there is no use in waiting
            // for the deadline.
            if (m_cupsd.state() == QProcess::NotRunning || deadline.hasExpired())
                return QStringLiteral("cupsd does not take a printer as this user: ") +
                       QString::fromLocal8Bit(m_cupsd.readAll()) + m_lastError;
            // qWait runs the event loop, through which m_cupsd learns that its process has ended.
            QTest::qWait(100);
        }
        return QString();
    }

    // Runs lpadmin against this scheduler and returns true only when it ends within 10 seconds
    // with exit code 0. Its output replaces m_lastError after success as well as failure. start()
    // must have been called before, as the socket has no listener until then.
    bool lpadmin(const QStringList &arguments)
    {
        QProcess admin;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), socket());
        admin.setProcessEnvironment(env);
        admin.setProcessChannelMode(QProcess::MergedChannels);
        admin.start(QStringLiteral("lpadmin"), arguments);
        const bool ok = admin.waitForFinished(10000) && admin.exitCode() == 0;
        m_lastError = QString::fromLocal8Bit(admin.readAll());
        return ok;
    }

private:
    // Replaces the file, and sets the permissions after closing it. The default 0x6644 is
    // rw-r--r--, so the scheduler's other account can read what is written; a script needs the
    // execute bits passed in.
    void write(const QString &name, const QByteArray &text,
               QFileDevice::Permissions permissions = QFileDevice::Permissions(0x6644))
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        file.close();
        file.setPermissions(permissions);
    }

    // A printer that takes PDF as it is, in any page size.
    static constexpr const char *PassThroughPpd =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
        "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"VPDF.PPD\"\n"
        "*Manufacturer: \"Vellomar\"\n*Product: \"(Vellomar PDF)\"\n*ModelName: \"Vellomar PDF\"\n"
        "*ShortNickName: \"Vellomar PDF\"\n*NickName: \"Vellomar PDF\"\n*PSVersion: \"(3010.000) "
        "0\"\n"
        "*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n"
        "*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
        "*cupsFilter2: \"application/pdf application/vnd.cups-pdf 0 -\"\n"
        "*OpenUI *PageSize: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: "
        "A4\n"
        "*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
        "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup "
        "*PageRegion\n*DefaultPageRegion: A4\n"
        "*PageRegion A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
        "*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n*DefaultPaperDimension: "
        "A4\n"
        "*PaperDimension A4: \"595 842\"\n*VariablePaperSize: True\n*MaxMediaWidth: \"1000\"\n"
        "*MaxMediaHeight: \"100000\"\n*HWMargins: 0 0 0 0\n"
        "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox "
        "null>>setpagedevice\"\n"
        "*ParamCustomPageSize Width: 1 points 36 1000\n*ParamCustomPageSize Height: 2 points 36 "
        "100000\n"
        "*ParamCustomPageSize WidthOffset: 3 points 0 0\n*ParamCustomPageSize HeightOffset: 4 "
        "points 0 0\n"
        "*ParamCustomPageSize Orientation: 5 int 0 0\n";

    // Declared before m_cupsd and therefore destroyed after it: the process object is gone when
    // the folder is removed.
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    // What the latest lpadmin run printed; start() adds it to its reason.
    QString m_lastError;
};

// Takes out all white space, line breaks included, because the PDF reader may put blanks between
// characters or break a line. Text looked for in the result must itself be written without blanks,
// as "合计:34.00" is.
QString squeezed(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

} // namespace

// Receipts printed off the window's thread, and what the status bar tells of
// them: a printer that is not there, a PDF file in the exports folder, a file
// that cannot be written, and a real print queue of a throw-away CUPS.
class tst_ReceiptPrinter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void counterSettings_data();
    void counterSettings();
    void missingPrinterIsTold();
    void pdfIntoTheExportsFolder();
    void unwritableFolderIsTold();
    void printsThroughCups();
    void printsOnCupsPdf();

private:
    // Asked for anew on each call, as init() replaces the window and with it the label.
    QLabel *status() const { return ReceiptStatusLabel(m_form); }
    // One scheduler for the whole run, since starting it is slow; m_dir and m_main below are new
    // for each test.
    std::unique_ptr<ThrowAwayCups> m_cups;
    QString m_noCups; // why the test's CUPS does not run
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QMainWindow> m_main;
    // Owned by m_main as its central widget, so it must not be deleted here, and it is not valid
    // between cleanup() and the next init().
    QWidget *m_form = nullptr;
};

void tst_ReceiptPrinter::initTestCase()
{
    // Before anything asks CUPS, whose library keeps the server it found.
    m_cups = std::make_unique<ThrowAwayCups>();
    // Set even when the scheduler then fails to start, so the tests that do not skip do not ask
    // the machine's own print service.
    qputenv("CUPS_SERVER", m_cups->socket().toLocal8Bit());
    // A failure is kept and not reported here: the tests that need no queue still run.
    m_noCups = m_cups->start();
}

// Ends the scheduler through the destructor of ThrowAwayCups, which can take up to 15 seconds if
// cupsd does not react.
void tst_ReceiptPrinter::cleanupTestCase()
{
    m_cups.reset();
}

// Qt Test calls this before each data row too. counterSettings() needs that: it writes settings,
// and its row "absent" expects none.
void tst_ReceiptPrinter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    SetAppFolderForTesting(m_dir->path());
    m_main = std::make_unique<QMainWindow>();
    // The form has no parent until setCentralWidget() hands it to the main window, whose status
    // bar the tests look at.
    m_form = new QWidget;
    m_main->setCentralWidget(m_form);
    m_main->show();
}

// The window goes first, while the app folder is still there; the setting is changed next, so that
// it does not name a folder already deleted.
void tst_ReceiptPrinter::cleanup()
{
    m_main.reset();
    SetAppFolderForTesting(QString());
    m_dir.reset();
}

// The setting as written, and the paper it must be read as. An absent value and one that is not
// known, such as 76mm, both give the 80 mm roll, and the case of letters does not count.
void tst_ReceiptPrinter::counterSettings_data()
{
    QTest::addColumn<QString>("paper");
    QTest::addColumn<ReceiptPaper>("read");
    QTest::newRow("absent") << QString() << ReceiptPaper::Roll80;
    QTest::newRow("58") << QStringLiteral("58") << ReceiptPaper::Roll58;
    QTest::newRow("a4_lower_case") << QStringLiteral("a4") << ReceiptPaper::A4;
    QTest::newRow("unknown") << QStringLiteral("76mm") << ReceiptPaper::Roll80;
}

void tst_ReceiptPrinter::counterSettings()
{
    QFETCH(QString, paper);
    QFETCH(ReceiptPaper, read);
    // A null string stands for no setting at all, so nothing is written and the default is tested.
    if (!paper.isNull())
        WriteIni(QStringLiteral("ReceiptPaper"), paper);
    QCOMPARE(ReadReceiptOutput().paper, read);
    QVERIFY(!ReadReceiptOutput().toPdf);
    QCOMPARE(ReadShopDetails().thanks, DefaultThanks());

    // A round trip that differs from the defaults checked above in paper, printer and PDF switch.
    // The folder goes in empty and comes back as ExportFolder(), so reading fills it in.
    WriteReceiptOutput({ReceiptPaper::A4, QStringLiteral("前台打印机"), true, QString()});
    const ReceiptOutput output = ReadReceiptOutput();
    QCOMPARE(output.paper, ReceiptPaper::A4);
    QCOMPARE(output.printer, QStringLiteral("前台打印机"));
    QVERIFY(output.toPdf);
    QCOMPARE(output.pdfFolder, ExportFolder());
}

void tst_ReceiptPrinter::missingPrinterIsTold()
{
    ReceiptOutput output;
    output.printer = QStringLiteral("没有这台打印机");
    PrintReceiptFor(m_form, receipt(QStringLiteral("000017")), output);
    QVERIFY(status());
    QCOMPARE(status()->parentWidget(), m_main->statusBar());
    // No event has been handled since the call, so this is the text PrintReceiptFor sets itself,
    // before any outcome can reach the window.
    QCOMPARE(status()->text(), QStringLiteral("正在打印小票 000017…"));
    // QTRY_COMPARE runs the event loop while it waits. The outcome is compared right after it
    // without a further wait, so the label must have its final text by the time pending() says 0.
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    QCOMPARE(status()->text(), QStringLiteral("小票 000017 没有打印:找不到打印机“没有这台打印机”。"
                                              "可以用“补打小票”再打印。"));
}

void tst_ReceiptPrinter::pdfIntoTheExportsFolder()
{
    ReceiptOutput output;
    output.toPdf = true;
    output.paper = ReceiptPaper::Roll58;
    output.pdfFolder = m_dir->filePath(QStringLiteral("导出"));
    // The slash in the number is the point: it cannot stand in a file name, so the file has
    // 2027_0018, while the status bar and the printed text keep 2027/0018.
    PrintReceiptFor(m_form, receipt(QStringLiteral("2027/0018")), output);
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);

    // Hidden files are listed too, so a part file left behind would make the count 2.
    const QStringList files = QDir(output.pdfFolder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files.size(), 1);
    QVERIFY2(files[0].startsWith(QStringLiteral("小票 2027_0018 ")), qPrintable(files[0]));
    const QString path = QDir(output.pdfFolder).filePath(files[0]);
    QCOMPARE(status()->text(),
             QStringLiteral("小票 2027/0018 已存为 PDF 文件: ") + QDir::toNativeSeparators(path));
    QString error;
    // -raw makes pdftotext give the text in the order it was drawn, not by its place on the page.
    const QString text = squeezed(PdfText(path, {QStringLiteral("-raw")}, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const QString &expected : {QStringLiteral("小票号:2027/0018"), QStringLiteral("红楼梦"),
                                    QStringLiteral("合计:34.00"), QStringLiteral("找零:16.00")})
        QVERIFY2(text.contains(expected), qPrintable(expected + u'\n' + text));
}

// A folder that cannot be made is no receipt printed.
void tst_ReceiptPrinter::unwritableFolderIsTold()
{
    // An ordinary file stands where a folder is needed, so the path below it cannot be made by any
    // user. Taking away write permission would not stop root.
    QFile blocker(m_dir->filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ReceiptOutput output;
    output.toPdf = true;
    output.pdfFolder = blocker.fileName() + QStringLiteral("/导出");
    PrintReceiptFor(m_form, receipt(QStringLiteral("19")), output);
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    QVERIFY2(status()->text().startsWith(QStringLiteral("小票 19 没有打印:无法建立文件夹")),
             qPrintable(status()->text()));
}

// Qt's print support hands the receipt to CUPS, on a roll 58 mm wide.
void tst_ReceiptPrinter::printsThroughCups()
{
    if (!m_noCups.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS of the test's own: ") + m_noCups));
    ReceiptOutput output;
    output.printer = QStringLiteral("PdfFile");
    output.paper = ReceiptPaper::Roll58;
    PrintReceiptFor(m_form, receipt(QStringLiteral("000020")), output);
    // At 0 the receipt has been handed over and the status says so, but the scheduler still has to
    // run the job; that is why the file gets a wait of its own.
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    QCOMPARE(status()->text(), QStringLiteral("小票 000020 已打印。"));

    const QString job = m_cups->outFolder() + QStringLiteral("/job.pdf");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(job), 20000);
    QString error;
    const QString text = squeezed(PdfText(job, {QStringLiteral("-raw")}, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const QString &expected : {QStringLiteral("小票号:000020"), QStringLiteral("红楼梦"),
                                    QStringLiteral("合计:34.00"), QStringLiteral("找零:16.00")})
        QVERIFY2(text.contains(expected), qPrintable(expected + u'\n' + text));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {job});
    QVERIFY(info.waitForFinished(20000));
    // Takes the width, the first of the two numbers, in points of 1/72 inch. A width of 164.41
    // points times 25.4 / 72 gives 58.0 mm; rounding allows for the printer's whole or cut-off
    // points.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x"))
            .match(QString::fromLatin1(info.readAllStandardOutput()));
    QVERIFY(size.hasMatch());
    QCOMPARE(qRound(size.captured(1).toDouble() * 25.4 / 72), 58);
}

// Debian's PDF printer takes the receipt too. It draws the pages again with
// the glyphs as pictures, so only the file and its pages are checked.
void tst_ReceiptPrinter::printsOnCupsPdf()
{
    if (!m_noCups.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS of the test's own: ") + m_noCups));
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")) ||
        !QFileInfo::exists(QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")))
        QSKIP("printer-driver-cups-pdf is not installed");
    // Adds a second queue to the scheduler already running. Where the driver's backend or its PPD
    // will not do, the test is skipped and does not fail.
    if (!m_cups->lpadmin({QStringLiteral("-p"), QStringLiteral("VellomarPDF"), QStringLiteral("-E"),
                          QStringLiteral("-v"), QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
                          QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")}))
        QSKIP("the cups-pdf queue cannot be added");
    // cups-pdf writes into the folder PDF in the home of the job's user, and
    // only as the superuser (its backend runs as root alone).
    if (geteuid() != 0)
        QSKIP("cups-pdf runs its jobs as root only");
    // This folder lies outside the test's temporary ones and may already hold other documents, so
    // its file has to be found by name.
    const QString folder = QDir::homePath() + QStringLiteral("/PDF");
    // The time in milliseconds makes the receipt number differ from run to run. It is used both as
    // the number printed and as the mark looked for in the file names.
    const QString token = QStringLiteral("T%1").arg(QDateTime::currentMSecsSinceEpoch());
    ReceiptOutput output;
    output.printer = QStringLiteral("VellomarPDF");
    output.paper = ReceiptPaper::A4;
    PrintReceiptFor(m_form, receipt(token), output);
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    QCOMPARE(status()->text(), QStringLiteral("小票 %1 已打印。").arg(token));
    // Reads the folder again on each call, as the wait below needs.
    const auto written = [&] {
        return QDir(folder).entryList({QStringLiteral("*") + token + QStringLiteral("*.pdf")},
                                      QDir::Files);
    };
    QTRY_VERIFY_WITH_TIMEOUT(!written().isEmpty(), 30000);
    const QString path = QDir(folder).filePath(written().constFirst());
    // The file is there before cups-pdf has finished writing it.
    const auto shown = [&] {
        // A new pdfinfo for each try. While the file is unfinished the output lacks the line
        // looked for, and the wait tries again.
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path});
        info.waitForFinished(20000);
        return QString::fromLatin1(info.readAllStandardOutput());
    };
    // The line break after the 1 matters: without it 10 pages or more would match as well.
    QTRY_VERIFY_WITH_TIMEOUT(shown().contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))),
                             20000);
    // The home folder outlives the test, unlike m_dir, so the file has to be removed by name.
    QFile::remove(path);
}

// Makes a QApplication, which the widgets need. The .moc file is included after it because the
// Q_OBJECT class stands in a .cpp file.
QTEST_MAIN(tst_ReceiptPrinter)
#include "tst_receiptprinter.moc"
