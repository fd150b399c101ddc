// Sales by period on a large sale table: "全部销售" until the list is painted,
// against opening the same record set alone; the peak memory of each; the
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

namespace {

const QString AllSales = QStringLiteral("Select * from tblBookSell ORDER BY 会员名称");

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
           "its peak memory within 1.2 x the record set's.\n\n";
    for (const qint64 sales : sizes) {
        const std::unique_ptr<clsCurrentDb> sharedDb = Bench::OpenSalesDatabase(sales, out);
        if (!sharedDb)
            return 1;
        clsCurrentDb &db = *sharedDb;

        int rows = 0;
        Bench::ResetPeak();
        qint64 before = Bench::ResidentBytes();
        const double alone = Bench::BestRecordSetOpen(3, db, AllSales, &rows);
        const qint64 alonePeak = Bench::PeakBytes() - before;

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
            << " rows)\n";
        out << "  record set open alone:       " << Bench::Seconds(alone) << ", peak +"
            << Bench::Megabytes(alonePeak) << "\n";
        out << "  全部销售 until painted:      " << Bench::Seconds(shown) << ", peak +"
            << Bench::Megabytes(shownPeak) << "\n";
        out << "    of which the totals line:  " << Bench::Seconds(totals) << "\n";
        out << "  ratio shown / alone: time " << QString::number(shown / alone, 'f', 2)
            << ", peak memory "
            << QString::number(double(shownPeak) / qMax<qint64>(alonePeak, 1), 'f', 2) << "\n";
        out << "  scroll: a jump to any row and its paint " << Bench::Milliseconds(perJump) << " ("
            << jumps << " jumps over\n          " << bar->maximum() + 1 << " positions)\n\n";
        out.flush();
    }
    return 0;
}
