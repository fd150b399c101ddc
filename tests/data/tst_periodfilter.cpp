/*
 * Runs the SQL condition that PeriodFilter builds against stored rows instead of comparing its
 * text. Each data row gives a fixed today, a period and one stored date; the test puts that date
 * into two tables and checks whether the condition, opened through RecordSet with its parameters,
 * returns the row. The other tests cover the period without a condition, the query plan, and the
 * numbers PeriodFromIndex takes. The tests that need a database make their own TestDb, so the
 * expected counts start from empty tables.
 */
#include "PeriodFilter.h"
#include "RecordSet.h"
#include "TestDb.h"

#include <QTest>

// The period filter on a real table: which rows each period selects at the
// edges of the day, the seven-day span and the month, and that the date index
// serves the query.
class tst_PeriodFilter : public QObject
{
    Q_OBJECT

private slots:
    void selectsExactlyThePeriod_data();
    void selectsExactlyThePeriod();
    void allSelectsEveryRow();
    void dateIndexServesTheQuery_data();
    void dateIndexServesTheQuery();
    void indexesOfTheToggles();
};

void tst_PeriodFilter::selectsExactlyThePeriod_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("rowDate"); // as stored; empty for no date
    QTest::addColumn<bool>("selected");
    const QDate mid(2024, 3, 15);
    const QDate first(2024, 3, 1);
    const int day = int(Period::Day), week = int(Period::Week), month = int(Period::Month);
    QTest::newRow("day_yesterday_2359") << mid << day << "2024-03-14 23:59:59" << false;
    QTest::newRow("day_today_0000") << mid << day << "2024-03-15 00:00:00" << true;
    QTest::newRow("day_today_2359") << mid << day << "2024-03-15 23:59:59" << true;
    QTest::newRow("day_tomorrow_0000") << mid << day << "2024-03-16 00:00:00" << false;
    // The week reaches six days to either side of today: for 2024-03-15 it runs from 2024-03-09
    // 00:00:00 up to, but not including, 2024-03-22 00:00:00.
    QTest::newRow("week_six_days_ago") << mid << week << "2024-03-09 00:00:00" << true;
    QTest::newRow("week_seven_days_ago_2359") << mid << week << "2024-03-08 23:59:59" << false;
    QTest::newRow("week_six_days_ahead_2359") << mid << week << "2024-03-21 23:59:59" << true;
    QTest::newRow("week_seven_days_ahead") << mid << week << "2024-03-22 00:00:00" << false;
    QTest::newRow("week_across_new_year")
        << QDate(2024, 1, 2) << week << "2023-12-28 12:00:00" << true;
    QTest::newRow("month_first_of_month") << first << month << "2024-03-01 00:00:00" << true;
    QTest::newRow("month_last_of_previous_month")
        << first << month << "2024-02-29 23:59:59" << false;
    QTest::newRow("month_last_of_month") << first << month << "2024-03-31 23:59:59" << true;
    QTest::newRow("month_first_of_next_month") << mid << month << "2024-04-01 00:00:00" << false;
    // The month counts together with its year; comparing month numbers alone would let March 2023
    // through.
    QTest::newRow("month_same_month_last_year") << mid << month << "2023-03-15 00:00:00" << false;
    QTest::newRow("month_december")
        << QDate(2024, 12, 31) << month << "2024-12-01 00:00:00" << true;
    // An empty rowDate is bound as NULL by the test, and a row without a date must stay outside
    // the day, the week and the month.
    QTest::newRow("day_empty_date") << mid << day << "" << false;
    QTest::newRow("week_empty_date") << mid << week << "" << false;
    QTest::newRow("month_empty_date") << mid << month << "" << false;
}

void tst_PeriodFilter::selectsExactlyThePeriod()
{
    QFETCH(QDate, today);
    QFETCH(int, period);
    QFETCH(QString, rowDate);
    QFETCH(bool, selected);
    TestDb db;
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间) VALUES ('甲', ?)"),
                    {rowDate.isEmpty() ? QVariant() : QVariant(rowDate)}));
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblMemberNote (会员名, 提醒日期) VALUES ('甲', ?)"),
                    {rowDate.isEmpty() ? QVariant() : QVariant(rowDate)}));
    // The same date is tried in two tables because the condition has to work with whichever column
    // name it is given.
    const struct
    {
        QString table, column;
    } uses[] = {{QStringLiteral("tblBookSell"), QStringLiteral("卖书时间")},
                {QStringLiteral("tblMemberNote"), QStringLiteral("提醒日期")}};
    for (const auto &use : uses) {
        const PeriodCondition condition = PeriodFilter(Period(period), use.column, today);
        QVERIFY(!condition.isEmpty());
        DbError error;
        // The condition's text goes into the statement while its values stay in condition.params,
        // so the two have to be passed on together.
        auto rs = RecordSet::open(
            db.connection(),
            QStringLiteral("Select * from %1 where %2 ORDER BY 1").arg(use.table, condition.where),
            condition.params, &error);
        QVERIFY2(rs, qPrintable(error.message));
        QCOMPARE(rs->recordCount(), selected ? 1 : 0);
    }
}

void tst_PeriodFilter::allSelectsEveryRow()
{
    // Period::All must yield neither text nor parameters, since a leftover parameter would have no
    // placeholder to bind to.
    const PeriodCondition condition = PeriodFilter(Period::All, QStringLiteral("卖书时间"));
    QVERIFY(condition.isEmpty());
    QVERIFY(condition.params.isEmpty());
}

void tst_PeriodFilter::dateIndexServesTheQuery_data()
{
    QTest::addColumn<int>("period");
    QTest::newRow("day") << int(Period::Day);
    QTest::newRow("week") << int(Period::Week);
    QTest::newRow("month") << int(Period::Month);
}

void tst_PeriodFilter::dateIndexServesTheQuery()
{
    QFETCH(int, period);
    TestDb db;
    if (db.isServer())
        QSKIP("the file engine's query plan");
    // Today is left to its default here: the plan depends on the shape of the condition, not on
    // the rows it finds.
    const PeriodCondition condition = PeriodFilter(Period(period), QStringLiteral("卖书时间"));
    DbError error;
    auto plan =
        RecordSet::open(db.connection(),
                        QStringLiteral("EXPLAIN QUERY PLAN Select * from tblBookSell where %1 "
                                       "ORDER BY 会员名称")
                            .arg(condition.where),
                        condition.params, &error);
    QVERIFY2(plan, qPrintable(error.message));
    QStringList details;
    for (int row = 0; row < plan->recordCount(); ++row)
        details << plan->valueAt(row, plan->fieldIndex(QStringLiteral("detail"))).toString();
    // SQLite can search a plain column index only when the column stands bare in the comparison;
    // wrapped in a function, 卖书时间 would lose it. The sort by another column must not draw the
    // planner away either.
    QVERIFY2(details.join(u' ').contains(QStringLiteral("USING INDEX tblBookSell_卖书时间")),
             qPrintable(details.join(u'\n')));
}

void tst_PeriodFilter::indexesOfTheToggles()
{
    // The numbers are a fixed contract: 0, 1, 2 and 3 mean day, week, month and all, whatever
    // order the enumerators have.
    QCOMPARE(PeriodFromIndex(0), Period::Day);
    QCOMPARE(PeriodFromIndex(1), Period::Week);
    QCOMPARE(PeriodFromIndex(2), Period::Month);
    QCOMPARE(PeriodFromIndex(3), Period::All);
}

QTEST_GUILESS_MAIN(tst_PeriodFilter)
#include "tst_periodfilter.moc"
