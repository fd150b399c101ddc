#pragma once

#include <QString>

// Why a database step failed. message is in the program's own words and is
// what the person is shown; it names the file where the file is the problem.
struct DbError
{
    enum Kind {
        None,
        NotOpen,    // the connection is closed or was never opened
        CannotOpen, // the file is missing, unreadable, not a database, an old Jet file;
                    // the server refused the login or has no such database
        Busy,       // another copy held the file longer than the busy timeout (also at opening)
        Conflict,   // the row was changed or deleted by someone else since it was read
        BadValue,   // a value the column cannot store
        Full,       // the disk or the file is full
        ReadOnly,   // no permission to write
        Statement,  // a statement the engine refused (a wrong name, bad SQL)
        Other,
        NoCurrentRow, // the operation needs a current row and there is none
        Refused,      // the work of a transaction declined (a short stock); message says why
        SignedOut,    // the logged-in user's row is gone or its password changed since the login
        Uncertain,   // the server went away at the commit and could not be asked whether it kept it
        Unreachable, // the server could not be reached, or the connection to it was lost or cut
        Offline,     // the counter works on its local copy while the server is away: no writes
                     // (OfflineText)
    };

    Kind kind = None;
    QString message;

    bool isError() const { return kind != None; }
};

// What a write refused while the counter works offline says.
inline QString OfflineText()
{
    return QStringLiteral("现在连不上数据库服务器(离线),这项工作要等服务器恢复以后再做。");
}

// Fills *error (when not null) and returns false; for the early exits.
inline bool SetDbError(DbError *error, DbError::Kind kind, const QString &message)
{
    if (error) {
        error->kind = kind;
        error->message = message;
    }
    return false;
}
