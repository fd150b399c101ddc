#pragma once

#include "Desktop.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DbConnection;
class QTextStream;
class clsCurrentDb;
struct sqlite3;
struct sqlite3_stmt;

// Shared by the benchmarks: where their data comes from and how they measure.
namespace Bench {

// The vellomar-db tool of the same build, which makes the benchmarks' data.
QString ToolPath();

// The benchmark folder: $VELLOMAR_BENCH_DATA, else vellomar-bench in the
// temporary folder; made when missing.
QString BenchFolder();

// A database made with `vellomar-db generate <path> <generateOptions>`, kept as <name>.mdb in the
// benchmark folder
// ($VELLOMAR_BENCH_DATA, else the temporary folder) and made only the first
// time it is asked for. Empty text when it cannot be made.
QString GeneratedDatabase(const QString &name, const QStringList &generateOptions);

// A database of `sales` generated sales in the benchmark folder, made with
// vellomar-db generate the first time it is asked for.
// Empty text when it cannot be made.
QString SalesDatabase(qint64 sales, qint64 books = 5000);
// The same database opened; null (the reason printed to out) when it cannot be
// made or opened.
std::unique_ptr<clsCurrentDb> OpenSalesDatabase(qint64 sales, QTextStream &out);

// The database of `sales` generated sales on the server named by server (a
// libpq connection string of its maintenance database), copied there from
// SalesDatabase (brought up to the present schema) with vellomar-db copy the
// first time and kept as
// bench_sales_<sales>: its connection string. Empty text after printing why.
QString ServerSalesDatabase(const QString &server, qint64 sales, QTextStream &out);

// The sale screen's query of its record set.
inline constexpr char SaleQuery[] =
    "select ID,会员名称,卖书时间,书籍类别,书籍名称,书籍数量,收入价格 ,备注 from "
    "tblBookSell Order by ID desc ";

// Opens a benchmark's database; null after printing why it cannot be opened.
std::shared_ptr<DbConnection> Open(const QString &path, QTextStream &out);
// The same through the program's own connection class (path: a file or a
// server's connection string); null after printing why.
std::unique_ptr<clsCurrentDb> OpenDatabase(const QString &path, QTextStream &out);

// Adds the administrator "bench" to the database, if it is not there, and
// logs it in: the forms check the person's rights on the user's row. False
// after printing why.
bool SignInAdministrator(clsCurrentDb &db, QTextStream &out);

// The bare engine's connection of a baseline that writes, on the same file
// and opened as the program opens its own: read-write, no mutex, rollback
// journal, synchronous=FULL. Closed with sqlite3_close_v2.
sqlite3 *OpenBareWriter(const QString &path);

// One column of a read as a record set keeps it: integers as int64, any other
// value as one block of UTF-8 bytes with the end offset of each cell, and a
// null flag per cell. The raw loops of the baselines fill it.
struct RawColumn
{
    bool integer = false;
    std::vector<qint64> ints;
    std::string arena;
    std::vector<quint32> ends;
    std::vector<bool> nulls;

