#include "Backup.h"

#include "DbConnection.h"
#include "SchemaVersion.h"
#include "ShopFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

namespace Backup {

namespace {

const QString FolderName = QStringLiteral("备份");
const QString AutomaticTag = QStringLiteral("-自动-");
const QString Extension = QStringLiteral(".mdb");

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString baseName(const DbConnection &live)
{
    return QFileInfo(live.path()).completeBaseName();
}

bool checkOpen(DbConnection &connection, Check check, DbError *error)
{
    SchemaVersion::FileVersion version;
    if (!connection.checkIntegrity(error, check == Check::Quick) ||
        !SchemaVersion::read(connection, &version, error))
        return false;
    const QString refusal = SchemaVersion::refusal(version, connection.path());
    if (!refusal.isEmpty())
        return SetDbError(error, DbError::CannotOpen, refusal);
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

bool backup(DbConnection &live, const QString &destination, DbError *error, Check check,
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
    RemoveLeftoverParts(target.absolutePath());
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
        ok = copy && NoWiderThan(part.path(), live.path()) && live.copyTo(*copy, &reason) &&
             checkOpen(*copy, check, &reason);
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

bool checkBackup(const QString &path, DbError *error)
{
    DbError reason;
    std::shared_ptr<DbConnection> source =
        DbConnection::open(path, DbConnection::OpenMode::ReadOnly, &reason);
    if (source && checkOpen(*source, Check::Full, &reason))
        return true;
    return SetDbError(error, DbError::CannotOpen,
                      withReason(QStringLiteral("%1 不能用来恢复:").arg(shown(path)), reason));
}

bool restore(DbConnection &live, const QString &source, DbError *error, QString *safetyCopy)
{
    if (sameFile(source, live.path()))
        return SetDbError(
            error, DbError::Other,
            QStringLiteral("%1 就是正在使用的数据库文件,不能用它恢复。").arg(shown(source)));
    if (!checkBackup(source, error))
        return false;
    const auto busy = [&] {
        return SetDbError(
            error, DbError::Busy,
            QStringLiteral("数据库文件 %1 正被本程序的其他副本使用。请先关闭其他电脑上的本程序,"
                           "再恢复。没有恢复,数据库没有被改动。")
                .arg(shown(live.path())));
    };
    DbError reason;
    // A connection of its own holds the live file from before the safety copy
    // until the backup is in: first the write lock, so that no other copy
    // records a sale the safety copy would miss, then, without letting go in
    // between, the exclusive lock the copy into the file needs. Its locks
    // last until it is closed.
    std::shared_ptr<DbConnection> holder = DbConnection::open(
        live.path(), DbConnection::OpenMode::Existing, &reason, live.busyTimeout());
    if (!holder || !holder->exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"), {}, &reason))
        return SetDbError(error, reason.kind,
                          withReason(QStringLiteral("没有恢复,数据库没有被改动:"), reason));
    if (!holder->exec(QStringLiteral("BEGIN IMMEDIATE"), {}, &reason))
        return reason.kind == DbError::Busy
                   ? busy()
                   : SetDbError(error, reason.kind,
                                withReason(QStringLiteral("没有恢复,数据库没有被改动:"), reason));
    QString safety;
    if (!backup(live,
                proposedPath(live.path(), QDateTime::currentDateTime(), QStringLiteral("恢复前")),
                &reason, Check::Quick, Naming::NextFree, &safety)) {
        holder->exec(QStringLiteral("ROLLBACK"), {}, nullptr);
        return SetDbError(
            error, reason.kind,
            withReason(QStringLiteral("恢复前没能先备份现在的数据库,没有恢复。"), reason));
    }
    // Ending the transaction that wrote nothing takes the exclusive lock and,
    // in this locking mode, keeps it.
    if (!holder->exec(QStringLiteral("COMMIT"), {}, &reason)) {
        holder->exec(QStringLiteral("ROLLBACK"), {}, nullptr);
        QFile::remove(safety);
        return busy();
    }
    if (safetyCopy)
        *safetyCopy = safety;

    std::shared_ptr<DbConnection> from =
        DbConnection::open(source, DbConnection::OpenMode::ReadOnly, &reason);
    if (!from || !from->copyTo(*holder, &reason)) {
        // A source file that another program holds is told as itself.
        if (from && reason.kind == DbError::Busy)
            return busy();
        return SetDbError(error, reason.kind,
                          withReason(QStringLiteral("没有恢复,数据库没有被改动:"), reason));
    }
    return true;
}

bool restoreFile(const QString &path, const QString &source, DbError *error, QString *safetyCopy)
{
    if (safetyCopy)
        safetyCopy->clear();
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        std::shared_ptr<DbConnection> live =
            DbConnection::open(path, DbConnection::OpenMode::Existing, error);
        return live && restore(*live, source, error, safetyCopy);
    }
    if (!checkBackup(source, error))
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
        !backup(*from, path, &reason, Check::Quick, Naming::KeepExisting, &written))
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
    RemoveLeftoverParts(folder.path());
    if (!QFileInfo::exists(todays) &&
        !backup(live, todays, error, Check::Quick, Naming::KeepExisting, made))
        return false;
    // The names sort by date; the oldest go.
    const QStringList automatic =
        folder.entryList({prefix + u'*' + Extension}, QDir::Files, QDir::Name | QDir::Reversed);
    for (qsizetype i = KeepAutomatic; i < automatic.size(); ++i)
        QFile::remove(folder.filePath(automatic[i]));
    return true;
}

} // namespace Backup
