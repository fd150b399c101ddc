/*
 * Prepares the databases the benchmarks run on, opens them, and times and prints the work done on
 * them. Data sets are made by running the vellomar-db tool and are kept on disk, so an existing
 * file or server database is taken as ready and failed attempts must not leave one behind. An
 * empty path stands for failure along the whole chain, from the makers to the functions that open.
 * Timings can be compared with the raw SQLite loops and writers here, which work without the
 * program's own classes. Signing in changes the process-wide session, which needs an open database
 * first.
 */
#include "BenchSupport.h"

#include "DbConnection.h"
#include "RecordSet.h"
#include "Session.h"
#include "UserRights.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Bench {

QString ToolPath()
{
    return QStringLiteral(VELLOMAR_DB_TOOL);
}

QString BenchFolder()
{
    QString folder = qEnvironmentVariable("VELLOMAR_BENCH_DATA");
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/vellomar-bench");
    QDir().mkpath(folder);
    return folder;
}

QString GeneratedDatabase(const QString &name, const QStringList &generateOptions)
{
    const QString path = BenchFolder() + u'/' + name + QStringLiteral(".mdb");
    // The name alone decides whether a file is reused; the options are not compared with it. Two
    // sets of options therefore need two names, or the second caller gets the first one's data.
    if (QFileInfo::exists(path))
        return path;
    QTextStream(stdout) << "generating " << path << " ..." << Qt::endl;
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(ToolPath(), QStringList{QStringLiteral("generate"), path} + generateOptions);
    // There is no time limit, since a large database can take long. The wait also fails when the
    // tool cannot be started. A partial file is removed because the next call would find it and
    // take it for a finished one.
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

QString SalesDatabase(qint64 sales, qint64 books)
{
    // Both figures go into the name, so each pair has its own file: 1000 sales and 5000 books give
    // sales-1000-books-5000.mdb.
    return GeneratedDatabase(QStringLiteral("sales-%1-books-%2").arg(sales).arg(books),
                             {QStringLiteral("--sales"), QString::number(sales),
                              QStringLiteral("--books"), QString::number(books)});
}

std::shared_ptr<DbConnection> Open(const QString &path, QTextStream &out)
{
    // The functions that make databases report failure as an empty path, so their result can be
    // passed here unchecked.
    if (path.isEmpty()) {
        out << "the benchmark database cannot be made\n";
        return nullptr;
    }
    DbError error;
    std::shared_ptr<DbConnection> connection =
        DbConnection::open(path, DbConnection::OpenMode::Existing, &error);
    if (!connection)
        out << error.message << "\n";
    return connection;
}

QString QueryPlan(DbConnection &connection, const QString &sql, const QVariantList &params)
{
    DbError error;
    DbStatement statement = connection.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, &error);
    QStringList lines;
    if (statement.isValid() && statement.bind(params, &error)) {
        // SQLite returns a plan as rows of id, parent, an unused column and the detail text; cell
        // 3 is that text. The nesting given by the parent ids is dropped.
        while (statement.step(&error) == DbStatement::Row)
            lines << QString::fromUtf8(statement.cell(3).bytes);
    }
    return error.isError() ? error.message : lines.join(QStringLiteral("; "));
}

std::unique_ptr<clsCurrentDb> OpenDatabase(const QString &path, QTextStream &out)
{
    if (path.isEmpty()) {
        out << "the benchmark database cannot be made\n";
        return nullptr;
    }
    auto db = std::make_unique<clsCurrentDb>(path);
    if (!db->isOpen()) {
        out << db->lastError().message << "\n";
        return nullptr;
    }
    return db;
}

bool SignInAdministrator(clsCurrentDb &db, QTextStream &out)
{
    const QString name = QStringLiteral("bench");
    const QString stored = QStringLiteral("$argon2id$bench");
    // The insert selects nothing when the name is already there, so signing in again on a kept
    // database adds no second row.
    if (!db.ExeSql(QStringLiteral("INSERT INTO tblUser (UserName, Password, UserID, UserLevel) "
                                  "SELECT ?, ?, ?, 1 WHERE NOT EXISTS (SELECT 1 FROM tblUser "
                                  "WHERE UserName = ?)"),
                   {name, stored, name, name})) {
        out << db.lastError().message << "\n";
        return false;
    }
    SessionState &session = Session();
    session.IsLoggedIn = true;
    session.CurrentUserName = name;
    session.CurrentUserLevel = QStringLiteral("1");
    // The mark is computed from the same text that the insert stores as the password, so the
    // session and a newly added row agree.
    session.CurrentPasswordMark = PasswordMark(stored);
    return true;
}

