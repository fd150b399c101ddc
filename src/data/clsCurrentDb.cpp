/*
 * Holds one live connection and runs statements through it, keeping the outcome in m_lastError so
 * that a caller tests a bool or a null pointer and then asks why. Both constructors lead to
 * openServer or openFile, or store an error when no place is found, and an opened connection has
 * to pass checkSchema before it is kept. Without m_connection, statements and transactions fail
 * with the NotOpen error. switchToCopy and switchToServer exchange m_connection between the server
 * and a local copy, and change m_server, m_onCopy and m_path along with it.
 */
#include "clsCurrentDb.h"

#include "Backup.h"
#include "DbConnection.h"
#include "Desktop.h"
#include "RecordSet.h"
#include "SchemaVersion.h"
#include "SecretText.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

const QString DatabaseFileName = QStringLiteral("Data.mdb");
// FindDatabasePath reads this key and StoreDatabasePath writes it; under another key the places
// already stored would no longer be found.
const QString PathKey = QStringLiteral("DataBaseFilePath");
const QString ServerKey = QStringLiteral("DataBaseServer");

bool isExistingFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// While another copy holds the file: the wait cursor, and the windows keep
// painting. Clicks and keys wait in the queue until the statement is done, so
// that nothing starts a second statement in the middle of this one.
void waitForFile(DbConnection::Wait wait)
{
    // A connection committing on a thread of its own leaves the cursor and
    // the painting to the windows' thread, which waits for it.
    if (!QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    switch (wait) {
    case DbConnection::Wait::Started:
    case DbConnection::Wait::Ended:
        // Without an installed desktop there is no cursor to change, and the wait goes on without
        // one.
        if (Desktop::isInstalled())
            Desktop::instance().showWaitCursor(wait == DbConnection::Wait::Started);
        break;
    case DbConnection::Wait::Pausing:
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        break;
    }
}

DbError notOpen()
{
    return DbError{DbError::NotOpen, QStringLiteral("数据库没有打开,不能执行这个操作。")};
}

} // namespace

QString FindDatabasePath()
{
    // The name is appended directly, so AppFolder() has to end with a separator. A file found here
    // wins over the stored path even when both exist.
    const QString candidate = AppFolder() + DatabaseFileName;
    if (isExistingFile(candidate))
        return candidate;
    const QString value = ReadIni(PathKey);
    if (!value.isEmpty() && QFileInfo::exists(value))
        return value;
    return QString();
}

void StoreDatabasePath(const QString &path)
{
    WriteIni(PathKey, path);
}

QString GetDatabaseServer()
{
    return ReadIni(ServerKey);
}

clsCurrentDb::clsCurrentDb()
{
    // A shop with its data on a server names it in the settings; the file is
    // not looked for then.
    const QString server = GetDatabaseServer();
    if (!server.isEmpty()) {
        // A named server that does not open is not replaced by a file: the object stays closed
        // with the server's error.
        openServer(server);
        return;
    }
    const QString path = FindDatabasePath();
    if (path.isEmpty()) {
        m_lastError =
            DbError{DbError::CannotOpen,
                    QStringLiteral("程序同一目录下没有数据库文件 %1,设置文件里也没有它的位置。")
                        .arg(QDir::toNativeSeparators(AppFolder() + DatabaseFileName))};
        return;
    }
    openFile(path);
}

clsCurrentDb::clsCurrentDb(const QString &path)
{
    if (DbConnection::isServerTarget(path))
        openServer(path);
    else
        openFile(path);
}

clsCurrentDb::~clsCurrentDb() = default;

void clsCurrentDb::openServer(const QString &target)
{
    // Kept before the attempt, so that serverTarget() and a later switchToServer know the server
    // even when this attempt fails.
    m_serverTarget = target;
    DbError error;
    m_connection =
        DbConnection::openServer(target, &error, DbConnection::DefaultBusyTimeoutMs, waitForFile);
    // A connection that the schema check turns down is dropped, so isOpen() is false while error
    // holds the reason.
    if (m_connection && !checkSchema(*m_connection, &error))
        m_connection.reset();
    // A connection string can carry a password and path() hands this text out, so the target is
    // masked.
    m_path = m_connection ? m_connection->path() : MaskPasswords(target);
    m_lastError = error;
}

