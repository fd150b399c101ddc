#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

// The report periods, in the order of their toggle buttons.
enum class Period {
    Day,   // the row's date is today
    Week,  // at most six days from today, before or after (a sliding span, not the calendar week)
    Month, // the same calendar month of the same year
    All,   // every row, also those without a date
};

// A condition on a date column, for a statement's WHERE: a range on the
// stored text that the column's index serves, with both bounds bound as
// values. A row without a date is never selected. For Period::All the
// condition is empty and selects everything.
struct PeriodCondition
{
    QString where;
    QVariantList params;

    bool isEmpty() const { return where.isEmpty(); }
};

// today is the local date when the query runs; tests give their own.
PeriodCondition PeriodFilter(Period period, const QString &column,
                             const QDate &today = QDate::currentDate());
// The days first to last, both included, as the same kind of condition.
PeriodCondition DaysFilter(const QString &column, const QDate &first, const QDate &last);
// Index 0 to 3 of the toggle buttons; anything else is All.
Period PeriodFromIndex(int index);
