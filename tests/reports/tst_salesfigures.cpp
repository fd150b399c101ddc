#include "RecordSet.h"
#include "SalesFigures.h"
#include "ScriptedDesktop.h"
#include "TestDb.h"
#include "clsCurrentDb.h"
#include "frmDaySell.h"
#include "frmReturnList.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>

Q_DECLARE_METATYPE(TimeStep)

namespace {

// One line of a period list as the figures count it.
struct Line
{
    QDate day; // invalid: a sale without a date
    QString category, book, member;
    qint64 quantity = 0;
    Currency amount;
    bool isReturn = false;
};

struct Expected
{
    SalesTotals sold, returned;
};

void addLine(Expected *to, const Line &line)
{
    SalesTotals &t = line.isReturn ? to->returned : to->sold;
    ++t.lines;
    t.quantity += line.quantity;
    t.amount = t.amount + line.amount;
}

QString shown(const SalesTotals &sold, const SalesTotals &returned)
{
    return QStringLiteral("售出 %1 笔 %2 本 %3, 退货 %4 笔 %5 本 %6")
        .arg(sold.lines)
        .arg(sold.quantity)
        .arg(sold.amount.toMoneyText())
        .arg(returned.lines)
        .arg(returned.quantity)
        .arg(returned.amount.toMoneyText());
}

} // namespace

// The figures behind the sales charts, each one grouped query: they must be
// what the period lists of the sales and of the returns show for the same
// period, summed by day, week or month, by book, category and group.
class tst_SalesFigures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void barsAreTheSumsOfThePeriodLists_data();
    void barsAreTheSumsOfThePeriodLists();
    void topTenAndGroupsAreTheSumsOfThePeriodLists_data();
    void topTenAndGroupsAreTheSumsOfThePeriodLists();
    void stepFitsTheSpan_data();
    void stepFitsTheSpan();
    void failedReadIsTold();

private:
    // The lines of the two period lists for toggle (0 to 3) on today, or of
    // every line within first..last when toggle is -1.
    QList<Line> listed(int toggle, const QDate &today, const QDate &first = {},
                       const QDate &last = {}, QString *totals = nullptr);
    ChartPeriod periodOf(int toggle, const QDate &today, const QDate &first, const QDate &last);

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<clsCurrentDb> m_connection;
    QHash<QString, QString> m_groups; // member -> group, as tblMember holds them
};

void tst_SalesFigures::initTestCase()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    // Members of two groups, one without a group, and sales of a member no
    // row names.
    m_groups = {{QStringLiteral("会员0"), QStringLiteral("单位甲")},
                {QStringLiteral("会员1"), QStringLiteral("单位乙")},
                {QStringLiteral("会员2"), QStringLiteral("单位甲")},
                {QStringLiteral("会员3"), QString()}};
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it)
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位, 会员等级) "
                                          "VALUES (?, ?, '普通')"),
                           {it.key(), it.value()}));
    // Around a month's and a year's end, today being 2027-01-02: the first
    // and last second of days, seven days before and after, the month before.
    const QStringList times = {
        "2025-06-15 10:00:00", "2026-11-30 23:59:59", "2026-12-01 00:00:00", "2026-12-26 12:00:00",
        "2026-12-27 00:00:00", "2026-12-31 23:59:59", "2027-01-01 00:00:00", "2027-01-02 08:00:00",
        "2027-01-02 18:30:00", "2027-01-08 23:59:59", "2027-01-09 00:00:00", "2027-01-31 12:00:00",
    };
    for (int i = 0; i < 60; ++i) {
        const int book = i % 13;
        const int quantity = 1 + (i * 7) % 5;
        // Books sell in different amounts; the odd units keep sums exact.
        const qint64 units = qint64(quantity) * (100000 + 7000 * book) + i;
        // One sale spells its category in other letters: the same category.
        const QString category =
            i == 17 ? QStringLiteral("类b") : QStringLiteral("类%1").arg(QChar(u'A' + book % 3));
        QVERIFY(m_db->exec(
            QStringLiteral(
                "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, "
                "收入价格, CurrentUser) VALUES (?, ?, ?, ?, ?, ?, 'admin')"),
            {QStringLiteral("会员%1").arg(i % 5), times.at((i * 5) % times.size()), category,
             QStringLiteral("书%1").arg(book), quantity, units}));
    }
    // A sale without a date, as a file of the older program may hold one.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格) "
        "VALUES ('会员1', NULL, '类A', '书0', 2, 30000)")));
    // Returns: today of a sale of the year before, a void of today's sale,
    // one at a year's last second, one a month back.
    const QList<QVariantList> returns = {
        {6, 1, 50001, "2027-01-02 09:00:00", 0},  {12, 3, 531011, "2027-01-02 19:00:00", 1},
        {11, 1, 70000, "2026-12-31 23:59:59", 0}, {1, 1, 10000, "2026-12-01 10:00:00", 0},
        {9, 2, 330003, "2027-01-08 12:00:00", 0},
    };
    for (const QVariantList &r : returns)
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, "
                                          "退货时间, 退货原因, 作废, CurrentUser) VALUES (?, ?, "
                                          "?, ?, '破损', ?, 'admin')"),
                           r));
    m_connection = std::make_unique<clsCurrentDb>(m_db->target());
}