void clsCurrentDb::openFile(const QString &path)
{
    // Set before opening, so that path() names the file that was tried even when it does not open.
    m_path = path;
    DbError error;
    m_connection = DbConnection::open(path, DbConnection::OpenMode::Existing, &error,
                                      DbConnection::DefaultBusyTimeoutMs, waitForFile);
    if (m_connection && !checkSchema(*m_connection, &error))
        m_connection.reset();
    m_lastError = error;
}

// Works on the connection passed in, not on m_connection, so that switchToCopy and switchToServer
// can check a candidate before it replaces the one in use.
bool clsCurrentDb::checkSchema(DbConnection &connection, DbError *error)
{
    SchemaVersion::FileVersion version;
    if (!SchemaVersion::read(connection, &version, error))
        return false;
    const QString refusal = SchemaVersion::refusal(version, connection.path());
    if (!refusal.isEmpty())
        return SetDbError(error, DbError::CannotOpen, refusal);
    if (version.kind != SchemaVersion::FileKind::Older)
        return true;
    DbError reason;
    // The program cannot copy a server's database; each step is one
    // transaction there, its tables included, so a failed step changes nothing.
    if (!connection.canCopyFile()) {
        if (SchemaVersion::upgrade(connection, &reason))
            return true;
        return SetDbError(error, DbError::CannotOpen,
                          QStringLiteral("数据库服务器 %1 上的数据库是旧版本的(数据格式第 %2 版),"
                                         "升级没有成功(%3)。失败的那一步没有改动数据库;"
                                         "升级要用数据库所有者的登录。")
                              .arg(connection.path())
                              .arg(version.version)
                              .arg(reason.message));
    }
    // A file of an older version is kept as it was before it is changed.
    QString before;
    // For version 3 the label in the proposed name is 升级前-第3版. A failed backup returns here,
    // before upgrade has touched the file; a successful one leaves its path in before, which the
    // message of a failed upgrade shows.
    if (!Backup::backup(connection,
                        Backup::proposedPath(connection.path(), QDateTime::currentDateTime(),
                                             QStringLiteral("升级前-第%1版").arg(version.version)),
                        &reason, Backup::Check::Verified, Backup::Naming::NextFree, &before))
        return SetDbError(
            error, DbError::CannotOpen,
            QStringLiteral("数据库文件 %1 是旧版本的,升级前要先备份它,但是备份没有成功,"
                           "文件没有被改动。%2")
                .arg(QDir::toNativeSeparators(connection.path()), reason.message));
    if (!SchemaVersion::upgrade(connection, &reason))
        return SetDbError(error, DbError::CannotOpen,
                          QStringLiteral("数据库文件 %1 升级没有成功(%2)。升级前的备份在 %3。")
                              .arg(QDir::toNativeSeparators(connection.path()), reason.message,
                                   QDir::toNativeSeparators(before)));
    return true;
}

bool clsCurrentDb::isOpen() const
{
    return m_connection != nullptr;
}

QString clsCurrentDb::path() const
{
    return m_path;
}

QString clsCurrentDb::CleanStatement(const QString &sql)
{
    // " DELETE FROM t; " becomes "DELETE FROM t". A ";" inside a quoted literal is removed too, so
    // a value that may contain one has to be passed in params.
    return sql.trimmed().remove(u';');
}

std::unique_ptr<RecordSet> clsCurrentDb::OpenRecordset(const QString &sql, CursorType, LockType,
                                                       const QVariantList &params)
{
    if (!m_connection) {
        m_lastError = notOpen();
        return nullptr;
    }
    return RecordSet::open(*m_connection, CleanStatement(sql), params, &m_lastError);
}

