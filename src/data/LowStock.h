#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

// Books to order again: a book whose stock is at or below its reorder level
// (its own level in tblBookReorder, else its category's in tblKindReorder; a
// book with neither is never low). For each, the copies sold on the last 7
// and 30 days (today included; copies returned since taken off) and how many
// whole days the stock lasts at the rate of the last 30 days (empty when
// nothing was sold in them).
namespace LowStock {

// The list's query, newest shortage first (fewest days left, then the
// category and title), and its bound values for the day today.
QString listQuery();
QVariantList listParams(const QDate &today);

// How many books are at or below their level now: one row, one column.
QString countQuery();

} // namespace LowStock