void tst_SalesFigures::cleanupTestCase()
{
    m_connection.reset();
    m_db.reset();
    m_desktop.reset();
}

QList<Line> tst_SalesFigures::listed(int toggle, const QDate &today, const QDate &first,
                                     const QDate &last, QString *totals)
{
    QList<Line> lines;
    frmDaySell sales(m_connection.get());
    frmReturnList returns(m_connection.get());
    for (PeriodListForm *form :
         {static_cast<PeriodListForm *>(&sales), static_cast<PeriodListForm *>(&returns)}) {
        form->setToday(today);
        form->Form_Load();
        QTest::mouseClick(form->chkDate(toggle < 0 ? 3 : toggle), Qt::LeftButton);
        const RecordSet *rows = form->result();
        if (!rows)
            return {};
        const bool isReturn = form == &returns;
        const auto value = [&](int row, const char16_t *column) {
            return rows->valueAt(row, rows->fieldIndex(QString::fromUtf16(column)));
        };
        for (int row = 0; row < rows->recordCount(); ++row) {
            Line line;
            line.isReturn = isReturn;
            line.day = value(row, isReturn ? u"退货时间" : u"卖书时间").toDateTime().date();
            line.category = value(row, u"书籍类别").toString();
            line.book = value(row, u"书籍名称").toString();
            line.member = value(row, u"会员名称").toString();
            line.quantity = value(row, isReturn ? u"退货数量" : u"书籍数量").toLongLong();
            line.amount = value(row, isReturn ? u"退款金额" : u"收入价格").value<Currency>();
            if (toggle >= 0 || (line.day >= first && line.day <= last))
                lines << line;
        }
    }
    if (totals)
        *totals = sales.lblTotals()->text();
    return lines;
}

ChartPeriod tst_SalesFigures::periodOf(int toggle, const QDate &today, const QDate &first,
                                       const QDate &last)
{
    return toggle >= 0 ? ChartPeriod::ofToggle(PeriodFromIndex(toggle), today)
                       : ChartPeriod::ofDays(first, last);
}

