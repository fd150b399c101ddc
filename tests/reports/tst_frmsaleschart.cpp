/*
 * Drives the sales chart window inside a real main window, over a temporary database, and checks
 * its bars, tips, totals, saved files and print. init seeds two members, four sales and one
 * return, dated by counting back from today, so the literal figures of today and of the whole
 * period can be worked out by hand. The tests open the window through its menu action, click its
 * toggles and buttons, and read the charts back. The period test instead takes its expectations
 * from SalesByTime over a second connection. Messages and previews are collected by the scripted
 * desktop, which is created before the window and destroyed after it.
 */
#include "ChildWindows.h"
#include "PrintedText.h"
#include "SalesFigures.h"
#include "ScriptedDesktop.h"
#include "Session.h"
#include "ShopFiles.h"
#include "TestDb.h"
#include "clsCurrentDb.h"
#include "frmDaySell.h"
#include "frmSalesChart.h"
#include "mdiFrm.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// The sales charts as the owner uses them: opened from the main window on a
// real database, periods chosen, the views switched, saved and printed. The
// bars must hold the report engine's figures of the period.
class tst_frmSalesChart : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each data row, with cleanup
    // afterwards, so rows added by one test are not seen by the next.
    void init();
    void cleanup();
    void opensFromTheMenuAndFromTheDaySales();
    void barsHoldTheFiguresOfThePeriod_data();
    void barsHoldTheFiguresOfThePeriod();
    void rankedViewsAndGroups();
    void followsSalesAndReturnsWhenBroughtBack();
    void savesThePictureAndThePdfIntoTheExportsFolder();
    void printsThroughThePreview();

private:
    frmSalesChart *openChart();
    // Money is passed as it is stored, 10000 to the whole unit: 251250 is 25.125.
    void addSale(const QString &member, const QString &when, const QString &book, int quantity,
                 qint64 units);

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_exports;
    // Both pointers clear themselves when their widget is destroyed. Deleting the main window also
    // destroys the chart window inside it, and m_form then reads null.
    QPointer<mdiFrm> m_window;
    QPointer<frmSalesChart> m_form;
};

void tst_frmSalesChart::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_db = std::make_unique<TestDb>(TestDb::AsProgramFolder);
    QVERIFY(m_db->isValid());
    m_exports = std::make_unique<QTemporaryDir>();
    SetExportFolder(m_exports->path());
    // The tests run no login, so the session is filled in by hand before the main window is shown.
    Session().IsLoggedIn = true;
    Session().CurrentUserName = QStringLiteral("admin");
    Session().CurrentUserLevel = QStringLiteral("1");
    // Each member has a unit of his own, so the groups view has two bars, one from the sales of 甲
    // and one from those of 乙.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位, 会员等级) VALUES "
                                      "('甲', '一中', '普通'), ('乙', '二中', '普通')")));
    const QDate today = QDate::currentDate();
    // Builds the time text as the tables hold it; negative days lie in the past.
    const auto at = [&](int days, const char *time) {
        return today.addDays(days).toString(u"yyyy-MM-dd ") + QLatin1String(time);
    };
    // The order of these calls matters: a return names its sale by number, and 3 is the third one
    // added here. Today sells 2 + 1 = 3 copies for 25.125 + 38.00 = 63.125.
    addSale(QStringLiteral("甲"), at(0, "09:00:00"), QStringLiteral("围城"), 2, 251250);
    addSale(QStringLiteral("乙"), at(0, "17:30:00"), QStringLiteral("红楼梦"), 1, 380000);
    addSale(QStringLiteral("甲"), at(-3, "10:00:00"), QStringLiteral("红楼梦"), 3, 1140000);
    addSale(QStringLiteral("乙"), at(-40, "10:00:00"), QStringLiteral("论语"), 5, 500000);
    // Today one copy of the sale three days ago comes back.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, "
                                      "退货时间, 作废) VALUES (3, 1, 380000, ?, 0)"),
                       {at(0, "11:00:00")}));
    m_window = ShowMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_frmSalesChart::cleanup()
{
    // The window goes first, while the database and the scripted desktop it was opened with still
    // exist.
    delete m_window;
    m_db.reset();
    // The setting is cleared before the temporary directory it names is removed with m_exports.
    SetExportFolder(QString());
    m_exports.reset();
    m_desktop.reset();
    // The session is global, so it is put back to its default state or the login would carry over
    // into the next test.
    Session() = SessionState();
}

