#include "LookupField.h"

#include "CellDecoder.h"
#include "DbConnection.h"
#include "FieldValue.h"
#include "NameFold.h"
#include "Schema.h"
#include "Session.h"
#include "clsCurrentDb.h"

#include <QRegularExpression>

namespace {

// The columns of a condition of equality tests joined by "and", each against
// its placeholder ("书籍类别=? and 书籍名称=?"), as written; empty for a
// condition of another form.
QStringList testedColumns(const QString &condition)
{
    static const QRegularExpression joint(QStringLiteral("\\s+and\\s+"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression test(QStringLiteral("^\\s*([^\\s=?]+)\\s*=\\s*\\?\\s*$"));
    QStringList columns;
    for (const QString &part : condition.split(joint)) {
        const QRegularExpressionMatch m = test.match(part);
        if (!m.hasMatch())
            return {};
        columns << m.captured(1);
    }
    return columns;
}

} // namespace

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
    const QString select =
        connection.dialect() == SqlDialect::Sqlite
            ? QStringLiteral("Select [") + column + QStringLiteral("] From [") + table + u']'
            : QStringLiteral("Select ") + connection.quotedName(column) + QStringLiteral(" From ") +
                  connection.quotedName(table);
    DbStatement statement;
    // A name is found as every look-up by name finds it; a condition of
    // another form runs as it is written.
    const QStringList columns = testedColumns(clsCurrentDb::CleanStatement(condition));
    if (!columns.isEmpty() && columns.size() == values.size()) {
        if (FindByName(connection, select, columns, values, QString(), &statement, err) !=
            DbStatement::Row)
            return QString();
    } else {
        statement = connection.prepare(
            clsCurrentDb::CleanStatement(select + QStringLiteral(" Where ") + condition), err);
        if (!statement.isValid() || !statement.bind(values, err))
            return QString();
        if (statement.step(err) != DbStatement::Row)
            return QString();
    }
    return DisplayText(CellDecoder().decode(Schema::columnType(statement, 0), statement.cell(0)));
}
