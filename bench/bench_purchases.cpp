// The all-members and all-groups reports of the group and member purchases, at
// 5 000 members, 1 000 groups and 1 000 000 sales: the program's report as the
// screen builds it (ReportBatch over runs of names, into the report text box,
// the event loop running) against one ordered pass of the bare engine that
// yields the same counts and lines as UTF-8 text. Several runs of each, by
// turns; min, median and max.

#include "BenchSupport.h"
#include "ReportBatch.h"
#include "ReportTextBox.h"
#include "ReportTexts.h"
#include "clsCurrentDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What one side produced, counted the same way for both, so that the printed figures show whether
// the program and the baseline did equal work. The bytes are the exception, as the two keep their
// text in different encodings.
struct Figures
{
    qint64 blocks = 0;
    qint64 tallyLines = 0;
    qint64 purchaseLines = 0;
    qint64 bytes = 0; // of the text as it is kept: UTF-16 for ours, UTF-8 for the baseline
};

// Strips spaces only, not tabs or line ends. A null pointer or a text of nothing but spaces gives
// an empty string.
std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // For "  ab " the first letter is at 2 and the last at 3, so the length is 3 - 2 + 1 = 2.
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

const char *column(sqlite3_stmt *stmt, int i)
{
    // The pointer belongs to the statement and holds only until its next step or its finalize, so
    // callers copy the text at once. NULL becomes an empty string.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    return text ? text : "";
}

// One pass over the rows in report order: a tally line per run of a
// category, and for the member report a purchase line per row.
Figures baseline(sqlite3 *db, const char *sql, bool purchaseLines, const char *namesSql)
{
    Figures f;
    std::string text;
    sqlite3_stmt *names = nullptr;
    sqlite3_prepare_v2(db, namesSql, -1, &names, nullptr);
    // The heads are written from the list of names and not from the sales, so a name without any
    // sale counts as a block too.
    while (sqlite3_step(names) == SQLITE_ROW) {
        ++f.blocks;
        text += std::string(100, '-') + "\r\n" + column(names, 0) + "\r\n";
    }
    sqlite3_finalize(names);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    std::string owner;
    std::string kind;
    qint64 run = 0;
    // Writes the tally of the run that has just ended. Before the first row the run is 0, so the
    // first change of owner writes nothing.
    auto flush = [&] {
        if (run > 0) {
            text += "\r\n" + kind + "  购买次数  " + std::to_string(run);
            ++f.tallyLines;
        }
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const std::string rowOwner = column(stmt, 0);
        std::string rowKind = trimmed(column(stmt, 1));
        // Relies on the query's ORDER BY: equal owners and categories must be neighbours, or one
        // category would be split into several tallies. Rows A/x, A/x, A/y give x 2 and y 1.
        if (rowOwner != owner || rowKind != kind) {
            // Has to come before kind and run are overwritten, since flush reads both.
            flush();
            owner = rowOwner;
            kind = std::move(rowKind);
            run = 0;
        }
        ++run;
        // Columns 2 to 4 exist only in the member query; the group query selects just two, so it
        // must be run with this off.
        if (purchaseLines) {
            text += std::string("书名: ") + column(stmt, 2) + "  购买数量: " + column(stmt, 3) +
                    "  购买时间: " + column(stmt, 4) + " 所属类别:  " + column(stmt, 1) + "\r\n";
            ++f.purchaseLines;
        }
    }
    // No change of owner or category follows the last run, so it is written here.
    flush();
    sqlite3_finalize(stmt);
    f.bytes = qint64(text.size());
    return f;
}

// Finds the program's figures by searching its finished text for the words that mark each kind of
// line. Changing the wording in the report would make these counts drop to 0. The blocks are
// passed in, as they are not searched for.
Figures count(const QString &text, qint64 blocks)
{
    Figures f;
    f.blocks = blocks;
    f.tallyLines = text.count(QStringLiteral("  购买次数  "));
    f.purchaseLines = text.count(QStringLiteral("\r\n书名: "));
    // The line break is part of the pattern, so only a title at the start of a line is counted.
    f.bytes = text.size() * qint64(sizeof(QChar));
    // A QChar takes two bytes, so a text of 10 units counts as 20.
    return f;
}

