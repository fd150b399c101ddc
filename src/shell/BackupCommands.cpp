#include "BackupCommands.h"

#include "AppLifecycle.h"
#include "AuditTrail.h"
#include "Backup.h"
#include "DbConnection.h"
#include "Desktop.h"
#include "FormServices.h"
#include "Messages.h"
#include "Permission.h"
#include "Session.h"
#include "StockLedger.h"
#include "UserRights.h"
#include "WriteWorkbook.h"
#include "clsCurrentDb.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProgressDialog>
#include <QSaveFile>
#include <QThread>

#include <functional>

namespace {

const QString FileFilter = QStringLiteral("数据库文件 (*.mdb);;所有文件 (*)");

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

using WorkBeside = std::function<bool(DbConnection &, DbError *)>;

struct BesideOutcome
{
    bool ok = false;
    DbError reason;
};

// A thread, not yet started, that opens a connection of its own to the
// database file and runs work on it: SQLite connections are not shared across
// threads. outcome says how the work ended once the thread has finished.
QThread *threadBeside(const WorkBeside &work, const std::shared_ptr<BesideOutcome> &outcome)
{
    return QThread::create([path = CurrentDb().path(), work, outcome] {
        std::shared_ptr<DbConnection> connection =
            DbConnection::open(path, DbConnection::OpenMode::Existing, &outcome->reason);
        outcome->ok = connection && work(*connection, &outcome->reason);
    });
}

// Runs work beside the interface thread, while a progress window says what is
// going on and the interface thread keeps painting.
bool runBeside(const QString &label, const WorkBeside &work, DbError *error)
{
    const auto outcome = std::make_shared<BesideOutcome>();
    QThread *thread = threadBeside(work, outcome);
    QProgressDialog progress(label, QString(), 0, 0, QApplication::activeWindow());
    progress.setWindowTitle(u'-' + YearTag());
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(300);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    delete thread;
    if (error)
        *error = outcome->reason;
    return outcome->ok;
}

// A shop's data on a server is backed up by the server's own tools; the
// program's copies are of a file.
bool refusedOnServer()
{
    if (!CurrentDb().connection() || CurrentDb().connection()->canCopyFile())
        return false;
    ShowMessage(QStringLiteral("数据在数据库服务器 %1 上,请用服务器的备份工具(例如 pg_dump)"
                               "备份和恢复。")
                    .arg(CurrentDb().path()),
                Desktop::Information);
    return true;
}

} // namespace

void BackupDatabase()
{
    // Offline the database in use is the counter's local copy, a cache of
    // the server's data: backed up or restored it would pass for the shop's.
    if (WaitsForServer())
        return;
    if (!CurrentDb().isOpen()) {
        ShowMessage(CurrentDb().lastError().message, Desktop::Information);
        return;
    }
    if (refusedOnServer())
        return;
    const QString proposed = Backup::proposedPath(CurrentDb().path(), QDateTime::currentDateTime());
    const QString destination = Desktop::instance().chooseFile(
        Desktop::SaveFile, QStringLiteral("备份数据库-") + YearTag(), proposed, FileFilter);
    if (destination.isEmpty())
        return;
    // The person may have been demoted while the file dialog was open: the
    // rights are read again where the copy is made.
    const LoggedInUser who = CurrentLoggedInUser();
    // The proposed name never replaces a copy another counter made in the
    // same second; a file the person picked is replaced, as the dialog asked.
    const Backup::Naming naming =
        QFileInfo(destination).absoluteFilePath() == QFileInfo(proposed).absoluteFilePath()
            ? Backup::Naming::NextFree
            : Backup::Naming::Replace;
    DbError error;
    QString written;
    if (!runBeside(
            QStringLiteral("正在备份数据库…"),
            [&](DbConnection &live, DbError *err) {
                return RequirePermission(live, who, 100, err) &&
                       Backup::backup(live, destination, err, Backup::Check::Verified, naming,
                                      &written);
            },
            &error)) {
        if (!TellIfSignedOut(error))
            ShowMessage(error.message, Desktop::Information);
        return;
    }
    ShowMessage(QStringLiteral("数据库已经备份到 %1,备份是完整的。").arg(shown(written)),
                Desktop::Information);
}

bool RestoreDatabase(const std::function<bool()> &closeWindows)
{
    if (WaitsForServer())
        return false;
    if (!CurrentDb().isOpen()) {
        ShowMessage(CurrentDb().lastError().message, Desktop::Information);
        return false;
    }
    if (refusedOnServer())
        return false;
    const QString live = CurrentDb().path();
    const QString source =
        Desktop::instance().chooseFile(Desktop::OpenFile, QStringLiteral("恢复数据库-") + YearTag(),
                                       Backup::defaultFolder(live), FileFilter);
    if (source.isEmpty())
        return false;
    if (ShowMessage(QStringLiteral("要用备份 %1 代替现在的数据库 %2 吗?\r\n"
                                   "现在的数据库会先备份到 %3。恢复以后程序重新启动。\r\n"
                                   "请先关闭其他电脑上的本程序。")
                        .arg(shown(source), shown(live), shown(Backup::defaultFolder(live))),
                    Desktop::OkCancel | Desktop::Question | Desktop::DefaultButton2) != Desktop::Ok)
        return false;
    // Only now, so that a cancelled restore leaves the person's screens open.
    if (!closeWindows())
        return false;
    const LoggedInUser who = CurrentLoggedInUser();
    DbError error;
    QString safety;
    if (!runBeside(
            QStringLiteral("正在恢复数据库…"),
            [&](DbConnection &db, DbError *err) {
                return RequirePermission(db, who, 100, err) &&
                       Backup::restore(db, source, err, &safety);
            },
            &error)) {
        if (!TellIfSignedOut(error))
            ShowMessage(error.message, Desktop::Information);
        return false;
    }
    ShowMessage(
        QStringLiteral("数据库已经用 %1 恢复。恢复前的数据库备份在 %2。\r\n程序现在重新启动。")
            .arg(shown(source), shown(safety)),
        Desktop::Information);
    LoginAgain();
    return true;
}

