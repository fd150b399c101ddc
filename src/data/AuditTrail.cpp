/*
 * Turns each row change into one record of tblAudit, and handles those records afterwards. Hook
 * hands the change to Record, which compares the old and new values column by column, collects
 * them in two JSON objects and inserts them over the same connection the change came on.
 * ValuesText reads such JSON back as text. Purge works from the number of months it is given and
 * does not look at the setting that KeepMonths and SetKeepMonths manage.
 */
#include "AuditTrail.h"

#include "Currency.h"
#include "DbConnection.h"
#include "Schema.h"
#include "Settings.h"
#include "UserRights.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace AuditTrail {

namespace {

const QString PasswordColumn = QStringLiteral("Password");

// The table name must match exactly, the column in any letter case, as "password" and "Password"
// name the same column in SQL.
bool isPassword(const RowChange &change, const QString &column)
{
    return change.table == u"tblUser" && column.compare(PasswordColumn, Qt::CaseInsensitive) == 0;
}

// A value as the trail keeps it: text in the form the database keeps, so
// that it reads the same whatever the locale; money and rates exact.
QJsonValue stored(const QVariant &value)
{
    // Must come before the conversions: a typed null would otherwise turn into 0 or an empty text,
    // and a change from null to such a value would go unrecorded.
    if (value.isNull() || !value.isValid())
        return QJsonValue::Null;
    // Currency is tested by type here because a custom type has no constant id to use as a case
    // label below.
    if (value.metaType() == QMetaType::fromType<Currency>())
        return value.value<Currency>().toString();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QLatin1StringView(Schema::DateTimeStorageFormat));
    default:
        break;
    }
    return value.toString();
}

// Compares the forms the trail would keep, so date-times that differ by less than the storage
// format shows count as equal.
bool same(const QVariant &a, const QVariant &b)
{
    // Exactly: a change of letter case is a change too.
    return QJsonValue(stored(a)) == QJsonValue(stored(b));
}

QString json(const QJsonObject &values)
{
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

// What names the row for a person: its name column (a book with its category).
QString rowName(const RowChange &change, bool after)
{
    const auto value = [&](QStringView column) {
        return (after ? change.valueAfter(column) : change.valueBefore(column)).toString();
    };
    // Name "A" with category "B" gives "A(B)", and without a category just "A". Both texts go in
    // with a single arg call, so a "%2" inside a name stays as it is.
    if (change.table == u"tblBook") {
        const QString kind = value(u"书籍类别");
        return kind.isEmpty() ? value(u"书籍名称")
                              : QStringLiteral("%1(%2)").arg(value(u"书籍名称"), kind);
    }
    static const QHash<QString, QString> names = {
        {QStringLiteral("tblBookKind"), QStringLiteral("书籍类别名称")},
        {QStringLiteral("tblStep"), QStringLiteral("等级名称")},
        {QStringLiteral("tblUnit"), QStringLiteral("单位名称")},
        {QStringLiteral("tblMember"), QStringLiteral("会员名称")},
        {QStringLiteral("tblMemberNote"), QStringLiteral("会员名")},
        {QStringLiteral("tblUser"), QStringLiteral("UserName")},
        {QStringLiteral("tblBookReorder"), QStringLiteral("书籍名称")},
        {QStringLiteral("tblKindReorder"), QStringLiteral("书籍类别名称")},
        {QStringLiteral("tblOutbox"), QStringLiteral("会员名称")},
    };
    // A table that is not listed gets an empty name; its record is written all the same.
    const QString column = names.value(change.table);
    return column.isEmpty() ? QString() : value(column);
}

} // namespace