QString figures(const Figures &f)
{
    return QStringLiteral("%1 blocks, %2 tally lines, %3 purchase lines, %4")
        .arg(f.blocks)
        .arg(f.tallyLines)
        .arg(f.purchaseLines)
        .arg(Bench::Megabytes(f.bytes));
}

} // namespace

int main(int argc, char **argv)
{
    // The text box is a widget, which needs a full QApplication and not just the core one.
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    // The arguments go by position: sales, members, units, runs. To set a later one, those before
    // it must be given too.
    const qint64 sales = args.size() > 1 ? args[1].toLongLong() : 1000000;
    const qint64 members = args.size() > 2 ? args[2].toLongLong() : 5000;
    const qint64 units = args.size() > 3 ? args[3].toLongLong() : 1000;
    // At least one run, also when the argument is not a number (toInt gives 0), because the
    // medians and the best times need a value to work on.
    const int runs = args.size() > 4 ? std::max(1, args[4].toInt()) : 5;
    // All three sizes are in the name, so each combination has a database of its own.
    const QString path = Bench::GeneratedDatabase(
        QStringLiteral("purchases-%1-members-%2-units-%3").arg(sales).arg(members).arg(units),
        {QStringLiteral("--sales"), QString::number(sales), QStringLiteral("--members"),
         QString::number(members), QStringLiteral("--units"), QString::number(units)});
    if (path.isEmpty())
        return 1;
    const std::unique_ptr<clsCurrentDb> openedDb = Bench::OpenDatabase(path, out);
    if (!openedDb)
        return 1;
    clsCurrentDb &db = *openedDb;
    sqlite3 *raw = nullptr;
    // A second connection to the same file, read-only, so the baseline goes through none of the
    // program's own database code.
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);

    out << "Group and member purchases on " << sales << " sales, " << members << " members, "
        << units << " groups.\n"
        << "ours: the names of the list, then the report built as the screen builds it, in runs\n"
           "of names (one query of a run's rows each) into the report text box; baseline: one\n"
           "ordered pass of the bare engine over the same rows making the same tally and purchase\n"
           "lines as UTF-8 text.\n\n";
    // Pairs the program's two functions for a report, the names and the text for a run of names,
    // with the queries that give the baseline the same rows.
    struct Report
    {
        const char *title;
        QStringList (*names)(clsCurrentDb &);
        QString (*details)(clsCurrentDb &, const QStringList &);
        const char *baselineSql;
        const char *baselineNames;
        bool lines;
    };
    const Report reports[] = {
        {"-全部会员-", &ReportTexts::Members, &ReportTexts::UserDetails,
         "SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间 FROM tblBookSell "
         "ORDER BY 会员名称, 书籍类别",
         "SELECT 会员名称, 会员单位 FROM tblMember", true},
        {"-全部单位-", &ReportTexts::Groups, &ReportTexts::UnitDetails,
         "SELECT 会员单位名, 图书类别 FROM tblSellCount ORDER BY 会员单位名, 图书类别",
         "SELECT 单位名称 FROM tblUnit", false},
    };
    for (const Report &r : reports) {
        std::vector<double> texts;
        std::vector<double> ours;
        std::vector<double> bases;
        // The peak is the highest of all runs; the figures, lines, held bytes and painting time
        // printed below are those of the last run.
        qint64 peak = 0;
        Figures oursFigures;
        Figures bare;
        qint64 boxLines = 0;
        qint64 held = 0;
        double paintSeconds = 0;
        for (int run = 0; run < runs; ++run) {
            // The report's text alone, in runs of names as the screen takes them.
            {
                QElapsedTimer clock;
                clock.start();
                const QStringList names = r.names(db);
                qint64 size = 0;
                // mid returns what is left when fewer than 512 names remain: 5 000 names make nine
                // full runs and one of 392. Each piece is dropped after its size is added, so this
                // times the making of the text alone.
                for (qsizetype at = 0; at < names.size(); at += 512)
                    size += r.details(db, names.mid(at, 512)).size();
                texts.push_back(clock.nsecsElapsed() / 1e9);
                if (size == 0)
                    out << "no text\n";
            }
            // The screen's way: the names of the list, then the batch in slices
            // into the text box, between the events of the loop.
            {
                // A new box for each run, so that every run starts from an empty text. It is made
                // before the memory is first read and so is not part of the growth.
                ReportTextBox box;
                box.resize(800, 600);
                Bench::ResetPeak();
                const qint64 before = Bench::ResidentBytes();
                QElapsedTimer clock;
                clock.start();
                // The list of names is fetched here, after the clock has started, so its query is
                // part of the time. The inner run is a slice of names, not the loop's counter.
                ReportBatch batch(
                    r.names(db), [&](const QStringList &run) { return r.details(db, run); }, &box);
                QEventLoop loop;
                // Connected before the start, so that the end of the batch is what makes exec
                // return and stops the clock.
                QObject::connect(&batch, &ReportBatch::finished, &loop, &QEventLoop::quit);
                batch.start();
                loop.exec();
                ours.push_back(clock.nsecsElapsed() / 1e9);
                // Taken before the text is read back below, because box.text() may need memory
                // that building the report did not.
                peak = std::max(peak, Bench::PeakBytes() - before);
                // What the box holds once the last pieces are packed.
                while (box.isPacking())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                held = box.heldBytes();
                oursFigures = count(box.text(), batch.total());
                boxLines = box.lineCount();
                clock.restart();
                // The jump to the middle reaches lines that have not been on view, and grab then
                // paints the box although it is never shown.
                box.verticalScrollBar()->setValue(box.verticalScrollBar()->maximum() / 2);
                box.grab();
                paintSeconds = clock.nsecsElapsed() / 1e9;
            }
            QElapsedTimer clock;
            clock.start();
            // Run straight after the program's turn, so that a slow spell of the machine touches
            // both sides.
            bare = baseline(raw, r.baselineSql, r.lines, r.baselineNames);
            bases.push_back(clock.nsecsElapsed() / 1e9);
        }
        const double oursMedian = Bench::Median(ours);
        const double baseMedian = Bench::Median(bases);
        const auto best = [](const std::vector<double> &times) {
            return *std::min_element(times.begin(), times.end());
        };
        out << r.title << " report, " << runs << " runs each by turns (min / median / max)\n"
            << "  the text (runs of 512 names):  " << Bench::Spread(texts) << "\n"
            << "  on screen (into the text box): " << Bench::Spread(ours) << ", "
            << figures(oursFigures) << "\n"
            << "  baseline:                      " << Bench::Spread(bases) << ", " << figures(bare)
            << "\n"
            << "  ratio the text / baseline: median "
            << QString::number(Bench::Median(texts) / baseMedian, 'f', 2) << ", best "
            << QString::number(best(texts) / best(bases), 'f', 2) << "\n"
            << "  ratio on screen / baseline: median "
            << QString::number(oursMedian / baseMedian, 'f', 2) << ", best "
            << QString::number(best(ours) / best(bases), 'f', 2) << "\n"
            << "  peak memory while building: +" << Bench::Megabytes(peak) << " for a text of "
            << Bench::Megabytes(oursFigures.bytes) << " (ratio "
            << QString::number(double(peak) / std::max<qint64>(1, oursFigures.bytes), 'f', 2)
            << "); the text box holds it in " << Bench::Megabytes(held) << "\n"
            << "  text box: " << boxLines << " lines; a scroll to the middle painted in "
            << QString::number(paintSeconds, 'f', 3) << " s\n\n";
        // Shows this report's figures before the next one starts its long runs.
        out.flush();
    }
    sqlite3_close(raw);
    return 0;
}
