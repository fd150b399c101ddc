/*
 * Answers permission questions by reading the user's rights from the database at each check, so a
 * change made meanwhile counts at once. check() does the reading and sorts the result into an
 * Answer; the public functions differ in what they tell the person. A check by HasPermission or a
 * write step that finds the user signed out ends in signOut(), which runs the installed handler.
 */
#include "Permission.h"

#include "Desktop.h"
#include "Messages.h"
#include "Session.h"
#include "clsCurrentDb.h"

namespace {

std::function<void()> &signedOutHandler()
{
    static std::function<void()> handler;
    return handler;
}

void signOut(const QString &text)
{
    // The message and the way back to the login happen once, also when the
    // message box lets another check run meanwhile.
    static bool signingOut = false;
    if (signingOut)
        return;
    signingOut = true;
    ShowMessage(text, Desktop::Information);
    if (signedOutHandler()) {
        signedOutHandler()();
    } else {
        ClearSession();
        Desktop::instance().endProcess(0);
    }
    // Lowered again so that a sign-out after the next login is told too.
    signingOut = false;
}

enum class Answer { Granted, Refused, SignedOut, Failed };

// Fills why for every answer but Granted; why must not be null.
Answer check(clsCurrentDb &db, short code, QString *why)
{
    DbConnection *connection = db.connection();
    UserRights rights;
    DbError error;
    if (!connection) {
        *why =
            db.lastError().isError() ? db.lastError().message : QStringLiteral("数据库没有打开。");
        return Answer::Failed;
    }
    if (!ReadUserRights(*connection, CurrentLoggedInUser(), &rights, &error)) {
        *why = error.message;
        return Answer::Failed;
    }
    if (rights.state != UserRights::Current) {
        *why = SignedOutText(rights.state);
        return Answer::SignedOut;
    }
    // Refreshed before code is tested, so even a refusal updates the session; Failed and SignedOut
    // leave it as it was.
    SessionState &session = Session();
    session.CurrentUserLevel = rights.level;
    session.CurrentPurView = rights.purView;
    if (rights.grants(code))
        return Answer::Granted;
    *why = NoPermissionText(code);
    return Answer::Refused;
}

} // namespace

bool HasPermission(short code)
{
    return HasPermission(code, CurrentDb());
}

bool HasPermission(short code, clsCurrentDb &db)
{
    QString why;
    switch (check(db, code, &why)) {
    case Answer::Granted:
        return true;
    case Answer::SignedOut:
        signOut(why);
        return false;
    case Answer::Refused:
    case Answer::Failed:
        ShowMessage(why, Desktop::Information);
        return false;
    }
    return false;
}

bool PermissionGranted(short code)
{
    // The reason is dropped, but check() still refreshes the session.
    QString why;
    return check(CurrentDb(), code, &why) == Answer::Granted;
}

bool TellIfSignedOut(const DbError &error)
{
    if (error.kind != DbError::SignedOut)
        return false;
    signOut(error.message);
    return true;
}

void SetSignedOutHandler(std::function<void()> handler)
{
    // Replaces any earlier handler; an empty one brings back the fallback in signOut().
    signedOutHandler() = std::move(handler);
}