void tst_frmSalesChart::addSale(const QString &member, const QString &when, const QString &book,
                                int quantity, qint64 units)
{
    // The category follows from the title: 论语 is 经典, the other books are 小说. A failed insert marks
    // the test as failed, but QVERIFY returns only from this helper and the caller goes on.
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, "
                                  "书籍名称, 书籍数量, 收入价格) VALUES (?, ?, ?, ?, ?, ?)"),
                   {member, when, book == u"论语" ? QStringLiteral("经典") : QStringLiteral("小说"),
                    book, quantity, units}));
}

// Triggers the menu action and looks up the chart window in the MDI area. The result is null when
// no such window is found, so callers wrap the call in QVERIFY before they use m_form.
frmSalesChart *tst_frmSalesChart::openChart()
{
    m_window->findChild<QAction *>(QStringLiteral("mnuSalesChart"))->trigger();
    m_form = qobject_cast<frmSalesChart *>(
        findChildForm(m_window->area(), frmSalesChart::staticMetaObject));
    return m_form;
}

void tst_frmSalesChart::opensFromTheMenuAndFromTheDaySales()
{
    // Today's receipt in cash: its payment ends the totals line of both windows.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblReceipt (卖书时间, 合计金额, 付款方式) "
                                      "VALUES (?, 125000, '现金')"),
                       {QDate::currentDate().toString(u"yyyy-MM-dd 09:00:00")}));
    QVERIFY(openChart());
    QCOMPARE(m_form->windowTitle(), QStringLiteral("销售图表-2007 "));
    QCOMPARE(m_window->area()->activeSubWindow()->widget(), m_form.data());
    // This month at first, by day.
    QVERIFY(m_form->chkDate(2)->isChecked());
    // One bar for each day of the month, days without sales and days still to come included.
    QCOMPARE(m_form->names(frmSalesChart::Amount).size(), QDate::currentDate().daysInMonth());
    QCOMPARE(m_form->tabs()->tabText(0), QStringLiteral("销售走势"));
    // One marker in the legend means one set of bars in the chart.
    QCOMPARE(m_form->chart(frmSalesChart::Amount)->chart()->legend()->markers().size(), 1);

    // From 日销售 with 本日销售 down: the same window, now with today's sales.
    m_window->findChild<QAction *>(QStringLiteral("mnuSellByDay"))->trigger();
    auto *daySell =
        qobject_cast<frmDaySell *>(findChildForm(m_window->area(), frmDaySell::staticMetaObject));
    QVERIFY(daySell);
    // The chart window still stands on the month here. Pressing 本日销售 in the day sales first shows
    // that the button hands its period over, as toggle 0 is down afterwards.
    QTest::mouseClick(daySell->chkDate(0), Qt::LeftButton);
    auto *chartButton = daySell->findChild<QPushButton *>(QStringLiteral("cmdChart"));
    QVERIFY(chartButton);
    QCOMPARE(chartButton->text(), QStringLiteral("销售图表"));
    QTest::mouseClick(chartButton, Qt::LeftButton);
    QCOMPARE(m_window->area()->activeSubWindow()->widget(), m_form.data());
    QVERIFY(m_form->chkDate(0)->isChecked());
    QCOMPARE(m_form->values(frmSalesChart::Copies), QList<double>{2}); // 3 sold, 1 back
    // Both windows must word the totals of the same day identically, the payments at the end
    // included.
    QCOMPARE(m_form->lblTotals()->text(), daySell->lblTotals()->text());
    QVERIFY2(m_form->lblTotals()->text().endsWith(QStringLiteral("    付款: 现金 12.50")),
             qPrintable(m_form->lblTotals()->text()));
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
}

