/*
 * Turns the sales and returns of a period into chart figures, with the database doing the summing.
 * Each statement here joins a sales half and a returns half by UNION ALL, both in the same column
 * order (the keys, then the six sums), and sums the two halves again by key. The readers take the
 * columns by position, so a change to that order must reach both halves, Totals and readSums
 * together. The rows then become ranked figures as they come, are folded into time bars, or are
 * merged and sorted by group.
 */
#include "SalesFigures.h"

#include "DbConnection.h"
#include "RecordSet.h"
#include "clsCurrentDb.h"

#include <QHash>

#include <algorithm>

namespace {

// The six sums every figure reads, in this order after its keys: the sales
// and the returns, each as lines, copies and amount. A sale or return
// without a quantity or amount counts as nothing, as in the totals line.
const QString SoldSums = QStringLiteral(
    "count(*) AS 售出笔数, coalesce(sum(书籍数量), 0) AS 售出本数, "
    "coalesce(sum(收入价格), 0) AS 售出金额, 0 AS 退货笔数, 0 AS 退货本数, 0 AS 退款金额");
// Lines up with SoldSums by position alone: a UNION takes its column names from the first SELECT,
// so no aliases are needed here. The statement around it must call the returns table r.
const QString ReturnedSums =
    QStringLiteral("0, 0, 0, count(*), coalesce(sum(r.退货数量), 0), coalesce(sum(r.退款金额), 0)");
// Works on the aliases SoldSums gives. A key with both sales and returns arrives as two rows, say
// 3, 5, 90, 0, 0, 0 and 0, 0, 0, 1, 2, 36, which add up to the one row 3, 5, 90, 1, 2, 36.
const QString Totals =
    QStringLiteral("sum(售出笔数), sum(售出本数), sum(售出金额), sum(退货笔数), sum(退货本数), "
                   "sum(退款金额)");
// The most copies net first, then the larger net amount.
const QString MostFirst =
    QStringLiteral("sum(售出本数) - sum(退货本数) DESC, sum(售出金额) - sum(退款金额) DESC");

// Starts with a blank because the statements put it straight after a table name or a join
// condition; an empty condition adds nothing and selects every row.
QString where(const PeriodCondition &condition)
{
    return condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition.where;
}

// The six sums of a row from column first on.
void readSums(const RecordSet &rows, int row, int first, SalesFigure *figure)
{
    figure->sold.lines = rows.valueAt(row, first).toLongLong();
    figure->sold.quantity = rows.valueAt(row, first + 1).toLongLong();
    // The engine sums amounts as whole Currency units, so they are read as integers and never pass
    // through a floating-point number.
    figure->sold.amount = Currency::fromUnits(rows.valueAt(row, first + 2).toLongLong());
    figure->returned.lines = rows.valueAt(row, first + 3).toLongLong();
    figure->returned.quantity = rows.valueAt(row, first + 4).toLongLong();
    figure->returned.amount = Currency::fromUnits(rows.valueAt(row, first + 5).toLongLong());
}

void add(SalesTotals *to, const SalesTotals &more)
{
    to->lines += more.lines;
    to->quantity += more.quantity;
    to->amount = to->amount + more.amount;
}

// A null result means failure, and *error then holds the message when the caller gave one. The
// message of a failed statement is taken from db at once, before another call on it.
std::unique_ptr<RecordSet> open(clsCurrentDb &db, const QString &sql, const QVariantList &params,
                                QString *error)
{
    if (!db.connection()) {
        if (error)
            *error = QStringLiteral("数据库没有打开,不能读取销售记录。");
        return nullptr;
    }
    std::unique_ptr<RecordSet> rows =
        db.OpenRecordset(sql, CursorType::Keyset, LockType::Optimistic, params);
    if (!rows && error)
        *error = QStringLiteral("无法读取销售记录:") + db.lastError().message;
    return rows;
}

// The sales and returns of the period by the keys of a sale (columns of
// tblBookSell; a return counts for the keys of its sale), most first, at
// most limit rows (0: all).
FigureQuery keysQuery(const ChartPeriod &period, const QStringList &keys, int limit)
{
    // Sales are selected by the day of sale and returns by the day of return. A March sale
    // returned in April therefore lowers April's figures, and a key can have returns without
    // sales, giving a negative net.
    const PeriodCondition sold = period.on(QStringLiteral("卖书时间"));
    const PeriodCondition returned = period.on(QStringLiteral("退货时间"));
    const QString columns = keys.join(QStringLiteral(", "));
    // The returns half takes its keys from the joined sale, so each one needs the prefix s there.
    QStringList ofSale;
    for (const QString &key : keys)
        ofSale << QStringLiteral("s.") + key;
    const QString saleColumns = ofSale.join(QStringLiteral(", "));
    // For books, %1 becomes 书籍类别, 书籍名称 and %5 the same two with s. in front. The keys at the end
    // of ORDER BY settle ties, so equal figures keep the same order and the same rows fall within
    // the limit. One arg() call fills all the places in a single pass, so inserted text is not
    // searched for further places.
    QString sql =
        QStringLiteral("SELECT %1, %2 FROM (SELECT %1, %3 FROM tblBookSell%4 GROUP BY %1 UNION ALL "
                       "SELECT %5, %6 FROM tblBookReturn r JOIN tblBookSell s ON s.ID = r.销售ID%7 "
                       "GROUP BY %5) t GROUP BY %1 ORDER BY %8, %1")
            .arg(columns, Totals, SoldSums, where(sold), saleColumns, ReturnedSums, where(returned),
                 MostFirst);
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    // The values must follow the order of the two conditions in the text: the sales half first,
    // then the returns.
    return {sql, sold.params + returned.params};
}

// The category comes first in both lists, so byKeys finds it in column 0 either way; the sums then
// start at column 2 for books and 1 for categories.
QStringList bookKeys(bool books)
{
    return books ? QStringList{QStringLiteral("书籍类别"), QStringLiteral("书籍名称")}
                 : QStringList{QStringLiteral("书籍类别")};
}

std::optional<QList<SalesFigure>> byKeys(clsCurrentDb &db, const ChartPeriod &period, bool books,
                                         int limit, QString *error)
{
    const FigureQuery query = keysQuery(period, bookKeys(books), limit);
    const std::unique_ptr<RecordSet> rows = open(db, query.sql, query.params, error);
    if (!rows)
        return std::nullopt;
    QList<SalesFigure> figures;
    for (int row = 0; row < rows->recordCount(); ++row) {
        SalesFigure figure;
        figure.name = rows->valueAt(row, 0).toString();
        if (books)
            figure.book = rows->valueAt(row, 1).toString();
        readSums(*rows, row, books ? 2 : 1, &figure);
        figures << figure;
    }
    return figures;
}

// dayOfWeek() runs from 1 for Monday to 7 for Sunday: a Wednesday goes back 2 days, a Sunday 6 and
// a Monday none.
QDate mondayOf(const QDate &day)
{
    return day.addDays(1 - day.dayOfWeek());
}

// The first day of the bar that holds day.
QDate barStart(TimeStep step, const QDate &day)
{
    switch (step) {
    case TimeStep::Day:
        return day;
    case TimeStep::Week:
        return mondayOf(day);
    case TimeStep::Month:
        return QDate(day.year(), day.month(), 1);
    }
    return day;
}

// start must itself come from barStart. From the first of a month addMonths(1) reaches the first
// of the next, while from a 31st it would be cut to a shorter month's last day and the bars would
// drift.
QDate nextBarStart(TimeStep step, const QDate &start)
{
    switch (step) {
    case TimeStep::Day:
        return start.addDays(1);
    case TimeStep::Week:
        return start.addDays(7);
    case TimeStep::Month:
        return start.addMonths(1);
    }
    return start.addDays(1);
}

QString barName(TimeStep step, const QDate &first, bool yearsApart)
{
    if (step == TimeStep::Month)
        return first.toString(u"yyyy-MM");
    return first.toString(yearsApart ? u"yyyy-MM-dd" : u"MM-dd");
}

} // namespace

