#include "Backup.h"

#include "DbConnection.h"
#include "SchemaVersion.h"
#include "ShopFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <thread>

#include <filesystem>
#include <system_error>

namespace Backup {

namespace {

const QString FolderName = QStringLiteral("备份");
const QString AutomaticTag = QStringLiteral("-自动-");
const QString Extension = QStringLiteral(".mdb");
// A copy being written: the name it will take, a random number, ".part".
const QString PartPattern = QStringLiteral("*.????????.part");

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString baseName(const DbConnection &live)
{
    // Only the last suffix goes, so Shop.North.mdb gives Shop.North.
    return QFileInfo(live.path()).completeBaseName();
}

// The engine's check of every page, the first problem it finds named; the
// file told is named (a copy's damage is the damage of the file copied).
bool checkPages(DbConnection &connection, Check check, DbError *error, const QString &named)
{
    if (check == Check::Full) {
        // The full check looks every index entry up in its table: with the
        // whole file in the page cache each page is read from the disk once.
        const qint64 kib = QFileInfo(connection.path()).size() / 1024 + 2048;
        connection.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kib), {}, nullptr);
    }
    DbStatement statement =
        connection.prepare(check == Check::Full ? QStringLiteral("PRAGMA integrity_check(10)")
                                                : QStringLiteral("PRAGMA quick_check(10)"),
                           error);
    if (!statement.isValid())
        return false;
    // The engine reports up to ten problems, several in one row.
    QStringList problems;
    for (;;) {
        DbError failure;
        const DbStatement::StepResult step = statement.step(&failure);
        // The full check stops at a page it cannot make sense of at all.
        if (step == DbStatement::Failed && failure.kind == DbError::Other)
            problems << QStringLiteral("检查读到了损坏的页");
        else if (step == DbStatement::Failed)
            return SetDbError(error, failure.kind, failure.message);
        if (step != DbStatement::Row)
            break;
        for (const QString &line : QString::fromUtf8(statement.cell(0).bytes).split(u'\n')) {
            if (line != u"ok" && !line.trimmed().isEmpty() && !line.startsWith(u"*** "))
                problems << line.trimmed();
        }
    }
    if (problems.isEmpty())
        return true;
    return SetDbError(error, DbError::Other,
                      QStringLiteral("数据库文件 %1 已损坏(%2%3)。")
                          .arg(shown(named), problems.first(),
                               problems.size() > 1 ? QStringLiteral(",还有别的问题") : QString()));
}

// What a copy must hold the same of as the file it was taken from: each
// table's row count and the total of its row ids (read from the smallest
// index that has them all, so that it costs a fraction of the check).
struct TableRows
{
    QString table;
    qint64 count = 0;
    double idTotal = 0;
    bool operator==(const TableRows &) const = default;
};

bool readRows(DbConnection &db, QList<TableRows> *rows, DbError *error)
{
    rows->clear();
    QStringList tables;
    {
        DbStatement names = db.prepare(
            QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT "
                           "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"),
            error);
        if (!names.isValid())
            return false;
        DbStatement::StepResult step;
        while ((step = names.step(error)) == DbStatement::Row)
            tables << QString::fromUtf8(names.cell(0).bytes);
        if (step == DbStatement::Failed)
            return false;
    }
    for (const QString &table : tables) {
        DbStatement sums =
            db.prepare(QStringLiteral("SELECT count(*), total(rowid) FROM \"%1\"")
                           .arg(QString(table).replace(u'"', QStringLiteral("\"\""))),
                       error);
        if (!sums.isValid() || sums.step(error) != DbStatement::Row)
            return false;
        rows->append({table, sums.cell(0).integer, sums.cell(1).real});
    }
    return true;
}

