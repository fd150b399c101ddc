/*
 * Checks the text PeriodSpanText gives for a period, row by row, from the toggle, the day taken as
 * today and the last day shown in the list. Today is passed in, so fixed dates can cross a year
 * end.
 */
#include "PeriodSpan.h"

#include <QTest>

// The days a period covers, as the lists say them under their toggles.
class tst_PeriodSpan : public QObject
{
    Q_OBJECT

private slots:
    void spans_data();
    void spans();
};

void tst_PeriodSpan::spans_data()
{
    QTest::addColumn<int>("toggle");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("latest"); // the last day of a row shown
    QTest::addColumn<QString>("text");
    const QDate today(2027, 1, 2);
    QTest::newRow("day") << 0 << today << QDate() << "2027-01-02";
    // Seven days ending today, 27 December to 2 January.
    QTest::newRow("week_through_today")
        << 1 << today << QDate(2027, 1, 2) << "2026-12-27 至 2027-01-02";
    QTest::newRow("week_no_rows") << 1 << today << QDate() << "2026-12-27 至 2027-01-02";
    // A row dated after today, here 5 January, stretches the end to six days past today.
    QTest::newRow("week_rows_ahead")
        << 1 << today << QDate(2027, 1, 5) << "2026-12-27 至 2027-01-08";
    // 2024 is a leap year, so the month ends on the 29th.
    QTest::newRow("month_leap_february")
        << 2 << QDate(2024, 2, 10) << QDate() << "2024-02-01 至 2024-02-29";
    QTest::newRow("all") << 3 << today << QDate() << "全部日期";
}

void tst_PeriodSpan::spans()
{
    QFETCH(int, toggle);
    QFETCH(QDate, today);
    QFETCH(QDate, latest);
    QFETCH(QString, text);
    QCOMPARE(PeriodSpanText(PeriodFromIndex(toggle), today, latest), text);
}

QTEST_GUILESS_MAIN(tst_PeriodSpan)
#include "tst_periodspan.moc"