std::unique_ptr<clsCurrentDb> OpenSalesDatabase(qint64 sales, QTextStream &out)
{
    const QString path = SalesDatabase(sales);
    if (path.isEmpty()) {
        out << "cannot generate " << sales << " sales\n";
        return nullptr;
    }
    return OpenDatabase(path, out);
}

sqlite3 *OpenBareWriter(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    // A lock held by another connection is waited for up to 3 seconds before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 3000);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    return db;
}

void RawColumn::addNull()
{
    // A null still takes a place in the value vector, so that one row index fits nulls and ints or
    // ends alike. In a text column it repeats the last offset: "ab", null, "c" give the arena
    // "abc" and the ends 2, 2, 3.
    nulls.push_back(true);
    if (integer)
        ints.push_back(0);
    else
        ends.push_back(quint32(arena.size()));
}

void RawColumn::add(qint64 value)
{
    nulls.push_back(false);
    ints.push_back(value);
}

void RawColumn::add(const char *bytes, size_t size)
{
    nulls.push_back(false);
    arena.append(bytes, size);
    // The end is taken after the append, so a cell runs from the previous end to its own. Offsets
    // have 32 bits, which limits the text of one column to 4 GiB.
    ends.push_back(quint32(arena.size()));
}

RawLoop::RawLoop(const QString &path, const QString &sql, const QVariantList &params)
{
    // The flags DbConnection opens with.
    sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    const QByteArray text = sql.toUtf8();
    // If the SQL does not compile, m_stmt stays null, and load and step then return -1.
    sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt,
                       nullptr);
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray value = params[i].toString().toUtf8();
        // SQLite counts parameters from 1, hence i + 1. It must copy the bytes, because value is
        // gone at the end of each turn while the statement runs later.
        sqlite3_bind_text(m_stmt, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
}

RawLoop::~RawLoop()
{
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // statements.
    sqlite3_finalize(m_stmt);
    sqlite3_close(m_db);
}

qint64 RawLoop::load()
{
    if (!m_stmt)
        return -1;
    const int count = sqlite3_column_count(m_stmt);
    std::vector<RawColumn> columns(count);
    std::vector<bool> undeclared(count);
    for (int c = 0; c < count; ++c) {
        // SQLite gives no declared type for an expression such as count(*). Those columns are
        // marked here and get their kind from the first row.
        const char *declared = sqlite3_column_decltype(m_stmt, c);
        columns[c].integer = declared && std::string(declared) == "INTEGER";
        undeclared[c] = !declared;
    }
    qint64 rows = 0;
    while (sqlite3_step(m_stmt) == SQLITE_ROW) {
        // The kind is settled once, before any cell is stored, because a column fills either ints
        // or ends. A first value of null leaves the column as text, and later integers are then
        // kept as their digits.
        if (rows == 0) {
            for (int c = 0; c < count; ++c) {
                if (undeclared[c])
                    columns[c].integer = sqlite3_column_type(m_stmt, c) == SQLITE_INTEGER;
            }
        }
        for (int c = 0; c < count; ++c) {
            RawColumn &column = columns[c];
            if (sqlite3_column_type(m_stmt, c) == SQLITE_NULL)
                column.addNull();
            else if (column.integer)
                column.add(sqlite3_column_int64(m_stmt, c));
            else
                column.add(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c)),
                           size_t(sqlite3_column_bytes(m_stmt, c)));
        }
        ++rows;
    }
    // The reset returns the error of the last step, if it had one, which tells a read that broke
    // off from one that reached the end. It also makes the statement ready for the next load.
    const bool done = sqlite3_reset(m_stmt) == SQLITE_OK;
    return done ? rows : -1;
}

qint64 RawLoop::step()
{
    if (!m_stmt)
        return -1;
    const int count = sqlite3_column_count(m_stmt);
    qint64 rows = 0;
    qint64 seen = 0;
    while (sqlite3_step(m_stmt) == SQLITE_ROW) {
        for (int c = 0; c < count; ++c) {
            switch (sqlite3_column_type(m_stmt, c)) {
            case SQLITE_INTEGER:
                seen += sqlite3_column_int64(m_stmt, c);
                break;
            case SQLITE_FLOAT:
                seen += qint64(sqlite3_column_double(m_stmt, c));
                break;
            case SQLITE_NULL:
                break;
            default:
                // Text and blobs both land here. A text of 5 bytes adds 6 to seen: 1 for the
                // pointer and 5 for the length.
                seen += sqlite3_column_text(m_stmt, c) != nullptr;
                seen += sqlite3_column_bytes(m_stmt, c);
            }
        }
        ++rows;
    }
    const bool done = sqlite3_reset(m_stmt) == SQLITE_OK;
    // seen keeps the reads from being left out.
    return done && seen != std::numeric_limits<qint64>::min() ? rows : -1;
}

