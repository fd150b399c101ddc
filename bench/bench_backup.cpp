// Backing up and restoring a shop's file of a million sales, against a plain
// copy of the same file: the price of a consistent, checked copy.

#include "Backup.h"
#include "BenchSupport.h"
#include "DbConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

int main()
{
    QTextStream out(stdout);
    const QString source = Bench::SalesDatabase(1000000);
    if (source.isEmpty()) {
        out << "cannot make the database of 1 000 000 sales\n";
        return 1;
    }
    // The work folder lies beside the source and is deleted with its contents at the end; db is
    // declared later and so lets go of its file first.
    QTemporaryDir work(QFileInfo(source).absolutePath() + QStringLiteral("/backup-XXXXXX"));
    const QString live = work.filePath(QStringLiteral("Data.mdb"));
    // Restoring writes into the database, so it works on a copy and leaves the shared generated
    // file as it was for other benchmarks.
    if (!QFile::copy(source, live)) {
        out << "cannot copy " << source << "\n";
        return 1;
    }
    auto db = Bench::Open(live, out);
    if (!db)
        return 1;
    out << "file: " << Bench::Megabytes(QFileInfo(live).size()) << "\n";

    // The counter runs on through both loops, giving plain0 to plain2 and then backup3 to backup5.
    // Both loops also time the removal of their copy.
    int n = 0;
    const double plain = Bench::BestOf(3, [&] {
        const QString copy = work.filePath(QStringLiteral("plain%1.mdb").arg(n++));
        QFile::copy(live, copy);
        QFile::remove(copy);
    });
    DbError error;
    bool ok = true;
    const double backup = Bench::BestOf(3, [&] {
        const QString copy = work.filePath(QStringLiteral("backup%1.mdb").arg(n++));
        // The call stands before && ok so that it runs even after an earlier failure; the other
        // way round, a skipped run would be timed as a very fast one.
        ok = Backup::backup(*db, copy, &error) && ok;
        QFile::remove(copy);
    });
    const QString saved = work.filePath(QStringLiteral("saved.mdb"));
    // Made outside the clock, as the input that the three restores share.
    ok = Backup::backup(*db, saved, &error) && ok;
    const double restore = Bench::BestOf(3, [&] {
        QString safety;
        ok = Backup::restore(*db, saved, &error, &safety) && ok;
        QFile::remove(safety);
    });
    if (!ok) {
        out << "failed: " << error.message << "\n";
        return 1;
    }
    out << QStringLiteral("plain file copy          %1 s\n").arg(plain, 0, 'f', 3);
    out << QStringLiteral("backup (copy + check)    %1 s   %2x the plain copy\n")
               .arg(backup, 0, 'f', 3)
               .arg(backup / plain, 0, 'f', 1);
    out << QStringLiteral("restore (check + safety copy + copy in)  %1 s   %2x the plain copy\n")
               .arg(restore, 0, 'f', 3)
               .arg(restore / plain, 0, 'f', 1);
    return 0;
}