ChartPeriod ChartPeriod::ofToggle(Period period, const QDate &today)
{
    ChartPeriod p;
    p.period = period;
    p.today = today;
    return p;
}

// SalesByTime needs the days in order: its loop runs while start <= last, so a reversed span would
// give no bars.
ChartPeriod ChartPeriod::ofDays(const QDate &first, const QDate &last)
{
    ChartPeriod p;
    p.first = std::min(first, last);
    p.last = std::max(first, last);
    return p;
}

PeriodCondition ChartPeriod::on(const QString &column) const
{
    return isDays() ? DaysFilter(column, first, last) : PeriodFilter(period, column, today);
}

TimeStep StepFor(const QDate &first, const QDate &last)
{
    // Both ends count: 1 to 31 January is 30 days apart but 31 days long and gets daily bars; one
    // day more makes 32 and weekly ones. Weeks last up to 182 days.
    const qint64 days = first.daysTo(last) + 1;
    if (days <= 31)
        return TimeStep::Day;
    if (days <= 26 * 7)
        return TimeStep::Week;
    return TimeStep::Month;
}

FigureQuery SalesByTimeQuery(const DbConnection &connection, const ChartPeriod &period)
{
    // One row per day with sales or returns; the sums are the engine's, read
    // from the date's index. A day's bars are folded into weeks or months
    // from these few rows.
    const QString soldDay =
        connection.calendarDay(connection.quotedName(QStringLiteral("卖书时间")));
    const QString returnDay =
        connection.calendarDay(connection.quotedName(QStringLiteral("退货时间")));
    const PeriodCondition sold = period.on(QStringLiteral("卖书时间"));
    const PeriodCondition returned = period.on(QStringLiteral("退货时间"));
    // The returns half needs no join, since its key is the return's own day. The rows come in no
    // set order, so the reader has to find the first and last day itself.
    return {
        QStringLiteral("SELECT 日期, %1 FROM (SELECT %2 AS 日期, %3 FROM tblBookSell%4 GROUP BY "
                       "%2 UNION ALL SELECT %5, %6 FROM tblBookReturn r%7 GROUP BY %5) t GROUP "
                       "BY 日期")
            .arg(Totals, soldDay, SoldSums, where(sold), returnDay, ReturnedSums, where(returned)),
        sold.params + returned.params};
}

