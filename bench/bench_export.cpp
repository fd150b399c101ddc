// The spreadsheet export of the sales list against libxlsxwriter writing the
// same cells directly (taken out of the result beforehand), at 100 000 and
// 1 000 000 sales; the time and the size of the workbook.

#include "BenchSupport.h"
#include "Currency.h"
#include "RecordSet.h"
#include "WriteWorkbook.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <xlsxwriter.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const QString AllSales = QStringLiteral("Select * from tblBookSell ORDER BY 会员名称");

// A value ready for libxlsxwriter. The kind says which member counts: number for Number and Date,
// text for Text, neither for Empty.
struct Cell
{
    enum Kind { Empty, Number, Date, Text } kind = Empty;
    double number = 0;
    std::string text;
};

// The cells as the export writes them, in plain C++ values.
std::vector<Cell> extractCells(const RecordSet &rs)
{
    std::vector<Cell> cells;
    // The cast comes first, so the product is computed in size_t and not in int. Cells are stored
    // row by row, the order in which writeDirectly reads them back.
    cells.reserve(size_t(rs.recordCount()) * rs.fieldCount());
    for (int row = 0; row < rs.recordCount(); ++row) {
        for (int column = 0; column < rs.fieldCount(); ++column) {
            const QVariant v = rs.valueAt(row, column);
            Cell cell;
            // A null keeps the kind Empty but is still appended, since a cell's place in the
            // vector is its only record of row and column.
            if (v.isNull()) {
            } else if (v.metaType() == QMetaType::fromType<Currency>()) {
                cell = {Cell::Number, v.value<Currency>().toDouble(), {}};
            } else if (v.metaType().id() == QMetaType::QDateTime) {
                // The sheet's day number (all dates here are after February 1900).
                const QDateTime t = v.toDateTime();
                // Days since 1899-12-30 plus the fraction of the day: noon on 2001-03-01 becomes
                // 36951.5. That base makes up for the 29 February 1900 that spreadsheets count
                // although it did not exist, hence the limit on the dates.
                cell = {Cell::Date,
                        double(t.date().toJulianDay() - QDate(1899, 12, 30).toJulianDay()) +
                            t.time().msecsSinceStartOfDay() / 86400000.0,
                        {}};
            } else if (v.metaType().id() == QMetaType::LongLong) {
                // A sheet's numbers are doubles, so integers are exact up to 2^53.
                cell = {Cell::Number, v.toDouble(), {}};
            } else {
                // Any other type goes in as its text, in UTF-8, which libxlsxwriter expects.
                cell = {Cell::Text, 0, v.toString().toStdString()};
            }
            cells.push_back(std::move(cell));
        }
    }
    return cells;
}

