#include "DatabaseLocation.h"

#include "CounterLink.h"
#include "DbConnection.h"
#include "Desktop.h"
#include "Messages.h"
#include "Session.h"
#include "Settings.h"
#include "clsCurrentDb.h"

#include <memory>

namespace {

QString sampleNetworkPath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\fileserver\\share\\Data.mdb");
#else
    return QStringLiteral("/mnt/fileserver/share/Data.mdb");
#endif
}

enum class EmptyAnswer { EndsTheProgram, GoesBack };

// Asks until the answer names a file that may be opened as a database, telling
// why each other answer was refused and proposing it again. An empty answer
// gives the empty text, after ending the process through the desktop seam
// when so asked.
QString askForDatabasePath(QString value, EmptyAnswer empty)
{
    for (;;) {
        if (value.isEmpty())
            value = sampleNetworkPath();
        const QString answer =
            Desktop::instance()
                .inputBox(QStringLiteral("程序同一目录下没有对应数据库,请输入数据位置!"),
                          u'-' + YearTag(), value)
                .trimmed();
        if (answer.isEmpty()) {
            if (empty == EmptyAnswer::EndsTheProgram)
                Desktop::instance().endProcess(0);
            return QString();
        }
        const DbError problem = DbConnection::checkFile(answer);
        if (!problem.isError())
            return answer;
        ShowMessage(problem.message + QStringLiteral("请重新输入。"), Desktop::Information);
        value = answer;
    }
}

// Opens target (a file or a server) until it opens, or is not busy, or the
// person gives up waiting for the program that holds it.
std::unique_ptr<clsCurrentDb> openRetryingWhileBusy(const QString &target)
{
    for (;;) {
        auto db = std::make_unique<clsCurrentDb>(target);
        if (db->isOpen() || db->lastError().kind != DbError::Busy ||
            !AskRetryBusy(db->lastError().message))
            return db;
    }
}

} // namespace

void TellSettingsNotices()
{
    for (const QString &notice : TakeSettingsNotices())
        ShowMessage(notice, Desktop::Information);
}

bool AskRetryBusy(const QString &reason)
{
    return ShowMessage(reason, Desktop::Question | Desktop::RetryCancel) == Desktop::Retry;
}

QString GetDatabasePath()
{
    const QString found = FindDatabasePath();
    TellSettingsNotices();
    if (!found.isEmpty())
        return found;
    const QString answer = askForDatabasePath(QString(), EmptyAnswer::EndsTheProgram);
    if (!answer.isEmpty())
        StoreDatabasePath(answer);
    return answer;
}

clsCurrentDb &OpenCurrentDb()
{
    // A shop with its data on a server names it in the settings; the file is
    // not looked for then. A server that cannot be reached is told, and the
    // next attempt (the login's) connects afresh; a counter with a local copy
    // goes on offline on it instead, the status bar saying so.
    const QString server = GetDatabaseServer();
    TellSettingsNotices();
    if (!server.isEmpty()) {
        std::unique_ptr<clsCurrentDb> db = openRetryingWhileBusy(server);
        const DbError error = db->lastError();
        SetCurrentDb(std::move(db));
        if (!CurrentDb().isOpen() && CounterLink::isUnreachable(error) &&
            CounterLink::instance().goOffline(error))
            return CurrentDb();
        if (!CurrentDb().isOpen() && error.kind != DbError::Busy)
            ShowMessage(error.message, Desktop::Information);
        return CurrentDb();
    }
    QString path = GetDatabasePath();
    if (path.isEmpty()) {
        // The process has been ended; with the tests' desktop it goes on closed.
        SetCurrentDb(std::make_unique<clsCurrentDb>(QString()));
        return CurrentDb();
    }
    for (bool asked = false;; asked = true) {
        std::unique_ptr<clsCurrentDb> db = openRetryingWhileBusy(path);
        const DbError error = db->lastError();
        if (db->isOpen() || error.kind == DbError::Busy) {
            if (db->isOpen() && asked)
                StoreDatabasePath(path);
            SetCurrentDb(std::move(db));
            return CurrentDb();
        }
        // The person learns which file could not be opened and why, and may
        // name the right one. Cancel goes back to what needed the database
        // (the login), whose next attempt locates and opens it afresh; the
        // connection stays closed and lastError() says why.
        ShowMessage(error.message, Desktop::Information);
        path = askForDatabasePath(path, EmptyAnswer::GoesBack);
        if (path.isEmpty()) {
            SetCurrentDb(std::move(db));
            return CurrentDb();
        }
    }
}
