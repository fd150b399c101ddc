// The sale screen with years of sales: opening it (the record set, the three
// lookup combos filled, the first paint) against opening its record set alone
// and against a raw loop over the bare engine reading the same rows, at
// 1 000 000 sales and 100 000 members; and the whole press of 售书, from the
// click to the grid showing the new sale, against the bare transaction of the
// same six writes on the same file, at 1 000 and at 1 000 000 sales.

#include "BenchBareSale.h"
#include "BenchSale.h"
#include "BenchScreen.h"
#include "BenchSupport.h"
#include "Desktop.h"
#include "Session.h"
#include "clsCurrentDb.h"
#include "frmBookSell.h"
#include "usrCombo.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

frmBookSell *openForm(QMdiArea *area, clsCurrentDb &db, bool paint)
{
    auto *form = new frmBookSell(&db);
    return Bench::OpenEditor(area, form, paint) ? form : nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    Bench::OffscreenUnlessDisplay();
    QApplication app(argc, argv);
    Bench::SilentDesktop desktop;
    // Yes to the confirmation; any other message is a press that recorded nothing.
    desktop.answer = Desktop::Yes;
    desktop.expected = {QStringLiteral("确定结算这次交易?"), QStringLiteral("交易成功！")};
    Session().CurrentUserName = QStringLiteral("admin");
    QTextStream out(stdout);

    Bench::MdiWindow main;
    QMdiArea *area = main.area;

    out << "The sale screen (frmBookSell) on QPA platform " << QGuiApplication::platformName()
        << ".\n\n";

    // Opening, at a million sales and a hundred thousand members.
    {
        const QString path =
            Bench::GeneratedDatabase(QStringLiteral("sales-1000000-members-100000"),
                                     {QStringLiteral("--sales"), QStringLiteral("1000000"),
                                      QStringLiteral("--members"), QStringLiteral("100000")});
        const std::unique_ptr<clsCurrentDb> openedDb = Bench::OpenDatabase(path, out);
        if (!openedDb)
            return 1;
        clsCurrentDb &db = *openedDb;
        int rows = 0;
        qint64 rawRows = 0;
        Bench::RawLoop raw(path, QString::fromUtf8(Bench::SaleQuery));
        const std::vector<double> best = Bench::BestInTurns(
            3,
            {[&] { rawRows = raw.load(); },
             [&] { Bench::BestRecordSetOpen(1, db, QString::fromUtf8(Bench::SaleQuery), &rows); }});
        const double rawTime = best[0];
        const double recordSet = best[1];
        int members = 0;
        auto open = [&](bool paint) {
            return Bench::BestOf(3, [&] {
                frmBookSell *form = openForm(area, db, paint);
                if (!form) {
                    rows = -1;
                    return;
                }
                members = form->usrMember()->Combo1()->count();
                delete form->subWindow();
            });
        };
        const double loaded = open(false);
        const double painted = open(true);
        out << "opening at 1 000 000 sales, 100 000 members (grid rows " << rows << ", member list "
            << members << ")\n";
        out << "  raw loop, the same rows:       " << Bench::Milliseconds(rawTime) << " ("
            << rawRows << " rows)\n";
        out << "  record set alone:              " << Bench::Milliseconds(recordSet) << "   ("
            << Bench::Ratio(recordSet, rawTime) << " the raw loop)\n";
        out << "  form loaded and shown (lists filled): " << Bench::Milliseconds(loaded) << "   (x"
            << QString::number(loaded / recordSet, 'f', 2) << " the record set, "
            << Bench::Ratio(loaded, rawTime) << " the raw loop)\n";
        out << "  and first painted:             " << Bench::Milliseconds(painted) << "   (x"
            << QString::number(painted / recordSet, 'f', 2) << ", "
            << Bench::Ratio(painted, rawTime) << " the raw loop)\n\n";
        out.flush();
    }

    // The press of 售书, at both sizes in turn, so that a change in the machine's
    // load (the commit waits for the disk) falls on both alike.
    constexpr int Presses = 60;
    const QList<qint64> sizes{1000, 1000000};
    struct Screen
    {
        QString path;
        std::unique_ptr<clsCurrentDb> db;
        frmBookSell *form = nullptr;
        int before = 0;
        std::vector<double> times;
        std::vector<double> clickTimes; // until the click returns, before the paint
        std::unique_ptr<Bench::BareSale> bare;
        std::vector<double> bareTimes;
        int bareFailures = 0;
    };
    std::vector<Screen> screens(sizes.size());
    for (qsizetype s = 0; s < sizes.size(); ++s) {
        Screen &screen = screens[size_t(s)];
        screen.path = Bench::WritableSalesCopy(sizes[s], QStringLiteral(".screen-bench"), out);
        if (screen.path.isEmpty())
            return 1;
        screen.db = Bench::OpenDatabase(screen.path, out);
        if (!screen.db)
            return 1;
        screen.form = openForm(area, *screen.db, true);
        if (!screen.form) {
            out << "the form did not open\n";
            return 1;
        }
        frmBookSell *form = screen.form;
        form->usrMember()->setText(QStringLiteral("会员1"));
        form->usrMember_Click();
        form->usrBookKind()->setText(QStringLiteral("类别1"));
        form->usrBookKind_Click();
        form->UsrBookName()->setText(QStringLiteral("书名1"));
        form->UsrBookName_Click();
        screen.before = form->Dg()->model()->rowCount();
        screen.bare = std::make_unique<Bench::BareSale>(screen.path);
    }
    // Side by side, so that each press paints its whole grid (a window behind
    // another would paint nothing).
    area->tileSubWindows();
    QApplication::processEvents();
    QElapsedTimer clock;
    for (int i = 0; i < Presses; ++i) {
        for (Screen &screen : screens) {
            frmBookSell *form = screen.form;
            form->quantityBox()->setText(QStringLiteral("1"));
            clock.start();
            form->cmdSell_Click();
            screen.clickTimes.push_back(clock.nsecsElapsed() / 1e9);
            QApplication::processEvents();
            form->Dg()->viewport()->repaint();
            screen.times.push_back(clock.nsecsElapsed() / 1e9);
            clock.start();
            screen.bareFailures += screen.bare->run(Bench::GeneratedSale(i)) ? 0 : 1;
            screen.bareTimes.push_back(clock.nsecsElapsed() / 1e9);
        }
    }
    for (qsizetype s = 0; s < sizes.size(); ++s) {
        Screen &screen = screens[size_t(s)];
        QAbstractItemModel *grid = screen.form->Dg()->model();
        out << "press of 售书 at " << sizes[s]
            << " sales: " << Bench::Milliseconds(Bench::Median(screen.times)) << " (median of "
            << Presses << "; " << grid->rowCount() - screen.before << " sales added, top row ID "
            << grid->index(0, 0).data().toString() << ")\n";
        out << "  of which the click until it returns (the commit, the row joining the set): "
            << Bench::Milliseconds(Bench::Median(screen.clickTimes)) << "\n";
        out << "  bare transaction of the six writes: "
            << Bench::Milliseconds(Bench::Median(screen.bareTimes))
            << (screen.bareFailures ? QStringLiteral(" (%1 FAILED)").arg(screen.bareFailures)
                                    : QString())
            << "; the press "
            << Bench::Ratio(Bench::Median(screen.times), Bench::Median(screen.bareTimes))
            << " the bare transaction\n";
    }
    out << "  1 000 000 against 1 000 sales: x"
        << QString::number(Bench::Median(screens[1].times) / Bench::Median(screens[0].times), 'f',
                           2)
        << "\n";
    // Coming back to the screen: the lists are read again and the sales
    // recorded meanwhile (here one by another counter) join the grid by ID,
    // against reading the grid's whole query again.
    constexpr int Activations = 15;
    for (qsizetype s = 0; s < sizes.size(); ++s) {
        Screen &screen = screens[size_t(s)];
        Screen &other = screens[size_t(1 - s)];
        std::vector<double> times;
        for (int i = 0; i < Activations; ++i) {
            area->setActiveSubWindow(other.form->subWindow());
            QApplication::processEvents();
            screen.bare->run(Bench::GeneratedSale(i));
            clock.start();
            area->setActiveSubWindow(screen.form->subWindow());
            QApplication::processEvents();
            times.push_back(clock.nsecsElapsed() / 1e9);
        }
        int rows = 0;
        const double requery =
            Bench::BestRecordSetOpen(3, *screen.db, QString::fromUtf8(Bench::SaleQuery), &rows);
        out << "activation at " << sizes[s]
            << " sales (lists read again, one new sale joins the grid): "
            << Bench::Milliseconds(Bench::Median(times)) << " (median of " << Activations
            << ", min " << Bench::Milliseconds(*std::min_element(times.begin(), times.end()))
            << ", max " << Bench::Milliseconds(*std::max_element(times.begin(), times.end()))
            << "); reading the whole grid again would take " << Bench::Milliseconds(requery) << " ("
            << rows << " rows)\n";
    }
    for (Screen &screen : screens) {
        screen.bare.reset();
        delete screen.form->subWindow();
        screen.db.reset();
        QFile::remove(screen.path);
    }
    return 0;
}
