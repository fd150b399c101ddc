#pragma once

#include "DbBackend.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

class PgBackend;

// A statement of a PostgreSQL server, prepared there under its own name.
class PgStatement final : public DbBackendStatement
{
public:
    explicit PgStatement(PgBackend *backend)
        : m_backend(backend)
    {}
    ~PgStatement() override;

    bool bind(const QVariantList &values, DbError *error) override;
    Step step(DbError *error) override;
    void reset() override;
    int columnCount() const override;
    QString columnName(int column) const override;
    DbColumnOrigin origin(int column) const override;
    DbCell cell(int column) const override;
    void cells(const int *columns, int count, DbCell *out) const override
    {
        for (int i = 0; i < count; ++i)
            out[i] = PgStatement::cell(columns[i]);
    }

private:
    friend class PgBackend;
    void clearResults();

    PgBackend *m_backend;
    QString sql;
    std::string name;
    QByteArray text; // as the server reads it: numbered placeholders
    int parameters = 0;
    bool inserts = false; // an INSERT: the key of its new row can be asked for
    pg_result *description = nullptr;
    pg_result *result = nullptr;
    std::vector<QByteArray> values;
    std::vector<bool> nulls;
    std::vector<int> binary;
    int row = -1;
    bool executed = false;
    // A query's rows come one at a time (libpq's single-row mode); rows read
    // ahead to free the connection for another statement wait in queued.
    bool streaming = false;
    std::deque<pg_result *> queued;
    bool inUse = false;
    // The connection it was prepared on is gone: held by a caller meanwhile,
    // it is prepared again on the new connection before it next runs.
    bool lost = false;
    // Its rows stopped coming because the connection was lost.
    bool cutOff = false;
    mutable QByteArray blob; // the unescaped bytes of the last bytea cell
};

// The database on a PostgreSQL server: one libpq connection and its prepared
// statements.
class PgBackend final : public DbBackend
{
public:
    // How often a transaction is run again after a serialization failure or
    // a deadlock, which the server reports at once.
    static constexpr int TransactionAttempts = 20;

    ~PgBackend() override;

    // Connects with a libpq connection string or service name; the error
    // tells an unreachable server (Unreachable) from a refused login
    // (CannotOpen). pausing is told every few milliseconds while a statement
    // waits for the server (a row another counter holds), so that the windows
    // keep painting. timeoutSeconds bounds how long this connection and every
    // later one of the backend wait for a server that does not answer: the
    // connect itself, data sent and never acknowledged (TCP user timeout),
    // and an idle or waiting connection whose server went silent
    // (keepalives).
    static std::unique_ptr<PgBackend> connect(const QString &target, int lockTimeoutMs,
                                              int timeoutSeconds, Pausing pausing, DbError *error);

    // The target as shown to the person: no password, ever.
    QString shown() const override { return m_shown; }
    SqlDialect dialect() const override { return SqlDialect::Postgres; }

    DbBackendStatement *prepare(const QString &sql, DbError *error) override;
    void giveBack(DbBackendStatement *statement) override;
    bool isCached(const QString &sql) const override;
    qint64 lastInsertId() const override;
    qint64 changes() const override { return m_changes; }

    // A serializable transaction. begin() connects again first when the
    // connection was lost since the last statement. Inside the transaction a
    // lost connection fails every further statement and is never made again:
    // what ran on the old connection is gone with it, and what ran on a new
    // one would be kept on its own. commit() resolves a connection lost while
    // the COMMIT was under way by asking a new connection about the
    // transaction's identity, so that it reports what the server really kept;
    // when even that cannot be learned, it fails as Uncertain. rollback()
    // ends a transaction that is not to be kept.
    bool begin(DbError *error) override;
    bool commit(DbError *error) override;
    void rollback() override;
    int transactionAttempts() const override { return TransactionAttempts; }
    int pauseBeforeAttempt(int attempt) override;
    void setBusyTimeout(int milliseconds) override;
    // Any thread: shuts the connection's socket down, so that a statement
    // waiting for the server fails at once as a lost connection, and marks
    // the connection lost. The thread that uses the backend connects again at
    // its next statement outside a transaction. A cut while that thread is
    // connecting fails the new connection as soon as it is made. Only the
    // socket is touched here, under m_socketGuard, which every change of the
    // connection takes before it closes the old one: the cut can never reach
    // a socket the connection no longer owns.
    void cutOff() override;

