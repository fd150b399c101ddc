// Opening the member editor on 100 000 members in 1 000 groups and 50 levels
// (record set, both combos filled, first paint) against its record set alone
// and against a raw loop over the bare engine reading the same rows;
// and filling one lookup combo with 100 000 members against reading the same
// texts with a bare statement into a string list, and against filling a plain
// combo one item at a time, as the lookup combo did before it kept a model.

#include "BenchScreen.h"
#include "BenchSupport.h"
#include "clsCurrentDb.h"
#include "frmMember.h"
#include "usrCombo.h"

#include <QComboBox>
#include <QTableView>
#include <QTextStream>

#include <sqlite3.h>

namespace {

// The raw loop and the record set both run this one text, so the difference in their times comes
// from the layers above the engine, not from another query.
const char MemberQuery[] = "select ID,备注,会员单位,会员等级,会员名称,年龄,手机,邮箱,宅电,职务,"
                           "住址 from tblMember Order by ID";
const char NamesQuery[] = "Select 会员名称 from tblMember";

// The names read into a string list by a bare statement, prepared once on a
// connection opened once.
QStringList bareNames(sqlite3_stmt *statement)
{
    QStringList names;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // The text belongs to SQLite and lasts only until the next step or reset, so it is copied
        // into a QString at once. The byte count is asked for after the text, when it is the
        // length of the UTF-8 form.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        // A NULL or empty name adds no entry, so the list can be shorter than the table.
        if (text && *text)
            names << QString::fromUtf8(text, sqlite3_column_bytes(statement, 0));
    }
    // Takes the statement back to its first row, so that the next timed run reads everything again
    // without preparing it anew.
    sqlite3_reset(statement);
    return names;
}

QString ratio(double value, double base)
{
    return u'(' + Bench::Ratio(value, base) + u')';
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, whose constructor picks the platform plugin.
    Bench::OffscreenUnlessDisplay();
    QApplication app(argc, argv);
    Bench::SilentDesktop desktop;
    QTextStream out(stdout);

    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {100000});
    Bench::MdiWindow main;

    out << "Member editor and lookup combo on QPA platform " << QGuiApplication::platformName()
        << "; best of 5 runs each.\n\n";
    for (const qint64 members : sizes) {
        // The name carries only the member count because the other options are the same for every
        // size.
        const QString path = Bench::GeneratedDatabase(
            QStringLiteral("members-%1").arg(members),
            {QStringLiteral("--sales"), QStringLiteral("0"), QStringLiteral("--books"),
             QStringLiteral("1"), QStringLiteral("--members"), QString::number(members),
             QStringLiteral("--units"), QStringLiteral("1000"), QStringLiteral("--levels"),
             QStringLiteral("50")});
        const std::unique_ptr<clsCurrentDb> openedDb = Bench::OpenDatabase(path, out);
        if (!openedDb || !Bench::SignInAdministrator(*openedDb, out))
            return 1;
        clsCurrentDb &db = *openedDb;

        int rows = 0;
        qint64 rawRows = 0;
        Bench::RawLoop raw(path, QString::fromUtf8(MemberQuery));
        // Each work does a single pass, since the five repetitions are made here. The results keep
        // the order of the list: best[0] is the raw loop, best[1] the record set.
        const std::vector<double> best = Bench::BestInTurns(
            5, {[&] { rawRows = raw.load(); },
                [&] { Bench::BestRecordSetOpen(1, db, QString::fromUtf8(MemberQuery), &rows); }});
        const double rawTime = best[0];
        const double recordSet = best[1];
        int groups = 0;
        int levels = 0;
        // Starts the peak afresh after the raw loop and the record set, so that the figure read
        // below belongs to the editor runs.
        Bench::ResetPeak();
        const double painted = Bench::BestOf(5, [&] {
            QMdiSubWindow *window = Bench::OpenEditor(main.area, new frmMember(&db), true);
            if (!window) {
                // The printed grid row count of -1 marks a run in which no editor opened.
                rows = -1;
                return;
            }
            auto *form = static_cast<frmMember *>(window->widget());
            groups = form->usrUnit()->Combo1()->count();
            levels = form->usrStep()->Combo1()->count();
            // Deleting the subwindow deletes the form in it, so each run opens a new editor. This
            // is inside the timed work, and so are the two counts, which must be read before it.
            delete window;
        });
        const qint64 formPeak = Bench::PeakBytes();

        out << "members " << members << ", groups in the list " << groups << ", levels " << levels
            << " (grid rows " << rows << ")\n";
        out << "  raw loop, the same rows:                " << Bench::Seconds(rawTime) << " ("
            << rawRows << " rows)\n";
        out << "  record set open:                        " << Bench::Seconds(recordSet) << "   "
            << ratio(recordSet, rawTime) << " the raw loop\n";
        out << "  member editor open, combos filled, painted: " << Bench::Seconds(painted) << "   "
            << ratio(painted, recordSet) << " the record set, " << ratio(painted, rawTime)
            << " the raw loop; peak " << Bench::Megabytes(formPeak) << "\n";

        // Opened with the flags DbConnection opens with.
        sqlite3 *bareDb = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &bareDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v3(bareDb, NamesQuery, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        // Both measurements below write this, the combo last, so the number printed is the combo's
        // count.
        int entries = 0;
        const double bare = Bench::BestOf(5, [&] { entries = int(bareNames(statement).size()); });
        usrCombo combo;
        combo.setConnection(&db);
        combo.setDataSource(QString::fromUtf8(NamesQuery));
        const double filled = Bench::BestOf(5, [&] {
            combo.DataShow();
            entries = combo.Combo1()->count();
        });
        combo.show();
        const double popup = Bench::BestOf(3, [&] {
            combo.Combo1()->showPopup();
            // Lets the opened list handle its pending events, painting among them, before it is
            // hidden.
            QApplication::processEvents();
            combo.Combo1()->hidePopup();
        });
        combo.hide();
        // Read outside the timing, so the plain combo's time holds no query. The statement is
        // finalized before the close, which SQLite refuses while one is still open.
        const QStringList names = bareNames(statement);
        sqlite3_finalize(statement);
        sqlite3_close(bareDb);
        const double itemByItem = Bench::BestOf(3, [&] {
            QComboBox plain;
            plain.setEditable(true);
            plain.addItems(names);
        });
        out << "  " << entries
            << " names, bare statement into a string list: " << Bench::Seconds(bare) << "\n";
        out << "  lookup combo DataShow (query, list model):         " << Bench::Seconds(filled)
            << "   " << ratio(filled, bare) << " the bare statement\n";
        out << "  its list opened and closed again:                  " << Bench::Seconds(popup)
            << "\n";
        out << "  plain combo, one item each (the earlier fill, list only): "
            << Bench::Seconds(itemByItem) << "   " << ratio(itemByItem, bare) << "\n\n";
        // Shows the figures of this size before the next, possibly long, one begins.
        out.flush();
    }
    return 0;
}
