// What one row costs in a large record set: going to a bookmark, saving many
// edited rows at once and deleting a row, at the start and at the end of the
// sale screen's set, at 1 000 and at 1 000 000 rows. The cost of an everyday
// action must not grow with the years of sales behind it. The saves and the
// deletes also against the bare engine doing the same to the same rows by
// their ID on the same file: an UPDATE of each edited row in one transaction,
// and a DELETE of one row in its own. Each with the journal in memory and no
// flushes to the disk, which shows the work of the set and of the engine, and
// with the rollback journal and synchronous=FULL that the program uses, which
// shows what a shop waits for.

#include "BenchSupport.h"
#include "DbConnection.h"
#include "RecordSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

// Rows edited by one batch save, and bookmarks and deletes timed.
constexpr int BatchRows = 500;
constexpr int BigBatchRows = 16000;
constexpr int Bookmarks = 2000;
constexpr int Deletes = 20;

struct Figures
{
    double firstBookmark = 0; // the first call, which may index the set
    double bookmark = 0;      // per call after it
    double batch = 0;         // per row
    double bigBatch = 0;      // per row; 0 when the set is too small
    double firstRemove = 0;   // the first call, which may lay out the row order
    double remove = 0;        // per call after it
    double bareBatch = 0;     // per row, the bare engine's UPDATE by ID of BatchRows rows
    double bareRemove = 0;    // per call, the bare engine's DELETE by ID
};

// How the file is written while it is measured.
struct Journal
{
    const char *name;
    QList<const char *> pragmas; // besides the program's own settings
};

const Journal Journals[] = {
    {"journal in memory, no flushes", {"PRAGMA journal_mode=MEMORY", "PRAGMA synchronous=OFF"}},
    {"rollback journal, synchronous=FULL (as the program writes)",
     {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL"}},
};

double perCall(int calls, const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9 / calls;
}

// The bare engine's save of BatchRows edited rows and delete of Deletes rows,
// by ID, on its own connection to the file with the same settings; the rows
// with the highest IDs (the set's first rows) or, atEnd, the lowest.
bool measureBare(const QString &path, const Journal &journal, bool atEnd, Figures *f)
{
    sqlite3 *db = Bench::OpenBareWriter(path);
    bool ok = true;
    for (const char *pragma : journal.pragmas)
        ok = sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    std::vector<qint64> ids;
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db,
                       atEnd ? "SELECT ID FROM tblBookSell ORDER BY ID LIMIT ?"
                             : "SELECT ID FROM tblBookSell ORDER BY ID DESC LIMIT ?",
                       -1, &select, nullptr);
    sqlite3_bind_int(select, 1, BatchRows + Deletes);
    while (sqlite3_step(select) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(select, 0));
    sqlite3_finalize(select);
    sqlite3_stmt *update = nullptr;
    sqlite3_stmt *remove = nullptr;
    sqlite3_prepare_v2(db, "UPDATE tblBookSell SET 备注 = ? WHERE ID = ?", -1, &update, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM tblBookSell WHERE ID = ?", -1, &remove, nullptr);
    const auto run = [&](sqlite3_stmt *statement) {
        ok = sqlite3_step(statement) == SQLITE_DONE && ok;
        sqlite3_reset(statement);
    };
    const int rows = std::min(BatchRows, int(ids.size()) - Deletes);
    f->bareBatch = perCall(rows, [&] {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < rows; ++i) {
            sqlite3_bind_text(update, 1, "裸改", -1, SQLITE_STATIC);
            sqlite3_bind_int64(update, 2, ids[size_t(i)]);
            run(update);
        }
        ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    });
    f->bareRemove = perCall(Deletes, [&] {
        for (int i = 0; i < Deletes; ++i) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_int64(remove, 1, ids[ids.size() - 1 - size_t(i)]);
            run(remove);
            ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        }
    });
    sqlite3_finalize(update);
    sqlite3_finalize(remove);
    sqlite3_close_v2(db);
    return ok && rows > 0;
}