// The baseline: it takes only the column count and the headings from the record set, so reading
// and converting the values costs it nothing.
void writeDirectly(const RecordSet &rs, const std::vector<Cell> &cells, const QString &path)
{
    lxw_workbook_options options = {};
    // In this mode a row is written out as soon as a later one begins, so memory stays flat, but
    // rows have to come in ascending order, as they do below.
    options.constant_memory = LXW_TRUE;
    // Lets the parts inside the workbook grow beyond the 4 GB limit of the plain zip format.
    options.use_zip64 = LXW_TRUE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *workbook = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format *date = workbook_add_format(workbook);
    // Without a format a date would show as its bare day number, such as 36951.5.
    format_set_num_format(date, "yyyy-mm-dd hh:mm:ss");
    const int columns = rs.fieldCount();
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), rs.fieldName(c).toUtf8().constData(),
                               nullptr);
    size_t i = 0;
    // Row 0 holds the headings. i runs on across the rows: with 8 columns, cell 17 lands in row 3,
    // column 1. An empty result skips the loop and leaves the headings alone.
    for (lxw_row_t row = 1; i < cells.size(); ++row) {
        for (lxw_col_t c = 0; c < columns; ++c, ++i) {
            const Cell &cell = cells[i];
            // Empty cells and empty texts write nothing, yet i still moves on, so the cells after
            // them keep their columns.
            if (cell.kind == Cell::Number)
                worksheet_write_number(sheet, row, c, cell.number, nullptr);
            else if (cell.kind == Cell::Date)
                worksheet_write_number(sheet, row, c, cell.number, date);
            else if (cell.kind == Cell::Text && !cell.text.empty())
                worksheet_write_string(sheet, row, c, cell.text.c_str(), nullptr);
        }
    }
    // Assembles the file and frees the workbook with its sheet and format, so the baseline's time
    // includes the packing.
    workbook_close(workbook);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {100000, 1000000});
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vellomar-bench-export-XXXXXX"));
    out << "WriteWorkbook of the sales list (" << AllSales
        << ")\nagainst libxlsxwriter (constant_memory) writing the same cells from plain values;\n"
           "5 runs of each by turns below 1 000 000 rows, 3 at it (min / median / max).\n"
           "Bar: ratio <= 1.5.\n\n";
    for (const qint64 sales : sizes) {
        const std::unique_ptr<clsCurrentDb> db = Bench::OpenSalesDatabase(sales, out);
        // A database that did not open leaves rs null as well, so one test covers both failures.
        // rs is declared after db and is therefore released first.
        std::unique_ptr<RecordSet> rs = db ? db->OpenRecordset(AllSales) : nullptr;
        if (!rs) {
            if (db)
                out << db->lastError().message << "\n";
            return 1;
        }
        // The heading above states these counts and must change with them.
        const int runs = sales >= 1000000 ? 3 : 5;
        const QString ours = folder.filePath(QStringLiteral("ours.xlsx"));
        const QString direct = folder.filePath(QStringLiteral("direct.xlsx"));

        // Taken out before any clock starts and kept through all runs, so the cells count in the
        // memory before each run and not in its growth.
        const std::vector<Cell> cells = extractCells(*rs);
        std::vector<double> baseline;
        std::vector<double> time;
        qint64 baselinePeak = 0;
        qint64 oursPeak = 0;
        WorkbookResult result;
        // Records a run's time and its memory growth: 200 MB before and a peak of 260 MB count as
        // 60 MB. The memory is read outside the clocked part, and the highest growth of all runs
        // is kept.
        const auto timed = [](std::vector<double> &times, qint64 &peak, auto work) {
            Bench::ResetPeak();
            const qint64 before = Bench::ResidentBytes();
            QElapsedTimer clock;
            clock.start();
            work();
            times.push_back(clock.nsecsElapsed() / 1e9);
            peak = std::max(peak, Bench::PeakBytes() - before);
        };
        // Taking turns spreads a slow spell of the machine over both sides. Each run writes over
        // the file of the one before, and result keeps only the last outcome.
        for (int run = 0; run < runs; ++run) {
            timed(baseline, baselinePeak, [&] { writeDirectly(*rs, cells, direct); });
            timed(time, oursPeak, [&] { result = WriteWorkbook(*rs, ours); });
        }

        out << "sales " << sales << " (" << rs->recordCount() << " rows x " << rs->fieldCount()
            << " columns)" << (result.status == WorkbookResult::Written ? "" : " NOT WRITTEN: ")
            << result.message << "\n";
        out << "  libxlsxwriter directly: " << Bench::Spread(baseline) << ", peak +"
            << Bench::Megabytes(baselinePeak) << ", file "
            << Bench::Megabytes(QFileInfo(direct).size()) << "\n";
        out << "  WriteWorkbook:          " << Bench::Spread(time) << ", peak +"
            << Bench::Megabytes(oursPeak) << ", file " << Bench::Megabytes(QFileInfo(ours).size())
            << "\n";
        // Medians of 1.80 s and 1.50 s give 1.20, within the bar. There are at least three runs,
        // so min_element has an element to point to.
        out << "  ratio of the medians "
            << QString::number(Bench::Median(time) / Bench::Median(baseline), 'f', 2)
            << ", of the best "
            << QString::number(*std::min_element(time.begin(), time.end()) /
                                   *std::min_element(baseline.begin(), baseline.end()),
                               'f', 2)
            << "\n\n";
        out.flush();
    }
    return 0;
}
