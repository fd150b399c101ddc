#include "PeriodFilter.h"

namespace {

// The stored form of the midnight that starts a day.
QString dayStart(const QDate &date)
{
    return date.toString(u"yyyy-MM-dd") + QStringLiteral(" 00:00:00");
}

} // namespace

PeriodCondition PeriodFilter(Period period, const QString &column, const QDate &today)
{
    QDate from;
    QDate until; // the first day no longer selected
    switch (period) {
    case Period::Day:
        from = today;
        until = today.addDays(1);
        break;
    case Period::Week:
        from = today.addDays(-6);
        until = today.addDays(7);
        break;
    case Period::Month:
        from = QDate(today.year(), today.month(), 1);
        until = from.addMonths(1);
        break;
    case Period::All:
        return {};
    }
    const QString name = u'"' + column + u'"';
    return {name + QStringLiteral(" >= ? AND ") + name + QStringLiteral(" < ?"),
            {dayStart(from), dayStart(until)}};
}

Period PeriodFromIndex(int index)
{
    switch (index) {
    case 0:
        return Period::Day;
    case 1:
        return Period::Week;
    case 2:
        return Period::Month;
    default:
        return Period::All;
    }
}
