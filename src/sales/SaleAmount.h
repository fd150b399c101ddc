#pragma once

#include "Currency.h"

#include <QString>
#include <QStringView>

#include <optional>

// The arithmetic of one sale, exact to the ten-thousandth.

// The largest quantity of one sale: quantities are 16-bit whole numbers.
constexpr int MaxSaleQuantity = 32767;

// quantity × round4(unitPrice × rate): the price the member pays for one copy
// is rounded to four decimals, half away from zero (12.34565 → 12.3457), and
// the product with the quantity is exact. nullopt beyond the money range.
std::optional<Currency> SaleAmount(int quantity, Currency unitPrice, Currency rate);

// The rate as a whole percentage, halves to the even neighbour: 0.85 → "85",
// 0.855 → "86", 0.845 → "84".
QString RatePercentText(Currency rate);

// The quantity box's text read as a whole number from 0 to MaxSaleQuantity
// (blanks around it allowed); nullopt for anything else ("12a", "40000", "1.5",
// an empty text).
std::optional<int> ParseQuantity(QStringView text);