    void addNull();
    void add(qint64 value);
    void add(const char *bytes, size_t size);
};

// A fair baseline of a read: a raw loop over the bare engine that reads the
// rows of sql as a record set keeps them. The same file opened with the flags
// DbConnection opens with, the statement prepared once and stepped again on
// each load, integers (a column declared INTEGER, or of no declared type whose
// first value is one) kept as int64, every other column as one block of UTF-8
// bytes with the end offset of each cell, and a null flag per cell. The
// values of params are bound as their text.
class RawLoop
{
public:
    RawLoop(const QString &path, const QString &sql, const QVariantList &params = {});
    ~RawLoop();
    RawLoop(const RawLoop &) = delete;
    RawLoop &operator=(const RawLoop &) = delete;
    // Reads every row and lets it go again; the row count, -1 when the
    // statement does not run.
    qint64 load();
    // Steps every row and reads each cell's value as its storage class gives
    // it (integer, real or the bytes of a text), keeping nothing: a walk over
    // a result, as DbStatement::cell gives it. The row count, -1 as above.
    qint64 step();

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// The engine's query plan of a statement, its steps joined by "; ".
QString QueryPlan(DbConnection &connection, const QString &sql, const QVariantList &params);

// Resident memory now and the peak since the last ResetPeak, in bytes (0
// where the platform does not tell).
qint64 ResidentBytes();
qint64 PeakBytes();
// The bytes the allocator has handed out and not yet taken back (0 where the
// platform does not tell): unlike the resident size, memory freed and used
// again does not hide what a structure holds.
qint64 AllocatedBytes();
void ResetPeak();

// The best wall time of `runs` runs of work, in seconds.
double BestOf(int runs, const std::function<void()> &work);
// The best wall time of `runs` runs of each work, in seconds; the works take
// turns, so that a busy moment of the machine does not fall on one of them
// only.
std::vector<double> BestInTurns(int runs, const std::vector<std::function<void()>> &works);
// The best wall time of `runs` openings of the record set of sql with params,
// in seconds; *rows gets its row count, -1 when it does not open.
double BestRecordSetOpen(int runs, clsCurrentDb &db, const QString &sql, int *rows,
                         const QVariantList &params = {});

QString Megabytes(qint64 bytes);
QString Seconds(double seconds);          // "0.123 s"
QString Milliseconds(double seconds);     // "123.45 ms"
QString Ratio(double value, double base); // "x1.23"

// For a benchmark that writes: a fresh copy of the database of `sales`
// generated sales, named after it with suffix. Empty text, after printing
// why, when it cannot be made.
QString WritableSalesCopy(qint64 sales, const QString &suffix, QTextStream &out);

// A database made once from the generated one at source and kept beside it
// as fileName: a copy brought up to the present schema, with sql run on it
// (it is named only when whole). Empty text, after printing why, when it
// cannot be made.
QString DerivedDatabase(const QString &source, const QString &fileName, const QString &sql,
                        QTextStream &out);

// The median of timings.
double Median(std::vector<double> values);
// "min / median / max s" of timings (not empty), for a figure of several runs;
// unit names what the values are in ("ms" for milliseconds).
QString Spread(std::vector<double> values, const QString &unit = QStringLiteral("s"));
// The figures of one size: the median of the bare baseline and of the
// program's own runs, and their ratio.
void PrintAgainstBare(QTextStream &out, qint64 sales, int failures, const QString &bareLabel,
                      const QString &label, const std::vector<double> &bare,
                      const std::vector<double> &mine);
// `rounds` runs of mine(i) and bare(i) by turns, so that a change in the
// machine's load falls on both alike, each timed; then PrintAgainstBare. Each
// returns whether its work was done; the ones that were not are counted as
// failures.
void CompareAgainstBare(QTextStream &out, qint64 sales, int rounds, const QString &bareLabel,
                        const QString &label, const std::function<bool(int)> &bare,
                        const std::function<bool(int)> &mine);

// The sizes named on the command line, else the given ones.
QList<qint64> Sizes(const QStringList &arguments, const QList<qint64> &fallback);

// The desktop seam of the benchmarks: nothing may wait on a person while the
// clock runs. A message would mean the work did not happen as measured, so it
// is printed to standard error, which the figures then explain.
class SilentDesktop : public Desktop
{
public:
    SilentDesktop() { Desktop::install(this); }
    ~SilentDesktop() override { Desktop::install(nullptr); }
    // What every message box answers, and the texts that belong to the
    // measured work and are not printed.
    int answer = Ok;
    QStringList expected;
    int messageBox(const QString &prompt, const QString &title, int code) override;
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    void beep() override {}
    void endProcess(int) override {}
    bool startProgram(const QString &) override { return false; }
    bool openFile(const QString &) override { return true; }
    QString chooseFile(FileDialog, const QString &, const QString &, const QString &) override
    {
        return {};
    }
};

} // namespace Bench
