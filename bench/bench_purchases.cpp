// The all-members and all-groups reports of the group and member purchases, at
// 5 000 members, 1 000 groups and 1 000 000 sales: the program's report texts
// (one fresh query per member or group, as the screen builds them) against one
// ordered pass of the bare engine that yields the same counts and lines, and
// the report text box taking the whole text.

#include "BenchSupport.h"
#include "ReportTextBox.h"
#include "ReportTexts.h"
#include "clsCurrentDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextStream>

#include <sqlite3.h>

#include <string>

namespace {

// The size of a report. Both sides fill it, so that their times can be checked against equal
// counts of blocks and lines.
struct Figures
{
    qint64 blocks = 0;
    qint64 tallyLines = 0;
    qint64 purchaseLines = 0;
    qint64 bytes = 0; // of the text as it is kept: UTF-16 for ours, UTF-8 for the baseline
};

// Removes spaces at both ends, but no tabs or line breaks. Null and a text of spaces only give an
// empty string. For "  ab " the first kept position is 2 and the last is 3, so 2 characters are
// copied.
std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The pointer belongs to SQLite and is valid only until the next step or the end of the statement,
// so callers copy the text at once. A null cell reads as an empty text.
const char *column(sqlite3_stmt *stmt, int i)
{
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
    // The block headings are written in a pass of their own before the sales, so owners without a
    // single sale are counted as well.
    sqlite3_prepare_v2(db, namesSql, -1, &names, nullptr);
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
    // Writes the tally line for the run that just ended. Before the first row run is 0, so the
    // first change of owner writes nothing.
    auto flush = [&] {
        if (run > 0) {
            text += "\r\n" + kind + "  购买次数  " + std::to_string(run);
            ++f.tallyLines;
        }
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Both texts are copied, since they are compared with those of later rows, when SQLite's
        // pointers are no longer valid.
        const std::string rowOwner = column(stmt, 0);
        std::string rowKind = trimmed(column(stmt, 1));
        // A new owner or a new category ends the run. This relies on the ORDER BY of the query.
        // The rows A/x, A/x, A/y, B/y give three lines: x 2, y 1 and y 1. Categories are compared
        // after trimming, so neighbours that differ only in outer spaces count together.
        if (rowOwner != owner || rowKind != kind) {
            flush();
            owner = rowOwner;
            kind = std::move(rowKind);
            run = 0;
        }
        ++run;
        if (purchaseLines) {
            // The leading std::string makes the plus signs join texts, as two plain character
            // pointers cannot be added. The category is written here as stored, not trimmed.
            text += std::string("书名: ") + column(stmt, 2) + "  购买数量: " + column(stmt, 3) +
                    "  购买时间: " + column(stmt, 4) + " 所属类别:  " + column(stmt, 1) + "\r\n";
            ++f.purchaseLines;
        }
    }
    // No further row ends the last run, so it is written here.
    flush();
    sqlite3_finalize(stmt);
    f.bytes = qint64(text.size());
    return f;
}

// Counts the lines of a finished report by their fixed words. The title marker includes the line
// break before it, so it matches only at the start of a line. The number of blocks is handed in by
// the caller and not searched for.
Figures count(const QString &text, qint64 blocks)
{
    Figures f;
    f.blocks = blocks;
    f.tallyLines = text.count(QStringLiteral("  购买次数  "));
    f.purchaseLines = text.count(QStringLiteral("\r\n书名: "));
    // Each QChar takes two bytes, so a text of 1000 units counts as 2000 bytes.
    f.bytes = text.size() * qint64(sizeof(QChar));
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
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    // The arguments are read by position: sales, members, groups. One that is not a number reads
    // as 0.
    const qint64 sales = args.size() > 1 ? args[1].toLongLong() : 1000000;
    const qint64 members = args.size() > 2 ? args[2].toLongLong() : 5000;
    const qint64 units = args.size() > 3 ? args[3].toLongLong() : 1000;
    // All three numbers are part of the name, so no two combinations ask for the same database.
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
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);

    out << "Group and member purchases on " << sales << " sales, " << members << " members, "
        << units << " groups.\n"
        << "ours: the names of the list, then UnitDetail / UserDetail of each (one query per "
           "name,\n"
           "as the screen builds the report); baseline: one ordered pass of the bare engine over\n"
           "the same rows making the same tally and purchase lines as UTF-8 text.\n\n";