void tst_frmSalesChart::barsHoldTheFiguresOfThePeriod_data()
{
    // The two day counts are read only when toggle is -1; the rows with a toggle leave them at 0.
    QTest::addColumn<int>("toggle"); // -1: two dates
    QTest::addColumn<int>("firstDaysBack");
    QTest::addColumn<int>("lastDaysBack");
    QTest::newRow("today") << 0 << 0 << 0;
    QTest::newRow("week") << 1 << 0 << 0;
    QTest::newRow("all") << 3 << 0 << 0;
    // Sixty days back through today is 61 days counting both ends, enough to take in the sale of
    // 40 days ago.
    QTest::newRow("dates_by_week") << -1 << 60 << 0;
}

void tst_frmSalesChart::barsHoldTheFiguresOfThePeriod()
{
    QFETCH(int, toggle);
    QFETCH(int, firstDaysBack);
    QFETCH(int, lastDaysBack);
    QVERIFY(openChart());
    const QDate today = QDate::currentDate();
    ChartPeriod period;
    if (toggle >= 0) {
        QTest::mouseClick(m_form->chkDate(toggle), Qt::LeftButton);
        QVERIFY(m_form->chkDate(toggle)->isChecked());
        period = ChartPeriod::ofToggle(PeriodFromIndex(toggle), today);
    } else {
        // Both dates are entered before the button applies them. A period given by dates is none
        // of the four toggles, so none may stay down.
        m_form->dtpFirst()->setDate(today.addDays(-firstDaysBack));
        m_form->dtpLast()->setDate(today.addDays(-lastDaysBack));
        QTest::mouseClick(m_form->cmdDays(), Qt::LeftButton);
        for (int i = 0; i < 4; ++i)
            QVERIFY(!m_form->chkDate(i)->isChecked());
        period = ChartPeriod::ofDays(today.addDays(-firstDaysBack), today.addDays(-lastDaysBack));
    }
    // A connection of its own to the same file, so the expected figures do not pass through the
    // window.
    clsCurrentDb db(m_db->target());
    const std::optional<SalesOverTime> figures = SalesByTime(db, period);
    // Stops the test here if the read failed, before the optional is dereferenced below.
    QVERIFY(figures);
    QStringList names;
    QList<double> amounts, copies;
    // The bars show net figures: what was sold less what came back.
    for (const SalesFigure &bar : figures->bars) {
        names << bar.name;
        amounts << bar.netAmount().toDouble();
        copies << double(bar.netQuantity());
    }
    QCOMPARE(m_form->names(frmSalesChart::Amount), names);
    QCOMPARE(m_form->values(frmSalesChart::Amount), amounts);
    QCOMPARE(m_form->values(frmSalesChart::Copies), copies);
    QCOMPARE(m_form->lblTotals()->text(), SalesTotalsText(figures->sold, figures->returned));
    // Today's bar tells what was sold, what came back and the net, money
    // with its decimals; the money axis shows two.
    const qsizetype last = figures->bars.size() - 1;
    // The two charts show the same days, so a bar has the same tip in both.
    QCOMPARE(m_form->tips(frmSalesChart::Amount).at(last),
             m_form->tips(frmSalesChart::Copies).at(last));
    // Only today has figures fixed by init. 63.125 sold less 38.00 refunded leaves 25.125, and 3
    // copies less 1 leave 2. The return counts on the day it came back, although its sale was
    // three days ago.
    if (toggle == 0)
        QCOMPARE(m_form->tips(frmSalesChart::Amount).at(last),
                 today.toString(u"yyyy-MM-dd") +
                     QStringLiteral("\n售出 2 笔 3 本,金额 63.125\n退货 1 本,退款 38.00\n净售 2 "
                                    "本,金额 25.125"));
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_frmSalesChart::rankedViewsAndGroups()
{
    QVERIFY(openChart());
    QTest::mouseClick(m_form->chkDate(3), Qt::LeftButton);
    // The spy starts after the toggle was clicked, so the reading done for the new period is not
    // counted.
    QSignalSpy read(m_form.data(), &frmSalesChart::viewRead);
    // The views are read when they are shown.
    m_form->tabs()->setCurrentIndex(frmSalesChart::Top);
    // One reading fills both charts of this view.
    QCOMPARE(read.size(), 1);
    // Ranked by net copies: 论语 5, 红楼梦 1 + 3 - 1 = 3, 围城 2.
    QCOMPARE(m_form->names(frmSalesChart::TopBooks),
             (QStringList{"论语(经典)", "红楼梦(小说)", "围城(小说)"}));
    QCOMPARE(m_form->values(frmSalesChart::TopBooks), (QList<double>{5, 3, 2}));
    // The categories tie at 5 copies: 小说 has 2 + 1 + 3 - 1 and 经典 has 5. 小说 must come first, with
    // 139.125 net against 50.00.
    QCOMPARE(m_form->names(frmSalesChart::TopCategories), (QStringList{"小说", "经典"}));
    QCOMPARE(m_form->values(frmSalesChart::TopCategories), (QList<double>{5, 5}));
    QVERIFY2(m_form->tips(frmSalesChart::TopBooks)
                 .at(1)
                 .contains(QStringLiteral("退货 1 本,退款 38.00\n净售 3 本,金额 114.00")),
             qPrintable(m_form->tips(frmSalesChart::TopBooks).at(1)));

    m_form->tabs()->setCurrentIndex(frmSalesChart::Groups);
    // The order is by copies, not by money. 二中 has 1 + 5 = 6 copies for 38 + 50 = 88; 一中 has 2 + 3
    // - 1 = 4 for 25.125 + 114 - 38 = 101.125, more money but second place.
    QCOMPARE(m_form->names(frmSalesChart::GroupCopies), (QStringList{"二中", "一中"}));
    QCOMPARE(m_form->values(frmSalesChart::GroupCopies), (QList<double>{6, 4}));
    QCOMPARE(m_form->values(frmSalesChart::GroupAmount), (QList<double>{88, 101.125}));
    // Back to a view read already: nothing is read again.
    m_form->tabs()->setCurrentIndex(frmSalesChart::Top);
    // Still the one reading of each view, Top and Groups.
    QCOMPARE(read.size(), 2);
}

void tst_frmSalesChart::followsSalesAndReturnsWhenBroughtBack()
{
    QVERIFY(openChart());
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    QCOMPARE(m_form->values(frmSalesChart::Copies), QList<double>{2});
    // Another screen in front; meanwhile a sale and a void.
    m_window->findChild<QAction *>(QStringLiteral("mnuUnitSell"))->trigger();
    QVERIFY(m_window->area()->activeSubWindow()->widget() != m_form);
    addSale(QStringLiteral("甲"), QDate::currentDate().toString(u"yyyy-MM-dd 18:00:00"),
            QStringLiteral("围城"), 4, 100000);
    // This return takes back the whole of sale 2, its single copy and its full price, and is
    // marked 作废.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, "
                                      "退货时间, 作废) VALUES (2, 1, 380000, ?, 1)"),
                       {QDate::currentDate().toString(u"yyyy-MM-dd 18:05:00")}));
    // The new rows alone change nothing; the chart keeps its figures while another window is in
    // front.
    QCOMPARE(m_form->values(frmSalesChart::Copies), QList<double>{2});

    m_window->findChild<QAction *>(QStringLiteral("mnuSalesChart"))->trigger();
    QCOMPARE(m_window->area()->activeSubWindow()->widget(), m_form.data());
    QVERIFY(m_form->chkDate(0)->isChecked());
    // Sold today 3 + 4 = 7, back 1 + 1 = 2, so 5 net. The row with 作废 set lowers the copies like
    // an ordinary return.
    QCOMPARE(m_form->values(frmSalesChart::Copies), QList<double>{5});
}