namespace {
qint64 statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The name includes its colon, and the rest of the line is padding, a number and kB. A
        // line with 2048 kB gives 2097152 bytes.
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}
} // namespace

qint64 ResidentBytes()
{
    return statusField("VmRSS:");
}

qint64 PeakBytes()
{
    return statusField("VmHWM:");
}

qint64 AllocatedBytes()
{
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that glibc maps straight from the system are counted in hblkhd and not in
    // uordblks, so the two are added.
    return qint64(info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}

void ResetPeak()
{
#ifdef __GLIBC__
    // Freed memory that the allocator still holds would hide the next peak.
    malloc_trim(0);
#endif
    // Linux: writing 5 resets the peak resident size to the current one.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Where this file cannot be opened the peak is not reset, and PeakBytes goes on including
    // earlier work.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double BestOf(int runs, const std::function<void()> &work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        // The shortest run is kept because other load on the machine can only lengthen a run. With
        // runs at 0 the result stays the largest double.
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

std::vector<double> BestInTurns(int runs, const std::vector<std::function<void()>> &works)
{
    std::vector<double> best(works.size(), std::numeric_limits<double>::max());
    for (int run = 0; run < runs; ++run) {
        // Two works A and B with 3 runs go A B A B A B, and each keeps its own minimum.
        for (size_t w = 0; w < works.size(); ++w)
            best[w] = std::min(best[w], BestOf(1, works[w]));
    }
    return best;
}

double BestRecordSetOpen(int runs, clsCurrentDb &db, const QString &sql, int *rows,
                         const QVariantList &params)
{
    // The record set is destroyed inside the timed work, so closing it counts too. *rows is
    // written on each run and ends with the count of the last.
    return BestOf(runs, [&] {
        std::unique_ptr<RecordSet> rs =
            db.OpenRecordset(sql, CursorType::Keyset, LockType::Optimistic, params);
        *rows = rs ? rs->recordCount() : -1;
    });
}

// Only the part of the prompt before the first line break is compared, and it must equal an entry
// of expected in full. An unexpected message is printed but still gets the same answer, so the
// work goes on.
int SilentDesktop::messageBox(const QString &prompt, const QString &, int)
{
    // A question that names what it is about is expected by its first line.
    if (!expected.contains(prompt.section(QStringLiteral("\r\n"), 0, 0)))
        QTextStream(stderr) << "message: " << prompt << Qt::endl;
    return answer;
}

QString Megabytes(qint64 bytes)
{
    return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString Seconds(double seconds)
{
    return QString::number(seconds, 'f', 3) + QStringLiteral(" s");
}

QString Milliseconds(double seconds)
{
    return QString::number(seconds * 1000, 'f', 2) + QStringLiteral(" ms");
}

QString Ratio(double value, double base)
{
    return u'x' + QString::number(value / base, 'f', 2);
}

QList<qint64> Sizes(const QStringList &arguments, const QList<qint64> &fallback)
{
    // The first argument is the program's name, so a size was given only when there are at least
    // two. Text that is not a number becomes 0.
    if (arguments.size() <= 1)
        return fallback;
    QList<qint64> sizes;
    for (const QString &a : arguments.mid(1))
        sizes << a.toLongLong();
    return sizes;
}

} // namespace Bench

QString Bench::WritableSalesCopy(qint64 sales, const QString &suffix, QTextStream &out)
{
    const QString source = SalesDatabase(sales);
    if (source.isEmpty()) {
        out << "cannot generate " << sales << " sales\n";
        return QString();
    }
    const QString path = source + suffix;
    // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
    QFile::remove(path);
    // A rollback journal left by a broken run would be played back by SQLite into the new copy of
    // the same name.
    QFile::remove(path + QStringLiteral("-journal"));
    if (!QFile::copy(source, path)) {
        out << "cannot copy " << source << "\n";
        return QString();
    }
    return path;
}

QString Bench::ServerSalesDatabase(const QString &server, qint64 sales, QTextStream &out)
{
    const QString name = QStringLiteral("bench_sales_%1").arg(sales);
    // The database name is added as one more key, so server has to be in the key=value form and
    // not a URI.
    const QString target = server + QStringLiteral(" dbname=") + name;
    DbError error;
    // A database that opens is taken as complete, without a look at its contents.
    if (DbConnection::openServer(target, &error))
        return target;
    // The tool copies a file of the present schema only: a copy of the
    // generated file, brought up to it, goes to the server.
    const QString source = SalesDatabase(sales);
    const QString file = source + QStringLiteral(".to-server");
    QFile::remove(file);
    if (source.isEmpty() || !QFile::copy(source, file)) {
        out << "cannot copy " << source << "\n";
        return QString();
    }
    {
        // The inner block closes this connection before the tool reads the file.
        clsCurrentDb upgrade(file);
        if (!upgrade.isOpen()) {
            out << upgrade.lastError().message << "\n";
            return QString();
        }
    }
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    auto admin = DbConnection::openServer(server, &error);
    // A database name cannot be a bound parameter, so it is put into the text; it is a fixed
    // prefix and a number.
    if (!admin || !admin->exec(QStringLiteral("CREATE DATABASE %1").arg(name), {}, &error)) {
        out << "cannot make " << name << ": " << error.message << "\n";
        return QString();
    }
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(ToolPath(), {QStringLiteral("copy"), file, target});
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0) {
        // A half-filled database would be opened by the next call and returned as finished, so it
        // is dropped.
        admin->exec(QStringLiteral("DROP DATABASE %1").arg(name), {}, &error);
        out << "vellomar-db copy to " << name << " failed\n";
        return QString();
    }
    return target;
}

QString Bench::DerivedDatabase(const QString &source, const QString &fileName, const QString &sql,
                               QTextStream &out)
{
    if (source.isEmpty())
        return QString();
    const QString path = QFileInfo(source).dir().filePath(fileName);
    if (QFileInfo::exists(path))
        return path;
    out << "generating " << path << " ..." << Qt::endl;
    // The work is done under another name, and only the rename at the end makes the file visible
    // to the check above. A .part file left by a run that broke off is removed here.
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(source, part))
        return QString();
    {
        // The block ends before the rename, so the database is closed when its file gets its final
        // name.
        clsCurrentDb db(part); // brings the copy up to the present schema
        if (!db.isOpen() || !db.ExeSql(sql)) {
            out << db.lastError().message << "\n";
            return QString();
        }
    }
    return QFile::rename(part, path) ? path : QString();
}

