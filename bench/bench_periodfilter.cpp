// The sales-by-period queries at 1 000 000 sales: the program's period filter
// and record set against the same range queries stepped with the bare engine,
// against the raw loop that keeps the rows as a record set does (the same
// query, and the same rows in the order of the date index, unsorted), and the
// query plan that shows the date index at work.

#include "BenchSupport.h"
#include "DbConnection.h"
#include "PeriodFilter.h"
#include "RecordSet.h"

#include <QCoreApplication>
#include <QTextStream>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// What a raw query read: its rows, and the bytes of all cell texts in UTF-8.
struct Raw
{
    qint64 rows = 0;
    qint64 textBytes = 0;
};

// The statement with its values bound as text, as the period bounds are stored.
sqlite3_stmt *prepareBound(sqlite3 *db, const QString &sql, const QVariantList &params)
{
    // The caller owns the statement returned and has to finalize it.
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    // SQLite numbers its parameters from 1 and the list starts at 0, so params[0] goes to
    // parameter 1.
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray value = params[i].toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because value is gone
        // at the end of each round, long before the statement is stepped.
        sqlite3_bind_text(stmt, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    return stmt;
}

// Steps a statement reading every cell's text, kept as std::string per cell.
Raw rawQuery(sqlite3 *db, const QString &sql, const QVariantList &params)
{
    // Preparing and finalizing happen inside this function, so both are part of the time the
    // callers measure.
    sqlite3_stmt *stmt = prepareBound(db, sql, params);
    Raw result;
    // All cells of the result stay in one flat list until the function returns, so the baseline
    // also pays for memory that grows with the result.
    std::vector<std::string> cells;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // The text is fetched before the size, so that the size is that of the UTF-8 form.
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            const int size = sqlite3_column_bytes(stmt, c);
            result.textBytes += size;
            // A null cell gives a null pointer and size 0. It is kept as an empty string, because
            // std::string must not be built from a null pointer.
            cells.emplace_back(t ? t : "", size_t(size));
        }
        ++result.rows;
    }
    sqlite3_finalize(stmt);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // Only the first size is used; further ones on the command line are ignored.
    const qint64 sales = Bench::Sizes(app.arguments(), {1000000}).first();
    const QString path = Bench::SalesDatabase(sales);
    // The program's side uses this connection, while the baseline steps its queries on the
    // read-only one opened below.
    auto connection = Bench::Open(path, out);
    if (!connection)
        return 1;
    DbError error;
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);

    out << "Sales by period on " << sales << " sales (today "
        << QDate::currentDate().toString(Qt::ISODate)
        << "): \"Select * from tblBookSell where <period> ORDER BY 会员名称\";\n"
           "ours: PeriodFilter + RecordSet::open; baseline: the same range query stepped with the\n"
           "bare API, every cell read as text into a std::string; raw loop: the same query, and "
           "the\nsame rows without the ORDER BY, kept as a record set keeps them; best of 3 runs, "
           "in turn.\n\n";
    // Each entry pairs a period of the program with the same period written so that SQLite has to
    // compute a function for the column.
    const struct
    {
        Period period;
        const char *name;
        const char *dateFunction; // the same selection written with a function on the column
    } periods[] = {
        {Period::Day, "day", "date(卖书时间) = date('now', 'localtime')"},
        {Period::Week, "seven-day span",
         "abs(julianday(date(卖书时间)) - julianday(date('now', 'localtime'))) <= 6"},
        {Period::Month, "month",
         "strftime('%Y-%m', 卖书时间) = strftime('%Y-%m', 'now', 'localtime')"},
    };
    for (const auto &p : periods) {
        // The filter returns the condition text and its values separately. The same pair goes into
        // every query of this round except the one for contrast, so they select the same rows.
        const PeriodCondition condition = PeriodFilter(p.period, QStringLiteral("卖书时间"));
        const QString sql = QStringLiteral("Select * from tblBookSell where ") + condition.where +
                            QStringLiteral(" ORDER BY 会员名称");
        // The query without its ORDER BY shows what reading costs when nothing has to be sorted.
        const QString unsortedSql =
            QStringLiteral("Select * from tblBookSell where ") + condition.where;
        Bench::RawLoop rawLoop(path, sql, condition.params);
        Bench::RawLoop rawUnsorted(path, unsortedSql, condition.params);
        int rows = 0;
        Raw rawResult;
        qint64 loopRows = 0;
        qint64 unsortedRows = 0;
        // The results keep the order of the lambdas: best[0] is the record set, best[1] the bare
        // query, best[2] the raw loop with sorting and best[3] the one without. Taking turns
        // spreads the effect of a warming file cache over all four.
        const std::vector<double> best = Bench::BestInTurns(
            3, {[&] {
                    auto rs = RecordSet::open(*connection, sql, condition.params, &error);
                    // A query that fails is reported as -1 rows.
                    rows = rs ? rs->recordCount() : -1;
                },
                [&] { rawResult = rawQuery(raw, sql, condition.params); },
                [&] { loopRows = rawLoop.load(); }, [&] { unsortedRows = rawUnsorted.load(); }});
        const double ours = best[0];
        const double bare = best[1];
        // This query carries its dates in the SQL itself, which is why it is run and explained
        // with an empty parameter list.
        const QString scanSql = QStringLiteral("Select * from tblBookSell where ") +
                                QString::fromUtf8(p.dateFunction) +
                                QStringLiteral(" ORDER BY 会员名称");
        Raw scanResult;
        // An ordinary index on the column cannot narrow the rows when the column is wrapped in a
        // function, so this is the slow case for contrast. It is run once and not three times.
        const double scan = Bench::BestOf(1, [&] { scanResult = rawQuery(raw, scanSql, {}); });
        // The row counts stand next to each time, so a query that selected other rows than its
        // neighbours is noticed. Sorted against unsorted raw loop gives the cost of the ORDER BY:
        // 0.9 s against 0.6 s means that half as much again goes into sorting.
        out << p.name << ": " << rows << " rows\n"
            << "  ours:     " << QString::number(ours, 'f', 3) << " s ("
            << Bench::Milliseconds(ours) << ")\n"
            << "  baseline: " << QString::number(bare, 'f', 3) << " s (" << rawResult.rows
            << " rows)\n"
            << "  ratio ours / baseline: " << QString::number(ours / bare, 'f', 2) << "\n"
            << "  raw loop, the same query: " << Bench::Milliseconds(best[2]) << " (" << loopRows
            << " rows); ours " << Bench::Ratio(ours, best[2]) << "\n"
            << "  raw loop, the same rows unsorted: " << Bench::Milliseconds(best[3]) << " ("
            << unsortedRows << " rows); ours " << Bench::Ratio(ours, best[3])
            << ", the query's raw loop " << Bench::Ratio(best[2], best[3]) << "\n"
            << "  plan: " << Bench::QueryPlan(*connection, sql, condition.params) << "\n"
            << "  for contrast, a function on the column (" << QString::fromUtf8(p.dateFunction)
            << "): " << QString::number(scan, 'f', 3) << " s, " << scanResult.rows
            << " rows, plan: " << Bench::QueryPlan(*connection, scanSql, {}) << "\n\n";
        out.flush();
    }
    // One figure for the whole process, all periods and both sides together.
    out << "peak memory of the process: " << Bench::Megabytes(Bench::PeakBytes()) << "\n";
    // rawQuery finalizes each statement it prepares, so none is left on this connection to hold up
    // the close.
    sqlite3_close(raw);
    return 0;
}
