// Sales by period on a large sale table: "全部销售" until the list is painted,
// against opening the same record set alone, and both against the bare
// engine: a raw loop reading the rows of the same query, and one reading the
// same rows in ID order (the order the engine gives them cheapest), so that a
// slow plan of the query shows in the ratios; the peak memory of each; the
// totals line; and scrolling the list.

#include "BenchScreen.h"
#include "BenchSupport.h"
#include "SalesTotals.h"
#include "clsCurrentDb.h"
#include "frmDaySell.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

const QString AllSales = QStringLiteral("Select * from tblBookSell ORDER BY 会员名称");
const QString AllSalesById = QStringLiteral("Select * from tblBookSell Order by ID");

} // namespace

int main(int argc, char **argv)
{
    Bench::OffscreenUnlessDisplay();
    QApplication app(argc, argv);
    Bench::SilentDesktop desktop;
    QTextStream out(stdout);

    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});

    Bench::MdiWindow main(QSize(1280, 800));
    QMdiArea *area = main.area;

    out << "frmDaySell, 全部销售 (" << AllSales << ") on QPA platform "
        << QGuiApplication::platformName()
        << "; best of 3 runs each.\nBar: the list shown within 1.2 x the record set open alone, "
           "its peak memory within 1.2 x the record set's;\nthe record set open within 1.10 x the "
           "raw loop over the same query, and the raw loop\nover the query within 1.2 x the one "
           "over the same rows in ID order ("
        << AllSalesById << ").\n\n";
    for (const qint64 sales : sizes) {
        const std::unique_ptr<clsCurrentDb> sharedDb = Bench::OpenSalesDatabase(sales, out);
        if (!sharedDb)
            return 1;
        clsCurrentDb &db = *sharedDb;

        // The record set and the two raw loops in turn; the peak of each is
        // the highest of its runs.
        const QString path = Bench::SalesDatabase(sales);
        Bench::RawLoop rawQuery(path, AllSales);
        Bench::RawLoop rawById(path, AllSalesById);
        int rows = 0;
        qint64 rawRows = 0;
        qint64 rawByIdRows = 0;
        qint64 peaks[3] = {};
        qint64 before = 0;
        const auto measured = [&](int which, const std::function<void()> &work) {
            return [&, which, work] {
                Bench::ResetPeak();
                before = Bench::ResidentBytes();
                work();
                peaks[which] = std::max(peaks[which], Bench::PeakBytes() - before);
            };
        };
        const std::vector<double> best = Bench::BestInTurns(
            3, {measured(0, [&] { Bench::BestRecordSetOpen(1, db, AllSales, &rows); }),
                measured(1, [&] { rawRows = rawQuery.load(); }),
                measured(2, [&] { rawByIdRows = rawById.load(); })});
        const double alone = best[0];
        const qint64 alonePeak = peaks[0];

        // The memory from no form at all: the form opened (its load lists
        // every sale) and 全部销售 clicked, each painted. The old result goes
        // before the new one is read, so the peak is that of one result.
        Bench::ResetPeak();
        before = Bench::ResidentBytes();
        auto *form = new frmDaySell(&db);
        QMdiSubWindow *window = area->addSubWindow(form);
        window->setAttribute(Qt::WA_DeleteOnClose);
        form->Form_Load();
        window->show();
        QApplication::processEvents();
        form->repaint();
        form->chkDate(3)->click();
        form->repaint();
        const qint64 shownPeak = Bench::PeakBytes() - before;

        // The toggle down already runs its query again on every click, so each
        // run replaces the whole result as the first click does.
        const double shown = Bench::BestOf(3, [&] {
            form->chkDate(3)->click();
            form->repaint();
        });
        const int listed = form->lvw()->model()->rowCount();

        const double totals = Bench::BestOf(3, [&] { SumSales(*form->result()); });

        // Jumps anywhere in the list, each painted at once.
        QScrollBar *bar = form->lvw()->verticalScrollBar();
        const int jumps = 200;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < jumps; ++i) {
            bar->setValue(QRandomGenerator::global()->bounded(bar->maximum() + 1));
            form->lvw()->viewport()->repaint();
        }
        const double perJump = timer.nsecsElapsed() / 1e9 / jumps;
        window->close();
        QApplication::processEvents();

        out << "sales " << sales << " (record set " << rows << " rows, list " << listed
            << " rows, raw loops " << rawRows << " and " << rawByIdRows << " rows)\n";
        out << "  raw loop, rows in ID order:  " << Bench::Seconds(best[2]) << ", peak +"
            << Bench::Megabytes(peaks[2]) << "\n";
        out << "  raw loop, the same query:    " << Bench::Seconds(best[1]) << ", peak +"
            << Bench::Megabytes(peaks[1]) << "   (" << Bench::Ratio(best[1], best[2])
            << " the rows in ID order: the query's plan)\n";
        out << "  record set open alone:       " << Bench::Seconds(alone) << ", peak +"
            << Bench::Megabytes(alonePeak) << "   (" << Bench::Ratio(alone, best[1])
            << " the raw query, " << Bench::Ratio(alone, best[2]) << " the rows in ID order)\n";
        out << "  全部销售 until painted:      " << Bench::Seconds(shown) << ", peak +"
            << Bench::Megabytes(shownPeak) << "\n";
        out << "    of which the totals line:  " << Bench::Seconds(totals) << "\n";
        out << "  ratio shown / alone: time " << QString::number(shown / alone, 'f', 2)
            << ", peak memory "
            << QString::number(double(shownPeak) / qMax<qint64>(alonePeak, 1), 'f', 2) << "\n";
        out << "  ratio shown / raw loop: time " << Bench::Ratio(shown, best[1])
            << " the raw query, " << Bench::Ratio(shown, best[2]) << " the rows in ID order\n";
        out << "  scroll: a jump to any row and its paint " << Bench::Milliseconds(perJump) << " ("
            << jumps << " jumps over\n          " << bar->maximum() + 1 << " positions)\n\n";
        out.flush();
    }
    return 0;
}
