/*
 * Converts fixed-point amounts, held as whole units of 1/Scale, to and from text and multiplies
 * them without floating point. Results that may not fit come back as nullopt, so callers test
 * before use. Parsing, printing and the amount-by-amount product do their arithmetic on an
 * unsigned magnitude and put the sign back last, because the smallest qint64 has no positive
 * counterpart.
 */
#include "Currency.h"

#include <QtNumeric>

#include <limits>

std::optional<Currency> Currency::parse(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == u'-' || text.front() == u'+') {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    const qsizetype dot = text.indexOf(u'.');
    const QStringView whole = dot < 0 ? text : text.left(dot);
    const QStringView fraction = dot < 0 ? QStringView() : text.mid(dot + 1);
    // "12." and ".5" both pass with one side empty, but a lone "." or a lone sign has no digits at
    // all and is refused.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;

    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 units = 0;
    for (QChar c : whole) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests before multiplying, so that units * 10 + digit never exceeds max / Scale and the
        // later multiplication by Scale cannot overflow either.
        if (units > (max / Scale - digit) / 10)
            return std::nullopt;
        units = units * 10 + digit;
    }
    units *= Scale;
    qint64 fractionUnits = 0;
    qint64 place = Scale / 10;
    for (qsizetype i = 0; i < fraction.size(); ++i) {
        const QChar c = fraction[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // place runs 1000, 100, 10, 1 and then 0, so four digits count and the fifth only rounds:
        // "1.00005" gives 10000 + 1 units. Later digits add nothing but must still be digits.
        if (place > 0) {
            fractionUnits += digit * place;
            place /= 10;
        } else if (i == 4 && digit >= 5) {
            ++fractionUnits; // half away from zero
        }
    }
    // The negative range reaches one unit further than the positive one.
    const quint64 limit = negative ? quint64(max) + 1 : quint64(max);
    // Rounding can carry into the whole part: "0.99995" gives 9999 + 1 = 10000 units, which is 1.
    // The parts are therefore added as numbers, in unsigned, before the range is tested.
    if (quint64(units) + quint64(fractionUnits) > limit)
        return std::nullopt;
    const quint64 magnitude = quint64(units) + quint64(fractionUnits);
    return fromUnits(negative ? qint64(quint64(0) - magnitude) : qint64(magnitude));
}

QString Currency::toString() const
{
    const bool negative = m_units < 0;
    // Work in unsigned so that the smallest value does not overflow on negation.
    const quint64 magnitude = negative ? quint64(0) - quint64(m_units) : quint64(m_units);
    QString text = QString::number(magnitude / Scale);
    quint64 fraction = magnitude % Scale;
    if (fraction != 0) {
        // The padding keeps zeros after the point: 500 units leave a fraction of 500, which
        // becomes "0500" and then "05", giving "0.05".
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return negative ? u'-' + text : text;
}

QString Currency::toMoneyText() const
{
    QString text = toString();
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return text + QStringLiteral(".00");
    // A distance of 2 from the point to the end means a single decimal, as in "12.5"; toString()
    // never leaves a bare point.
    if (text.size() - point == 2)
        text += u'0';
    return text;
}

namespace {

// The 128-bit product of two magnitudes as four 32-bit limbs, most significant
// first; written out by hand because no 128-bit type is portable.
void multiplyWide(quint64 a, quint64 b, quint32 limbs[4])
{
    const quint64 aLo = a & 0xffffffffu, aHi = a >> 32;
    const quint64 bLo = b & 0xffffffffu, bHi = b >> 32;
    const quint64 p0 = aLo * bLo;
    const quint64 p1 = aLo * bHi;
    const quint64 p2 = aHi * bLo;
    const quint64 p3 = aHi * bHi;
    // Sums three values below 2^32, so it cannot overflow; whatever exceeds 32 bits is the carry
    // added into high.
    const quint64 middle = (p0 >> 32) + (p1 & 0xffffffffu) + (p2 & 0xffffffffu);
    const quint64 low = (p0 & 0xffffffffu) | (middle << 32);
    const quint64 high = p3 + (p1 >> 32) + (p2 >> 32) + (middle >> 32);
    limbs[0] = quint32(high >> 32);
    limbs[1] = quint32(high);
    limbs[2] = quint32(low >> 32);
    limbs[3] = quint32(low);
}

quint64 magnitude(qint64 v)
{
    return v < 0 ? quint64(0) - quint64(v) : quint64(v);
}

} // namespace

std::optional<Currency> Currency::multipliedBy(Currency other) const
{
    const bool negative = (m_units < 0) != (other.m_units < 0);
    quint32 limbs[4];
    multiplyWide(magnitude(m_units), magnitude(other.m_units), limbs);
    // Long division by the scale, one limb at a time.
    quint64 remainder = 0;
    quint32 quotient[4];
    for (int i = 0; i < 4; ++i) {
        // The remainder is below Scale, so the shifted value fits 64 bits and each quotient digit
        // fits 32.
        const quint64 part = (remainder << 32) | limbs[i];
        quotient[i] = quint32(part / Scale);
        remainder = part % Scale;
    }
    if (quotient[0] != 0 || quotient[1] != 0)
        return std::nullopt;
    quint64 result = (quint64(quotient[2]) << 32) | quotient[3];
    if (remainder * 2 >= quint64(Scale)) // half away from zero
        ++result;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    if (result > limit)
        return std::nullopt;
    return fromUnits(negative ? qint64(quint64(0) - result) : qint64(result));
}

std::optional<Currency> Currency::multipliedBy(qint64 factor) const
{
    qint64 result = 0;
    // A plain integer factor has no scale of its own, so the units are multiplied directly and
    // nothing needs rounding.
    if (qMulOverflow(m_units, factor, &result))
        return std::nullopt;
    return fromUnits(result);
}
