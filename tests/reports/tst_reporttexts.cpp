/*
 * Checks report texts to the last blank and line end: rows go into a fresh database file, the
 * ReportTexts functions read them back through a clsCurrentDb connection, and the result is
 * compared with the whole expected text. TestDb writes the rows, while the connection under test
 * does the reading. Purchases live in two tables filled separately here: a member's report draws
 * on tblBookSell and a group's category tally on tblSellCount, so a test fills the table that its
 * report reads. Expected dates are made with DisplayText, which leaves the date format itself
 * untested here.
 */
#include "FieldValue.h"
#include "RecordSet.h"
#include "ReportTexts.h"
#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QTest>

#include <memory>

// The texts of the reminders viewer and of the purchase reports, built with no
// window from a real database file.
class tst_ReportTexts : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each test function and each row of its data, so
    // the five rows of tallyLines do not add up in one table.
    void init();
    void cleanup();

    void noteBlockWhole();
    // Qt Test pairs this with tallyLines by the _data suffix and runs that test once per row added
    // here.
    void tallyLines_data();
    void tallyLines();
    void unitReportWhole();
    void memberReportWhole();
    void memberWithoutPurchases();
    void namesWithQuotesAndSemicolons();
    void runsReadInOnePass_data();
    void runsReadInOnePass();
    void returnedCopiesBesideWhatWasBought();

private:
    // The helpers return the result of exec rather than checking it, because a failed QVERIFY only
    // returns from the function it stands in; used in the test, it ends the test.
    bool sell(const QString &member, const QString &kind, const QString &title, int quantity,
              const QString &when);
    bool count(const QString &member, const QString &kind, const QString &unit);

    // Declared before m_db, since members are destroyed in reverse order and the connection has to
    // go before the file it has open.
    std::unique_ptr<TestDb> m_file;
    std::unique_ptr<clsCurrentDb> m_db;
};

namespace {

const QString D = QString(100, u'-');

// Writes a report as it is specified, one text per line, and joins them with
// CRLF; the last element is what follows the last line end.
QString lines(const QStringList &parts)
{
    // Empty parts count: {"a", "", ""} gives "a", a line end and an empty line with its line end.
    // This is how the expected blocks below end in a blank line.
    return parts.join(QStringLiteral("\r\n"));
}

} // namespace

void tst_ReportTexts::init()
{
    m_file = std::make_unique<TestDb>();
    QVERIFY(m_file->isValid());
    // The path comes from m_file, so the file must be made first.
    m_db = std::make_unique<clsCurrentDb>(m_file->path());
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->lastError().message));
}

void tst_ReportTexts::cleanup()
{
    // Closes the connection before the file is given up. Resetting an empty pointer does nothing,
    // so this also holds when init stopped halfway.
    m_db.reset();
    m_file.reset();
}

// Adds one row to tblBookSell and none to tblSellCount. The time is bound as text, in the form
// "2024-03-05 14:30:00". The order of calls matters where returns are entered, as they name a sale
// by its number.
bool tst_ReportTexts::sell(const QString &member, const QString &kind, const QString &title,
                           int quantity, const QString &when)
{
    return m_file->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 书籍类别, 书籍名称, "
                                       "书籍数量, 卖书时间) VALUES (?, ?, ?, ?, ?)"),
                        {member, kind, title, quantity, when});
}

// Adds one purchase to a group's tally. It has no quantity: one row is one purchase, however many
// copies were sold.
bool tst_ReportTexts::count(const QString &member, const QString &kind, const QString &unit)
{
    return m_file->exec(
        QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) VALUES (?, ?, ?)"),
        {member, kind, unit});
}

