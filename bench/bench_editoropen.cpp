// Opening the category editor on a large category table: a raw loop over the
// bare engine reading the same rows, the record set alone, the form loaded
// into its child window, and the form until it is painted.

#include "BenchScreen.h"
#include "BenchSupport.h"
#include "clsCurrentDb.h"
#include "frmBookKind.h"

#include <QTableView>
#include <QTextStream>

namespace {

// The raw loop and the record set share this text, so both read the same rows in the same order.
const QString CategoryQuery = QStringLiteral("select ID,书籍类别名称 from tblBookKind Order by ID");

// The category count is part of the name, as in "categories-100000", which keeps the databases of
// different sizes apart. The other tables are kept to one row or none, so the categories make up
// nearly all of the data.
QString categoriesDatabase(qint64 categories)
{
    return Bench::GeneratedDatabase(QStringLiteral("categories-%1").arg(categories),
                                    {QStringLiteral("--sales"), QStringLiteral("0"),
                                     QStringLiteral("--books"), QStringLiteral("1"),
                                     QStringLiteral("--members"), QStringLiteral("1"),
                                     QStringLiteral("--categories"), QString::number(categories)});
}

} // namespace

int main(int argc, char **argv)
{
    Bench::OffscreenUnlessDisplay();
    QApplication app(argc, argv);
    Bench::SilentDesktop desktop;
    QTextStream out(stdout);

    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {100000});
    Bench::MdiWindow main;

    out << "Opening frmBookKind (" << CategoryQuery << ") on QPA platform "
        << QGuiApplication::platformName() << "; best of 5 runs each.\n\n";
    for (const qint64 categories : sizes) {
        const QString path = categoriesDatabase(categories);
        const std::unique_ptr<clsCurrentDb> db = Bench::OpenDatabase(path, out);
        // db is tested first because signing in dereferences it.
        if (!db || !Bench::SignInAdministrator(*db, out))
            return 1;

        int count = 0;
        qint64 rawRows = 0;
        Bench::RawLoop raw(path, CategoryQuery);
        // The results come in the order of the list: the raw loop first, the record set second.
        // BestRecordSetOpen is asked for one run at a time, as the turns already do the repeating.
        const std::vector<double> best = Bench::BestInTurns(
            5, {[&] { rawRows = raw.load(); },
                [&] { Bench::BestRecordSetOpen(1, *db, CategoryQuery, &count); }});
        const double rawTime = best[0];
        const double recordSet = best[1];

        // Opens a new editor in every run; the flag decides whether the run goes on to the first
        // painting or stops once the form is loaded.
        auto openForm = [&](bool paint) {
            return Bench::BestOf(5, [&] {
                QMdiSubWindow *window =
                    Bench::OpenEditor(main.area, new frmBookKind(db.get()), paint);
                // Without a window there is no grid to count, so -1 goes to the report as the
                // number of rows.
                if (!window) {
                    count = -1;
                    return;
                }
                // The cast relies on the window's widget being the frmBookKind handed to
                // OpenEditor above.
                count = static_cast<frmBookKind *>(window->widget())->Dg()->model()->rowCount();
                // Deleted at once, so each run starts without the previous form and its rows in
                // memory; the deletion is part of the run.
                delete window;
            });
        };
        const double loaded = openForm(false);
        const double painted = openForm(true);

        out << "categories " << categories << " (grid rows " << count << ")\n";
        out << "  raw loop, the same rows:           " << Bench::Seconds(rawTime) << " (" << rawRows
            << " rows)\n";
        out << "  record set open:                   " << Bench::Seconds(recordSet) << "   ("
            << Bench::Ratio(recordSet, rawTime) << " the raw loop)\n";
        // 0.30 s for the form against 0.25 s for the record set prints x1.20.
        out << "  form loaded into its child window: " << Bench::Seconds(loaded) << "   (x"
            << QString::number(loaded / recordSet, 'f', 2) << " the record set, "
            << Bench::Ratio(loaded, rawTime) << " the raw loop)\n";
        out << "  form loaded and first painted:     " << Bench::Seconds(painted) << "   (x"
            << QString::number(painted / recordSet, 'f', 2) << ", "
            << Bench::Ratio(painted, rawTime) << " the raw loop)\n\n";
        out.flush();
    }
    return 0;
}