namespace {
int g_dailyBackupsRunning = 0;
bool g_dailyBackupEnabled = true;

// What the daily check of the stock ledger found, kept beside the backups
// until an administrator has been told: a clerk's login may run the check.
QString ledgerFindingPath(const QString &database)
{
    return QDir(Backup::defaultFolder(database)).filePath(QStringLiteral("库存核对不符.txt"));
}

// The check of the day, on the backup's own connection once the copy is made:
// every book whose movements do not add up to its stock. A clean ledger
// takes away what an earlier check found.
void checkLedger(DbConnection &live, const QString &finding)
{
    QList<StockLedger::Discrepancy> found;
    DbError error;
    QStringList lines;
    if (!StockLedger::FindDiscrepancies(live, &found, &error))
        lines << QStringLiteral("今天的库存核对没有完成:") + error.message;
    constexpr qsizetype Listed = 20;
    for (qsizetype i = 0; i < found.size() && i < Listed; ++i)
        lines << StockLedger::describe(found[i]);
    if (found.size() > Listed)
        lines << QStringLiteral("……");
    if (!found.isEmpty())
        lines << StockLedger::discrepancySummary(found.size());
    if (lines.isEmpty()) {
        QFile::remove(finding);
        return;
    }
    QSaveFile file(finding);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(lines.join(QStringLiteral("\r\n")).toUtf8());
        file.commit();
    }
}

// At an administrator's login: what the last check found, once.
void tellLedgerFinding(const QString &finding)
{
    QFile file(finding);
    if (!file.exists() || !PermissionGranted(100) || !file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    QFile::remove(finding);
    ShowMessage(QStringLiteral("每日库存核对发现问题,请检查这些书的库存"
                               "(vellomar-db check 可以再核对一次):\r\n") +
                    text,
                Desktop::Information);
}
} // namespace

bool DailyBackupRunning()
{
    return g_dailyBackupsRunning > 0;
}

void SetDailyBackupEnabledForTesting(bool enabled)
{
    g_dailyBackupEnabled = enabled;
}

void DailyBackup(QObject *window)
{
    // What exports stopped by a kill left; the backups' part files go in
    // the daily backup's own step.
    RemoveLeftoverExports();
    // Offline there is only the local copy, which is no backup of the shop's.
    if (!g_dailyBackupEnabled || !HasCurrentDb() || !CurrentDb().isOpen() || CurrentDb().isOnCopy())
        return;
    // The trail of changes loses its records older than the months kept:
    // in a file after the day's copy, so that the copy still holds them; a
    // server's data is copied by the server's tools, and the few old records
    // go at once (one statement on the index of their time).
    const int keepMonths = AuditTrail::KeepMonths();
    if (!CurrentDb().connection()->canCopyFile()) {
        DbError error;
        if (!AuditTrail::Purge(*CurrentDb().connection(), keepMonths, QDateTime::currentDateTime(),
                               nullptr, &error))
            ShowMessage(QStringLiteral("旧的操作记录没有删除,请告诉管理员。\r\n") + error.message,
                        Desktop::Information);
        return;
    }
    // In the background, without a progress window: the person starts work
    // at once and hears of the copy only when it failed.
    const QString finding = ledgerFindingPath(CurrentDb().path());
    tellLedgerFinding(finding);
    const auto outcome = std::make_shared<BesideOutcome>();
    QThread *thread = threadBeside(
        [finding, keepMonths](DbConnection &live, DbError *error) {
            QString made;
            if (!Backup::dailyBackup(live, QDate::currentDate(), &made, error))
                return false;
            // Once a day, with the day's copy.
            if (!made.isEmpty())
                checkLedger(live, finding);
            return AuditTrail::Purge(live, keepMonths, QDateTime::currentDateTime(), nullptr,
                                     error);
        },
        outcome);
    ++g_dailyBackupsRunning;
    // A copy that ends after its window has gone (the program is ending, or
    // the session) tells nobody: there is no one left to read it.
    QObject::connect(
        thread, &QThread::finished, qApp, [thread, outcome, finding, told = QPointer(window)] {
            thread->deleteLater();
            --g_dailyBackupsRunning;
            if (!outcome->ok && told)
                ShowMessage(QStringLiteral("今天的自动备份没有成功,请告诉管理员。\r\n") +
                                outcome->reason.message,
                            Desktop::Information);
            else if (told)
                tellLedgerFinding(finding);
        });
    thread->start(QThread::LowPriority);
}