void tst_ReportTexts::noteBlockWhole()
{
    // The two notes differ in what could upset the text: a midnight date against one with a time,
    // and a content against NULL.
    QVERIFY(
        m_file->exec(QStringLiteral("INSERT INTO tblMemberNote (会员名, 全部会员提醒, 提醒内容, "
                                    "提醒日期) VALUES ('张伟', 0, '续卡', '2024-03-05 00:00:00'), "
                                    "('李娜', 1, NULL, '2024-03-06 14:30:00')")));
    auto rs = m_db->OpenRecordset(QStringLiteral("Select * from tblMemberNote ORDER BY 会员名"));
    QVERIFY2(rs, qPrintable(m_db->lastError().message));
    const QString day = DisplayText(QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    const QString withTime = DisplayText(QDateTime(QDate(2024, 3, 6), QTime(14, 30)));
    QVERIFY(!day.contains(u':')); // midnight prints the date alone
    // 张伟 comes first because 张 (U+5F20) sorts before 李 (U+674E). A NULL content leaves the label
    // with its trailing blanks, and each block closes with the rule and a blank line.
    QCOMPARE(ReportTexts::Notes(*rs),
             lines({D, "会员名:         张伟", "提醒内容         续卡", "提醒日期          " + day,
                    D, "", D, "会员名:         李娜", "提醒内容         ",
                    "提醒日期          " + withTime, D, "", ""}));
    // With no row left by the filter the text is empty, not a block with empty fields.
    QVERIFY(rs->setFilter(QStringLiteral("会员名"), QStringLiteral("nobody")));
    QCOMPARE(ReportTexts::Notes(*rs), QString());
}

void tst_ReportTexts::tallyLines_data()
{
    QTest::addColumn<QStringList>("kinds"); // the group's purchases, by category
    QTest::addColumn<QString>("tally");
    // B is inserted first, so the expected order comes from the query's sorting and not from the
    // order of entry.
    QTest::newRow("three_A_one_B")
        << QStringList{"B", "A", "A", "A"} << "\r\nA  购买次数  3\r\nB  购买次数  1";
    // Blanks around a category do not make it another one, and the name is printed without them.
    // In the next row " A" sorts before "A", so the blank is on the first row read.
    QTest::newRow("trailing_blank_same_category") << QStringList{"A", "A "} << "\r\nA  购买次数  2";
    QTest::newRow("leading_blank_same_category")
        << QStringList{" A", "A", "B"} << "\r\nA  购买次数  2\r\nB  购买次数  1";
    // No rows still give one line, with an empty name and 0. A row whose category is empty gives
    // the same line with 1.
    QTest::newRow("no_rows") << QStringList{} << "\r\n  购买次数  0";
    QTest::newRow("empty_category") << QStringList{""} << "\r\n  购买次数  1";
}

void tst_ReportTexts::tallyLines()
{
    QFETCH(QStringList, kinds);
    QFETCH(QString, tally);
    for (const QString &kind : kinds)
        QVERIFY(count(QStringLiteral("张伟"), kind, QStringLiteral("星光中学")));
    // All rows carry the same unit, so the second sort key decides and equal categories arrive one
    // after the other.
    auto rs = m_db->OpenRecordset(
        QStringLiteral("SELECT * FROM tblSellCount ORDER BY 会员单位名, 图书类别"));
    QVERIFY2(rs, qPrintable(m_db->lastError().message));
    QCOMPARE(ReportTexts::CategoryTally(*rs, QStringLiteral("图书类别")), tally);
}

void tst_ReportTexts::unitReportWhole()
{
    for (const char *kind : {"小说", "历史", "小说"})
        QVERIFY(count(QStringLiteral("张伟"), QString::fromUtf8(kind), QStringLiteral("星光中学")));
    // A purchase of another group; 诗歌 must not turn up in the report of 星光中学.
    QVERIFY(count(QStringLiteral("李娜"), QStringLiteral("诗歌"), QStringLiteral("长河图书馆")));
    QCOMPARE(ReportTexts::UnitDetail(*m_db, QStringLiteral("星光中学")),
             lines({D, "单位名称为:    星光中学", "购书类别为:   ", "历史  购买次数  1",
                    "小说  购买次数  2", "", D, "", ""}));
    // An unknown group is no error: the block is complete, with the tally of an empty group.
    QCOMPARE(
        ReportTexts::UnitDetail(*m_db, QStringLiteral("没有的单位")),
        lines({D, "单位名称为:    没有的单位", "购书类别为:   ", "  购买次数  0", "", D, "", ""}));
}

void tst_ReportTexts::memberReportWhole()
{
    QVERIFY(m_file->exec(
        QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位) VALUES ('张伟', '星光中学')")));
    QVERIFY(sell(QStringLiteral("张伟"), QStringLiteral("小说"), QStringLiteral("围城"), 2,
                 QStringLiteral("2024-03-05 14:30:00")));
    QVERIFY(sell(QStringLiteral("张伟"), QStringLiteral("历史"), QStringLiteral("史记"), 1,
                 QStringLiteral("2024-03-04 00:00:00")));
    // The blank after the category is deliberate. The tally counts this sale with 围城 as 小说, giving
    // 2 purchases though 2 + 3 copies were sold, while the detail line prints the category as
    // stored, blank included.
    QVERIFY(sell(QStringLiteral("张伟"), QStringLiteral("小说 "), QStringLiteral("红楼梦"), 3,
                 QStringLiteral("2024-03-06 09:05:07")));
    // The same book sold to someone else, which must stay out of 张伟's tally and details.
    QVERIFY(sell(QStringLiteral("李娜"), QStringLiteral("小说"), QStringLiteral("围城"), 1,
                 QStringLiteral("2024-03-06 09:05:07")));
    const QString t1 = DisplayText(QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
    const QString t2 = DisplayText(QDateTime(QDate(2024, 3, 4), QTime(0, 0)));
    const QString t3 = DisplayText(QDateTime(QDate(2024, 3, 6), QTime(9, 5, 7)));
    QCOMPARE(
        ReportTexts::UserDetail(*m_db, QStringLiteral("张伟")),
        lines({D, "会员名:         张伟", "所属单位         星光中学",
               "购书类别为:   ", "历史  购买次数  1", "小说  购买次数  2", "",
               "书籍购买详情:   ", "书名: 史记  购买数量: 1  购买时间: " + t2 + " 所属类别:  历史",
               "书名: 围城  购买数量: 2  购买时间: " + t1 + " 所属类别:  小说",
               "书名: 红楼梦  购买数量: 3  购买时间: " + t3 + " 所属类别:  小说 ", "", "", D, "",
               ""}));
}

void tst_ReportTexts::memberWithoutPurchases()
{
    // Neither in tblMember nor in tblBookSell: the group is empty too.
    QCOMPARE(ReportTexts::UserDetail(*m_db, QStringLiteral("孙丽")),
             lines({D, "会员名:         孙丽", "所属单位         ",
                    "购书类别为:   ", "  购买次数  0", "", "书籍购买详情:   ", "", "", D, "", ""}));
}

void tst_ReportTexts::namesWithQuotesAndSemicolons()
{
    // Pasted into a statement, the apostrophe would end the literal early and the semicolon would
    // start a second statement. The names must pass through the reports and the name lists
    // unchanged.
    const QString member = QStringLiteral("O'Brien; DROP TABLE tblMember");
    const QString unit = QStringLiteral("Joe's \"Books\";");
    QVERIFY(m_file->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位) VALUES (?, ?)"),
                         {member, unit}));
    QVERIFY(sell(member, QStringLiteral("a'b;c"), QStringLiteral("It's; fine"), 1,
                 QStringLiteral("2024-03-04 00:00:00")));
    QVERIFY(count(member, QStringLiteral("a'b;c"), unit));
    QVERIFY(m_file->exec(
        QStringLiteral("INSERT INTO tblMemberNote (会员名, 提醒内容) VALUES (?, 'x;y')"),
        {member}));

    const QString report = ReportTexts::UserDetail(*m_db, member);
    QVERIFY2(report.contains("所属单位         " + unit + "\r\n"), qPrintable(report));
    QVERIFY2(report.contains("\r\na'b;c  购买次数  1\r\n"), qPrintable(report));
    QVERIFY2(report.contains("书名: It's; fine  购买数量: 1"), qPrintable(report));
    QVERIFY2(ReportTexts::UnitDetail(*m_db, unit).contains("\r\na'b;c  购买次数  1\r\n"),
             qPrintable(ReportTexts::UnitDetail(*m_db, unit)));
    QCOMPARE(ReportTexts::Members(*m_db), QStringList{member});
    QCOMPARE(ReportTexts::GroupsWithPurchases(*m_db), QStringList{unit});
    QCOMPARE(ReportTexts::MembersWithNotes(*m_db), QStringList{member});
    // The table still exists and holds the one member, so nothing in the name ran as SQL.
    QCOMPARE(m_file->scalar(QStringLiteral("SELECT count(*) FROM tblMember")).toInt(), 1);
}

void tst_ReportTexts::runsReadInOnePass_data()
{
    QTest::addColumn<int>("run"); // names per pass; 0 for all at once
    QTest::newRow("one_name_a_pass") << 1;
    QTest::newRow("two_names_a_pass") << 2;
    QTest::newRow("every_name_in_one_pass") << 0;
}

void tst_ReportTexts::runsReadInOnePass()
{
    QFETCH(int, run);
    // Members and groups as a shop's years leave them: letter case that
    // differs between the member and its sales, a name stored with blanks,
    // members and groups without purchases, sales of a name that is no
    // member (any more), several lines of one category.
    const QList<QStringList> members = {
        {"Li Na", "长河图书馆"}, {"li na", "星光中学"}, {" 王芳 ", "星光中学"},
        {"张伟", "星光中学"},    {"孙丽", ""},          {"Zoe", "长河图书馆"},
    };
    for (const QStringList &m : members)
        QVERIFY(
            m_file->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位) VALUES (?, ?)"),
                         {m.at(0), m.at(1)}));
    for (const char *unit : {"长河图书馆", "星光中学", " 空的团体 ", "ZETA"})
        QVERIFY(m_file->exec(QStringLiteral("INSERT INTO tblUnit (单位名称) VALUES (?)"),
                             {QString::fromUtf8(unit)}));
    const QList<QStringList> sales = {
        {"LI NA", "小说", "围城"},   {"Li Na", "历史", "史记"}, {"张伟", "小说", "红楼梦"},
        {"张伟", "小说", "围城"},    {"张伟", "历史", "史记"},  {"王芳", "小说", "活着"},
        {"已走的会员", "小说", "x"}, {"zoe", "诗歌", "唐诗"},
    };
    for (const QStringList &s : sales) {
        QVERIFY(sell(s.at(0), s.at(1), s.at(2), 1, QStringLiteral("2024-03-04 10:00:00")));
        // The group is written "zeta" here but "ZETA" in tblUnit, so letter case differs for
        // groups as it does for members.
        QVERIFY(count(s.at(0), s.at(1),
                      s.at(0) == u"张伟" ? QStringLiteral("星光中学") : QStringLiteral("zeta")));
    }
    // With the two 小说 rows of 张伟 from the loop, this one brings 小说 to 3 for 星光中学, the blank being
    // ignored.
    QVERIFY(count(QStringLiteral("张伟"), QStringLiteral("小说 "), QStringLiteral("星光中学")));

    // Takes the report function as a pointer, so members and groups go through the same cutting
    // into runs.
    const auto inRuns = [&](const QStringList &names,
                            QString (*details)(clsCurrentDb &, const QStringList &)) {
        QString text;
        // A run of 0 takes the whole list. Should the list be empty, the step would be 0 too, but
        // the loop is then not entered. mid shortens the last run: five names in twos are read as
        // 2, 2 and 1.
        const int size = run > 0 ? run : int(names.size());
        for (int at = 0; at < names.size(); at += size)
            text += details(*m_db, names.mid(at, size));
        return text;
    };
    QString oneByOne;
    const QStringList memberNames = ReportTexts::Members(*m_db);
    // The single report is given the trimmed name while the runs get the names as listed, so " 王芳
    // " must read the same either way.
    for (const QString &name : memberNames)
        oneByOne += ReportTexts::UserDetail(*m_db, ReportTexts::TrimSpaces(name));
    QCOMPARE(inRuns(memberNames, &ReportTexts::UserDetails), oneByOne);
    // Two empty texts would also compare equal; this makes sure that sales were really found.
    QVERIFY2(oneByOne.contains(QStringLiteral("\r\n书名: 围城  购买数量: 1")),
             qPrintable(oneByOne));

    oneByOne.clear();
    const QStringList groupNames = ReportTexts::Groups(*m_db);
    for (const QString &name : groupNames)
        oneByOne += ReportTexts::UnitDetail(*m_db, ReportTexts::TrimSpaces(name));
    QCOMPARE(inRuns(groupNames, &ReportTexts::UnitDetails), oneByOne);
    QVERIFY2(oneByOne.contains(QStringLiteral("\r\n小说  购买次数  3\r\n")), qPrintable(oneByOne));
}

