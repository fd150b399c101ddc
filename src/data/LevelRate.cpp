/*
 * Refuses a rate outside 0 to 1, both ends allowed; RateProblem finds no problem with a null or a
 * non-Currency value.
 */
#include "LevelRate.h"

QString RateRuleText()
{
    return QStringLiteral("折率是 0 到 1 之间的小数,例如九五折写 0.95");
}

bool IsValidRate(const Currency &rate)
{
    return rate >= Currency() && rate <= Currency::fromInteger(1);
}

QString RateProblem(const QVariant &rate)
{
    if (rate.isNull() || !rate.canConvert<Currency>())
        return QString();
    return IsValidRate(rate.value<Currency>()) ? QString() : RateRuleText();
}
