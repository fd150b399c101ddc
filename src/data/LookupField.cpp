#include "LookupField.h"

#include "CellDecoder.h"
#include "DbConnection.h"
#include "FieldValue.h"
#include "Schema.h"
#include "Session.h"
#include "clsCurrentDb.h"

QString LookupField(const QString &column, const QString &table, const QString &condition,
                    const QVariantList &values, DbError *error)
{
    return LookupField(CurrentDb(), column, table, condition, values, error);
}

QString LookupField(clsCurrentDb &db, const QString &column, const QString &table,
                    const QString &condition, const QVariantList &values, DbError *error)
{
    DbConnection *connection = db.connection();
    if (!connection) {
        SetDbError(error, DbError::NotOpen, QStringLiteral("数据库没有打开,不能执行这个操作。"));
        return QString();
    }
    return LookupField(*connection, column, table, condition, values, error);
}

QString LookupField(DbConnection &connection, const QString &column, const QString &table,
                    const QString &condition, const QVariantList &values, DbError *error)
{
    DbError local;
    DbError *err = error ? error : &local;
    *err = DbError();
    // The file's engine reads the names in brackets; a server has its own quotes.
    const QString sql = clsCurrentDb::CleanStatement(
        connection.dialect() == SqlDialect::Sqlite
            ? QStringLiteral("Select [") + column + QStringLiteral("] From [") + table +
                  QStringLiteral("] Where ") + condition
            : QStringLiteral("Select ") + connection.quotedName(column) + QStringLiteral(" From ") +
                  connection.quotedName(table) + QStringLiteral(" Where ") + condition);
    DbStatement statement = connection.prepare(sql, err);
    if (!statement.isValid() || !statement.bind(values, err))
        return QString();
    if (statement.step(err) != DbStatement::Row)
        return QString();
    return DisplayText(CellDecoder().decode(Schema::columnType(statement, 0), statement.cell(0)));
}