void tst_frmSalesChart::savesThePictureAndThePdfIntoTheExportsFolder()
{
    QVERIFY(openChart());
    QTest::mouseClick(m_form->chkDate(3), Qt::LeftButton);

    // A picture of the size asked, with the bars drawn on white.
    const QString path = QDir(m_exports->path()).filePath(QStringLiteral("a.png"));
    QString why;
    QVERIFY2(m_form->SaveImage(path, QSize(900, 560), &why), qPrintable(why));
    const QImage image(path);
    QCOMPARE(image.size(), QSize(900, 560));
    QSet<QRgb> colours;
    // Every seventh pixel each way gives 129 x 80 samples, enough to meet the bars and the
    // lettering without reading the whole picture.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    // An empty white picture would give a single colour; drawn bars, axes and smoothed text give
    // many.
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));

    // 保存图片 and 保存PDF: named after the window and the time, nothing left half-written.
    QTest::mouseClick(m_form->cmdImage(), Qt::LeftButton);
    QTest::mouseClick(m_form->cmdPdf(), Qt::LeftButton);
    const QDir exports(m_exports->path());
    // The pattern leaves out a.png, which the first part of the test put in the same folder.
    const QStringList pictures = exports.entryList({QStringLiteral("销售图表 *.png")});
    const QStringList pdfs = exports.entryList({QStringLiteral("销售图表 *.pdf")});
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(pdfs.size(), 1);
    QVERIFY(exports.entryList({QStringLiteral("*.part*")}).isEmpty());
    // Without a size given, the picture is as large as the view on screen.
    QCOMPARE(QImage(exports.filePath(pictures.first())).size(),
             m_form->tabs()->currentWidget()->size());
    // One message for each file saved, the second naming the PDF by its full path.
    QCOMPARE(m_desktop->messageTexts().size(), 2);
    QVERIFY(m_desktop->messageTexts().at(1).contains(
        QDir::toNativeSeparators(exports.filePath(pdfs.first()))));
    QFile pdf(exports.filePath(pdfs.first()));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");

    // A folder that cannot be written is told, and nothing is claimed saved.
    m_desktop->clear();
    // An ordinary file takes the place of the folder, so nothing can be created beneath it
    // whatever rights the user has.
    QFile blocker(exports.filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetExportFolder(exports.filePath(QStringLiteral("blocked")));
    QTest::mouseClick(m_form->cmdImage(), Qt::LeftButton);
    // The desktop was cleared just before, so this message belongs to the failed save alone.
    QCOMPARE(m_desktop->messageTexts().size(), 1);
    QVERIFY2(m_desktop->messageTexts().first().startsWith(QStringLiteral("无法")),
             qPrintable(m_desktop->messageTexts().first()));
}

