#pragma once

#include "DbError.h"

#include <QString>
#include <QVariantList>

#include <memory>

class DbConnection;
class RecordSet;

enum class CursorType { Keyset };
enum class LockType { Optimistic };

// Finds the database file: Data.mdb in the program folder, else the path kept
// in the settings file, else the person's answer to the prompt (repeated until
// it names an existing file). An empty answer ends the process through the
// desktop seam and gives the empty text.
QString GetDatabasePath();

// The one connection of the process (see CurrentDb()). Creating it locates and
// opens the database; a database that cannot be opened is told to the person
// once, with the file and the reason, and leaves the connection closed, so that
// every later statement fails with DbError::NotOpen.
class clsCurrentDb
{
public:
    clsCurrentDb();
    // Opens the file at path directly; for tests and tools that hold their own
    // connection beside CurrentDb. Reports no message: see lastError().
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

    // Why the last OpenRecordset or ExeSql failed (or why opening failed).
    DbError lastError() const;

    // The connection under this object, for the classes that take one
    // explicitly. Null while closed.
    DbConnection *connection() const;

private:
    std::unique_ptr<DbConnection> m_connection;
    QString m_path;
    DbError m_lastError;
};
