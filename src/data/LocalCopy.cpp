#include "LocalCopy.h"

#include "DbConnection.h"
#include "Schema.h"
#include "SchemaVersion.h"

#include <QFile>
#include <QHash>
#include <QMap>

#include <cstdio>

namespace LocalCopy {

namespace {

// The copy's own mark of when it was made, beside the shop's tables.
const QString RefreshTable = QStringLiteral("tblLocalRefresh");
// The server's change numbers of the tables as the copy holds them (表名,
// 分片, 变更号). A table without its rows here is read again at the next refresh.
const QString NumbersTable = QStringLiteral("tblLocalChange");

// Each table's numbers, by row of tblChangeNumber.
using Numbers = QHash<QString, QMap<qint64, qint64>>;

bool copyTable(DbConnection &server, DbConnection &copy, const Schema::Table &table, DbError *error)
{
    QStringList names;
    QStringList marks;
    for (const Schema::Column &c : table.columns) {
        names << server.quotedName(c.name);
        marks << QStringLiteral("?");
    }
    const QString columns = names.join(QStringLiteral(", "));
    DbStatement read = server.prepare(
        QStringLiteral("SELECT %1 FROM %2").arg(columns, server.quotedName(table.name)), error);
    if (!read.isValid())
        return false;
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(copy.quotedName(table.name), columns, marks.join(QStringLiteral(", ")));
    return ForEachRow(read, error, [&] {
        QVariantList row;
        for (int c = 0; c < read.columnCount(); ++c)
            row << read.rawValue(c);
        return copy.exec(insert, row, error);
    });
}

bool readNumbers(DbStatement &read, Numbers *numbers, DbError *error)
{
    numbers->clear();
    return read.isValid() && ForEachRow(read, error, [&] {
               (*numbers)[read.rawValue(0).toString()].insert(read.rawValue(1).toLongLong(),
                                                              read.rawValue(2).toLongLong());
               return true;
           });
}

// The server's change numbers now: one query. A file keeps none, and every
// table counts as changed.
bool serverNumbers(DbConnection &server, Numbers *numbers, DbError *error)
{
    numbers->clear();
    if (server.dialect() != SqlDialect::Postgres)
        return true;
    DbStatement read =
        server.prepare(QStringLiteral("SELECT 表名, 分片, 变更号 FROM %1")
                           .arg(server.quotedName(QString::fromLatin1(Schema::ChangeNumberTable))),
                       error);
    return readNumbers(read, numbers, error);
}

bool copyNumbers(DbConnection &copy, Numbers *numbers, DbError *error)
{
    DbStatement read =
        copy.prepare(QStringLiteral("SELECT 表名, 分片, 变更号 FROM %1").arg(NumbersTable), error);
    return readNumbers(read, numbers, error);
}

// The tables whose rows the copy does not hold as the server has them now.
QStringList changedTables(const Numbers &server, const Numbers &copy)
{
    QStringList changed;
    for (const QString &name : tables()) {
        if (!server.contains(name) || !copy.contains(name) || copy[name] != server[name])
            changed << name;
    }
    return changed;
}

// A write to a copied table that is not the refresh's (a sale recorded on the
// copy while the server was away) makes the copy forget the table's number,
// so that the next refresh reads the table again.
QStringList localWriteMarks(const QString &table, bool make)
{
    QStringList statements;
    for (const char *event : {"INSERT", "UPDATE", "DELETE"}) {
        const QString name = QStringLiteral("\"%1_本机写入_%2\"").arg(table, QLatin1String(event));
        statements << (make ? QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN DELETE FROM "
                                             "%4 WHERE 表名 = '%3'; END")
                                  .arg(name, QLatin1String(event), table, NumbersTable)
                            : QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    }
    return statements;
}

bool execAll(DbConnection &connection, const QStringList &statements, DbError *error)
{
    for (const QString &statement : statements) {
        if (!connection.exec(statement, {}, error))
            return false;
    }
    return true;
}

// Inside the transactions of both: the given tables of the copy read again
// from the server, then the numbers the copy now holds and the time.
bool rewrite(DbConnection &server, DbConnection &copy, const QStringList &changed,
             const Numbers &numbers, DbError *error)
{
    for (const QString &name : changed) {
        // The marks stay off while the refresh itself writes the rows.
        if (!execAll(copy, localWriteMarks(name, false), error) ||
            !copy.exec(QStringLiteral("DELETE FROM %1").arg(name), {}, error) ||
            !copyTable(server, copy, *Schema::table(name), error) ||
            !execAll(copy, localWriteMarks(name, true), error))
            return false;
    }
    if (!copy.exec(QStringLiteral("DELETE FROM %1").arg(NumbersTable), {}, error))
        return false;
    const QString insert =
        QStringLiteral("INSERT INTO %1 (表名, 分片, 变更号) VALUES (?, ?, ?)").arg(NumbersTable);
    for (const QString &name : tables()) {
        const QMap<qint64, qint64> rows = numbers.value(name);
        for (auto n = rows.begin(); n != rows.end(); ++n) {
            if (!copy.exec(insert, {name, n.key(), n.value()}, error))
                return false;
        }
    }
    return copy.exec(QStringLiteral("DELETE FROM %1").arg(RefreshTable), {}, error) &&
           copy.exec(QStringLiteral("INSERT INTO %1 VALUES (?)").arg(RefreshTable),
                     {QDateTime::currentDateTime()}, error);
}

// Runs work in a transaction of the server (one state of it, serializable)
// and, inside it, one of the copy; the first failure of either is the reason.
bool inBoth(DbConnection &server, DbConnection &copy, const std::function<bool(DbError *)> &work,
            DbError *error)
{
    DbError reason;
    const bool ok =
        server.transaction([&](DbError *) { return copy.transaction(work, &reason); }, error);
    if (!ok && reason.isError() && error)
        *error = reason;
    return ok;
}

// The copy at path when it can be refreshed where it is: of the present
// schema, with its numbers (into *held). Null otherwise: it is made anew.
std::shared_ptr<DbConnection> openForRefresh(const QString &path, Numbers *held)
{
    if (!QFile::exists(path))
        return nullptr;
    DbError ignored;
    std::shared_ptr<DbConnection> copy =
        DbConnection::open(path, DbConnection::OpenMode::Existing, &ignored);
    SchemaVersion::FileVersion version;
    if (!copy || !SchemaVersion::read(*copy, &version, &ignored) ||
        version.kind != SchemaVersion::FileKind::Current)
        return nullptr;
    if (!copyNumbers(*copy, held, &ignored))
        return nullptr;
    return copy;
}

// Makes the copy anew in a file beside path, which then takes its place.
bool makeAnew(DbConnection &server, const QString &path, DbError *error)
{
    const QString fresh = path + QStringLiteral(".new");
    QFile::remove(fresh);
    bool ok = false;
    {
        std::shared_ptr<DbConnection> copy =
            Schema::createDatabase(fresh, error, Schema::Contents::Empty);
        if (!copy)
            return false;
        ok = copy->exec(QStringLiteral("CREATE TABLE %1 (刷新时间 TEXT)").arg(RefreshTable), {},
                        error) &&
             copy->exec(QStringLiteral("CREATE TABLE %1 (表名 TEXT NOT NULL, 分片 INTEGER NOT "
                                       "NULL, 变更号 INTEGER NOT NULL, PRIMARY KEY (表名, 分片))")
                            .arg(NumbersTable),
                        {}, error) &&
             inBoth(
                 server, *copy,
                 [&](DbError *err) {
                     Numbers numbers;
                     return serverNumbers(server, &numbers, err) &&
                            rewrite(server, *copy, tables(), numbers, err);
                 },
                 error);
    }
    // Renamed over the old copy in one step, so that a counter killed meanwhile
    // finds the old copy or the new one whole.
    if (!ok || std::rename(QFile::encodeName(fresh).constData(),
                           QFile::encodeName(path).constData()) != 0) {
        QFile::remove(fresh);
        return ok ? SetDbError(error, DbError::Other,
                               QStringLiteral("本机数据副本“%1”无法替换。").arg(path))
                  : false;
    }
    return true;
}

} // namespace

const QStringList &tables()
{
    static const QStringList all = {QStringLiteral("tblUser"),     QStringLiteral("tblBookKind"),
                                    QStringLiteral("tblBook"),     QStringLiteral("tblStep"),
                                    QStringLiteral("tblUnit"),     QStringLiteral("tblMember"),
                                    QStringLiteral("tblBookCode"), QStringLiteral("tblPayKind")};
    return all;
}

bool refresh(DbConnection &server, const QString &path, DbError *error)
{
    Numbers held;
    std::shared_ptr<DbConnection> copy = openForRefresh(path, &held);
    if (!copy)
        return makeAnew(server, path, error);
    // Nothing changed: one query of the server, and the copy's time.
    Numbers now;
    if (!serverNumbers(server, &now, error))
        return false;
    if (!now.isEmpty() && changedTables(now, held).isEmpty())
        return copy->exec(QStringLiteral("UPDATE %1 SET 刷新时间 = ?").arg(RefreshTable),
                          {QDateTime::currentDateTime()}, error);
    // The tables that changed, read again in place: one transaction of the
    // copy's file, so that it holds the old state or the new one whole. The
    // numbers are read again in the server's transaction, from the state the
    // rows come from.
    return inBoth(
        server, *copy,
        [&](DbError *err) {
            return serverNumbers(server, &now, err) && copyNumbers(*copy, &held, err) &&
                   rewrite(server, *copy, changedTables(now, held), now, err);
        },
        error);
}

QDateTime refreshedAt(const QString &path)
{
    if (!QFile::exists(path))
        return {};
    DbError error;
    std::shared_ptr<DbConnection> copy =
        DbConnection::open(path, DbConnection::OpenMode::ReadOnly, &error);
    if (!copy)
        return {};
    DbStatement read =
        copy->prepare(QStringLiteral("SELECT 刷新时间 FROM %1").arg(RefreshTable), &error);
    if (!read.isValid() || read.step(&error) != DbStatement::Row)
        return {};
    return QDateTime::fromString(read.rawValue(0).toString(),
                                 QLatin1StringView(Schema::DateTimeStorageFormat));
}

} // namespace LocalCopy
