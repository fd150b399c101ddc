// A verified backup and a verified restore of a shop's file, at 100 000 and
// at 1 000 000 sales, against the engine's own copy of the same file: the
// sqlite3 shell's ".backup COPY" (and, for the restore's copy into a file in
// use, its ".restore"). The runs take turns, so that a busy moment of the
// machine falls on all alike; each figure is min / median / max.
//
//   bench_backup [SALES ...] [--runs N]

#include "Backup.h"
#include "BenchSupport.h"
#include "DbConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <sqlite3.h>

namespace {

// The engine's ".backup COPY" (or ".restore SOURCE" onto file) by the sqlite3
// shell when it is installed, else the same steps through the library: the
// online backup in steps of 100 pages into a file opened with the engine's
// defaults.
bool engineCopy(const QString &shell, const QString &file, const QString &command,
                const QString &other)
{
    // The caller passes an empty path when no sqlite3 program was found; then the library steps
    // below do the same work.
    if (!shell.isEmpty()) {
        QProcess process;
        // The arguments go to the program as a list, so no command shell splits them. The single
        // quotes are for sqlite3's own command parser, which would otherwise end the path at a
        // space.
        process.start(shell, {file, QStringLiteral(".%1 '%2'").arg(command, other)});
        // Waiting with -1 has no time limit; the default of 30 seconds could cut off the copy of a
        // large file. Besides exit code 0, standard error must be empty for the copy to count.
        return process.waitForFinished(-1) && process.exitCode() == 0 &&
               process.readAllStandardError().isEmpty();
    }
    // "file" is the source of a backup but the destination of a restore, so the two paths swap
    // roles here.
    const bool restoring = command == u"restore";
    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    sqlite3_open(QFile::encodeName(restoring ? other : file).constData(), &from);
    sqlite3_open(QFile::encodeName(restoring ? file : other).constData(), &to);
    // The destination comes first in this call, and the result is null when the copy cannot start;
    // the loop is then skipped and ok is false.
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    int rc = SQLITE_OK;
    // SQLITE_OK means that pages remain and SQLITE_BUSY that a lock was met; both go round again
    // at once, without a pause. SQLITE_DONE or another error ends the loop.
    while (backup && ((rc = sqlite3_backup_step(backup, 100)) == SQLITE_OK || rc == SQLITE_BUSY)) {
    }
    const bool ok = backup && rc == SQLITE_DONE && sqlite3_backup_finish(backup) == SQLITE_OK;
    sqlite3_close(from);
    sqlite3_close(to);
    return ok;
}

// Returns the seconds that work took. It runs work before looking at *ok, so a step is carried out
// even after an earlier failure, and *ok can only go from true to false.
double timed(const std::function<bool()> &work, bool *ok)
{
    QElapsedTimer clock;
    clock.start();
    *ok = work() && *ok;
    return clock.nsecsElapsed() / 1e9;
}

// The journal goes too: SQLite could take one left beside a new file of the same name for an
// interrupted transaction and roll it back into that file.
void removeCopy(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList arguments = app.arguments();
    int runs = 5;
    const qsizetype runsAt = arguments.indexOf(QStringLiteral("--runs"));
    // Index 0 is the program's name and -1 means not found, so only a later position with a value
    // after it counts. A value that is no number reads as 0 and becomes 1 run. Both words are then
    // removed, so that the count is not among the arguments read as sales.
    if (runsAt > 0 && runsAt + 1 < arguments.size()) {
        runs = qMax(1, arguments[runsAt + 1].toInt());
        arguments.remove(runsAt, 2);
    }
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    out << "baseline: "
        << (shell.isEmpty() ? QStringLiteral("the online backup in steps of 100 pages, as the "
                                             "sqlite3 shell does it (no shell installed)")
                            : QStringLiteral("%1 FILE \".backup COPY\"").arg(shell))
        << "; " << runs << " runs each, min / median / max\n";

    struct Medians
    {
        qint64 sales;
        double engine, backup, restore;
    };
    QList<Medians> medians;
    for (const qint64 sales : Bench::Sizes(arguments, {100000, 1000000})) {
        // Two copies of the same shop: db holds live open for the backup and restore under test,
        // while the engine's restore overwrites target, so it never writes into the file that db
        // has open.
        const QString live = Bench::WritableSalesCopy(sales, QStringLiteral(".backup-live"), out);
        const QString target =
            Bench::WritableSalesCopy(sales, QStringLiteral(".backup-engine-target"), out);
        if (live.isEmpty() || target.isEmpty())
            return 1;
        auto db = Bench::Open(live, out);
        if (!db)
            return 1;
        const QString folder = QFileInfo(live).absolutePath();
        const QString engineCopyPath = live + QStringLiteral(".engine-copy");
        const QString copy = live + QStringLiteral(".copy");
        const QString saved = live + QStringLiteral(".saved");
        DbError error;
        // The source of both restores is made once, outside the timing. As it holds what live
        // holds, a restore puts the same content back and the next run starts from equal data.
        removeCopy(saved);
        if (!Backup::backup(*db, saved, &error)) {
            out << "failed: " << error.message << "\n";
            return 1;
        }

        std::vector<double> engine, engineRestore, backup, restore;
        bool ok = true;
        for (int run = 0; run < runs; ++run) {
            // Old copies are removed outside the timed work, so the engine's figure is for writing
            // a new file, not for overwriting or deleting one.
            removeCopy(engineCopyPath);
            engine.push_back(timed(
                [&] { return engineCopy(shell, live, QStringLiteral("backup"), engineCopyPath); },
                &ok));
            removeCopy(engineCopyPath);
            backup.push_back(timed([&] { return Backup::backup(*db, copy, &error); }, &ok));
            removeCopy(copy);
            engineRestore.push_back(timed(
                [&] { return engineCopy(shell, target, QStringLiteral("restore"), saved); }, &ok));
            // The restore hands back the path of its safety copy here; it is removed after each
            // run, so that the runs do not leave one behind each.
            QString safety;
            restore.push_back(
                timed([&] { return Backup::restore(*db, saved, &error, &safety); }, &ok));
            removeCopy(safety);
            // One check is enough for all four steps, since ok stays false once any of them has
            // failed.
            if (!ok) {
                out << "failed: " << error.message << "\n";
                return 1;
            }
        }
        // The engine's .backup is the common base of the ratios; the restore is also set against
        // .restore, which likewise writes into an existing file.
        const double base = Bench::Median(engine);
        out << "\n" << sales << " sales, file " << Bench::Megabytes(QFileInfo(live).size()) << "\n";
        out << "  engine .backup                       " << Bench::Spread(engine) << "\n";
        out << "  backup (copy, quick check, rows)     " << Bench::Spread(backup) << "   "
            << Bench::Ratio(Bench::Median(backup), base) << " the engine's .backup\n";
        out << "  engine .restore (copy into the file) " << Bench::Spread(engineRestore) << "\n";
        out << "  restore (check, safety copy, copy)   " << Bench::Spread(restore) << "   "
            << Bench::Ratio(Bench::Median(restore), base) << " the engine's .backup, "
            << Bench::Ratio(Bench::Median(restore), Bench::Median(engineRestore))
            << " its .restore\n";
        medians << Medians{sales, base, Bench::Median(backup), Bench::Median(restore)};
        // The connection must be closed before its file is deleted: some platforms refuse to
        // remove an open file.
        db.reset();
        for (const QString &path : {live, target, saved})
            removeCopy(path);
        // rmdir only takes away an empty directory, so a folder that still holds other files
        // stays.
        QDir(folder).rmdir(Backup::defaultFolder(live));
    }
    // Growth needs exactly two sizes, in the order they were run. With the defaults, 1000000 /
    // 100000 gives 10, and each further figure is the second median over the first; time growing
    // in step with the sales would also show about 10.
    if (medians.size() == 2) {
        const double size = double(medians[1].sales) / medians[0].sales;
        out << QStringLiteral("\ngrowth from %1 to %2 sales (%3x the sales): engine %4, backup "
                              "%5, restore %6\n")
                   .arg(medians[0].sales)
                   .arg(medians[1].sales)
                   .arg(size, 0, 'f', 0)
                   .arg(Bench::Ratio(medians[1].engine, medians[0].engine),
                        Bench::Ratio(medians[1].backup, medians[0].backup),
                        Bench::Ratio(medians[1].restore, medians[0].restore));
    }
    return 0;
}