void tst_ReportTexts::returnedCopiesBesideWhatWasBought()
{
    QVERIFY(m_file->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位) VALUES "
                                        "('张伟', '星光中学'), ('孙丽', '星光中学')")));
    QVERIFY(m_file->exec(QStringLiteral("INSERT INTO tblUnit (单位名称) VALUES ('星光中学')")));
    // In the new table this sale gets number 1 and the next one number 2, the numbers by which the
    // returns below refer to them.
    QVERIFY(sell(QStringLiteral("张伟"), QStringLiteral("小说"), QStringLiteral("围城"), 2,
                 QStringLiteral("2024-03-04 00:00:00")));
    QVERIFY(sell(QStringLiteral("张伟"), QStringLiteral("历史"), QStringLiteral("史记"), 1,
                 QStringLiteral("2024-03-04 00:00:00")));
    QVERIFY(sell(QStringLiteral("孙丽"), QStringLiteral("小说"), QStringLiteral("活着"), 3,
                 QStringLiteral("2024-03-04 00:00:00")));
    // Three purchases for the group, two by 张伟 and one by 孙丽, entered without regard to the sales
    // above.
    for (const char *member : {"张伟", "张伟", "孙丽"})
        QVERIFY(
            count(QString::fromUtf8(member), QStringLiteral("小说"), QStringLiteral("星光中学")));
    // One copy of 围城 came back; 史记 was voided (a void takes every copy back).
    QVERIFY(m_file->exec(QStringLiteral(
        "INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, 退货时间, 作废) VALUES "
        "(1, 1, 0, '2024-03-05 10:00:00', 0), (2, 1, 0, '2024-03-04 11:00:00', 1)")));

    const QString t = DisplayText(QDateTime(QDate(2024, 3, 4), QTime(0, 0)));
    // The member bought 2 + 1 = 3 copies and gave back 1 + 1 = 2, which leaves 1. The category
    // lines still count both sales, the voided one included.
    const QString report = ReportTexts::UserDetail(*m_db, QStringLiteral("张伟"));
    QCOMPARE(report, lines({D, "会员名:         张伟", "所属单位         星光中学",
                            "购书类别为:   ", "历史  购买次数  1", "小说  购买次数  1",
                            "共购买 3 本,退货 2 本,净购买 1 本", "", "书籍购买详情:   ",
                            "书名: 史记  购买数量: 1  购买时间: " + t + " 所属类别:  历史",
                            "    已作废,退回 1 本,净购买 0 本",
                            "书名: 围城  购买数量: 2  购买时间: " + t + " 所属类别:  小说",
                            "    已退货 1 本,净购买 1 本", "", "", D, "", ""}));
    // The report of all members says the same, and a member without returns
    // reads as before.
    QCOMPARE(ReportTexts::UserDetails(*m_db, ReportTexts::Members(*m_db)),
             ReportTexts::UserDetail(*m_db, QStringLiteral("孙丽")) + report);
    QVERIFY(!ReportTexts::UserDetail(*m_db, QStringLiteral("孙丽")).contains(u"退"));

    const QString group = ReportTexts::UnitDetail(*m_db, QStringLiteral("星光中学"));
    // The group counts purchases, not copies: of 3 only the voided one is taken off, leaving 2.
    // The partial return adds to the 2 returned copies but does not lower the number of purchases.
    QCOMPARE(group, lines({D, "单位名称为:    星光中学", "购书类别为:   ", "小说  购买次数  3",
                           "退货 2 本,作废 1 次,净购买次数 2", "", D, "", ""}));
    QCOMPARE(ReportTexts::UnitDetails(*m_db, {QStringLiteral("星光中学")}), group);
}

// Runs on a QCoreApplication, so the test needs no display; code that creates a widget could not
// be tested here.
QTEST_GUILESS_MAIN(tst_ReportTexts)
#include "tst_reporttexts.moc"