    bool supportsCopyIn() const override { return true; }
    // COPY table (columns) FROM STDIN with the rows next gives.
    bool copyIn(const QString &table, const QStringList &columns, const RowSource &next,
                DbError *error) override;

    QString quotedName(const QString &name) const override;
    QString exactComparison(const QString &column) const override;
    QString calendarDay(const QString &column) const override;

    // The statement text for the server: each placeholder "?" numbered
    // "$1", "$2" ... (and "?NNN" as "$NNN"), found by a lexer that passes over
    // string literals, quoted names and comments, so that a "?" inside them
    // stays as it is. Nothing else of the text changes. *parameters gets the
    // highest number.
    static QByteArray numberedPlaceholders(const QString &sql, int *parameters);

private:
    friend class PgStatement;
    PgBackend() = default;
    bool reconnect(DbError *error);
    // True when the connection is there; outside a transaction a lost one is
    // made again.
    bool ensureConnected(DbError *error);
    // Whether the transaction m_transactionId committed, asked on a new
    // connection: 1 committed, 0 not, -1 not learned within the lock timeout.
    int committedAfterLoss();
    // Lets go of what lived on the lost connection; statements still held
    // keep their place (see Prepared::lost).
    void forgetConnection();
    // Prepares statement under its name on the present connection.
    bool prepareOnServer(PgStatement &statement, DbError *error);
    void loadCatalog();
    void dropCache();
    // The next result of the query just sent, waiting with m_pausing.
    pg_result *awaitResult();
    // Reads the results up to the query's end, so the connection is free.
    void finishQuery();
    // Reads the rest of a query whose rows are still coming into its queue,
    // so that another statement can use the connection.
    void settle();
    DbBackendStatement::Step fail(PgStatement &statement, pg_result *result, DbError *error);
    bool bind(PgStatement &statement, const QVariantList &values, DbError *error);
    DbBackendStatement::Step step(PgStatement &statement, DbError *error);
    void reset(PgStatement &statement);
    DbColumnOrigin origin(const PgStatement &statement, int column) const;
    QString columnName(const PgStatement &statement, int column) const;
    DbCell cell(const PgStatement &statement, int column) const;
    // Runs a statement text that needs no parameters (SET).
    bool command(const char *sql, DbError *error, bool saving);
    void setLockTimeout(int milliseconds);
    // The error for a failed result, in the program's words: a serialization
    // failure, a deadlock or a lock timeout is Busy, which a transaction runs
    // again.
    DbError errorFor(pg_result *result, bool saving) const;
    DbError lostConnection(bool saving) const;
    // The connection was lost; the next statement outside a transaction
    // connects again.
    bool connectionLost() const;

    // Closes the connection, after taking its socket from the reach of cutOff().
    void closeConnection();

    pg_conn *m_conn = nullptr;
    // The socket of m_conn as cutOff() may shut it down; -1 while there is none.
    int m_socket = -1;
    std::mutex m_socketGuard;
    // Set by cutOff(); the connection counts as lost until it is made again.
    std::atomic<bool> m_cut{false};
    int m_timeoutSeconds = 3;
    QString m_target;
    QString m_shown;
    int m_lockTimeoutMs = 0;
    Pausing m_pausing;
    qint64 m_lastInsertId = 0; // -1: an INSERT ran since it was last asked for
    qint64 m_changes = 0;
    int m_nextName = 0;
    std::vector<std::unique_ptr<PgStatement>> m_cache;
    // The statement whose rows the connection is still sending, if any.
    PgStatement *m_streaming = nullptr;
    // The server's numbers of the tables in its catalogue, and their columns' names.
    QSet<unsigned> m_tables;
    QHash<quint64, DbColumnOrigin> m_columns;
    bool m_inTransaction = false;
    QByteArray m_transactionId; // the transaction's txid, read before its COMMIT
    std::minstd_rand m_jitter{std::random_device{}()};
};