void tst_SalesFigures::barsAreTheSumsOfThePeriodLists_data()
{
    QTest::addColumn<int>("toggle"); // -1: the two days
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<TimeStep>("step");
    QTest::addColumn<int>("bars");
    const QDate today(2027, 1, 2);
    QTest::newRow("a_day_with_returns") << 0 << today << QDate() << QDate() << TimeStep::Day << 1;
    // Six days back across the year's end, and the sales dated up to six ahead.
    QTest::newRow("week_across_the_year_end")
        << 1 << today << QDate() << QDate() << TimeStep::Day << 13;
    QTest::newRow("month_on_its_second_day")
        << 2 << today << QDate() << QDate() << TimeStep::Day << 31;
    QTest::newRow("month_on_its_last_day")
        << 2 << QDate(2026, 12, 31) << QDate() << QDate() << TimeStep::Day << 31;
    QTest::newRow("week_early_in_a_month")
        << 1 << QDate(2026, 12, 3) << QDate() << QDate() << TimeStep::Day << 7;
    // From the first sale's month to the last's, the undated sale in the totals.
    QTest::newRow("all") << 3 << today << QDate() << QDate() << TimeStep::Month << 20;
    QTest::newRow("days_across_month_and_year_end")
        << -1 << today << QDate(2026, 12, 30) << QDate(2027, 1, 3) << TimeStep::Day << 5;
    // Weeks from Monday; the first and the last are cut to the days asked.
    QTest::newRow("days_in_weeks")
        << -1 << today << QDate(2026, 11, 25) << QDate(2027, 1, 31) << TimeStep::Week << 10;
    QTest::newRow("days_without_sales")
        << -1 << today << QDate(2026, 6, 1) << QDate(2026, 6, 3) << TimeStep::Day << 3;
}

void tst_SalesFigures::barsAreTheSumsOfThePeriodLists()
{
    QFETCH(int, toggle);
    QFETCH(QDate, today);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(TimeStep, step);
    QFETCH(int, bars);
    QString listTotals;
    const QList<Line> lines = listed(toggle, today, first, last, &listTotals);
    QVERIFY(!lines.isEmpty() || toggle < 0);

    QString error;
    const std::optional<SalesOverTime> figures =
        SalesByTime(*m_connection, periodOf(toggle, today, first, last), &error);
    QVERIFY2(figures, qPrintable(error));
    QCOMPARE(figures->step, step);
    QCOMPARE(figures->bars.size(), bars);

    // The bars follow each other day after day, without a gap.
    QDate next = figures->first;
    for (const SalesFigure &bar : figures->bars) {
        QCOMPARE(bar.first, next);
        QVERIFY(bar.last >= bar.first);
        next = bar.last.addDays(1);
    }
    QCOMPARE(next, figures->last.addDays(1));

    // Each bar holds the lines of its days; together they hold every dated
    // line, and the totals every line.
    Expected total;
    qint64 inBars = 0;
    for (const Line &line : lines)
        addLine(&total, line);
    for (const SalesFigure &bar : figures->bars) {
        Expected expected;
        for (const Line &line : lines) {
            if (line.day.isValid() && line.day >= bar.first && line.day <= bar.last)
                addLine(&expected, line);
        }
        inBars += expected.sold.lines + expected.returned.lines;
        QCOMPARE(shown(bar.sold, bar.returned), shown(expected.sold, expected.returned));
    }
    const qint64 dated = std::count_if(lines.cbegin(), lines.cend(),
                                       [](const Line &line) { return line.day.isValid(); });
    QCOMPARE(inBars, dated);
    QCOMPARE(shown(figures->sold, figures->returned), shown(total.sold, total.returned));
    if (toggle >= 0)
        QCOMPARE(SalesTotalsText(figures->sold, figures->returned), listTotals);
}

void tst_SalesFigures::topTenAndGroupsAreTheSumsOfThePeriodLists_data()
{
    QTest::addColumn<int>("toggle");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    const QDate today(2027, 1, 2);
    QTest::newRow("a_day_with_returns") << 0 << today << QDate() << QDate();
    QTest::newRow("week_across_the_year_end") << 1 << today << QDate() << QDate();
    QTest::newRow("month") << 2 << QDate(2026, 12, 31) << QDate() << QDate();
    QTest::newRow("all") << 3 << today << QDate() << QDate();
    QTest::newRow("days_across_month_and_year_end")
        << -1 << today << QDate(2026, 12, 30) << QDate(2027, 1, 3);
}