QString Bench::Spread(std::vector<double> values, const QString &unit)
{
    // The sort puts the minimum at the front and the maximum at the back: 3, 1, 2 print as 1.000 /
    // 2.000 / 3.000 and the unit.
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 / %2 / %3 %4")
        .arg(values.front(), 0, 'f', 3)
        .arg(Median(values), 0, 'f', 3)
        .arg(values.back(), 0, 'f', 3)
        .arg(unit);
}

double Bench::Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For an even count this is the upper of the two middle values, not their mean: 1, 2, 3, 4
    // give 3.
    return values[values.size() / 2];
}

void Bench::PrintAgainstBare(QTextStream &out, qint64 sales, int failures, const QString &bareLabel,
                             const QString &label, const std::vector<double> &bare,
                             const std::vector<double> &mine)
{
    const double b = Median(bare), m = Median(mine);
    // The longer label plus one place for its colon sets the width, so both figures start in the
    // same column.
    const int width = int(qMax(bareLabel.size(), label.size())) + 1;
    out << "sales " << sales
        << (failures ? QStringLiteral("  (%1 FAILED)").arg(failures) : QString()) << "\n";
    out << "  " << (bareLabel + u':').leftJustified(width) << " " << QString::number(b, 'f', 3)
        << " ms\n";
    // The ratio is the program's median over the bare one: 3 ms against 2 ms prints x1.50, and
    // above 1 the program is slower.
    out << "  " << (label + u':').leftJustified(width) << " " << QString::number(m, 'f', 3)
        << " ms   (x" << QString::number(m / b, 'f', 2) << " the bare transaction)\n\n";
    out.flush();
}

void Bench::CompareAgainstBare(QTextStream &out, qint64 sales, int rounds, const QString &bareLabel,
                               const QString &label, const std::function<bool(int)> &bare,
                               const std::function<bool(int)> &mine)
{
    std::vector<double> mineTimes, bareTimes;
    int failures = 0;
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        clock.start();
        // Failures of both sides go into one count, and the time of a failed run still enters the
        // medians. A figure marked FAILED therefore includes work that was not done.
        failures += mine(i) ? 0 : 1;
        mineTimes.push_back(clock.nsecsElapsed() / 1e6);
        clock.start();
        failures += bare(i) ? 0 : 1;
        bareTimes.push_back(clock.nsecsElapsed() / 1e6);
    }
    PrintAgainstBare(out, sales, failures, bareLabel, label, bareTimes, mineTimes);
}
