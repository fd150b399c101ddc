#pragma once

#include "DbError.h"
#include "RecordSet.h"

#include <QDateTime>
#include <QString>

class DbConnection;

// The trail of changes (tblAudit): every row that the master-data editors and
// the user window add, change or delete leaves one record of who did it,
// when, in which table and row, and the row's values before and after. Only
// the columns that changed are kept for a change; every column for a row
// added or deleted. A password is never kept, neither its text nor its hash:
// a change of it is recorded as such.
//
// The records are written by the row-change hook of the form's record set,
// inside the transaction of the save: a save that is refused or rolled back
// leaves no record.
namespace AuditTrail {

// The texts of the operation column.
inline constexpr char16_t Added[] = u"新增";
inline constexpr char16_t Changed[] = u"修改";
inline constexpr char16_t Deleted[] = u"删除";
// What a password's value reads as in the trail.
inline constexpr char16_t PasswordChanged[] = u"(已修改)";
inline constexpr char16_t PasswordKept[] = u"******";

// Writes the record of one row change made by user at when, on connection
// (inside the caller's transaction). A change that leaves every value as it
// was writes nothing.
bool Record(DbConnection &connection, const RowChange &change, const QString &user,
            const QDateTime &when, DbError *error);

// A row-change hook that records each change as the logged-in user's, at the
// time of the write.
RecordSet::RowChangeHook Hook();

// The values of a record's before or after column as a person reads them:
// "列: 值" parts joined by "; ", in the order they were kept.
QString ValuesText(const QString &stored);

// How many months of records to keep: the setting AuditKeepMonths of the
// settings file, 24 when it is absent or not a number; 0 keeps every record.
int KeepMonths();
void SetKeepMonths(int months);
inline constexpr int DefaultKeepMonths = 24;

// Removes the records older than months before now (none when months is 0
// or less); *removed gets how many went.
bool Purge(DbConnection &connection, int months, const QDateTime &now, qint64 *removed,
           DbError *error);

} // namespace AuditTrail
