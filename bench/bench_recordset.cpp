// Opening the sale screen's record set, and reading it, against a raw loop over
// the bare engine that does the same work: the same file opened with the same
// flags, the statement prepared once for both, integers kept as int64 and texts
// as one block of UTF-8 bytes per column, as the record set keeps them. Then
// what callers do with an open set: every cell read once, the date column
// alone, every cell's display text, and a filter on the sale time.

#include "BenchSupport.h"
#include "DbConnection.h"
#include "FieldValue.h"
#include "RecordSet.h"

#include <QCoreApplication>
#include <QTextStream>

#include <limits>

namespace {

constexpr int Runs = 5;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});
    out << "The sale screen's record set (" << QString::fromUtf8(Bench::SaleQuery)
        << ")\nagainst a raw loop that keeps the same layout; best of 5 runs each, the two in "
           "turn.\nEvery read of all cells, of the date column and of the display texts is timed "
           "on "
           "a set\nopened just before and not read yet.\n"
           "Targets at 1 000 000 rows: open <= 1.10 x the raw loop in time and in peak memory;\n"
           "every cell read once <= 0.5 x the open; the filter on the sale time <= 0.3 s.\n\n";
    for (qint64 rows : sizes) {
        const QString path = Bench::SalesDatabase(rows);
        if (path.isEmpty()) {
            out << "cannot generate " << rows << " rows\n";
            return 1;
        }
        std::shared_ptr<DbConnection> connection = Bench::Open(path, out);
        if (!connection)
            return 1;
        DbError error;
        const QString sql = QString::fromUtf8(Bench::SaleQuery);
        // Warm both: the file in the page cache, the statement in the connection's cache.
        RecordSet::open(*connection, sql, {}, &error);
        Bench::RawLoop raw(path, sql);
        raw.load();

        // The two take turns, so that a busy moment of the machine does not
        // fall on one of them only; the best of each counts.
        qint64 rawRows = 0;
        int count = 0;
        double rawTime = std::numeric_limits<double>::max();
        double ours = rawTime;
        qint64 rawPeak = 0;
        qint64 oursPeak = 0;
        for (int run = 0; run < Runs; ++run) {
            Bench::ResetPeak();
            qint64 before = Bench::ResidentBytes();
            rawTime = std::min(rawTime, Bench::BestOf(1, [&] { rawRows = raw.load(); }));
            rawPeak = std::max(rawPeak, Bench::PeakBytes() - before);
            Bench::ResetPeak();
            before = Bench::ResidentBytes();
            ours = std::min(ours, Bench::BestOf(1, [&] {
                                std::unique_ptr<RecordSet> rs =
                                    RecordSet::open(*connection, sql, {}, &error);
                                count = rs ? rs->recordCount() : -1;
                            }));
            oursPeak = std::max(oursPeak, Bench::PeakBytes() - before);
        }

        // Reading builds nothing that a second read could find ready: each
        // run reads a set opened just before (untimed) for the first time,
        // and then once more. The first read is the one the target is for.
        std::unique_ptr<RecordSet> rs;
        int columns = 0;
        int dateColumn = -1;
        qint64 seen = 0;
        const auto readAll = [&] {
            for (int r = 0; r < count; ++r) {
                for (int c = 0; c < columns; ++c)
                    seen += rs->valueAt(r, c).isValid();
            }
        };
        const auto fresh = [&] {
            rs.reset();
            rs = RecordSet::open(*connection, sql, {}, &error);
            columns = rs->fieldCount();
            dateColumn = rs->fieldIndex(QStringLiteral("卖书时间"));
        };
        double firstRead = std::numeric_limits<double>::max();
        double firstReadWorst = 0;
        double readAgain = firstRead;
        qint64 afterOpen = 0;
        qint64 afterRead = 0;
        qint64 heldAfterOpen = 0;
        qint64 heldAfterRead = 0;
        for (int run = 0; run < Runs; ++run) {
            rs.reset();
            Bench::ResetPeak();
            const qint64 base = Bench::ResidentBytes();
            const qint64 held = Bench::AllocatedBytes();
            fresh();
            afterOpen = Bench::ResidentBytes() - base;
            heldAfterOpen = Bench::AllocatedBytes() - held;
            const double first = Bench::BestOf(1, readAll);
            afterRead = Bench::ResidentBytes() - base;
            heldAfterRead = Bench::AllocatedBytes() - held;
            firstRead = std::min(firstRead, first);
            firstReadWorst = std::max(firstReadWorst, first);
            readAgain = std::min(readAgain, Bench::BestOf(1, readAll));
        }
        double dateRead = std::numeric_limits<double>::max();
        double displayRead = dateRead;
        for (int run = 0; run < Runs; ++run) {
            fresh();
            dateRead = std::min(dateRead, Bench::BestOf(1, [&] {
                                    for (int r = 0; r < count; ++r)
                                        seen += rs->valueAt(r, dateColumn).isValid();
                                }));
            fresh();
            displayRead = std::min(displayRead, Bench::BestOf(1, [&] {
                                       for (int r = 0; r < count; ++r) {
                                           for (int c = 0; c < columns; ++c)
                                               seen += DisplayText(rs->valueAt(r, c)).size();
                                       }
                                   }));
        }
        // A time that many rows share would make the filter's result, not its
        // scan, the cost: the last row's.
        const QVariant when = rs->valueAt(count - 1, dateColumn);
        int matching = 0;
        const double filter = Bench::BestOf(Runs, [&] {
            rs->setFilter(QStringLiteral("卖书时间"), when);
            matching = rs->recordCount();
            rs->clearFilter();
        });

        out << "rows " << rows << " (loaded " << count << ", raw " << rawRows << ")\n"
            << "  raw loop, same layout:        " << Bench::Seconds(rawTime) << ", peak +"
            << Bench::Megabytes(rawPeak) << "\n"
            << "  ours, RecordSet::open:        " << Bench::Seconds(ours) << ", peak +"
            << Bench::Megabytes(oursPeak) << "\n"
            << "  ratio ours / raw: time " << Bench::Ratio(ours, rawTime) << ", memory "
            << Bench::Ratio(double(oursPeak), double(rawPeak)) << "\n"
            << "  every cell read once, first read of a fresh set: " << Bench::Seconds(firstRead)
            << " (worst " << Bench::Seconds(firstReadWorst) << ")   ("
            << Bench::Ratio(firstRead, ours) << " the open)\n"
            << "  every cell read again:        " << Bench::Seconds(readAgain) << "   ("
            << Bench::Ratio(readAgain, ours) << " the open)\n"
            << "  the set's memory, allocated (resident): +" << Bench::Megabytes(heldAfterOpen)
            << " (+" << Bench::Megabytes(afterOpen) << ") after the open, +"
            << Bench::Megabytes(heldAfterRead) << " (+" << Bench::Megabytes(afterRead)
            << ") after the first read\n"
            << "  the date column read once:    " << Bench::Seconds(dateRead) << "   ("
            << Bench::Ratio(dateRead, ours) << " the open)\n"
            << "  every cell's display text:    " << Bench::Seconds(displayRead) << "   ("
            << Bench::Ratio(displayRead, ours) << " the open)\n"
            << "  filter on 卖书时间 (" << matching << " rows): " << Bench::Seconds(filter)
            << "\n\n";
        out.flush();
        if (seen < 0)
            out << seen;
    }
    return 0;
}
