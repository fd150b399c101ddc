#pragma once

#include "DbError.h"
#include "backends/DbBackend.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class DbConnection;

// One prepared statement of a DbConnection. Destroying it resets it at once, so
// it never holds a lock on the file, and gives it back to the connection's
// cache. Move-only; it must not outlive its connection.
class DbStatement
{
public:
    enum StepResult { Row, Done, Failed };

    DbStatement() = default;
    DbStatement(DbStatement &&other) noexcept;
    DbStatement &operator=(DbStatement &&other) noexcept;
    ~DbStatement();

    bool isValid() const { return m_statement != nullptr; }

    // Binds values to the placeholders in order; see DbConnection for how each
    // type is stored.
    bool bind(const QVariantList &values, DbError *error);
    StepResult step(DbError *error);
    // Steps to the end of a statement that returns no rows.
    bool run(DbError *error);
    // Releases the statement's read lock and its bindings; it can be stepped again.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // The table and column a result column comes from; empty for an expression.
    QString tableName(int column) const;
    QString originName(int column) const;
    QByteArray declaredType(int column) const;

    // The cell of the current row.
    DbCell cell(int column) const;
    // The cells of the given columns of the current row, into out.
    void cells(const int *columns, int count, DbCell *out) const
    {
        m_statement->cells(columns, count, out);
    }
    // The cell as the engine holds it: null, qint64, double, QString or QByteArray.
    QVariant rawValue(int column) const;

private:
    friend class DbConnection;
    DbStatement(DbConnection *connection, DbBackendStatement *statement);
    void release();

    DbConnection *m_connection = nullptr;
    DbBackendStatement *m_statement = nullptr;
};

// Steps through the statement's rows, calling row() on each one while it is
// the current row. row() returns false to stop with a failure, having set
// *error. True once every row is read; false when a step fails or row() does.
template<typename Fn> bool ForEachRow(DbStatement &statement, DbError *error, Fn &&row)
{
    for (;;) {
        switch (statement.step(error)) {
        case DbStatement::Failed:
            return false;
        case DbStatement::Done:
            return true;
        case DbStatement::Row:
            break;
        }
        if (!row())
            return false;
    }
}

// One connection to the database: an SQLite file (open) or a PostgreSQL server
// (openServer), each a DbBackend. Here is what both share: prepared
// statements with bound values, stepping, the wait for another copy that
// holds the data, and all-or-nothing transactions that stop at the first
// failure. Every failure is a DbError with the engine's exact code mapped to
// the program's words; nothing here shows a dialog. Where the engines spell a
// statement differently, the statement asks the connection's hooks
// (quotedName, exactComparison, calendarDay) or the capabilities (canCopyFile,
// supportsCopyIn).
//
// Bound values: null → NULL, bool → 0/1, integers → INTEGER, Currency → INTEGER
// of ten-thousandths, double → REAL, QDateTime → local 'YYYY-MM-DD HH:MM:SS',
// QDate → that day at midnight, QString → TEXT, QByteArray → BLOB.
class DbConnection : public std::enable_shared_from_this<DbConnection>
{
public:
    using OpenMode = DbOpenMode;
    // How long one operation waits in all for another copy that holds the
    // file: a statement outside a transaction, or a whole transaction with
    // every attempt of it. Short, since the person waits too.
    static constexpr int DefaultBusyTimeoutMs = 3000;

    // What the connection tells while it waits for the file: Started once, then
    // Pausing every few milliseconds (where the interface repaints), then Ended
    // when the operation is over. No statement of this connection may run from
    // the handler; one that tries fails as busy.
    enum class Wait { Started, Pausing, Ended };
    using WaitHandler = std::function<void(Wait)>;

