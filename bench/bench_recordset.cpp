// Opening the sale screen's record set against stepping the same statement
// with the bare engine, at 10 000, 100 000 and 1 000 000 rows.

#include "BenchSupport.h"
#include "DbConnection.h"
#include "RecordSet.h"

#include <QCoreApplication>
#include <QTextStream>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

const char SaleQuery[] =
    "select ID,会员名称,卖书时间,书籍类别,书籍名称,书籍数量,收入价格 ,备注 from "
    "tblBookSell Order by ID desc ";

struct RawResult
{
    qint64 textBytes = 0;
    qint64 cells = 0;
};

// The baseline: every cell read as text with the C API, and (keep) copied
// into a std::string that stays, as a loaded result would.
RawResult rawLoad(const QString &path, bool keep)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, SaleQuery, -1, &stmt, nullptr);
    RawResult result;
    std::vector<std::string> cells;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            const int size = sqlite3_column_bytes(stmt, c);
            result.textBytes += size;
            if (keep)
                cells.emplace_back(text ? text : "", size_t(size));
        }
        result.cells += columns;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QList<qint64> sizes = {10000, 100000, 1000000};
    if (app.arguments().size() > 1) {
        sizes.clear();
        for (const QString &a : app.arguments().mid(1))
            sizes << a.toLongLong();
    }
    out << "Record set open on the sale screen's query (" << QString::fromUtf8(SaleQuery)
        << ")\nagainst the bare sqlite3 API reading every cell's text; best of 3 runs each.\n"
           "Bar at 1 000 000 rows: time ratio <= 2.0 against the baseline that keeps its copies,\n"
           "peak memory <= 2.5 x the cells' text + 50 MB.\n\n";
    for (qint64 rows : sizes) {
        const QString path = Bench::SalesDatabase(rows);
        if (path.isEmpty()) {
            out << "cannot generate " << rows << " rows\n";
            return 1;
        }
        DbError error;
        std::shared_ptr<DbConnection> connection =
            DbConnection::open(path, DbConnection::OpenMode::Existing, &error);
        if (!connection) {
            out << error.message << "\n";
            return 1;
        }
        RawResult raw;
        const double stepOnly = Bench::BestOf(3, [&] { raw = rawLoad(path, false); });
        Bench::ResetPeak();
        qint64 before = Bench::ResidentBytes();
        const double rawKeep = Bench::BestOf(3, [&] { rawLoad(path, true); });
        const qint64 rawPeak = Bench::PeakBytes() - before;

        int count = 0;
        Bench::ResetPeak();
        before = Bench::ResidentBytes();
        const double ours = Bench::BestOf(3, [&] {
            std::unique_ptr<RecordSet> rs =
                RecordSet::open(*connection, QString::fromUtf8(SaleQuery), {}, &error);
            count = rs ? rs->recordCount() : -1;
        });
        const qint64 oursPeak = Bench::PeakBytes() - before;
        const qint64 bar = qint64(2.5 * raw.textBytes) + 50LL * 1048576;

        out << "rows " << rows << " (loaded " << count << ", " << raw.cells << " cells, text "
            << Bench::Megabytes(raw.textBytes) << ")\n";
        out << "  baseline, step and read text only:     " << QString::number(stepOnly, 'f', 3)
            << " s\n";
        out << "  baseline, keep a std::string per cell: " << QString::number(rawKeep, 'f', 3)
            << " s, peak +" << Bench::Megabytes(rawPeak) << "\n";
        out << "  ours, RecordSet::open:                 " << QString::number(ours, 'f', 3)
            << " s, peak +" << Bench::Megabytes(oursPeak) << "\n";
        out << "  ratio ours / keep: " << QString::number(ours / rawKeep, 'f', 2)
            << "   ratio ours / text only: " << QString::number(ours / stepOnly, 'f', 2)
            << "   memory bar " << Bench::Megabytes(bar)
            << (oursPeak <= bar ? " (within)" : " (OVER)") << "\n\n";
        out.flush();
    }
    return 0;
}
