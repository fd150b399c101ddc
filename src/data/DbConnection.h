#pragma once

#include "DbError.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Pg {
class Backend;
struct Prepared;
} // namespace Pg

class DbConnection;

// One cell of a result row as the engine holds it: its storage class and its
// value. bytes are UTF-8 for Text, the raw bytes for Blob; they stay valid
// until the statement is stepped again or reset. CellDecoder turns a cell into
// the program's value for its column.
struct DbCell
{
    enum Type { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };
    Type type = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArrayView bytes;
};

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

    bool isValid() const { return m_stmt != nullptr || m_pg != nullptr; }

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
    // The cell as the engine holds it: null, qint64, double, QString or QByteArray.
    QVariant rawValue(int column) const;

private:
    friend class DbConnection;
    DbStatement(DbConnection *connection, sqlite3_stmt *stmt, bool cached);
    DbStatement(DbConnection *connection, Pg::Prepared *prepared);
    void release();

    DbConnection *m_connection = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    Pg::Prepared *m_pg = nullptr; // a statement on a server instead
    bool m_cached = false;
};

// The thin RAII wrapper over one SQLite connection, or over one connection to
// a PostgreSQL server (openServer): open with the program's settings, prepared
// statements with bound values, stepping, and all-or-nothing transactions.
// Every failure is a DbError with the engine's exact code mapped to the
// program's words; nothing here shows a dialog. Statement texts are written as
// for SQLite; on a server they are translated in one place (PgBackend).
//
// Bound values: null → NULL, bool → 0/1, integers → INTEGER, Currency → INTEGER
// of ten-thousandths, double → REAL, QDateTime → local 'YYYY-MM-DD HH:MM:SS',
// QDate → that day at midnight, QString → TEXT, QByteArray → BLOB.
class DbConnection : public std::enable_shared_from_this<DbConnection>
{
public:
    enum class OpenMode {
        Existing, // refuses a missing file, an old Jet file, a file that is no database
        Create,   // makes a new file; refuses one that exists
        ReadOnly, // an existing file, only read: a backup being checked; nothing is set in it
    };
    // How long one operation waits in all for another copy that holds the
    // file: a statement outside a transaction, or a whole transaction with
    // every attempt of it. Short, since the person waits too.
    static constexpr int DefaultBusyTimeoutMs = 3000;
    // How often a transaction that found the file busy is run again in whole,
    // within that one wait.
    static constexpr int TransactionAttempts = 3;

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
    // How often a transaction on a server is run again after a serialization
    // failure or a deadlock, which the server reports at once.
    static constexpr int ServerTransactionAttempts = 20;
    // Whether a text names a server rather than a file: a libpq connection
    // string (host=, service=, dbname=, …) or a postgresql:// address.
    static bool isServerTarget(const QString &target);
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    // The file's path, or the server's connection text without a password.
    QString path() const { return m_path; }
    bool isServer() const { return m_server != nullptr; }

    // The longest wait of one operation (see DefaultBusyTimeoutMs).
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return m_busyTimeoutMs; }
    void setWaitHandler(WaitHandler handler) { m_waitHandler = std::move(handler); }

    // Compiles one statement. A text holding more than one statement is refused.
    // The last CacheSize texts stay compiled; when a new one comes, the one
    // least recently used makes room.
    DbStatement prepare(const QString &sql, DbError *error);
    static constexpr int CacheSize = 32;
    // Whether the text is kept compiled; for tests.
    bool isCached(const QString &sql) const;
    // Prepares, binds and runs a statement that returns no rows; *changes gets
    // the number of rows it changed.
    bool exec(const QString &sql, const QVariantList &params, DbError *error,
              qint64 *changes = nullptr);
    qint64 lastInsertId() const;
    qint64 changes() const;

    // Writes many rows into one table of a server in one stream (COPY … FROM
    // STDIN), far faster than a statement for each row. next fills the values
    // of the next row, in the order of columns and bound as bind() binds
    // them, and returns 1, or 0 after the last row, or -1 when the rows cannot
    // be read (nothing of the stream is kept then; the caller has the reason).
    // Meant for a transaction: a value the table refuses fails it whole.
    using RowSource = std::function<int(QVariantList *row)>;
    bool copyIntoServer(const QString &table, const QStringList &columns, const RowSource &next,
                        DbError *error);

    // Runs work inside BEGIN IMMEDIATE ... COMMIT. When work returns false, or
    // any statement inside fails, everything is rolled back; once a statement
    // has failed no further statement runs on this connection until the
    // transaction ends. When the file is busy the whole transaction, work
    // included, is run again, up to TransactionAttempts times, then reported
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
    bool copyTo(DbConnection &destination, DbError *error);
    // PRAGMA integrity_check, or with quick the engine's quick_check, which
    // proves every page and record whole but does not compare each index with
    // its table (a twentieth of the time on a large file); the first problem
    // reported becomes the error.
    bool checkIntegrity(DbError *error, bool quick = false);

    // The error for an engine result code, in the program's words; saving says
    // that a write failed, which the engine has undone whole.
    DbError errorFor(int resultCode, const QString &detail = QString(), bool saving = false) const;
    // The refusal of a unique index or a check, from the engine's text
    // "UNIQUE constraint failed: t.a, t.b" or "CHECK constraint failed: a".
    static DbError constraintError(bool unique, const QString &detail);
    // A bound date, date and time or text as both engines store it (UTF-8;
    // a date and time in local time as yyyy-MM-dd HH:mm:ss). False, with the
    // reason, for an invalid date or a text with no UTF-8 form.
    static bool storedText(const QVariant &value, QByteArray *text, DbError *error);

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
    static int onBusy(void *connection, int count);
    bool waitWhileBusy();
    // Starts the wait's clock and tells the handler, once per operation.
    void startWaiting();
    // Tells the handler, which may not run a statement meanwhile.
    void tell(Wait wait);
    bool waitExpired() const;
    // True, with a Busy error, for a statement started from the wait handler.
    bool refuseWhileWaiting(DbError *error);
    void giveBack(sqlite3_stmt *stmt);
    bool failed(int resultCode, DbError *error, bool saving = false);
    bool refuseAfterFailure(DbError *error) const;
    // Inside a transaction, the first failure is kept: nothing more runs, and
    // the transaction reports it.
    void noteFailure(const DbError &failure);

    bool serverTransaction(const std::function<bool(DbError *)> &work, DbError *error);

    sqlite3 *m_db = nullptr;
    std::unique_ptr<Pg::Backend> m_server;
    QString m_path;
    int m_busyTimeoutMs = DefaultBusyTimeoutMs;
    int m_transactionDepth = 0;
    DbError m_transactionFailure;
    WaitHandler m_waitHandler;
    int m_operationDepth = 0;
    bool m_inWaitHandler = false;
    QElapsedTimer m_waitClock; // valid while the current operation waits

    // Statements kept compiled for the texts run again and again (look-ups).
    struct CachedStatement
    {
        QString sql;
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
    };
    std::vector<CachedStatement> m_cache;
};

// Fills *error (when not null) and returns false; for the early exits.
inline bool SetDbError(DbError *error, DbError::Kind kind, const QString &message)
{
    if (error) {
        error->kind = kind;
        error->message = message;
    }
    return false;
}
