#pragma once

#include "DbError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>

class DbConnection;

// The rights of the logged-in user follow the user's row in tblUser: every
// check reads the row as it stands now (level, permission string, and that the
// row still is the one the login found), so a user demoted or deleted from
// another counter loses the rights at the next action, not at the next login.

// Who is logged in, as the login found the row: the name as typed and a mark
// of the stored password (a digest of the stored value, never the value).
struct LoggedInUser
{
    QString userName;
    QByteArray passwordMark;
};
// The session's user; read it on the interface thread and hand it to work on
// another thread by value.
LoggedInUser CurrentLoggedInUser();

// The mark of a stored password value; a null value has the empty mark.
QByteArray PasswordMark(const QVariant &storedPassword);

struct UserRights
{
    enum State {
        Current,         // the row is there and its password is the one of the login
        Gone,            // no such row any more (or the name now answers to two rows)
        PasswordChanged, // the row's password was changed since the login
    };
    State state = Gone;
    QString level;   // "1" administrator, "2" ordinary user
    QString purView; // the permission string, empty when null

    // Administrators may do everything; an ordinary user what the permission
    // string lists (the code's decimal text anywhere in it).
    bool grants(short code) const;
};

// Reads the user's row now: one statement on the unique index of UserName.
// False, with *error, when the database fails.
bool ReadUserRights(DbConnection &connection, const LoggedInUser &user, UserRights *rights,
                    DbError *error);

// The permission a code stands for, as the user window's box names it
// ("基本信息删除"); code 100 is user administration, which only administrators
// have.
QString PermissionName(short code);
// "您没有权限完成此操作!" with the missing permission on a second line.
QString NoPermissionText(short code);
// What a user whose row is gone or whose password changed is told.
QString SignedOutText(UserRights::State state);

// For the step that writes, inside its transaction: reads the rights and
// declines with DbError::Refused (NoPermissionText) or DbError::SignedOut
// (SignedOutText) when the user may not go on.
bool RequirePermission(DbConnection &connection, const LoggedInUser &user, short code,
                       DbError *error);

// A check for a write step, run first inside the step's transaction on its
// connection; false declines the step with *error.
using WriteCheck = std::function<bool(DbConnection &, DbError *)>;
// RequirePermission of the given user and code as a WriteCheck.
WriteCheck PermissionCheck(const LoggedInUser &user, short code);
