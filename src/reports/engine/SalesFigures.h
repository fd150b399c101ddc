#pragma once

#include "PeriodFilter.h"
#include "SalesTotals.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

class DbConnection;
class clsCurrentDb;

// The days a chart of the sales covers: the period of a toggle counted from
// today, exactly as the sales by period select it, or every day from first
// to last.
struct ChartPeriod
{
    Period period = Period::All;
    QDate today;
    QDate first; // the days asked, when valid; period and today are then unused
    QDate last;

    static ChartPeriod ofToggle(Period period, const QDate &today);
    // The two days in either order.
    static ChartPeriod ofDays(const QDate &first, const QDate &last);
    bool isDays() const { return first.isValid(); }
    // The condition on a date column that selects the period's rows.
    PeriodCondition on(const QString &column) const;
};

// What was sold in a period and what returns took back in it (by the day of
// the return, as the totals line of the sales by period counts them), for
// one bar of a chart: a day, week or month, a book, a category or a group.
struct SalesFigure
{
    QString name;      // the category's name, the group's; a time's label
    QString book;      // the title, for a book
    QDate first, last; // the days of a time's bar
    SalesTotals sold;
    SalesTotals returned;

    qint64 netQuantity() const { return sold.quantity - returned.quantity; }
    Currency netAmount() const { return sold.amount - returned.amount; }
};

// The length of a chart's time bars.
enum class TimeStep { Day, Week, Month };
// The step that fits a span of days: days up to a month, calendar weeks (from
// Monday) up to half a year, calendar months beyond.
TimeStep StepFor(const QDate &first, const QDate &last);

struct SalesOverTime
{
    TimeStep step = TimeStep::Day;
    QDate first, last; // the days the bars cover; invalid when there is nothing to show
    // One bar for every day, week or month from first to last, in order,
    // those without sales or returns too; the first and last week or month
    // cover only the days of the span.
    QList<SalesFigure> bars;
    // The whole period's, sales without a date included.
    SalesTotals sold;
    SalesTotals returned;
};

// The sales and returns of a period by day, week or month. The span of the
// bars: the toggle's days (a week's up to today, or up to the last day with
// sales or returns when that is later), the days asked, or for all the first
// to the last day with sales or returns. nullopt when they cannot be read;
// *error then says why in the program's words.
std::optional<SalesOverTime> SalesByTime(clsCurrentDb &db, const ChartPeriod &period,
                                         QString *error = nullptr);

// The books (category and title) and the categories that sold most copies in
// the period, net of the returns in it, the most first (ties: the larger net
// amount, then the name); at most count of them.
std::optional<QList<SalesFigure>> TopBooks(clsCurrentDb &db, const ChartPeriod &period, int count,
                                           QString *error = nullptr);
std::optional<QList<SalesFigure>> TopCategories(clsCurrentDb &db, const ChartPeriod &period,
                                                int count, QString *error = nullptr);

// The text for a group that no member row names, or that a member has left empty.
QString NoGroupName();
// The purchases of the period by the group of the buying member (the member
// row's 会员单位 as it stands, NoGroupName() for a member without one or not
// found), net of the returns in the period, the most copies first; every
// group with a sale or a return in the period.
std::optional<QList<SalesFigure>> SalesByGroup(clsCurrentDb &db, const ChartPeriod &period,
                                               QString *error = nullptr);

// The one statement behind each of the figures above, with its values, as
// they run it (the benchmarks run the same bare).
struct FigureQuery
{
    QString sql;
    QVariantList params;
};
FigureQuery SalesByTimeQuery(const DbConnection &connection, const ChartPeriod &period);
// The books (or the categories) that sold most; count 0 for all of them.
FigureQuery TopQuery(const ChartPeriod &period, bool books, int count);
FigureQuery GroupsQuery(const ChartPeriod &period);

// What the sales and returns look like now: it changes when a sale or return
// is added or a sale voided, so that a screen can tell whether to read its
// period again; it costs the same at any number of sales. Empty when it
// cannot be read.
QVariantList SalesDataVersion(clsCurrentDb &db);
// The same for what a query of one row tells of some other rows.
QVariantList DataVersion(clsCurrentDb &db, const QString &versionQuery);
