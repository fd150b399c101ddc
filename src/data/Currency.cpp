#include "Currency.h"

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
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;

    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 units = 0;
    for (QChar c : whole) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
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
        if (place > 0) {
            fractionUnits += digit * place;
            place /= 10;
        } else if (i == 4 && digit >= 5) {
            ++fractionUnits; // half away from zero
        }
    }
    // The negative range reaches one unit further than the positive one.
    const quint64 limit = negative ? quint64(max) + 1 : quint64(max);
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
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return negative ? u'-' + text : text;
}

std::optional<Currency> Currency::multipliedBy(Currency other) const
{
    const __int128 product = __int128(m_units) * other.m_units;
    __int128 quotient = product / Scale;
    const __int128 remainder = product % Scale;
    if (remainder * 2 >= Scale)
        ++quotient;
    else if (remainder * 2 <= -Scale)
        --quotient;
    if (quotient > std::numeric_limits<qint64>::max() || quotient < std::numeric_limits<qint64>::min())
        return std::nullopt;
    return fromUnits(qint64(quotient));
}

std::optional<Currency> Currency::multipliedBy(qint64 factor) const
{
    qint64 result = 0;
    if (__builtin_mul_overflow(m_units, factor, &result))
        return std::nullopt;
    return fromUnits(result);
}
