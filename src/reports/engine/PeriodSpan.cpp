#include "PeriodSpan.h"

namespace {

QString day(const QDate &date)
{
    return date.toString(u"yyyy-MM-dd");
}

QString span(const QDate &first, const QDate &last)
{
    return day(first) + QStringLiteral(" 至 ") + day(last);
}

} // namespace

QString PeriodSpanText(Period period, const QDate &today, const QDate &latest)
{
    switch (period) {
    case Period::Day:
        return day(today);
    case Period::Week:
        // The span reaches six days ahead as well; said so only when rows are
        // dated there, which sales normally are not.
        return span(today.addDays(-6),
                    latest.isValid() && latest > today ? today.addDays(6) : today);
    case Period::Month:
        return span(QDate(today.year(), today.month(), 1),
                    QDate(today.year(), today.month(), today.daysInMonth()));
    case Period::All:
        break;
    }
    return QStringLiteral("全部日期");
}
