/*
 * Turns a typed or scanned code into one thirteen-digit form and tells whether its last digit is
 * the right one. check() makes the characters plain, takes off the ISBN prefix, collects the code
 * up to a qualifier or price, and then lets the length (10, 12 or 13) decide how the check digit
 * is tested. Its answers are built by checked() and notACode(). ISBN-10s and in-store codes are
 * worked out with the same check digit sums.
 */
#include "BookCode.h"

#include "VisibleText.h"

#include <QRegularExpression>

namespace BookCode {

namespace {

// Full-width forms (typed with a Chinese input method), the other blanks and
// the other dashes, as the plain ones.
QString plainCharacters(QStringView text)
{
    QString plain;
    plain.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            plain += QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000 || u == 0x00A0 || u == 0x2007 || u == 0x202F || u == u'\t')
            plain += u' ';
        else if ((u >= 0x2010 && u <= 0x2015) || u == 0x2212)
            plain += u'-';
        else
            plain += c;
    }
    return plain;
}

int digit(QChar c)
{
    return c.unicode() - u'0';
}

bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The weights run from 10 down to 2. For 030640615 the sum is 130, 130 % 11 is 9, and the digit is
// 2. The outer % 11 turns an 11 into 0; a 10 becomes X.
QChar isbn10CheckDigit(QStringView nineDigits)
{
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (10 - i) * digit(nineDigits[i]);
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? QChar(u'X') : QChar(char16_t(u'0' + check));
}

Kind kindOf(QStringView code)
{
    if (code.startsWith(u"978") || code.startsWith(u"979"))
        return Kind::Isbn;
    if (isInStore(code))
        return Kind::InStore;
    return Kind::Ean;
}

QString shownText(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    return VisibleText(trimmed.size() > 40 ? trimmed.left(40) + u'…' : trimmed);
}

Checked notACode(QStringView text, const QString &why)
{
    Checked c;
    c.outcome = Checked::NotACode;
    c.message = QStringLiteral("“%1”不是 ISBN 或商品条码:%2。").arg(shownText(text), why);
    return c;
}

Checked checked(QStringView text, Kind kind, QString code, QChar expected, QChar given)
{
    Checked c;
    c.kind = kind;
    c.code = std::move(code);
    if (expected == given) {
        c.outcome = Checked::Valid;
        return c;
    }
    // The code is filled in all the same, so usable() holds and a caller may go on with it. For
    // twelve or thirteen digits typed it still ends in the wrong digit as given.
    c.outcome = Checked::WrongCheckDigit;
    c.expected = expected;
    c.given = given;
    c.message = QStringLiteral("“%1”的校验位不对:最后一位应该是 %2,不是 %3。可能有一位输错了。")
                    .arg(shownText(text), QString(expected), QString(given));
    return c;
}

} // namespace

// Weights 1 and 3 take turns, starting with 1. For 978030640615 the sum is 93, so the digit is 7;
// the outer % 10 makes a sum ending in 0 give 0 and not 10.
QChar ean13CheckDigit(QStringView twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digit(twelveDigits[i]) * (i % 2 == 0 ? 1 : 3);
    return QChar(char16_t(u'0' + (10 - sum % 10) % 10));
}

Checked check(QStringView text)
{
    QString s = plainCharacters(text).trimmed();
    // "ISBN", "ISBN:", "ISBN-13:", "ISBN 10 ".
    static const QRegularExpression prefix(QStringLiteral("^ISBN(?:[ -]?1[03](?=[ :]))?[ :]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The lookahead takes 10 or 13 as part of the prefix only before a blank or a colon, so the 13
    // in "ISBN 1301234567" stays in the code.
    s.remove(prefix);
    // The code: digits, X, hyphens and blanks. What follows it may only be a
    // qualifier ("(pbk.)", "[平装]") or a price after a colon.
    qsizetype end = 0;
    while (end < s.size() && (s[end].isDigit() || s[end] == u'X' || s[end] == u'x' ||
                              s[end] == u'-' || s[end] == u' '))
        ++end;
    const QString rest = s.mid(end).trimmed();
    if (!rest.isEmpty() && !QStringView(u"([【:;/").contains(rest[0]))
        return notACode(text, QStringLiteral("只能有数字、连字符和 ISBN-10 末尾的 X"));
    QString code;
    for (QChar c : QStringView(s).left(end)) {
        if (c != u'-' && c != u' ')
            code += c == u'x' ? QChar(u'X') : c;
    }
    if (code.isEmpty()) {
        if (!rest.isEmpty())
            return notACode(text, QStringLiteral("里面没有号码"));
        return Checked();
    }
    // Other scripts' digits (Arabic-Indic and the like) are digits to
    // isDigit() but in no code.
    for (QChar c : code) {
        // allDigits() below would miss such a digit at the end of a ten-character code, since
        // tenForm tests the first nine only.
        if (c.unicode() > 127)
            return notACode(text, QStringLiteral("只能有数字、连字符和 ISBN-10 末尾的 X"));
    }
    // Only the last character of an ISBN-10 may be X.
    const bool tenForm = code.size() == 10 && allDigits(QStringView(code).left(9));
    if (!tenForm && !allDigits(code))
        return notACode(text, QStringLiteral("X 只能是 10 位 ISBN 的最后一位"));
    // A book's EAN-13 with the add-on of its price that some scanners send along.
    if ((code.size() == 15 || code.size() == 18) && kindOf(code) == Kind::Isbn &&
        ean13CheckDigit(QStringView(code).left(12)) == code[12])
        code.truncate(13);
    switch (code.size()) {
    case 10: {
        // The digit typed is tested by the ISBN-10 rule, while the code kept ends in its ISBN-13
        // digit: 0306406152 ends in the right 2 and is kept as 9780306406157.
        const QString nine = code.left(9);
        const QString thirteen = QStringLiteral("978") + nine;
        return checked(text, Kind::Isbn, thirteen + ean13CheckDigit(thirteen),
                       isbn10CheckDigit(nine), code[9]);
    }
    case 12: {
        const QString thirteen = u'0' + code;
        return checked(text, Kind::Upc, thirteen, ean13CheckDigit(QStringView(thirteen).left(12)),
                       code[11]);
    }
    case 13:
        return checked(text, kindOf(code), code, ean13CheckDigit(QStringView(code).left(12)),
                       code[12]);
    default:
        break;
    }
    return notACode(text,
                    QStringLiteral("有 %1 位数字,ISBN 是 10 位或 13 位,商品条码 13 位或 12 位")
                        .arg(code.size()));
}

QString isbn10(QStringView code)
{
    if (code.size() != 13 || !code.startsWith(u"978") || !allDigits(code))
        return QString();
    // The thirteenth digit is not looked at: 9780306406157 gives 0306406152, and so would the same
    // twelve digits with another ending.
    const QStringView nine = code.sliced(3, 9);
    return nine.toString() + isbn10CheckDigit(nine);
}

bool isInStore(QStringView code)
{
    return code.size() == 13 && code[0] == u'2' && allDigits(code);
}

// Number 42 gives 2000000000428. A number of InStoreNumbers or more would make the code longer
// than thirteen digits.
QString inStoreCode(qint64 number)
{
    const QString twelve = QStringLiteral("20%1").arg(number, 10, 10, QChar(u'0'));
    return twelve + ean13CheckDigit(twelve);
}

} // namespace BookCode
