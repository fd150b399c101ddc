#include "LocalCopy.h"

#include "DbConnection.h"
#include "Schema.h"

#include <QFile>

#include <cstdio>

namespace LocalCopy {

namespace {

// The copy's own mark of when it was made, beside the shop's tables.
const QString RefreshTable = QStringLiteral("tblLocalRefresh");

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
    const QString fresh = path + QStringLiteral(".new");
    QFile::remove(fresh);
    bool ok = false;
    {
        std::shared_ptr<DbConnection> copy =
            Schema::createDatabase(fresh, error, Schema::Contents::Empty);
        if (!copy)
            return false;
        // The server's transaction reads one state of it (serializable).
        DbError reason;
        const auto fill = [&] {
            for (const QString &name : tables()) {
                if (!copyTable(server, *copy, *Schema::table(name), &reason))
                    return false;
            }
            return copy->exec(QStringLiteral("CREATE TABLE %1 (刷新时间 TEXT)").arg(RefreshTable),
                              {}, &reason) &&
                   copy->exec(QStringLiteral("INSERT INTO %1 VALUES (?)").arg(RefreshTable),
                              {QDateTime::currentDateTime()}, &reason);
        };
        ok = server.transaction(
            [&](DbError *) {
                return copy->transaction([&](DbError *) { return fill(); }, &reason);
            },
            error);
        if (!ok && reason.isError() && error)
            *error = reason;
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
