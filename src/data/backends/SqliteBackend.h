#pragma once

#include "DbBackend.h"

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class SqliteBackend;

// A statement of an SQLite file.
class SqliteStatement final : public DbBackendStatement
{
public:
    SqliteStatement(SqliteBackend *backend, const QString &sql, sqlite3_stmt *stmt)
        : m_backend(backend)
        , m_sql(sql)
        , m_stmt(stmt)
    {}
    ~SqliteStatement() override;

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
            out[i] = SqliteStatement::cell(columns[i]);
    }

private:
    friend class SqliteBackend;
    SqliteBackend *m_backend;
    QString m_sql;
    sqlite3_stmt *m_stmt;
    bool m_inUse = true;
};

// The database as an SQLite 3 file: opened with the program's settings (the
// rollback journal, synchronous=FULL), a busy handler that waits through the
// connection's Pausing in short steps, BEGIN IMMEDIATE transactions, and the
// engine's exact result codes mapped to the program's words.
class SqliteBackend final : public DbBackend
{
public:
    ~SqliteBackend() override;

    // What open() with DbOpenMode::Existing finds wrong with the file before
    // the engine touches it; no error when it may be opened.
    static DbError checkFile(const QString &path);
    static std::unique_ptr<SqliteBackend> open(const QString &path, DbOpenMode mode,
                                               Pausing pausing, DbError *error);

    QString shown() const override;
    SqlDialect dialect() const override { return SqlDialect::Sqlite; }
    DbBackendStatement *prepare(const QString &sql, DbError *error) override;
    void giveBack(DbBackendStatement *statement) override;
    bool isCached(const QString &sql) const override;
    qint64 lastInsertId() const override;
    qint64 changes() const override;

    bool begin(DbError *error) override;
    bool commit(DbError *error) override;
    void rollback() override;
    int transactionAttempts() const override;
    int pauseBeforeAttempt(int attempt) override;
    void setBusyTimeout(int milliseconds) override;

    bool canCopyFile() const override { return true; }
    bool copyTo(DbBackend &destination, DbError *error,
                const std::function<bool()> &beforeCommit = {}) override;
    bool checkIntegrity(DbError *error, bool quick) override;
    bool copyFileBytes(const QString &destination, DbError *error) override;

    QString quotedName(const QString &name) const override;
    QString exactComparison(const QString &column) const override;
    QString calendarDay(const QString &column) const override;

    // The error for an engine result code, in the program's words; saving says
    // that a write failed, which the engine has undone whole.
    DbError errorFor(int resultCode, const QString &detail = QString(), bool saving = false) const;

private:
    friend class SqliteStatement;
    SqliteBackend() = default;
    static int onBusy(void *backend, int count);
    // The error of a failed call, with the engine's text; inside a
    // transaction every failure is a failed save.
    DbError failure(int resultCode, bool saving = false) const;
    void release(SqliteStatement *statement);

    sqlite3 *m_db = nullptr;
    QString m_path;
    Pausing m_pausing;
    int m_busyTimeoutMs = 0;
    bool m_inTransaction = false;
    // Statements kept compiled for the texts run again and again (look-ups),
    // from the least recently used to the most recently used.
    std::vector<std::unique_ptr<SqliteStatement>> m_cache;
};