std::optional<SalesOverTime> SalesByTime(clsCurrentDb &db, const ChartPeriod &period,
                                         QString *error)
{
    // Checked before open() does so, because building the statement already needs the connection
    // for its date expressions.
    DbConnection *connection = db.connection();
    if (!connection) {
        if (error)
            *error = QStringLiteral("数据库没有打开,不能读取销售记录。");
        return std::nullopt;
    }
    const FigureQuery query = SalesByTimeQuery(*connection, period);
    const std::unique_ptr<RecordSet> rows = open(db, query.sql, query.params, error);
    if (!rows)
        return std::nullopt;

    SalesOverTime result;
    QHash<QDate, SalesFigure> days;
    QDate firstDay;
    QDate lastDay;
    for (int row = 0; row < rows->recordCount(); ++row) {
        SalesFigure day;
        readSums(*rows, row, 1, &day);
        add(&result.sold, day.sold);
        add(&result.returned, day.returned);
        const QDate date = QDate::fromString(rows->valueAt(row, 0).toString(), Qt::ISODate);
        if (!date.isValid())
            continue; // sales without a date count in the totals only
        // insert would replace an earlier figure of the same date; it relies on the outer GROUP BY
        // giving each day a single row.
        days.insert(date, day);
        if (!firstDay.isValid() || date < firstDay)
            firstDay = date;
        if (!lastDay.isValid() || date > lastDay)
            lastDay = date;
    }

    if (period.isDays()) {
        result.first = period.first;
        result.last = period.last;
    } else {
        switch (period.period) {
        case Period::Day:
            result.first = result.last = period.today;
            break;
        case Period::Week:
            // Seven days with today as the last: for 10 June the span starts on 4 June. A sale
            // dated 12 June moves the end to the 12th.
            result.first = period.today.addDays(-6);
            result.last = std::max(period.today, lastDay.isValid() ? lastDay : period.today);
            break;
        case Period::Month:
            result.first = QDate(period.today.year(), period.today.month(), 1);
            // One month on and one day back gives the month's last day whatever its length, leap
            // years included.
            result.last = result.first.addMonths(1).addDays(-1);
            break;
        case Period::All:
            // Without a dated row both stay invalid, and the result goes back with its totals but
            // no bars.
            result.first = firstDay;
            result.last = lastDay;
            break;
        }
    }
    if (!result.first.isValid())
        return result; // nothing dated to show

    result.step = StepFor(result.first, result.last);
    const bool yearsApart = result.first.year() != result.last.year();
    // start keeps to whole weeks or months while the bar is cut to the span. For 3 January to 6
    // March 2024 the first start is Monday 1 January and its bar covers 3 to 7 January; the next
    // starts on the 8th, and the last covers 4 to 6 March.
    for (QDate start = barStart(result.step, result.first); start <= result.last;
         start = nextBarStart(result.step, start)) {
        SalesFigure bar;
        bar.first = std::max(start, result.first);
        bar.last = std::min(nextBarStart(result.step, start).addDays(-1), result.last);
        bar.name = barName(result.step, bar.first, yearsApart);
        result.bars << bar;
    }
    // Each day into its bar: the bars are in order, so a bar is found by its start.
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        // Cut to the span just as bar.first was, or the first bar would not be found: 5 January
        // 2024 goes back to Monday the 1st, then up to the 3rd, where that bar begins.
        const QDate start = std::max(barStart(result.step, it.key()), result.first);
        const auto bar =
            std::lower_bound(result.bars.begin(), result.bars.end(), start,
                             [](const SalesFigure &b, const QDate &day) { return b.first < day; });
        // A day whose start matches no bar is left out of the bars but is already in the period's
        // totals.
        if (bar == result.bars.end() || bar->first != start)
            continue;
        add(&bar->sold, it.value().sold);
        add(&bar->returned, it.value().returned);
    }
    return result;
}

