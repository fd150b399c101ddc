#pragma once

#include <QString>

#include <optional>

// A member's card carries the member's number (tblMember's ID) as an in-store
// EAN-13 code: "29", the number in ten digits, the check digit. The shop's
// in-store book codes keep out of the prefix 29, so a scan tells a card from a
// book by its first two digits.
//
// The card code of member number id; empty for a number that does not fit.
QString MemberCardCode(qint64 id);
// The member number of a card's code; nothing for a code that is no card's
// (another prefix, not 13 digits, a wrong check digit).
std::optional<qint64> MemberOfCardCode(const QString &code);