void tst_SalesFigures::topTenAndGroupsAreTheSumsOfThePeriodLists()
{
    QFETCH(int, toggle);
    QFETCH(QDate, today);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    const QList<Line> lines = listed(toggle, today, first, last);
    QVERIFY(!lines.isEmpty());
    const ChartPeriod period = periodOf(toggle, today, first, last);

    // What the lists hold by book, by category and by group; names match
    // without regard to letter case, as everywhere in the database.
    QHash<QString, Expected> books, categories, groups;
    for (const Line &line : lines) {
        addLine(&books[(line.category + u'|' + line.book).toCaseFolded()], line);
        addLine(&categories[line.category.toCaseFolded()], line);
        const QString group = m_groups.value(line.member);
        addLine(&groups[group.isEmpty() ? NoGroupName() : group], line);
    }
    // Most copies net first, then the larger net amount.
    const auto ranked = [](const QHash<QString, Expected> &all) {
        QList<QPair<QString, Expected>> list;
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            list << qMakePair(it.key(), it.value());
        std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
            const qint64 na = a.second.sold.quantity - a.second.returned.quantity;
            const qint64 nb = b.second.sold.quantity - b.second.returned.quantity;
            if (na != nb)
                return na > nb;
            return a.second.sold.amount - a.second.returned.amount >
                   b.second.sold.amount - b.second.returned.amount;
        });
        return list;
    };
    const auto check = [&](const std::optional<QList<SalesFigure>> &figures,
                           const QHash<QString, Expected> &expected, qsizetype count, bool byBook) {
        QVERIFY(figures);
        const QList<QPair<QString, Expected>> want = ranked(expected);
        QCOMPARE(figures->size(), std::min(count, want.size()));
        for (qsizetype i = 0; i < figures->size(); ++i) {
            const SalesFigure &f = figures->at(i);
            const QString key = byBook ? f.name + u'|' + f.book : f.name;
            QCOMPARE(key.toCaseFolded(), want.at(i).first);
            QCOMPARE(shown(f.sold, f.returned),
                     shown(want.at(i).second.sold, want.at(i).second.returned));
        }
    };
    check(TopBooks(*m_connection, period, 10), books, 10, true);
    check(TopCategories(*m_connection, period, 10), categories, 10, false);
    check(SalesByGroup(*m_connection, period), groups, groups.size(), false);
}

void tst_SalesFigures::stepFitsTheSpan_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<TimeStep>("step");
    QTest::newRow("one_day") << QDate(2027, 1, 2) << QDate(2027, 1, 2) << TimeStep::Day;
    QTest::newRow("31_days") << QDate(2027, 1, 1) << QDate(2027, 1, 31) << TimeStep::Day;
    QTest::newRow("32_days") << QDate(2027, 1, 1) << QDate(2027, 2, 1) << TimeStep::Week;
    QTest::newRow("26_weeks") << QDate(2027, 1, 1) << QDate(2027, 7, 1) << TimeStep::Week;
    QTest::newRow("longer") << QDate(2027, 1, 1) << QDate(2027, 7, 2) << TimeStep::Month;
}

void tst_SalesFigures::stepFitsTheSpan()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(TimeStep, step);
    QCOMPARE(StepFor(first, last), step);
}

void tst_SalesFigures::failedReadIsTold()
{
    clsCurrentDb closed(m_db->folder() + QStringLiteral("/none/Data.mdb"));
    QString error;
    QVERIFY(!SalesByTime(closed, ChartPeriod::ofToggle(Period::All, QDate(2027, 1, 2)), &error));
    QVERIFY2(error.contains(QStringLiteral("销售记录")), qPrintable(error));
    QVERIFY(!TopBooks(closed, ChartPeriod::ofToggle(Period::All, QDate(2027, 1, 2)), 10));
    QVERIFY(SalesDataVersion(closed).isEmpty());
}

QTEST_MAIN(tst_SalesFigures)
#include "tst_salesfigures.moc"
