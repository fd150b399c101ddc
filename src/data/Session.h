#pragma once

#include <QString>

#include <memory>

class clsCurrentDb;

// The process-wide values that describe the logged-in user, and the names one
// form hands to the editor it opens.
struct SessionState
{
    bool IsLoggedIn = false;
    QString CurrentUserName;  // as typed at login
    QString CurrentUserLevel; // "1" administrator, "2" ordinary user
    QString CurrentPurView;   // the permission string, empty when null
    // A digest of the password value the login found in the user's row: a row
    // whose password changed since is no longer the session's (UserRights.h).
    QByteArray CurrentPasswordMark;

    QString PendingBookKindName;
    QString PendingStepName;
    QString PendingUnitName;
};

SessionState &Session();

// The one database object of the process. The start-up opens it (asking the
// person where the file is, when it must) and installs it with SetCurrentDb;
// without that, the first use opens what clsCurrentDb() finds, asking nothing.
clsCurrentDb &CurrentDb();
void SetCurrentDb(std::unique_ptr<clsCurrentDb> db);
// Whether CurrentDb exists now, without creating it.
bool HasCurrentDb();

// Logs out and releases CurrentDb, which closes the connection. The
// permission string and the pending names stay: every caller ends the process
// right after.
void ClearSession();
