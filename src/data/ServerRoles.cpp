#include "ServerRoles.h"

#include "DbConnection.h"
#include "Schema.h"

#include <QStringList>

namespace {

// A role's name as a quoted identifier: whatever it holds stays a name.
QString quotedName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

bool GrantCountersRole(DbConnection &db, const QString &counters, DbError *error)
{
    if (counters.trimmed().isEmpty())
        return SetDbError(error, DbError::Refused, QStringLiteral("柜台用的登录名是空的。"));
    DbStatement self = db.prepare(QStringLiteral("SELECT current_user"), error);
    if (!self.isValid() || self.step(error) != DbStatement::Row)
        return false;
    if (self.rawValue(0).toString() == counters)
        return SetDbError(
            error, DbError::Refused,
            QStringLiteral("柜台用的登录 %1 就是现在连接的登录(表的所有者)。请用另一个"
                           "登录作为所有者建立数据库,柜台用的登录只读写数据。")
                .arg(counters));
    self = DbStatement();

    const QString role = quotedName(counters);
    QStringList statements = {
        // Nobody but the owner makes anything in the schema.
        QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"),
        QStringLiteral("GRANT USAGE ON SCHEMA public TO %1"),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1"),
        QStringLiteral("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO %1"),
        QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT, INSERT, UPDATE, "
                       "DELETE ON TABLES TO %1"),
        QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT USAGE, SELECT ON "
                       "SEQUENCES TO %1"),
        // Users: what the user window and the login write, the row numbers not.
        QStringLiteral("REVOKE UPDATE ON tblUser FROM %1"),
        QStringLiteral("GRANT UPDATE (UserName, Password, UserID, UserLevel, PurView) ON tblUser "
                       "TO %1"),
        // The version mark changes with an upgrade only, which the owner runs.
        QStringLiteral("REVOKE INSERT, UPDATE, DELETE ON vellomar_version FROM %1"),
    };
    // The read-only views stay read-only.
    for (const Schema::Table &table : Schema::tables()) {
        const QString view = Schema::viewName(table);
        if (!view.isEmpty())
            statements << QStringLiteral("REVOKE INSERT, UPDATE, DELETE ON %1 FROM %2")
                              .arg(view, QStringLiteral("%1"));
    }
    for (const QString &statement : std::as_const(statements)) {
        if (!db.exec(statement.arg(role), {}, error))
            return false;
    }
    return true;
}