    // waitHandler is told of every wait for the file, the first reads included.
    // What open() with OpenMode::Existing finds wrong with the file before the
    // engine touches it (missing, a folder, unreadable, read-only, an old Jet
    // file, not a database); no error when it may be opened.
    static DbError checkFile(const QString &path);
    static std::shared_ptr<DbConnection> open(const QString &path, OpenMode mode, DbError *error,
                                              int busyTimeoutMs = DefaultBusyTimeoutMs,
                                              WaitHandler waitHandler = {});
    // A connection to a PostgreSQL server: target is a libpq connection
    // string or the name of a service in the service file (the password
    // comes from libpq's password file). Busy waits for a row another copy
    // holds are bounded by the same timeout.
    static std::shared_ptr<DbConnection> openServer(const QString &target, DbError *error,
                                                    int busyTimeoutMs = DefaultBusyTimeoutMs,
                                                    WaitHandler waitHandler = {});
    // Whether a text names a server rather than a file: a libpq connection
    // string (host=, service=, dbname=, …) or a postgresql:// address.
    static bool isServerTarget(const QString &target);
    // How long, in seconds, a server connection waits for a server that does
    // not answer (the connect, and a connection whose server went silent):
    // the setting ServerTimeout, 3 when it is absent or no number, kept
    // within 1..60. openServer() reads it for each connection it makes; it is
    // then fixed for that connection, reconnects included.
    static int serverTimeoutSeconds();
    static constexpr int DefaultServerTimeoutSeconds = 3;
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    // The file's path, or the server's connection text without a password.
    QString path() const { return m_path; }
    // The data is a file of the program's own: copyTo() and checkIntegrity()
    // work on it (a server is backed up and kept whole by its own tools).
    bool canCopyFile() const { return m_backend && m_backend->canCopyFile(); }
    // copyIntoServer() streams rows into a table.
    bool supportsCopyIn() const { return m_backend && m_backend->supportsCopyIn(); }
    // Which statements to run where the two engines' statements differ.
    SqlDialect dialect() const { return m_backend->dialect(); }
    // A table or column name quoted as this engine reads it.
    QString quotedName(const QString &name) const { return m_backend->quotedName(name); }
    // The comparison of a quoted column with the next placeholder, exact to
    // the letter case and true when both are null.
    QString exactComparison(const QString &column) const
    {
        return m_backend->exactComparison(column);
    }
    // The calendar day of a quoted date column as the text yyyy-MM-dd.
    QString calendarDay(const QString &column) const { return m_backend->calendarDay(column); }

    // Makes a statement of this connection that waits for the server return
    // at once as Unreachable, and the connection count as lost: the next
    // statement outside a transaction connects again, one inside a
    // transaction fails it. The only call that another thread may make
    // while the connection's own thread uses it (a watcher that has found
    // the server gone); the caller keeps the connection alive meanwhile (a
    // shared_ptr). A file has no server to lose: nothing happens there, and
    // its waits for another copy end with the busy timeout.
    void cutOff();

    // What the connection turns down at once, without running it, with why:
    // nothing, its writes (exec, insert, transaction, copyIntoServer), or
    // every statement. A counter's local copy refuses writes while the
    // counter works offline, and the server's connection everything.
    enum class Refusal { Nothing, Writes, Everything };
    void refuse(Refusal what, const DbError &why = {});