// What every copy gets checked for: the pages, that the file is of this
// program in a version it can open, and, with expected, the rows of every
// table.
bool checkOpen(DbConnection &connection, Check check, DbError *error,
               const QList<TableRows> *expected = nullptr, const QString &copiedFrom = QString())
{
    SchemaVersion::FileVersion version;
    if (!checkPages(connection, check, error,
                    copiedFrom.isEmpty() ? connection.path() : copiedFrom) ||
        !SchemaVersion::read(connection, &version, error))
        return false;
    const QString refusal = SchemaVersion::refusal(version, connection.path());
    if (!refusal.isEmpty())
        return SetDbError(error, DbError::CannotOpen, refusal);
    if (!expected)
        return true;
    QList<TableRows> rows;
    if (!readRows(connection, &rows, error))
        return false;
    for (const TableRows &want : *expected) {
        const auto found = std::find_if(rows.cbegin(), rows.cend(), [&](const TableRows &got) {
            return got.table == want.table;
        });
        if (found == rows.cend() || !(*found == want))
            return SetDbError(error, DbError::Other,
                              QStringLiteral("备份里表 %1 的行与数据库里的不一样(数据库 %2 行,"
                                             "备份 %3 行),备份没有写完整。")
                                  .arg(want.table)
                                  .arg(want.count)
                                  .arg(found == rows.cend() ? 0 : found->count));
    }
    return true;
}

QString withReason(const QString &what, const DbError &reason)
{
    return what + reason.message;
}

} // namespace

QString defaultFolder(const QString &databasePath)
{
    return QFileInfo(databasePath).absoluteDir().filePath(FolderName);
}

QString proposedPath(const QString &databasePath, const QDateTime &now, const QString &purpose)
{
    // The hyphen belongs to the tag, so an empty purpose leaves no doubled hyphen in the name.
    const QString tag = purpose.isEmpty() ? QString() : purpose + u'-';
    return QDir(defaultFolder(databasePath))
        .filePath(QFileInfo(databasePath).completeBaseName() + u'-' + tag +
                  now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + Extension);
}

bool sameFile(const QString &a, const QString &b)
{
    std::error_code failed;
    return std::filesystem::equivalent(a.toStdU16String(), b.toStdU16String(), failed) && !failed;
}

namespace {

// The same name with a sequence number before the extension: Data-….mdb,
// Data-…-2.mdb, Data-…-3.mdb.
QString numbered(const QFileInfo &target, int number)
{
    if (number < 2)
        return target.absoluteFilePath();
    const QString suffix = target.suffix();
    return target.absoluteDir().filePath(target.completeBaseName() + u'-' +
                                         QString::number(number) +
                                         (suffix.isEmpty() ? QString() : u'.' + suffix));
}

// Gives part the name target without ever replacing a file of that name:
// a hard link fails when the name is taken, also when another copy takes it
// at the same moment. Where the file system has no hard links the name is
// looked at first. False with *taken when the name is in use.
bool placeWithoutReplacing(const QString &part, const QString &target, bool *taken)
{
    namespace fs = std::filesystem;
    *taken = false;
    std::error_code failed;
    fs::create_hard_link(part.toStdU16String(), target.toStdU16String(), failed);
    if (!failed) {
        fs::remove(part.toStdU16String(), failed);
        return true;
    }
    if (failed == std::errc::file_exists || fs::exists(target.toStdU16String())) {
        *taken = true;
        return false;
    }
    fs::rename(part.toStdU16String(), target.toStdU16String(), failed);
    return !failed;
}

} // namespace