// atEnd: the rows near the last one, else near the first.
bool measure(DbConnection &connection, bool atEnd, Figures *f, QTextStream &out)
{
    DbError error;
    std::unique_ptr<RecordSet> rs =
        RecordSet::open(connection, QString::fromUtf8(Bench::SaleQuery), {}, &error);
    if (!rs) {
        out << error.message << "\n";
        return false;
    }
    const int count = rs->recordCount();
    auto row = [&](int i) { return atEnd ? count - 1 - i : i; };

    // Bookmarks of two rows, visited in turn.
    rs->moveTo(row(0));
    const Bookmark first = rs->bookmark();
    rs->moveTo(row(1));
    const Bookmark second = rs->bookmark();
    bool ok = true;
    f->firstBookmark = perCall(1, [&] { ok = rs->setBookmark(first); });
    f->bookmark = perCall(Bookmarks, [&] {
        for (int i = 0; i < Bookmarks; ++i)
            ok = rs->setBookmark(i % 2 ? first : second) && ok;
    });

    const int remarks = rs->fieldIndex(QStringLiteral("备注"));
    auto batch = [&](int rows, const QString &text) {
        for (int i = 0; i < rows; ++i)
            rs->setValueAt(row(i), remarks, text);
        return perCall(rows, [&] { ok = rs->updateBatch() && ok; });
    };
    f->batch = batch(std::min(BatchRows, count), QStringLiteral("改过"));
    f->bigBatch = count >= 4 * BigBatchRows ? batch(BigBatchRows, QStringLiteral("又改过")) : 0;

    const auto removeOne = [&] {
        ok = rs->moveTo(atEnd ? rs->recordCount() - 1 : 0) && rs->deleteCurrent() && ok;
    };
    f->firstRemove = perCall(1, removeOne);
    f->remove = perCall(Deletes, [&] {
        for (int i = 0; i < Deletes; ++i)
            removeOne();
    });
    if (!ok)
        out << "a step failed: " << rs->lastError().message << "\n";
    return ok;
}

QString micro(double s)
{
    return QString::number(s * 1e6, 'f', 1) + QStringLiteral(" us");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "Per-row costs in the sale screen's record set (" << QString::fromUtf8(Bench::SaleQuery)
        << "):\nsetBookmark (" << Bookmarks << " calls), updateBatch of " << BatchRows << " and of "
        << BigBatchRows << " edited rows (per row), deleteCurrent (the first call and " << Deletes
        << " calls), at the first rows and at the last.\n"
           "Target: at 1 000 000 rows, each <= 1.5 x the same at 1 000 rows and at the start.\n"
           "Each on a copy of the file, written with its journal in memory and without flushes "
           "to the disk, then with the rollback journal and synchronous=FULL.\n\n";
    for (const Journal &journal : Journals) {
        out << "== " << journal.name << "\n\n";
        QMap<qint64, std::pair<Figures, Figures>> results;
        for (qint64 rows : {qint64(1000), qint64(1000000)}) {
            const QString generated = Bench::SalesDatabase(rows);
            if (generated.isEmpty())
                return 1;
            // The saves and deletes change the file: work on a copy.
            const QString path =
                QDir::tempPath() +
                QStringLiteral("/bench-rowaccess-%1.mdb").arg(QCoreApplication::applicationPid());
            QFile::remove(path);
            if (!QFile::copy(generated, path))
                return 1;
            std::shared_ptr<DbConnection> connection = Bench::Open(path, out);
            if (!connection)
                return 1;
            // In memory the figures show the work of the set and of the engine; a
            // journal file and a flush cost milliseconds, and vary from one to the next.
            DbError error;
            for (const char *pragma : journal.pragmas)
                connection->exec(QString::fromLatin1(pragma), {}, &error);
            Figures start;
            Figures end;
            const bool ok =
                measure(*connection, false, &start, out) && measure(*connection, true, &end, out) &&
                measureBare(path, journal, false, &start) && measureBare(path, journal, true, &end);
            connection.reset();
            QFile::remove(path);
            if (!ok)
                return 1;
            results.insert(rows, {start, end});
            out << "rows " << rows << "              at the start   at the end   end / start\n";
            auto line = [&](const char *name, double a, double b) {
                if (a == 0)
                    return;
                out << "  " << QString::fromUtf8(name).leftJustified(18)
                    << micro(a).rightJustified(12) << micro(b).rightJustified(13)
                    << QString::number(b / a, 'f', 2).rightJustified(12) << "\n";
            };
            line("first setBookmark", start.firstBookmark, end.firstBookmark);
            line("setBookmark", start.bookmark, end.bookmark);
            line("updateBatch 500", start.batch, end.batch);
            line("updateBatch 16000", start.bigBatch, end.bigBatch);
            line("first deleteCurrent", start.firstRemove, end.firstRemove);
            line("deleteCurrent", start.remove, end.remove);
            line("bare UPDATE by ID", start.bareBatch, end.bareBatch);
            line("bare DELETE by ID", start.bareRemove, end.bareRemove);
            out << "  ours / bare, at the start and at the end: updateBatch 500 "
                << Bench::Ratio(start.batch, start.bareBatch) << " / "
                << Bench::Ratio(end.batch, end.bareBatch) << ", deleteCurrent "
                << Bench::Ratio(start.remove, start.bareRemove) << " / "
                << Bench::Ratio(end.remove, end.bareRemove) << "\n\n";
            out.flush();
        }
        const auto small = results.value(1000);
        const auto large = results.value(1000000);
        out << "1 000 000 rows / 1 000 rows, at the end: setBookmark "
            << QString::number(large.second.bookmark / small.second.bookmark, 'f', 2)
            << ", updateBatch 500 "
            << QString::number(large.second.batch / small.second.batch, 'f', 2)
            << ", deleteCurrent "
            << QString::number(large.second.remove / small.second.remove, 'f', 2) << "\n\n";
    }
    return 0;
}
