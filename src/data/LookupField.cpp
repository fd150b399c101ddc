#include "LookupField.h"

#include "Currency.h"
#include "DbConnection.h"
#include "FieldValue.h"
#include "Schema.h"
#include "Session.h"
#include "clsCurrentDb.h"

#include <sqlite3.h>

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
    const QString sql = clsCurrentDb::CleanStatement(QStringLiteral("Select [") + column +
                                                     QStringLiteral("] From [") + table +
                                                     QStringLiteral("] Where ") + condition);
    DbStatement statement = connection.prepare(sql, err);
    if (!statement.isValid() || !statement.bind(values, err))
        return QString();
    if (statement.step(err) != DbStatement::Row)
        return QString();
    sqlite3_stmt *stmt = statement.handle();
    switch (sqlite3_column_type(stmt, 0)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_INTEGER: {
        const qint64 n = sqlite3_column_int64(stmt, 0);
        const char *tableName = sqlite3_column_table_name(stmt, 0);
        const char *origin = sqlite3_column_origin_name(stmt, 0);
        if (tableName && origin) {
            const FieldType type =
                Schema::columnType(QString::fromUtf8(tableName), QString::fromUtf8(origin));
            if (type == FieldType::Money || type == FieldType::Decimal)
                return Currency::fromUnits(n).toString();
            if (type == FieldType::YesNo)
                return DisplayText(n != 0);
        }
        return QString::number(n);
    }
    case SQLITE_FLOAT:
        return DisplayText(sqlite3_column_double(stmt, 0));
    default: {
        const QByteArrayView text(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                  sqlite3_column_bytes(stmt, 0));
        const char *tableName = sqlite3_column_table_name(stmt, 0);
        const char *origin = sqlite3_column_origin_name(stmt, 0);
        if (tableName && origin &&
            Schema::columnType(QString::fromUtf8(tableName), QString::fromUtf8(origin)) ==
                FieldType::DateTime) {
            const QDateTime dt = QDateTime::fromString(
                QString::fromUtf8(text), QString::fromLatin1(Schema::DateTimeStorageFormat));
            if (dt.isValid())
                return DisplayText(dt);
        }
        return QString::fromUtf8(text);
    }
    }
}