bool clsCurrentDb::ExeSql(const QString &sql, const QVariantList &params)
{
    if (!m_connection) {
        m_lastError = notOpen();
        return false;
    }
    // Cleared first, so that a success does not leave the error of an earlier statement behind.
    m_lastError = DbError();
    qint64 changes = 0;
    if (!m_connection->exec(CleanStatement(sql), params, &m_lastError, &changes))
        return false;
    // Reached only after success; a failed statement leaves the earlier count in place.
    m_changedRows = changes;
    return true;
}

qint64 clsCurrentDb::changedRows() const
{
    return m_changedRows;
}

bool clsCurrentDb::transaction(const std::function<bool()> &work)
{
    // The lambda takes a DbError pointer, which selects the other overload; without that parameter
    // this call would recurse into itself.
    return transaction([&](DbError *) { return work(); });
}

bool clsCurrentDb::transaction(const std::function<bool(DbError *)> &work)
{
    if (!m_connection) {
        m_lastError = notOpen();
        return false;
    }
    // Statements inside work write m_lastError while it runs, so the transaction's own result is
    // collected apart and replaces theirs at the end.
    DbError error;
    const bool ok = m_connection->transaction(work, &error);
    m_lastError = error;
    return ok;
}

void clsCurrentDb::setBusyTimeout(int milliseconds)
{
    // Reaches only the connection in use; one opened later by a switch starts with
    // DefaultBusyTimeoutMs again.
    if (m_connection)
        m_connection->setBusyTimeout(milliseconds);
}

DbError clsCurrentDb::lastError() const
{
    return m_lastError;
}

DbConnection *clsCurrentDb::connection() const
{
    // The pointer is borrowed, and a switch puts another connection in its place, so it should be
    // fetched anew rather than kept.
    return m_connection.get();
}

std::shared_ptr<DbConnection> clsCurrentDb::serverConnection() const
{
    // On the copy m_connection is the local file, so the server's connection has to come from
    // m_server.
    if (m_onCopy)
        return m_server;
    return m_serverTarget.isEmpty() ? nullptr : m_connection;
}

bool clsCurrentDb::switchToCopy(const QString &copyPath, DbError *error)
{
    if (m_onCopy)
        return true;
    std::shared_ptr<DbConnection> copy =
        DbConnection::open(copyPath, DbConnection::OpenMode::Existing, error,
                           DbConnection::DefaultBusyTimeoutMs, waitForFile);
    // No member has changed yet, so a failure leaves the object as it was.
    if (!copy || !checkSchema(*copy, error))
        return false;
    const DbError offline{DbError::Offline, OfflineText()};
    // Writes are refused only after checkSchema, because upgrading an older copy has to write to
    // it.
    copy->refuse(DbConnection::Refusal::Writes, offline);
    // m_server stays null when the server never opened; switchToServer then connects anew from
    // m_serverTarget.
    m_server = std::move(m_connection);
    if (m_server)
        m_server->refuse(DbConnection::Refusal::Everything, offline);
    m_connection = std::move(copy);
    m_onCopy = true;
    m_path = copyPath;
    m_lastError = DbError();
    return true;
}

bool clsCurrentDb::switchToServer(DbError *error)
{
    if (!m_onCopy)
        return true;
    std::shared_ptr<DbConnection> server = m_server;
    if (server) {
        // The kept connection passed checkSchema when it was opened, so it only has to stop
        // refusing.
        server->refuse(DbConnection::Refusal::Nothing);
    } else {
        server = DbConnection::openServer(m_serverTarget, error, DbConnection::DefaultBusyTimeoutMs,
                                          waitForFile);
        if (server && !checkSchema(*server, error))
            server.reset();
        if (!server)
            return false;
    }
    // The copy is let go only once a server connection is in hand; the failure above returns with
    // the object still on the copy.
    m_connection = std::move(server);
    m_server.reset();
    m_onCopy = false;
    m_path = m_connection->path();
    m_lastError = DbError();
    return true;
}