namespace {

bool copyChecked(DbConnection &live, const QString &destination, DbError *error, Check check,
                 Naming naming, QString *written)
{
    const QFileInfo target(destination);
    if (written)
        written->clear();
    if (!QDir().mkpath(target.absolutePath()))
        return SetDbError(
            error, DbError::ReadOnly,
            QStringLiteral("不能建立备份文件夹 %1,没有备份。").arg(shown(target.absolutePath())));
    // The name the copy will take, as written (备份/../Data.mdb is Data.mdb).
    if (sameFile(target.absoluteFilePath(), live.path()))
        return SetDbError(error, DbError::Other,
                          QStringLiteral("%1 就是正在使用的数据库文件,不能备份到它自己。")
                              .arg(shown(destination)));
    RemoveLeftoverParts(target.absolutePath(), PartPattern);
    // Written under a name of its own and renamed when whole and checked, so
    // that nobody takes half a copy for a backup.
    const PartFile part(target.absoluteFilePath() +
                        QStringLiteral(".%1.part")
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    bool ok = false;
    DbError reason;
    if (!part.isValid()) {
        reason = DbError{DbError::ReadOnly,
                         QStringLiteral("不能写入备份文件 %1。").arg(shown(destination))};
    } else {
        // Made with the shop's permissions (ShopFiles.h), and no more open
        // than the database itself, before anything is written into it.
        std::shared_ptr<DbConnection> copy =
            DbConnection::open(part.path(), DbConnection::OpenMode::Create, &reason);
        // A page cache of some size lets the engine write the copy in long
        // runs instead of making room page by page.
        if (copy)
            copy->exec(QStringLiteral("PRAGMA cache_size = -65536"), {}, nullptr);
        // The live file's rows are read in the read transaction the copy is
        // taken in, which an open statement holds until the copy is made:
        // the same state as the copy, while other copies go on reading.
        QList<TableRows> rows;
        DbStatement holdsTheRead;
        bool read = true;
        if (live.canCopyFile()) {
            holdsTheRead = live.prepare(QStringLiteral("SELECT 1 FROM sqlite_schema"), &reason);
            read = holdsTheRead.isValid() && holdsTheRead.step(&reason) != DbStatement::Failed &&
                   readRows(live, &rows, &reason);
        }
        ok = copy && read && NoWiderThan(part.path(), live.path()) && live.copyTo(*copy, &reason);
        holdsTheRead.reset();
        ok = ok && checkOpen(*copy, check, &reason, &rows, live.path());
    }
    QString placed;
    if (ok && naming == Naming::Replace) {
        std::error_code failed;
        std::filesystem::rename(part.path().toStdU16String(),
                                target.absoluteFilePath().toStdU16String(), failed);
        ok = !failed;
        placed = target.absoluteFilePath();
    } else if (ok) {
        bool taken = false;
        for (int number = 1;; ++number) {
            placed = numbered(target, number);
            ok = placeWithoutReplacing(part.path(), placed, &taken);
            if (ok || !taken || naming == Naming::KeepExisting)
                break;
        }
        if (taken && naming == Naming::KeepExisting)
            return true;
    }
    if (!ok) {
        if (!reason.isError())
            reason = DbError{DbError::ReadOnly,
                             QStringLiteral("不能写入备份文件 %1。").arg(shown(destination))};
        return SetDbError(
            error, reason.kind,
            withReason(QStringLiteral("没有备份到 %1:").arg(shown(destination)), reason));
    }
    if (written)
        *written = placed;
    return true;
}

// Waits until the file at path is on the disk: a write of its header (the
// version it has) in a transaction of the engine's, which syncs the file.
bool makeDurable(const QString &path, DbError *error)
{
    std::shared_ptr<DbConnection> copy =
        DbConnection::open(path, DbConnection::OpenMode::Existing, error);
    if (!copy)
        return false;
    DbStatement read = copy->prepare(QStringLiteral("PRAGMA user_version"), error);
    if (!read.isValid() || read.step(error) != DbStatement::Row)
        return false;
    const qint64 userVersion = read.cell(0).integer;
    read.reset();
    return copy->exec(QStringLiteral("PRAGMA user_version = %1").arg(userVersion), {}, error);
}

} // namespace

bool backup(DbConnection &live, const QString &destination, DbError *error, Check check,
            Naming naming, QString *written)
{
    return copyChecked(live, destination, error, check, naming, written);
}

bool checkBackup(const QString &path, DbError *error, Check check)
{
    DbError reason;
    std::shared_ptr<DbConnection> source =
        DbConnection::open(path, DbConnection::OpenMode::ReadOnly, &reason);
    if (source && checkOpen(*source, check, &reason))
        return true;
    return SetDbError(error, DbError::CannotOpen,
                      withReason(QStringLiteral("%1 不能用来恢复:").arg(shown(path)), reason));
}

namespace {

// The safety copy of the live file, which holder holds with the write lock:
// its bytes as they are, under a part name until whole, then under the
// first free name of a copy before a restore. Not yet synced.
bool writeSafetyCopy(DbConnection &holder, QString *safety, DbError *error)
{
    const QFileInfo target(
        proposedPath(holder.path(), QDateTime::currentDateTime(), QStringLiteral("恢复前")));
    if (!QDir().mkpath(target.absolutePath()))
        return SetDbError(
            error, DbError::ReadOnly,
            QStringLiteral("不能建立备份文件夹 %1。").arg(shown(target.absolutePath())));
    RemoveLeftoverParts(target.absolutePath(), PartPattern);
    const PartFile part(target.absoluteFilePath() +
                        QStringLiteral(".%1.part")
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    // Made with the shop's permissions, and no more open than the database
    // itself, before anything is written into it.
    if (!part.isValid() || !CreateShopFile(part.path()) || !NoWiderThan(part.path(), holder.path()))
        return SetDbError(
            error, DbError::ReadOnly,
            QStringLiteral("不能写入备份文件 %1。").arg(shown(target.absoluteFilePath())));
    if (!holder.copyFileBytes(part.path(), error))
        return false;
    bool taken = false;
    for (int number = 1;; ++number) {
        *safety = numbered(target, number);
        if (placeWithoutReplacing(part.path(), *safety, &taken))
            return true;
        if (!taken)
            return SetDbError(error, DbError::ReadOnly,
                              QStringLiteral("不能写入备份文件 %1。").arg(shown(*safety)));
    }
}

} // namespace

bool restore(DbConnection &live, const QString &source, DbError *error, QString *safetyCopy,
             Check check)
{
    if (sameFile(source, live.path()))
        return SetDbError(
            error, DbError::Other,
            QStringLiteral("%1 就是正在使用的数据库文件,不能用它恢复。").arg(shown(source)));
    // The backup is checked while the safety copy is made and the backup is
    // copied in; the copy commits only once the check has found it fit, and a
    // backup found unfit is told before anything else.
    DbError sourceReason;
    bool sourceOk = false;
    std::jthread checker([&] { sourceOk = checkBackup(source, &sourceReason, check); });
    // True, with the backup's problem as the error, when it is unfit; every
    // way out below returns false either way.
    const auto unfit = [&](const QString &safety) {
        if (checker.joinable())
            checker.join();
        if (sourceOk)
            return false;
        if (!safety.isEmpty())
            QFile::remove(safety);
        QDir().rmdir(defaultFolder(live.path())); // only when it is empty
        if (error)
            *error = sourceReason;
        return true;
    };
    const auto busy = [&] {
        return SetDbError(
            error, DbError::Busy,
            QStringLiteral("数据库文件 %1 正被本程序的其他副本使用。请先关闭其他电脑上的本程序,"
                           "再恢复。没有恢复,数据库没有被改动。")
                .arg(shown(live.path())));
    };
    // The backup goes into the live file itself, its old pages kept in the
    // engine's journal until the copy is whole, rather than into a new file
    // renamed onto the live name: a connection another copy of the program
    // still has open on the old file would take the new file's journal
    // (which lies under the same name) for one of its own and play it into
    // the old file, spoiling the safety copy and the save under way.
    DbError reason;
    // A connection of its own holds the live file from before the safety copy
    // until the backup is in: first the write lock, so that no other copy
    // records a sale the safety copy would miss, then, without letting go in
    // between, the exclusive lock the copy into the file needs. Its locks
    // last until it is closed.
    std::shared_ptr<DbConnection> holder = DbConnection::open(
        live.path(), DbConnection::OpenMode::Existing, &reason, live.busyTimeout());
    if (!holder || !holder->exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"), {}, &reason))
        return !unfit(QString()) &&
               SetDbError(error, reason.kind,
                          withReason(QStringLiteral("没有恢复,数据库没有被改动:"), reason));
    if (!holder->exec(QStringLiteral("BEGIN IMMEDIATE"), {}, &reason))
        return !unfit(QString()) &&
               (reason.kind == DbError::Busy
                    ? busy()
                    : SetDbError(error, reason.kind,
                                 withReason(QStringLiteral("没有恢复,数据库没有被改动:"), reason)));
    // The safety copy is the file being replaced, byte for byte, read while
    // nobody can write to it. Its pages are not checked, since a damage there
    // is the live file's own, which the restore is there to mend.
    QString safety;
    if (!writeSafetyCopy(*holder, &safety, &reason)) {
        holder->exec(QStringLiteral("ROLLBACK"), {}, nullptr);
        QDir().rmdir(defaultFolder(live.path())); // only when it is empty
        return !unfit(QString()) &&
               SetDbError(
                   error, reason.kind,
                   withReason(QStringLiteral("恢复前没能先备份现在的数据库,没有恢复。"), reason));
    }
    // Ending the transaction that wrote nothing takes the exclusive lock and,
    // in this locking mode, keeps it.
    if (!holder->exec(QStringLiteral("COMMIT"), {}, &reason)) {
        holder->exec(QStringLiteral("ROLLBACK"), {}, nullptr);
        QFile::remove(safety);
        return !unfit(QString()) && busy();
    }

    // Every page of the file is saved in the journal before it is written
    // over; a page cache of some size keeps the engine from syncing the
    // journal again and again as it makes room.
    holder->exec(QStringLiteral("PRAGMA cache_size = -65536"), {}, nullptr);
    // The safety copy reaches the disk while the backup is copied in; the
    // copy commits once it is there and the backup has been found fit.
    DbError syncReason;
    bool synced = false;
    std::jthread syncer([&] { synced = makeDurable(safety, &syncReason); });
    const auto readyToCommit = [&] {
        syncer.join();
        checker.join();
        return synced && sourceOk;
    };
    std::shared_ptr<DbConnection> from =
        DbConnection::open(source, DbConnection::OpenMode::ReadOnly, &reason);
    if (!from || !from->copyTo(*holder, &reason, readyToCommit)) {
        if (syncer.joinable())
            syncer.join();
        if (unfit(safety))
            return false;
        QFile::remove(safety);
        QDir().rmdir(defaultFolder(live.path())); // only when it is empty
        if (!synced && syncReason.isError())
            reason = syncReason;
        // A source file that another program holds is told as itself.
        if (from && reason.kind == DbError::Busy)
            return busy();
        return SetDbError(error, reason.kind,
                          withReason(QStringLiteral("没有恢复,数据库没有被改动:"), reason));
    }
    if (safetyCopy)
        *safetyCopy = safety;
    return true;
}

bool restoreFile(const QString &path, const QString &source, DbError *error, QString *safetyCopy,
                 Check check)
{
    if (safetyCopy)
        safetyCopy->clear();
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        std::shared_ptr<DbConnection> live =
            DbConnection::open(path, DbConnection::OpenMode::Existing, error);
        return live && restore(*live, source, error, safetyCopy, check);
    }
    if (!checkBackup(source, error, check))
        return false;
    DbError reason;
    std::shared_ptr<DbConnection> from =
        DbConnection::open(source, DbConnection::OpenMode::ReadOnly, &reason);
    // A journal without its database belongs to a file that is gone.
    const QString journal = path + QStringLiteral("-journal");
    if (from && QFileInfo::exists(journal) && !QFile::remove(journal))
        reason = DbError{DbError::ReadOnly,
                         QStringLiteral("不能删除留下的日志文件 %1。").arg(shown(journal))};
    QString written;
    if (!from || reason.isError() ||
        !backup(*from, path, &reason, Check::Verified, Naming::KeepExisting, &written))
        return SetDbError(
            error, reason.kind,
            withReason(QStringLiteral("没有恢复,没有建立 %1:").arg(shown(path)), reason));
    if (written.isEmpty())
        return SetDbError(
            error, DbError::Busy,
            QStringLiteral("恢复的同时另一个程序建立了 %1,没有恢复。").arg(shown(path)));
    return true;
}

bool dailyBackup(DbConnection &live, const QDate &today, QString *made, DbError *error)
{
    const QDir folder(defaultFolder(live.path()));
    const QString prefix = baseName(live) + AutomaticTag;
    const QString todays =
        folder.filePath(prefix + today.toString(QStringLiteral("yyyyMMdd")) + Extension);
    if (made)
        made->clear();
    RemoveLeftoverParts(folder.path(), PartPattern);
    if (!QFileInfo::exists(todays) &&
        !backup(live, todays, error, Check::Verified, Naming::KeepExisting, made))
        return false;
    // The names sort by date; the oldest go.
    const QStringList automatic =
        folder.entryList({prefix + u'*' + Extension}, QDir::Files, QDir::Name | QDir::Reversed);
    for (qsizetype i = KeepAutomatic; i < automatic.size(); ++i)
        QFile::remove(folder.filePath(automatic[i]));
    return true;
}

} // namespace Backup
