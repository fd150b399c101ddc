#pragma once

#include "DbError.h"

#include <QString>

class DbConnection;

// On a server the shop's tables belong to an owner role: the role that makes
// them (vellomar-db init or copy, connected as the owner), which alone may
// change their structure and so runs the upgrades. The counters log in with
// another role that may read and write rows and nothing more: no table made,
// changed or dropped, the version mark only read, and in tblUser only the
// columns the user window and the login write. Tables the owner makes later
// (by an upgrade) give the counters' role the same rights to their rows.
//
// Gives counters (a role name, any text: it is quoted as a name) those
// rights on what the connected role has made in the database; false, with
// *error, when the role is the connected one or the server refuses.
bool GrantCountersRole(DbConnection &db, const QString &counters, DbError *error);
