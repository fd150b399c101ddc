#pragma once

#include "DbError.h"
#include "UserRights.h"

#include <functional>

class clsCurrentDb;

// Whether the logged-in user may go on with the operation guarded by code.
// The user's row is read afresh for every check (UserRights.h), and the
// session's level and permission string follow it. Administrators always may,
// without a message. An ordinary user may when the code's decimal text stands
// anywhere in the permission string (a plain substring search); otherwise
// "您没有权限完成此操作!" is shown, with the missing permission on a second
// line, and the answer is no. A user whose row is gone or whose password
// changed since the login is told so and sent back to the login; a database
// that cannot be read is told, and the answer is no.
bool HasPermission(short code);
// The same against the database of a form that holds its own.
bool HasPermission(short code, clsCurrentDb &db);

// The same read without any message, for deciding what to offer.
bool PermissionGranted(short code);

// After a write step whose permission check found the user signed out
// (DbError::SignedOut): tells the person so and sends the person back to the
// login. False for any other error, which the caller tells as it always does.
bool TellIfSignedOut(const DbError &error);

// What sending back to the login does: the main window installs the program's
// re-login. Without one the session is cleared and the process ends.
void SetSignedOutHandler(std::function<void()> handler);