bool Record(DbConnection &connection, const RowChange &change, const QString &user,
            const QDateTime &when, DbError *error)
{
    QJsonObject before;
    QJsonObject after;
    for (int c = 0; c < change.columns.size(); ++c) {
        const QString &column = change.columns[c];
        // The row's key has a column of its own in the record, taken from change.key.
        if (column.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            continue;
        // A value list shorter than the columns reads as null at the end, so an insert may come
        // with no old values and a delete with no new ones.
        const QVariant old = c < change.before.size() ? change.before[c] : QVariant();
        const QVariant now = c < change.after.size() ? change.after[c] : QVariant();
        switch (change.kind) {
        case RowChange::Insert:
            if (isPassword(change, column))
                after.insert(column, now.isNull() ? QJsonValue(QJsonValue::Null)
                                                  : QJsonValue(QString::fromUtf16(PasswordKept)));
            else
                after.insert(column, stored(now));
            break;
        case RowChange::Delete:
            // A deleted row's password is left out altogether, without even the mask.
            if (!isPassword(change, column))
                before.insert(column, stored(old));
            break;
        case RowChange::Update:
            // Compares the real values, passwords included; only then are the masks put in.
            // Comparing masks would hide every password change.
            if (same(old, now))
                break;
            if (isPassword(change, column)) {
                before.insert(column, QString::fromUtf16(PasswordKept));
                after.insert(column, QString::fromUtf16(PasswordChanged));
            } else {
                before.insert(column, stored(old));
                after.insert(column, stored(now));
            }
            break;
        }
    }
    // Only an update can end here. An insert or delete is recorded even if all its values are
    // null.
    if (change.kind == RowChange::Update && after.isEmpty())
        return true;
    const char16_t *operation = change.kind == RowChange::Insert   ? Added
                                : change.kind == RowChange::Delete ? Deleted
                                                                   : Changed;
    // A key of 0 or less is stored as null. The name of a deleted row comes from its old values,
    // and the side that does not exist is null rather than an empty object.
    return connection.exec(
        QStringLiteral("INSERT INTO tblAudit (操作时间, 操作用户, 操作, 表名, 记录ID, 记录名称, "
                       "修改前, 修改后) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {when, user, QString::fromUtf16(operation), change.table,
         change.key > 0 ? QVariant(change.key) : QVariant(),
         rowName(change, change.kind != RowChange::Delete),
         change.kind == RowChange::Insert ? QVariant() : QVariant(json(before)),
         change.kind == RowChange::Delete ? QVariant() : QVariant(json(after))},
        error);
}

RecordSet::RowChangeHook Hook()
{
    // User and time are looked up when a row changes, not when the hook is made, so a hook that
    // outlives a change of login records the new user.
    return [](DbConnection &connection, const RowChange &change, DbError *error) {
        return Record(connection, change, CurrentLoggedInUser().userName,
                      QDateTime::currentDateTime(), error);
    };
}

QString ValuesText(const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    // Text that is not a JSON object is shown unchanged rather than lost.
    if (!document.isObject())
        return stored;
    const QJsonObject values = document.object();
    QStringList parts;
    // QJsonObject holds its keys sorted, so the parts come by column name, not in the table's
    // column order.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QJsonValue v = it.value();
        QString text;
        if (v.isBool())
            text = v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
        else if (v.isDouble())
            text = QString::number(v.toInteger(qint64(v.toDouble())));
        else if (v.isString())
            text = v.toString();
        // A null matches none of the branches above and shows as the column name with nothing
        // after the colon.
        parts << it.key() + QStringLiteral(": ") + text;
    }
    return parts.join(QStringLiteral("; "));
}

int KeepMonths()
{
    bool ok = false;
    const int months = ReadIni(QStringLiteral("AuditKeepMonths")).toInt(&ok);
    // "12" gives 12 and "0" gives 0, while "-3" and "abc" both give 24.
    return ok && months >= 0 ? months : DefaultKeepMonths;
}

void SetKeepMonths(int months)
{
    // A negative number is written as 0, which keeps everything; written as it is, KeepMonths
    // would read it back as 24.
    WriteIni(QStringLiteral("AuditKeepMonths"), QString::number(qMax(0, months)));
}

bool Purge(DbConnection &connection, int months, const QDateTime &now, qint64 *removed,
           DbError *error)
{
    // Set first, so that the count is 0 on the early return and on failure too.
    if (removed)
        *removed = 0;
    // Without this, 0 months would put the limit at now and delete every earlier record.
    if (months <= 0)
        return true;
    qint64 changes = 0;
    // A record exactly at the limit stays. addMonths falls back to the last day of a shorter
    // month: one month before 31 March is the end of February.
    if (!connection.exec(QStringLiteral("DELETE FROM tblAudit WHERE 操作时间 < ?"),
                         {now.addMonths(-months)}, error, &changes))
        return false;
    if (removed)
        *removed = changes;
    return true;
}

} // namespace AuditTrail