void tst_frmSalesChart::printsThroughThePreview()
{
    QVERIFY(openChart());
    QTest::mouseClick(m_form->chkDate(0), Qt::LeftButton);
    QTest::mouseClick(m_form->cmdPrint(), Qt::LeftButton);
    QCOMPARE(m_desktop->previews.size(), 1);
    QString error;
    int pages = 0;
    // The recorded paint function is run here, and the text it draws is collected along with the
    // number of pages.
    const QString printed = PrintedText(m_desktop->previews.first().paint, &error, &pages);
    QVERIFY2(!printed.isEmpty(), qPrintable(error));
    QCOMPARE(pages, 1);
    QVERIFY2(Printed(printed, QStringLiteral("销售图表")), qPrintable(printed));
    QVERIFY2(Printed(printed,
                     QStringLiteral("本日销售 ") + QDate::currentDate().toString(u"yyyy-MM-dd")),
             qPrintable(printed));
    QVERIFY2(Printed(printed, QStringLiteral("每日净售金额")), qPrintable(printed));
    QVERIFY2(Printed(printed, m_form->lblTotals()->text()), qPrintable(printed));

    // A computer that cannot print says so.
    m_desktop->previewResult = false;
    // The preview is now set to fail. The list must hold just this message, which also shows that
    // the first print raised none.
    QTest::mouseClick(m_form->cmdPrint(), Qt::LeftButton);
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("这台电脑不能打印,没有打开打印预览。")});
}

// Makes a QApplication and runs the slots. The moc file is included below because the Q_OBJECT
// class is declared in this source and not in a header.
QTEST_MAIN(tst_frmSalesChart)
#include "tst_frmsaleschart.moc"