    // Describes one report by its functions and queries, so that both reports pass through the
    // same loop.
    struct Report
    {
        const char *title;
        // Gives the names of the list, one block of the report for each.
        QStringList (*names)(clsCurrentDb &);
        // Builds the text for a single name.
        QString (*detail)(clsCurrentDb &, const QString &);
        const char *baselineSql;
        const char *baselineNames;
        // Tells the baseline to write a line per purchase; its query must then supply five
        // columns.
        bool lines;
    };
    // Both baseline queries sort by owner and then by category, which the counting of runs
    // requires. The group query has only these two columns, which is enough because its last field
    // is false.
    const Report reports[] = {
        {"-全部会员-", &ReportTexts::Members, &ReportTexts::UserDetail,
         "SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间 FROM tblBookSell "
         "ORDER BY 会员名称, 书籍类别",
         "SELECT 会员名称, 会员单位 FROM tblMember", true},
        {"-全部单位-", &ReportTexts::Groups, &ReportTexts::UnitDetail,
         "SELECT 会员单位名, 图书类别 FROM tblSellCount ORDER BY 会员单位名, 图书类别",
         "SELECT 单位名称 FROM tblUnit", false},
    };
    for (const Report &r : reports) {
        Bench::ResetPeak();
        // Taken before the text is built, so the difference from the peak is what building the
        // report adds.
        const qint64 before = Bench::ResidentBytes();
        QString text;
        qint64 blocks = 0;
        // This is run once. The text and the number of names remain after it, for the counts and
        // the text box below.
        const double ours = Bench::BestOf(1, [&] {
            text.clear();
            const QStringList names = r.names(db);
            blocks = names.size();
            // The name is trimmed before it is looked up, and each part is appended directly to
            // the growing text.
            for (const QString &name : names)
                text += r.detail(db, ReportTexts::TrimSpaces(name));
        });
        // The peak is read before the text box exists, so the box does not count in it.
        const qint64 peak = Bench::PeakBytes() - before;
        const Figures oursFigures = count(text, blocks);

        // The text box takes the text as the screen gives it, in slices.
        ReportTextBox box;
        // The box is never shown, so it gets its size here, before the text arrives and lines are
        // laid out.
        box.resize(800, 600);
        QElapsedTimer clock;
        clock.start();
        // A slice is 1048576 characters. A text of 2500000 goes in as three slices, the last with
        // 402848, because mid stops at the end of the text. A cut may fall in the middle of a
        // line.
        const qsizetype slice = 1 << 20;
        for (qsizetype at = 0; at < text.size(); at += slice)
            box.append(text.mid(at, slice));
        const double boxSeconds = clock.nsecsElapsed() / 1e9;
        clock.restart();
        // The position is in the middle, away from both ends of the text.
        box.verticalScrollBar()->setValue(box.verticalScrollBar()->maximum() / 2);
        // Grabbing renders the box into a pixmap at once, so the painting is complete when the
        // clock is read, even without a visible window.
        box.grab();
        const double paintSeconds = clock.nsecsElapsed() / 1e9;

        Figures bare;
        // The baseline also runs once, so the ratio compares one run with one run.
        const double base = Bench::BestOf(
            1, [&] { bare = baseline(raw, r.baselineSql, r.lines, r.baselineNames); });
        // For the memory ratio the text size is raised to at least 1, so an empty report does not
        // divide by zero.
        out << r.title << " report\n"
            << "  ours:     " << QString::number(ours, 'f', 3) << " s, " << figures(oursFigures)
            << "\n"
            << "  baseline: " << QString::number(base, 'f', 3) << " s, " << figures(bare) << "\n"
            << "  ratio ours / baseline: " << QString::number(ours / base, 'f', 2) << "\n"
            << "  peak memory while building: " << Bench::Megabytes(peak) << " for a text of "
            << Bench::Megabytes(oursFigures.bytes) << " (ratio "
            << QString::number(double(peak) / std::max<qint64>(1, oursFigures.bytes), 'f', 2)
            << ")\n"
            << "  text box: " << box.lineCount() << " lines appended in "
            << QString::number(boxSeconds, 'f', 3) << " s; a scroll to the middle painted in "
            << QString::number(paintSeconds, 'f', 3) << " s\n\n";
        out.flush();
    }
    // baseline has finalized both of its statements by now, which sqlite3_close needs.
    sqlite3_close(raw);
    return 0;
}