std::optional<QList<SalesFigure>> TopBooks(clsCurrentDb &db, const ChartPeriod &period, int count,
                                           QString *error)
{
    return byKeys(db, period, true, count, error);
}

std::optional<QList<SalesFigure>> TopCategories(clsCurrentDb &db, const ChartPeriod &period,
                                                int count, QString *error)
{
    return byKeys(db, period, false, count, error);
}

FigureQuery TopQuery(const ChartPeriod &period, bool books, int count)
{
    return keysQuery(period, bookKeys(books), count);
}

QString NoGroupName()
{
    return QStringLiteral("(无单位)");
}

FigureQuery GroupsQuery(const ChartPeriod &period)
{
    // By member first, from the index of sales by member; then each member's
    // group is looked up once, as the member's report finds it.
    const PeriodCondition sold = period.on(QStringLiteral("卖书时间"));
    const PeriodCondition returned = period.on(QStringLiteral("退货时间"));
    // The innermost SELECT sums by member name, the middle one adds 单位, and the outer one sums by
    // it. Where several member rows share a name, the one with the smallest ID decides; where
    // there is none, 单位 is null.
    return {QStringLiteral(
                "SELECT 单位, %1 FROM (SELECT (SELECT m.会员单位 FROM tblMember m WHERE m.会员名称 "
                "= t.会员名称 ORDER BY m.ID LIMIT 1) AS 单位, t.* FROM (SELECT 会员名称, %2 FROM "
                "tblBookSell%3 GROUP BY 会员名称 UNION ALL SELECT s.会员名称, %4 FROM "
                "tblBookReturn r JOIN tblBookSell s ON s.ID = r.销售ID%5 GROUP BY s.会员名称) t) u "
                "GROUP BY 单位")
                .arg(Totals, SoldSums, where(sold), ReturnedSums, where(returned)),
            sold.params + returned.params};
}

std::optional<QList<SalesFigure>> SalesByGroup(clsCurrentDb &db, const ChartPeriod &period,
                                               QString *error)
{
    const FigureQuery query = GroupsQuery(period);
    const std::unique_ptr<RecordSet> rows = open(db, query.sql, query.params, error);
    if (!rows)
        return std::nullopt;
    // A member without a group and one no member row names are one bar.
    QList<SalesFigure> groups;
    // The position of the merged bar, -1 until there is one. An index stays valid when a later
    // append moves the list's storage, which a pointer would not.
    int none = -1;
    for (int row = 0; row < rows->recordCount(); ++row) {
        SalesFigure group;
        group.name = rows->valueAt(row, 0).toString();
        readSums(*rows, row, 1, &group);
        // Null, empty and blank names are separate groups to the engine; here they become one bar.
        // Other names are kept untrimmed.
        if (!group.name.trimmed().isEmpty()) {
            groups << group;
            continue;
        }
        if (none < 0) {
            none = int(groups.size());
            group.name = NoGroupName();
            groups << group;
        } else {
            add(&groups[none].sold, group.sold);
            add(&groups[none].returned, group.returned);
        }
    }
    // Sorted only after the merge, which can change the ranking: ungrouped rows of 3 and 2 copies
    // make 5 and pass a group of 4.
    std::stable_sort(groups.begin(), groups.end(), [](const SalesFigure &a, const SalesFigure &b) {
        if (a.netQuantity() != b.netQuantity())
            return a.netQuantity() > b.netQuantity();
        if (a.netAmount() != b.netAmount())
            return a.netAmount() > b.netAmount();
        return a.name < b.name;
    });
    return groups;
}

QVariantList SalesDataVersion(clsCurrentDb &db)
{
    // Sales and returns are only ever added (a void is a return too), each
    // with a larger ID: the two largest tell every change, from the keys'
    // indexes at once. A count would read every row of years of sales.
    return DataVersion(db, QStringLiteral("SELECT (SELECT max(ID) FROM tblBookSell), "
                                          "(SELECT max(ID) FROM tblBookReturn)"));
}

QVariantList DataVersion(clsCurrentDb &db, const QString &versionQuery)
{
    const std::unique_ptr<RecordSet> version = db.OpenRecordset(versionQuery);
    QVariantList values;
    // max() over an empty table is null, not a missing row, so a shop without sales still yields
    // two values. An empty list therefore means that the query failed or did not give exactly one
    // row.
    if (version && version->recordCount() == 1) {
        for (int column = 0; column < version->fieldCount(); ++column)
            values << version->valueAt(0, column);
    }
    return values;
}
