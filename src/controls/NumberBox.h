#pragma once

class QLineEdit;

// A box that takes only what its number can hold: a letter, or a fifth
// decimal, is refused as it is typed, not at the save. Digits may be typed
// full width, as a Chinese input method gives them; the save reads them as
// plain ones.
enum class NumberKind {
    Whole, // a quantity or a stock: digits only, at most ten
    Money, // an amount, a price or a rate: digits, a point and at most four decimals
};
void MakeNumberBox(QLineEdit *box, NumberKind kind);
