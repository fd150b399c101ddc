// The sales charts on a large sale table. Each view of 销售图表 until it is
// painted, against the one grouped query behind it run bare (the engine's
// own loop over the same statement, its rows kept as a record set keeps
// them): for all time at 1 000 and 1 000 000 sales, and for one month that
// holds the same 500 sales in both databases, whose cost must not grow with
// the sales outside it. Runs take turns; min / median / max of each.

#include "BenchScreen.h"
#include "BenchSupport.h"
#include "DbConnection.h"
#include "SalesFigures.h"
#include "clsCurrentDb.h"
#include "frmSalesChart.h"

#include <QChartView>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>

#include <sqlite3.h>

#include <functional>
#include <vector>

namespace {

// An odd count leaves one run in the middle, so the median needs no averaging of two.
constexpr int Rounds = 7;
// The month of the fixed sales, years before the generated ones.
const QDate MonthFirst(2001, 3, 1);
// Has to be 31 days from MonthFirst, as addMonthSales spreads its sales with i % 31; a shorter
// month would leave some of them outside the measured period.
const QDate MonthLast(2001, 3, 31);
// 500 sales over 31 days make 17 on each of the first four days and 16 on the others.
constexpr int MonthSales = 500;

// Adds the month's sales to the copy, the same in every size.
bool addMonthSales(const QString &path, QTextStream &out)
{
    sqlite3 *db = Bench::OpenBareWriter(path);
    if (!db) {
        out << "cannot open " << path << "\n";
        return false;
    }
    // One transaction holds all the inserts, so the copy gets the whole month or nothing, and the
    // engine does not commit once per row.
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *insert = nullptr;
    // If BEGIN failed, nothing is prepared and insert stays null, which sqlite3_finalize accepts.
    ok =
        ok && sqlite3_prepare_v2(db,
                                 "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, "
                                 "书籍数量, 收入价格, CurrentUser) VALUES (?, ?, ?, ?, ?, ?, "
                                 "'admin')",
                                 -1, &insert, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < MonthSales; ++i) {
        const QByteArray member = QStringLiteral("会员%1").arg(i % 1000 + 1).toUtf8();
        // Sale 32 falls on day 32 % 31 = 1 at 32 * 97 = 3104 seconds, so 2001-03-02 00:51:44. The
        // largest offset is 499 * 97 = 48403 seconds, less than a day, so no sale slips out of the
        // month.
        const QByteArray when = MonthFirst.addDays(i % 31)
                                    .startOfDay()
                                    .addSecs(i * 97 % 86400)
                                    .toString(u"yyyy-MM-dd HH:mm:ss")
                                    .toUtf8();
        // The remainders set how much the grouping has to gather: 50 categories of ten sales each,
        // 300 titles of which the first 200 come twice, and a different member for each sale, as
        // 500 is below 1000.
        const QByteArray kind = QStringLiteral("类别%1").arg(i % 50 + 1).toUtf8();
        const QByteArray title = QStringLiteral("书名%1").arg(i % 300 + 1).toUtf8();
        // SQLITE_TRANSIENT has the engine copy the bytes. The arrays die at the end of each pass,
        // while a binding outlasts the reset until it is bound anew.
        sqlite3_bind_text(insert, 1, member.constData(), int(member.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, when.constData(), int(when.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, kind.constData(), int(kind.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 5, 1 + i % 4);
        sqlite3_bind_int64(insert, 6, 100000 + 500 * (i % 200));
        // A finished INSERT returns SQLITE_DONE, not SQLITE_OK. The reset has to come before the
        // next pass, since a statement that has been stepped refuses new bindings until then.
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    // Skipped after a failure; closing the connection then rolls the open transaction back.
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The message belongs to the connection, so it is read before the close.
    if (!ok)
        out << "cannot add the month's sales: " << sqlite3_errmsg(db) << "\n";
    sqlite3_close_v2(db);
    return ok;
}

// One measured line of the report: a view together with the period it is shown for.
struct Case
{
    // Also the first half of the key in monthMedians, so two month cases must not share a label.
    QString label;
    // Used as the tab's index too, so the enum's values must follow the order of the form's tabs.
    frmSalesChart::View view;
    bool month;
};

} // namespace

int main(int argc, char **argv)
{
    // Comes before QApplication, which picks its platform plugin while it is constructed.
    Bench::OffscreenUnlessDisplay();
    QApplication app(argc, argv);
    Bench::SilentDesktop desktop;
    QTextStream out(stdout);
    // The closing comparison divides the last size by the first, so the sizes belong in ascending
    // order.
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});

    out << "销售图表 on QPA platform " << QGuiApplication::platformName() << "; " << Rounds
        << " runs each, taking turns; min / median / max.\nBar: each view of all time shown and "
           "painted within 1.2 x its grouped query run bare;\nthe month of "
        << MonthSales << " sales the same at every size.\n\n";
    out.flush();

    const QList<Case> cases = {
        {QStringLiteral("销售走势, all time"), frmSalesChart::Trend, false},
        {QStringLiteral("畅销排行, all time"), frmSalesChart::Top, false},
        {QStringLiteral("团体购买, all time"), frmSalesChart::Groups, false},
        {QStringLiteral("销售走势, the month"), frmSalesChart::Trend, true},
        {QStringLiteral("畅销排行, the month"), frmSalesChart::Top, true},
        {QStringLiteral("团体购买, the month"), frmSalesChart::Groups, true},
    };
    // Keyed by label and size, as in "销售走势, the month 1000".
    QHash<QString, double> monthMedians;
    for (const qint64 sales : sizes) {
        const QString path = Bench::WritableSalesCopy(sales, QStringLiteral("-charts"), out);
        if (path.isEmpty())
            return 1;
        // The copy is opened once first: an older file gets the present
        // schema and its indexes before anything is measured.
        std::unique_ptr<clsCurrentDb> db = Bench::OpenDatabase(path, out);
        if (!db || !addMonthSales(path, out))
            return 1;
        // Opened again after the bare writer has committed, so the form works on a connection that
        // starts with the month's sales in place.
        db = Bench::OpenDatabase(path, out);
        if (!db)
            return 1;

        // Declared after db and so destroyed before it; the form inside is given a bare pointer to
        // db.
        Bench::MdiWindow main(QSize(1280, 800));
        auto *form = new frmSalesChart(db.get());
        QMdiSubWindow *window = main.area->addSubWindow(form);
        window->setAttribute(Qt::WA_DeleteOnClose);
        form->Form_Load();
        window->showMaximized();
        // Lets the layout and the first painting happen now, so that they do not fall into the
        // first timed run.
        QApplication::processEvents();

        out << "sales " << sales << " (+" << MonthSales << " in " << MonthFirst.toString(u"yyyy-MM")
            << ")\n";
        for (const Case &c : cases) {
            // Must cover the same sales as the ShowDays or ShowToggle call in the timed loop, or
            // the two times would compare different work.
            const ChartPeriod period =
                c.month ? ChartPeriod::ofDays(MonthFirst, MonthLast)
                        : ChartPeriod::ofToggle(Period::All, QDate::currentDate());
            std::vector<FigureQuery> queries;
            switch (c.view) {
            case frmSalesChart::Trend:
                queries.push_back(SalesByTimeQuery(*db->connection(), period));
                break;
            case frmSalesChart::Top:
                // This view is set against two queries that differ in the flag alone; both count
                // towards the bare time.
                queries.push_back(TopQuery(period, true, frmSalesChart::TopCount));
                queries.push_back(TopQuery(period, false, frmSalesChart::TopCount));
                break;
            case frmSalesChart::Groups:
                queries.push_back(GroupsQuery(period));
                break;
            }
            // Built before any clock starts, so setting the loops up is not charged to the bare
            // query.
            std::vector<std::unique_ptr<Bench::RawLoop>> loops;
            for (const FigureQuery &q : queries)
                loops.push_back(std::make_unique<Bench::RawLoop>(path, q.sql, q.params));
            // Must precede the runs: the period calls read the view that is shown, and the charts
            // to paint are looked up in the current tab.
            form->tabs()->setCurrentIndex(c.view);
            std::vector<double> shown, bare;
            qint64 rows = 0;
            QElapsedTimer clock;
            for (int i = 0; i < Rounds; ++i) {
                clock.start();
                // The period chosen again reads the view shown again, whole.
                if (c.month)
                    form->ShowDays(MonthFirst, MonthLast);
                else
                    form->ShowToggle(3);
                // repaint() paints before it returns, where update() would queue the painting
                // until after the clock is read. The chart views draw in their viewports, so those
                // are repainted one by one.
                form->repaint();
                for (QChartView *view : form->tabs()->currentWidget()->findChildren<QChartView *>())
                    view->viewport()->repaint();
                shown.push_back(clock.nsecsElapsed() / 1e9);
                clock.start();
                // Cleared each round, so the report gives the rows of one round and not of all
                // seven.
                rows = 0;
                for (const auto &loop : loops)
                    rows += loop->load();
                bare.push_back(clock.nsecsElapsed() / 1e9);
            }
            // Medians of 0.060 s shown and 0.050 s bare give 1.20, just at the bar for the views
            // of all time.
            const double ratio = Bench::Median(shown) / Bench::Median(bare);
            out << "  " << c.label.leftJustified(22) << " shown " << Bench::Spread(shown)
                << "   bare query " << Bench::Spread(bare) << " (" << rows << " rows)   x"
                << QString::number(ratio, 'f', 2) << "\n";
            if (c.month)
                monthMedians[QStringLiteral("%1 %2").arg(c.label).arg(sales)] =
                    Bench::Median(shown);
            out.flush();
        }
        window->close();
        QApplication::processEvents();
        out << "\n";
    }
    // With a single size there is nothing to compare.
    if (sizes.size() >= 2) {
        out << "the month at " << sizes.last() << " against " << sizes.first() << " sales:";
        for (const Case &c : cases) {
            if (!c.month)
                continue;
            // The key must be built exactly as it was stored above; value() answers 0 for a key it
            // does not find.
            const double small =
                monthMedians.value(QStringLiteral("%1 %2").arg(c.label).arg(sizes.first()));
            const double large =
                monthMedians.value(QStringLiteral("%1 %2").arg(c.label).arg(sizes.last()));
            // A ratio near 1.00 means the sales outside the month cost nothing; 0.012 s against
            // 0.010 s would print 1.20.
            out << "\n  " << c.label.leftJustified(22) << " x"
                << QString::number(large / small, 'f', 2);
        }
        out << "\n";
    }
    return 0;
}
