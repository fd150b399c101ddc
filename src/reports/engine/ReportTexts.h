#pragma once

#include "FieldValue.h"

#include <QString>
#include <QStringList>

class clsCurrentDb;
class RecordSet;

// The texts of the reminders viewer and of the group and member purchases,
// built from record sets with no window, exactly as the shop reads and prints
// them: every line ends in a carriage return and line feed, values are in
// their default text form and an empty value prints as nothing.
namespace ReportTexts {

inline constexpr char16_t LineEnd[] = u"\r\n";
// The line of 100 "-" that opens and closes every block.
QString Rule();
// text without its leading and trailing blanks (other white space stays).
using ::TrimSpaces;

// One block per row of a tblMemberNote result (会员名, 提醒内容, 提醒日期),
// in the rows' order under the set's current filter.
QString Notes(const RecordSet &notes);

// One line per run of equal categories (leading and trailing spaces do not
// count) in column of rows, in the rows' order: a line break, the category,
// "  购买次数  " and how many rows carry it. Without rows, the one line
// "  购买次数  0".
QString CategoryTally(const RecordSet &rows, const QString &column);

// What one group bought, per category of the purchase tally tblSellCount;
// the name is a bound value.
QString UnitDetail(clsCurrentDb &db, const QString &unitName);
// A member's group, purchases per category and every purchase line of
// tblBookSell; the name is a bound value.
QString UserDetail(clsCurrentDb &db, const QString &memberName);

// The reports of a run of consecutive names of Groups() or Members(), in its
// order: exactly UnitDetail or UserDetail of each name trimmed, one after
// the other, read in one pass over the run's rows instead of a query per name.
QString UnitDetails(clsCurrentDb &db, const QStringList &names);
QString UserDetails(clsCurrentDb &db, const QStringList &names);

// The names the lists offer, in the order the database returns them; a
// failing query gives none.
QStringList GroupsWithPurchases(clsCurrentDb &db); // tblSellCount's groups
QStringList Members(clsCurrentDb &db);             // tblMember's names
QStringList Groups(clsCurrentDb &db);              // tblUnit's names
QStringList MembersWithNotes(clsCurrentDb &db);    // tblMemberNote's names

} // namespace ReportTexts
