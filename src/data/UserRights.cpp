/*
 * Decides whether the logged-in user may do something, from the user's database row as it stands
 * at that moment. CurrentLoggedInUser supplies the identity, ReadUserRights compares it with the
 * row, and grants() answers for one permission code. RequirePermission joins these steps and turns
 * a refusal into an error, and PermissionCheck packs it for running later inside a transaction.
 */
#include "UserRights.h"

#include "DbConnection.h"
#include "NameFold.h"
#include "Session.h"

#include <QCryptographicHash>

LoggedInUser CurrentLoggedInUser()
{
    const SessionState &session = Session();
    return LoggedInUser{session.CurrentUserName, session.CurrentPasswordMark};
}

QByteArray PasswordMark(const QVariant &storedPassword)
{
    // Null and empty text stay distinct: null has an empty mark, empty text the digest of zero
    // bytes.
    if (storedPassword.isNull())
        return QByteArray();
    return QCryptographicHash::hash(storedPassword.toString().toUtf8(), QCryptographicHash::Sha256);
}

bool UserRights::grants(short code) const
{
    // Rights read from a row that no longer matches the login grant nothing, administrator level
    // included.
    if (state != Current)
        return false;
    // The level as a number, as the older program read it: blanks around it do
    // not count, anything else that is not a number is no level at all.
    bool ok = false;
    // " 1 " and "1.0" both count as 1; a null level arrives as empty text and fails the
    // conversion.
    const double value = level.trimmed().toDouble(&ok);
    if (ok && value == 1)
        return true;
    return purView.contains(QString::number(code), Qt::CaseSensitive);
}

bool ReadUserRights(DbConnection &connection, const LoggedInUser &user, UserRights *rights,
                    DbError *error)
{
    *rights = UserRights();
    // The row is found as the login found it, by the name under the
    // program's fold.
    DbStatement statement;
    DbStatement::StepResult step =
        FindByName(connection, QStringLiteral("SELECT UserLevel, PurView, Password FROM tblUser"),
                   {QStringLiteral("UserName")}, {user.userName}, QString(), &statement, error);
    if (step == DbStatement::Failed)
        return false;
    if (step == DbStatement::Done)
        return true; // Gone
    // Taken before the second step, which moves the statement off this row.
    const QVariant level = statement.rawValue(0);
    const QVariant purView = statement.rawValue(1);
    const QByteArray mark = PasswordMark(statement.rawValue(2));
    step = statement.step(error);
    if (step == DbStatement::Failed)
        return false;
    if (step == DbStatement::Row)
        return true; // a name that answers to two rows logs no one in
    // Filled in only once the row is known to be the single match; the earlier returns leave the
    // default state, Gone.
    rights->level = level.toString();
    rights->purView = purView.toString();
    rights->state = mark == user.passwordMark ? UserRights::Current : UserRights::PasswordChanged;
    return true;
}

QString PermissionName(short code)
{
    switch (code) {
    case 1:
        return QStringLiteral("基本信息查看");
    case 2:
        return QStringLiteral("基本信息新增,修改");
    case 4:
        return QStringLiteral("基本信息删除");
    case 5:
        return QStringLiteral("报废查看");
    case 6:
        return QStringLiteral("报废操作");
    case 100:
        return QStringLiteral("管理员(用户管理、备份、恢复和导入只有管理员可以做)");
    default:
        return QString::number(code);
    }
}

QString NoPermissionText(short code)
{
    return QStringLiteral("您没有权限完成此操作!\r\n缺少的权限:") + PermissionName(code);
}

QString SignedOutText(UserRights::State state)
{
    if (state == UserRights::PasswordChanged)
        return QStringLiteral("您的密码在登录以后被修改了,请用新密码重新登录。");
    return QStringLiteral("您的用户在登录以后被删除或改名了,请重新登录。");
}

bool RequirePermission(DbConnection &connection, const LoggedInUser &user, short code,
                       DbError *error)
{
    UserRights rights;
    if (!ReadUserRights(connection, user, &rights, error))
        return false;
    // Tested before grants(), which would also say no, so that the user is told to log in again
    // and not that a permission is missing.
    if (rights.state != UserRights::Current)
        return SetDbError(error, DbError::SignedOut, SignedOutText(rights.state));
    if (!rights.grants(code))
        return SetDbError(error, DbError::Refused, NoPermissionText(code));
    return true;
}

WriteCheck PermissionCheck(const LoggedInUser &user, short code)
{
    // Captures copies, so the check may outlive the caller's user and run on another thread.
    return [user, code](DbConnection &connection, DbError *error) {
        return RequirePermission(connection, user, code, error);
    };
}
