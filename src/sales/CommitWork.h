#pragma once

#include "DbConnection.h"
#include "DbError.h"
#include "clsCurrentDb.h"

#include <QString>

// The frame a sale and a return share: their work runs as one transaction
// and its end becomes the outcome the screen shows. An Outcome has Status
// (Refused, Failed), Field (NoField), status, field, message and error.

// What the outcome says when nothing was saved, as "本次交易失败,没有保存:%1"
// and, for a failure the database gave no reason for, "交易没有完成。".
struct CommitTexts
{
    QString notSaved;
    QString unfinished;
};

// The work declines: nothing is written, and the reason reaches the caller.
template<typename Outcome>
bool RefuseCommit(DbError *error, Outcome *out, typename Outcome::Field field,
                  const QString &message)
{
    out->status = Outcome::Refused;
    out->field = field;
    out->message = message;
    return SetDbError(error, DbError::Refused, message);
}

// Runs work(connection, attempt, error) as one transaction of db. The attempt
// is built anew on every run of the work, since a file busy at the commit runs
// the whole transaction again. A refusal keeps the status and message the work
// set; any other failure is Failed with the database's reason, and newRow (the
// id of the row the work inserted) is cleared.
template<typename Outcome, typename Work>
Outcome RunCommitWork(clsCurrentDb &db, const CommitTexts &texts, qint64 Outcome::*newRow,
                      Work work)
{
    Outcome result;
    DbConnection *connection = db.connection();
    if (!connection) {
        result.error = DbError{DbError::NotOpen, QStringLiteral("数据库没有打开。")};
        result.message = texts.notSaved.arg(result.error.message);
        return result;
    }

    Outcome attempt;
    const bool ok = db.transaction([&](DbError *error) {
        attempt = Outcome();
        return work(*connection, attempt, error);
    });
    result = attempt;
    if (ok)
        return result;
    const DbError error = db.lastError();
    if (error.kind == DbError::Refused)
        return result;
    result.status = Outcome::Failed;
    result.field = Outcome::NoField;
    result.*newRow = 0;
    result.error = error.isError() ? error : DbError{DbError::Other, texts.unfinished};
    // Whether the server kept it is not known: the message says so alone.
    result.message =
        error.kind == DbError::Uncertain ? error.message : texts.notSaved.arg(result.error.message);
    return result;
}
