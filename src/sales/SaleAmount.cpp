/*
 * Does the money and quantity arithmetic of a sale in whole numbers, without floating point.
 */
#include "SaleAmount.h"

std::optional<Currency> SaleAmount(int quantity, Currency unitPrice, Currency rate)
{
    const std::optional<Currency> each = unitPrice.multipliedBy(rate);
    if (!each)
        return std::nullopt;
    return each->multipliedBy(qint64(quantity));
}

QString RatePercentText(Currency rate)
{
    // rate × 100 in hundredths of a percent is the count of ten-thousandths
    // divided by 100.
    const qint64 units = rate.units();
    const bool negative = units < 0;
    // Negating as unsigned also covers the smallest qint64, which has no positive qint64
    // counterpart.
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    quint64 whole = magnitude / 100;
    const quint64 rest = magnitude % 100;
    // 8450 units give 84 rest 50 and stay at 84, which is even; 8550 give 85 rest 50 and become
    // 86.
    if (rest > 50 || (rest == 50 && whole % 2 == 1))
        ++whole;
    const QString text = QString::number(whole);
    return negative && whole != 0 ? u'-' + text : text;
}

std::optional<int> ParseQuantity(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Tested after each digit, so value never passes 327679 and cannot overflow.
        if (value > MaxSaleQuantity)
            return std::nullopt;
    }
    return value;
}
