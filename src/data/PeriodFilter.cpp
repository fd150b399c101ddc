/*
 * Turns a report period or a span of days into a half-open range test on a stored date text;
 * PeriodFilter reduces each bounded period to first and last days for DaysFilter, which builds the
 * test.
 */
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
    switch (period) {
    case Period::Day:
        return DaysFilter(column, today, today);
    case Period::Week:
        return DaysFilter(column, today.addDays(-6), today.addDays(6));
    case Period::Month: {
        const QDate first(today.year(), today.month(), 1);
        // Adding a month to the first and stepping back a day finds the last day whatever the
        // month's length: 1 February 2024, 1 March, 29 February.
        return DaysFilter(column, first, first.addMonths(1).addDays(-1));
    }
    case Period::All:
        break;
    }
    return {};
}

PeriodCondition DaysFilter(const QString &column, const QDate &first, const QDate &last)
{
    const QString name = u'"' + column + u'"';
    // Up to the midnight that starts the day after the last.
    return {name + QStringLiteral(" >= ? AND ") + name + QStringLiteral(" < ?"),
            {dayStart(first), dayStart(last.addDays(1))}};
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
