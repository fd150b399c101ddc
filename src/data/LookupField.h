#pragma once

#include "DbError.h"

#include <QString>
#include <QVariantList>

class clsCurrentDb;
class DbConnection;

// One column of the first row of table that meets condition, as text: runs
// "Select [column] From [table] Where " + condition, with condition written
// with placeholders ("会员名称=?", "书籍类别=? and 书籍名称=?") and every value
// bound in order. column and table are names the program gives, never typed
// text. No row, or a null value, gives the empty text; numbers come back as
// decimal text without trailing zeros, dates in their default text form.
// A failing query gives the empty text too, and *error (when given) says why.
QString LookupField(const QString &column, const QString &table, const QString &condition,
                    const QVariantList &values, DbError *error = nullptr);
QString LookupField(clsCurrentDb &db, const QString &column, const QString &table,
                    const QString &condition, const QVariantList &values, DbError *error = nullptr);
QString LookupField(DbConnection &connection, const QString &column, const QString &table,
                    const QString &condition, const QVariantList &values, DbError *error = nullptr);