    // The longest wait of one operation (see DefaultBusyTimeoutMs).
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return m_busyTimeoutMs; }
    void setWaitHandler(WaitHandler handler) { m_waitHandler = std::move(handler); }

    // Compiles one statement. A text holding more than one statement is refused.
    // The last CacheSize texts stay compiled; when a new one comes, the one
    // least recently used makes room.
    DbStatement prepare(const QString &sql, DbError *error);
    static constexpr int CacheSize = DbStatementCacheSize;
    // Whether the text is kept compiled; for tests.
    bool isCached(const QString &sql) const;
    // Prepares, binds and runs a statement that returns no rows; *changes gets
    // the number of rows it changed.
    bool exec(const QString &sql, const QVariantList &params, DbError *error,
              qint64 *changes = nullptr);
    // Runs an INSERT that ends with RETURNING and its new row's key (ID, or
    // rowid for a table without a key) and gives that key in *key: the row
    // and its key in one round trip, where lastInsertId() on a server asks
    // the server again.
    bool insert(const QString &sql, const QVariantList &params, qint64 *key, DbError *error);
    qint64 lastInsertId() const;
    qint64 changes() const;

    // Writes many rows into one table of a server in one stream (COPY … FROM
    // STDIN), far faster than a statement for each row. next fills the values
    // of the next row, in the order of columns and bound as bind() binds
    // them, and returns 1, or 0 after the last row, or -1 when the rows cannot
    // be read (nothing of the stream is kept then; the caller has the reason).
    // Meant for a transaction: a value the table refuses fails it whole.
    using RowSource = DbBackend::RowSource;
    bool copyIntoServer(const QString &table, const QStringList &columns, const RowSource &next,
                        DbError *error);

    // Runs work inside BEGIN IMMEDIATE ... COMMIT. When work returns false, or
    // any statement inside fails, everything is rolled back; once a statement
    // has failed no further statement runs on this connection until the
    // transaction ends. When the file is busy the whole transaction, work
    // included, is run again (three times on a file, twenty on a server), then reported
    // as Busy; all attempts share one wait. On a server, a transaction whose
    // connection was lost fails and is never continued on a new connection;
    // a connection lost during the COMMIT is resolved by asking the server
    // whether it kept the transaction, and fails as Uncertain when the server
    // cannot say. Nested calls run work inside the outer transaction.
    bool transaction(const std::function<bool(DbError *)> &work, DbError *error);
    bool inTransaction() const { return m_transactionDepth > 0; }

    // Copies the whole database into destination with the engine's online
    // backup: one consistent state of this file, also while other copies write
    // to it, written to destination as one all-or-nothing transaction (an
    // interrupted copy leaves destination as it was). Waits up to the busy
    // timeout for either file. Neither connection may be in a transaction.
    // beforeCommit, when given, runs once every page but the last is in
    // destination, before the copy commits; false from it stops the copy and
    // leaves destination as it was. The copy is then not taken in one read of
    // this file, so nobody may write to it meanwhile.
    bool copyTo(DbConnection &destination, DbError *error,
                const std::function<bool()> &beforeCommit = {});
    // Writes the file's bytes as they are on the disk over the file at
    // destination, through the engine's own handle of the file, so that
    // every lock this process holds on it stays. A consistent copy only
    // while this connection holds the write lock (after BEGIN IMMEDIATE):
    // nobody changes the file then, and the journal of a save a kill stopped
    // has been played back. The copy is not synced.
    bool copyFileBytes(const QString &destination, DbError *error);
    // PRAGMA integrity_check, or with quick the engine's quick_check, which
    // proves every page and record whole but does not compare each index with
    // its table (a twentieth of the time on a large file); the first problem
    // reported becomes the error.
    bool checkIntegrity(DbError *error, bool quick = false);

    // A bound date, date and time or text as both engines store it (see
    // DbBackend::storedText).
    static bool storedText(const QVariant &value, QByteArray *text, DbError *error)
    {
        return DbBackend::storedText(value, text, error);
    }

private:
    friend class DbStatement;
    // Marks one operation; the wait for a busy file lasts as long as the
    // outermost one and ends with it.
    class Operation
    {
    public:
        explicit Operation(DbConnection *connection);
        ~Operation();
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        DbConnection *m_connection;
    };

    DbConnection() = default;
    // The backend's Pausing while the file is busy: false once the wait has
    // lasted the busy timeout.
    bool waitWhileBusy();
    // Starts the wait's clock and tells the handler, once per operation.
    void startWaiting();
    // Tells the handler, which may not run a statement meanwhile.
    void tell(Wait wait);
    bool waitExpired() const;
    // True, with a Busy error, for a statement started from the wait handler.
    bool refuseWhileWaiting(DbError *error);
    bool refuseAfterFailure(DbError *error) const;
    bool refused(Refusal what, DbError *error) const;
    // Inside a transaction, the first failure is kept: nothing more runs, and
    // the transaction reports it.
    void noteFailure(const DbError &failure);

    std::unique_ptr<DbBackend> m_backend;
    Refusal m_refusal = Refusal::Nothing;
    DbError m_refusalReason;
    QString m_path;
    int m_busyTimeoutMs = DefaultBusyTimeoutMs;
    int m_transactionDepth = 0;
    DbError m_transactionFailure;
    WaitHandler m_waitHandler;
    int m_operationDepth = 0;
    bool m_inWaitHandler = false;
    QElapsedTimer m_waitClock; // valid while the current operation waits
};
