#pragma once

#include "DbError.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;
struct DbCell;

// The PostgreSQL side of DbConnection: one libpq connection and its prepared
// statements. Statement texts come as the screens write them for SQLite and
// are translated here, in one place (see translate()). Only DbConnection and
// DbStatement use it.
namespace Pg {

// The statement text for the server: "?" → "$n", [name] and "name" → the
// folded lower-case name the server's tables use, "x IS ?" → "x IS NOT
// DISTINCT FROM $n", "IS ? COLLATE BINARY" → an exact comparison of the texts,
// rowid → the key (or the row's place for a table without one); an INSERT
// returns the new row's key. table gets the statement's first table, lower case.
struct Translated
{
    QByteArray text;
    int parameters = 0;
    bool insert = false;
    QString table;
};
Translated translate(const QString &sql);

struct Prepared
{
    QString sql;
    std::string name;
    Translated translated;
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

struct ColumnOrigin
{
    QString table;  // as the schema spells it
    QString column; // as the schema spells it
    QByteArray type;
};

class Backend
{
public:
    ~Backend();

    // Connects with a libpq connection string or service name; the error
    // tells an unreachable server from a refused login.
    static std::unique_ptr<Backend> connect(const QString &target, int lockTimeoutMs,
                                            DbError *error);

    // The target as shown to the person: no password, ever.
    QString shown() const { return m_shown; }

    // Prepares (or takes from the cache) the statement for sql; null with the
    // reason on failure.
    Prepared *prepare(const QString &sql, DbError *error);
    void giveBack(Prepared *statement);

    bool bind(Prepared &statement, const QVariantList &values, DbError *error);
    // Runs the statement on its first step; returns 1 for a row, 0 for done,
    // -1 for a failure.
    int step(Prepared &statement, DbError *error, bool inTransaction);
    void reset(Prepared &statement);

    int columnCount(const Prepared &statement) const;
    QString columnName(const Prepared &statement, int column) const;
    ColumnOrigin origin(const Prepared &statement, int column) const;
    DbCell cell(const Prepared &statement, int column) const;

    // COPY table (columns) FROM STDIN with the rows next gives (see
    // DbConnection::copyIntoServer).
    bool copyIn(const QString &table, const QStringList &columns,
                const std::function<int(QVariantList *)> &next, DbError *error);

    // Runs a statement text that needs no parameters (SET).
    bool command(const char *sql, DbError *error, bool saving);

    // A serializable transaction. begin() connects again first when the
    // connection was lost since the last statement. Inside the transaction a
    // lost connection fails every further statement and is never made again:
    // what ran on the old connection is gone with it, and what ran on a new
    // one would be kept on its own. commit() resolves a connection lost while
    // the COMMIT was under way by asking a new connection about the
    // transaction's identity, so that it reports what the server really kept;
    // when even that cannot be learned, it fails as Uncertain. rollback()
    // ends a transaction that is not to be kept.
    bool begin(DbError *error);
    bool commit(DbError *error);
    void rollback();
    void setLockTimeout(int milliseconds);
    // Told every few milliseconds while a statement waits for the server (a
    // row another counter holds), so that the windows keep painting.
    void setPausing(std::function<void()> pausing) { m_pausing = std::move(pausing); }

    qint64 lastInsertId() const { return m_lastInsertId; }
    qint64 changes() const { return m_changes; }

    // The error for a failed result, in the program's words: a serialization
    // failure, a deadlock or a lock timeout is Busy, which a transaction runs
    // again.
    DbError errorFor(pg_result *result, bool saving) const;
    DbError lostConnection(bool saving) const;
    // The connection was lost; the next statement connects again.
    bool connectionLost() const;

private:
    Backend() = default;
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
    bool prepareOnServer(Prepared &statement, DbError *error);
    void loadCatalog();
    void dropCache();
    // The next result of the query just sent, waiting with m_pausing.
    pg_result *awaitResult();
    // Reads the results up to the query's end, so the connection is free.
    void finishQuery();
    // Reads the rest of a query whose rows are still coming into its queue,
    // so that another statement can use the connection.
    void settle();
    int fail(Prepared &statement, pg_result *result, DbError *error, bool inTransaction);

    pg_conn *m_conn = nullptr;
    QString m_target;
    QString m_shown;
    int m_lockTimeoutMs = 0;
    std::function<void()> m_pausing;
    qint64 m_lastInsertId = 0;
    qint64 m_changes = 0;
    int m_nextName = 0;
    std::vector<std::unique_ptr<Prepared>> m_cache;
    // The statement whose rows the connection is still sending, if any.
    Prepared *m_streaming = nullptr;
    // The server's numbers of the tables in its catalogue, and their columns' names.
    QSet<unsigned> m_tables;
    QHash<quint64, ColumnOrigin> m_columns;
    bool m_inTransaction = false;
    QByteArray m_transactionId; // the transaction's txid, read before its COMMIT
};

} // namespace Pg
