#pragma once

#include "DbError.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class DbConnection;
class RecordSet;

enum class CursorType { Keyset };
enum class LockType { Optimistic };

// Where the database file is, as far as it can be found without asking:
// Data.mdb in the program folder, else the path kept in the settings file
// when something is there (a folder or a text file too, so that opening it
// tells what is wrong with it). Empty when the person must be asked.
QString FindDatabasePath();
// Keeps path in the settings file as the database's place, once a file the
// person named has opened.
void StoreDatabasePath(const QString &path);
// The PostgreSQL server of the shop (settings key DataBaseServer: a libpq
// connection string or a service name); empty when the data is in a file.
QString GetDatabaseServer();

// The one connection of the process (see CurrentDb()). It never asks the
// person anything: what cannot be opened leaves it closed, lastError() says
// why, and every later statement fails with DbError::NotOpen. The start-up
// (in the shell) asks for another place and tells the reasons.
class clsCurrentDb
{
public:
    // Opens the server named in the settings, else the file FindDatabasePath()
    // finds; closed, with DbError::CannotOpen, when there is none.
    clsCurrentDb();
    // Opens the file at path, or the server a connection string names (see
    // DbConnection::isServerTarget). A file that is busy or locked by another
    // program fails with DbError::Busy, and may be tried again.
    // Values are bound as DbConnection describes: pass money as Currency and
    // dates as QDateTime or QDate, so that they compare with what is stored.
    explicit clsCurrentDb(const QString &path);
    ~clsCurrentDb();
    clsCurrentDb(const clsCurrentDb &) = delete;
    clsCurrentDb &operator=(const clsCurrentDb &) = delete;

    bool isOpen() const;
    QString path() const;

    // A complete client-side snapshot of the query, every params value bound in
    // order. The statement text is trimmed and every ";" is removed from it
    // (never from the values). nullptr when the query fails: see lastError().
    std::unique_ptr<RecordSet> OpenRecordset(const QString &sql,
                                             CursorType cursor = CursorType::Keyset,
                                             LockType lock = LockType::Optimistic,
                                             const QVariantList &params = {});
    // Runs a statement that returns no rows; false when it fails.
    bool ExeSql(const QString &sql, const QVariantList &params = {});
    // How many rows the last successful ExeSql inserted, changed or deleted.
    qint64 changedRows() const;

    // Runs work as one all-or-nothing transaction (BEGIN IMMEDIATE): it commits
    // only when work returns true and no statement inside failed. After a
    // statement inside has failed, every further OpenRecordset and ExeSql of the
    // transaction fails at once without running. When the file is busy the
    // whole of work is run again, a bounded number of times. False when
    // nothing was committed; lastError() says why (no error when work itself
    // returned false without a failing statement).
    bool transaction(const std::function<bool()> &work);
    // The same for work that can decline with a reason of its own: it fills
    // *error (DbError::Refused and the message) and returns false, and
    // lastError() then gives that reason. The work may run more than once when
    // the file is busy, so it must rebuild whatever it hands out on each run.
    bool transaction(const std::function<bool(DbError *)> &work);

    // How long one statement, or one transaction with all its attempts, waits
    // in all for another copy that holds the file (a few seconds by default).
    // Meanwhile the windows keep painting and the desktop shows the wait
    // cursor; the person's clicks and keys wait until the statement is done.
    void setBusyTimeout(int milliseconds);

    // The statement text as it runs: trimmed, every ";" removed.
    static QString CleanStatement(const QString &sql);

    // Why the last OpenRecordset or ExeSql failed (or why opening failed).
    DbError lastError() const;

    // The connection under this object, for the classes that take one
    // explicitly. Null while closed.
    DbConnection *connection() const;

    // A counter of a shop whose data is on a server goes on over its local
    // copy at copyPath while the server cannot be reached: this same object,
    // read only. Reads work; every write (ExeSql, transaction, a record set's
    // save) fails at once with DbError::Offline and OfflineText(). The
    // server's connection is kept meanwhile, refusing everything, for the
    // record sets read from it before. False, with the reason, when the copy
    // cannot be opened; the object then stays as it was.
    bool switchToCopy(const QString &copyPath, DbError *error);
    // Back onto the server: the connection kept (which connects again at its
    // next statement), else a new one to the server this object was made
    // for. False, with the reason, when the server does not open; the
    // object stays on the copy then.
    bool switchToServer(DbError *error);
    bool isOnCopy() const { return m_onCopy; }
    // The server this object was made for (also when it could not be
    // reached); empty for a file.
    QString serverTarget() const { return m_serverTarget; }
    // The server's connection, in use or kept while on the copy; null for a
    // file, or when the server never opened.
    std::shared_ptr<DbConnection> serverConnection() const;

private:
    void openFile(const QString &path);
    void openServer(const QString &target);
    // Refuses a file that is not this program's or is newer; upgrades an older
    // one after backing it up.
    static bool checkSchema(DbConnection &connection, DbError *error);

    std::shared_ptr<DbConnection> m_connection;
    // While on the local copy: the server's connection, refusing everything.
    std::shared_ptr<DbConnection> m_server;
    QString m_serverTarget;
    bool m_onCopy = false;
    QString m_path;
    DbError m_lastError;
    qint64 m_changedRows = 0;
};
