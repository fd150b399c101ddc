#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// The codes a book or an article is found by: its ISBN (ten or thirteen
// characters), another EAN-13 or a UPC-A printed on it, or an in-store code
// the shop gives a book without one. Every screen, the import and vellomar-db
// read a typed or scanned code through check() alone, so that one book is
// never found under one form of its code and missed under another.
//
// The one form a code is kept in is its thirteen digits: an ISBN-10 becomes
// its 978 ISBN-13, a UPC-A the EAN-13 with a leading 0.
namespace BookCode {

enum class Kind {
    None,
    Isbn,    // 978 or 979: a book's ISBN-13 (or an ISBN-10 as typed)
    Ean,     // another article number
    Upc,     // a UPC-A, kept as its EAN-13
    InStore, // 20 to 29: numbers a shop gives its own articles
};

struct Checked
{
    enum Outcome {
        Empty,           // nothing but blanks and qualifiers
        Valid,           // code holds its normal form
        WrongCheckDigit, // code holds its normal form, but the check digit typed is not the right
                         // one
        NotACode,        // neither an ISBN nor a product code
    };
    Outcome outcome = Empty;
    Kind kind = Kind::None;
    // The thirteen digits (Valid, WrongCheckDigit). For an ISBN-10 with a
    // wrong check digit they are its nine digits under 978 with the ISBN-13's
    // own check digit.
    QString code;
    // WrongCheckDigit: the check digit the code as typed should end in (X
    // for an ISBN-10 whose check is ten), and the one it ends in.
    QChar expected;
    QChar given;
    // What the person is told, in the program's words; empty when Valid or Empty.
    QString message;

    bool usable() const { return outcome == Valid || outcome == WrongCheckDigit; }
};

// Reads a code as people write and scanners send it: hyphens and blanks
// anywhere, full-width digits, a lower-case x, the prefix "ISBN" (also
// "ISBN-13:" and the like), a trailing qualifier in brackets such as "(pbk.)"
// or a price after a colon, and the 2- or 5-digit add-on some scanners append.
Checked check(QStringView text);

// The ISBN-10 of a 978 ISBN-13; empty for a 979 ISBN, which has none, and for
// any other code.
QString isbn10(QStringView code);

// The check digit of the twelve digits of an EAN-13 before it.
QChar ean13CheckDigit(QStringView twelveDigits);

// Whether a code in its normal form is from the range for in-store use (20-29).
bool isInStore(QStringView code);

// The in-store code numbered number (0 to 9 999 999 999): prefix 20, the
// number in ten digits, the check digit. The prefixes 21 to 29 are left to
// other articles of the shop (member cards among them).
QString inStoreCode(qint64 number);
inline constexpr qint64 InStoreNumbers = 10'000'000'000LL;

} // namespace BookCode
