#pragma once

#include "PeriodFilter.h"

#include <QDate>
#include <QString>

// The days a period selects, as a list says them under its toggles: the day
// for today ("2027-01-02"), the seven-day span around today from six days
// before through today ("2026-12-27 至 2027-01-02"), through six days after
// when the rows shown reach past today (latest, the last day of a row shown),
// the calendar month's first to last day, and "全部日期" for every row.
QString PeriodSpanText(Period period, const QDate &today, const QDate &latest = QDate());
