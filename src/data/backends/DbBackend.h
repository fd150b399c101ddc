#pragma once

#include "DbError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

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

// How a file is opened (DbConnection::OpenMode).
enum class DbOpenMode {
    Existing, // refuses a missing file, an old Jet file, a file that is no database
    Create,   // makes a new file; refuses one that exists
    ReadOnly, // an existing file, only read: a backup being checked; nothing is set in it
};

// The language of an engine, for the statements written once per engine where
// the two differ (a table's definition, the catalogue, where the schema's
// version is kept).
enum class SqlDialect { Sqlite, Postgres };

// Where a result column comes from: its table and column as the schema spells
// them, and the type the engine declares for it; empty for an expression.
struct DbColumnOrigin
{
    QString table;
    QString column;
    QByteArray type;
};

// How many statement texts a backend keeps compiled; when a new one comes,
// the one least recently used makes room.
constexpr int DbStatementCacheSize = 32;

// One compiled statement of a backend. Only DbStatement uses it; it belongs
// to its backend, which takes it back with giveBack().
class DbBackendStatement
{
public:
    enum Step { Row, Done, Failed };

    virtual ~DbBackendStatement() = default;

    // Binds values to the placeholders in order (see DbConnection for how
    // each type is stored).
    virtual bool bind(const QVariantList &values, DbError *error) = 0;
    virtual Step step(DbError *error) = 0;
    // Releases what the statement holds on the engine (a read lock, the rest
    // of its rows) and its bindings; it can be stepped again.
    virtual void reset() = 0;

    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual DbColumnOrigin origin(int column) const = 0;
    virtual DbCell cell(int column) const = 0;
    // The cells of the given columns of the current row at once: one call a
    // row where a large result is read whole.
    virtual void cells(const int *columns, int count, DbCell *out) const
    {
        for (int i = 0; i < count; ++i)
            out[i] = cell(columns[i]);
    }
};

// One engine under DbConnection: an SQLite file (SqliteBackend) or a
// PostgreSQL server (PgBackend). Every failure comes back as a DbError in the
// program's words, mapped from the engine's own codes. What the two engines
// spell differently is asked of the backend by name (quotedName,
// exactComparison, calendarDay); a statement is never rewritten on its way to the engine,
// except for the server's numbered placeholders.
class DbBackend
{
public:
    // What a backend asks of its connection while it waits for another copy
    // that holds the data: told every few milliseconds; false when the wait
    // has lasted long enough.
    using Pausing = std::function<bool()>;
    using RowSource = std::function<int(QVariantList *row)>;

    virtual ~DbBackend() = default;

    // The file's path or the server's connection text without a password,
    // as messages name it.
    virtual QString shown() const = 0;
    virtual SqlDialect dialect() const = 0;

    // Compiles one statement, or takes it from the backend's cache of the
    // texts run last; null, with the reason, when the engine refuses it.
    virtual DbBackendStatement *prepare(const QString &sql, DbError *error) = 0;
    virtual void giveBack(DbBackendStatement *statement) = 0;
    virtual bool isCached(const QString &sql) const = 0;
    virtual qint64 lastInsertId() const = 0;
    virtual qint64 changes() const = 0;

    // One all-or-nothing transaction: begin, then commit or rollback.
    // rollback() does nothing when the engine has already ended it.
    virtual bool begin(DbError *error) = 0;
    virtual bool commit(DbError *error) = 0;
    virtual void rollback() = 0;
    // How often a transaction that found the data busy is run again whole,
    // and how long to pause before the next attempt, in milliseconds.
    virtual int transactionAttempts() const = 0;
    virtual int pauseBeforeAttempt(int attempt) = 0;

    // The longest wait of one operation for another copy.
    virtual void setBusyTimeout(int milliseconds) = 0;
    // Called from any thread: a statement waiting for the engine returns at
    // once as Unreachable (see DbConnection::cutOff). Nothing for a file.
    virtual void cutOff() {}

    // Many rows into one table in one stream (see DbConnection::copyIntoServer).
    virtual bool supportsCopyIn() const { return false; }
    virtual bool copyIn(const QString &table, const QStringList &columns, const RowSource &next,
                        DbError *error);
    // The data is a file of the program's own: it can be copied whole with the
    // engine's online backup, and proved whole with its integrity check.
    virtual bool canCopyFile() const { return false; }
    virtual bool copyTo(DbBackend &destination, DbError *error,
                        const std::function<bool()> &beforeCommit = {});
    virtual bool checkIntegrity(DbError *error, bool quick);
    // The file's bytes as they are on the disk (see DbConnection::copyFileBytes).
    virtual bool copyFileBytes(const QString &destination, DbError *error);

    // A table or column name as a statement quotes it for this engine.
    virtual QString quotedName(const QString &name) const = 0;
    // The comparison of a column, quoted, with the next placeholder, exact to
    // the letter case and equal when both are null.
    virtual QString exactComparison(const QString &column) const = 0;
    // The calendar day of a date column, quoted, as the text yyyy-MM-dd
    // (null for a row without a date), for grouping by day.
    virtual QString calendarDay(const QString &column) const = 0;

    // A bound date, date and time or text as both engines store it (UTF-8;
    // a date and time in local time as yyyy-MM-dd HH:mm:ss). False, with the
    // reason, for an invalid date or a text with no UTF-8 form.
    static bool storedText(const QVariant &value, QByteArray *text, DbError *error);
    // The refusal of a unique index or a check, from the engine's text
    // "UNIQUE constraint failed: t.a, t.b" or "CHECK constraint failed: a".
    static DbError constraintError(bool unique, const QString &detail);
};
