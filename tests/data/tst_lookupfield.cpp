/*
 * Looks up single cells in a small bookshop database and compares the text that comes back. Qt
 * Test calls init() before and cleanup() after each test function and each data row, so every
 * lookup starts from the same freshly filled tables and no test depends on another. Most lookups
 * go through m_db's connection; the last test uses the overload that takes no connection and finds
 * the current database itself. Problems come back through an optional DbError, since the returned
 * text is empty for a missing row, a null and a failure alike.
 */
#include "Currency.h"
#include "LookupField.h"
#include "Session.h"
#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QTest>

// LookupField: one column of the first matching row as text, every value bound.
class tst_LookupField : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void returnsTheColumnAsText_data();
    void returnsTheColumnAsText();
    void severalMatchesGiveTheFirstRow();
    void failuresAreReportedAndGiveEmptyText();
    void usesCurrentDbByDefault();

private:
    std::unique_ptr<TestDb> m_db;
};

// Fills the tables with the rows the lookups rely on; when a QVERIFY fails here, Qt Test does not
// run the test function.
void tst_LookupField::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    // The doubled apostrophe stores the name O'Brien. His unit is NULL for the null_value row, and
    // Élan has a letter outside ASCII to try letter case on.
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES "
                       "('张三', '金卡会员', '星光中学'), ('O''Brien', '普通会员', NULL), "
                       "('Élan', '普通会员', '大学')")));
    // Rates are stored in ten-thousandths: 8500 reads as 0.85 and 10000 as 1.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES "
                                      "('金卡会员', 8500), ('普通会员', 10000)")));
    // One title stands in two categories, so the title alone matches two rows. The last book has
    // full-width Latin and Greek letters for the rows about letter case.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES "
        "('小说', '红楼梦', 3, 125000), ('小说', '围城', 0, 300000), ('诗歌', '红楼梦', 7, 1), "
        "('ＪＡＶＡ', 'ΑΒΓ', 4, 10000)")));
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblMemberNote (会员名, 提醒日期, 全部会员提醒) VALUES "
                       "('张三', '2024-03-05 00:00:00', 1)")));
}

void tst_LookupField::cleanup()
{
    m_db.reset();
}

void tst_LookupField::returnsTheColumnAsText_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("expected");
    // Each question mark takes the next entry of the values list, so for a book the category must
    // come before the title.
    const QString member = QStringLiteral("会员名称=?");
    const QString book = QStringLiteral("书籍类别=? and 书籍名称=?");
    QTest::newRow("level_of_a_member")
        << "会员等级"
        << "tblMember" << member << QVariantList{QStringLiteral("张三")} << "金卡会员";
    QTest::newRow("rate_without_trailing_zeros")
        << "等级打折率"
        << "tblStep"
        << "等级名称=?" << QVariantList{QStringLiteral("金卡会员")} << "0.85";
    QTest::newRow("whole_rate") << "等级打折率"
                                << "tblStep"
                                << "等级名称=?" << QVariantList{QStringLiteral("普通会员")} << "1";
    QTest::newRow("stock_by_category_and_title")
        << "书籍数量"
        << "tblBook" << book << QVariantList{QStringLiteral("诗歌"), QStringLiteral("红楼梦")}
        << "7";
    // A stock of zero gives "0", which a caller can tell from the empty text of a book that is not
    // there.
    QTest::newRow("zero_stock") << "书籍数量"
                                << "tblBook" << book
                                << QVariantList{QStringLiteral("小说"), QStringLiteral("围城")}
                                << "0";
    QTest::newRow("price") << "书籍单价"
                           << "tblBook" << book
                           << QVariantList{QStringLiteral("小说"), QStringLiteral("红楼梦")}
                           << "12.5";
    // One unit, the smallest amount that can be stored, is written in plain decimals and not with
    // an exponent.
    QTest::newRow("smallest_price")
        << "书籍单价"
        << "tblBook" << book << QVariantList{QStringLiteral("诗歌"), QStringLiteral("红楼梦")}
        << "0.0001";
    // A missing row and a null both give empty text, and neither counts as an error.
    QTest::newRow("no_row") << "会员单位"
                            << "tblMember" << member << QVariantList{QStringLiteral("李四")} << "";
    QTest::newRow("null_value") << "会员单位"
                                << "tblMember" << member << QVariantList{QStringLiteral("O'Brien")}
                                << "";
    QTest::newRow("apostrophe_bound")
        << "会员等级"
        << "tblMember" << member << QVariantList{QStringLiteral("O'Brien")} << "普通会员";
    // Pasted into the SQL between quotes, this text would make the condition true for every row.
    // Bound, it is a name that no member has.
    QTest::newRow("injection_text_is_a_value")
        << "会员等级"
        << "tblMember" << member << QVariantList{QStringLiteral("x' or '1'='1")} << "";
    // A name in another letter case, as a server finds it, on either engine.
    QTest::newRow("name_in_another_case")
        << "会员单位"
        << "tblMember" << member << QVariantList{QStringLiteral("éLAN")} << "大学";
    QTest::newRow("names_in_another_case")
        << "书籍数量"
        << "tblBook" << book << QVariantList{QStringLiteral("ｊａｖａ"), QStringLiteral("αβγ")}
        << "4";
    // Case may differ letter by letter and in one value only: the small α and γ match their
    // capitals around an unchanged Β.
    QTest::newRow("one_name_in_another_case")
        << "书籍数量"
        << "tblBook" << book << QVariantList{QStringLiteral("ＪＡＶＡ"), QStringLiteral("αΒγ")}
        << "4";
    // The title matches apart from its case, so the empty answer comes from the category: plain
    // JAVA is not the full-width ＪＡＶＡ.
    QTest::newRow("width_is_not_case")
        << "书籍数量"
        << "tblBook" << book << QVariantList{QStringLiteral("JAVA"), QStringLiteral("αβγ")} << "";
    // É matches é but not e.
    QTest::newRow("accent_is_not_case")
        << "会员单位"
        << "tblMember" << member << QVariantList{QStringLiteral("elan")} << "";
    QTest::newRow("yes_no") << "全部会员提醒"
                            << "tblMemberNote"
                            << "会员名=?" << QVariantList{QStringLiteral("张三")} << "True";
}

void tst_LookupField::returnsTheColumnAsText()
{
    QFETCH(QString, column);
    QFETCH(QString, table);
    QFETCH(QString, condition);
    QFETCH(QVariantList, values);
    QFETCH(QString, expected);
    DbError error;
    QCOMPARE(LookupField(m_db->connection(), column, table, condition, values, &error), expected);
    // Rows that expect empty text must end without an error too, which sets them apart from failed
    // lookups.
    QVERIFY2(!error.isError(), qPrintable(error.message));
}

// The condition names no order, so the row from either category is a right answer, but text from
// both or from neither is not.
void tst_LookupField::severalMatchesGiveTheFirstRow()
{
    const QString title =
        LookupField(m_db->connection(), QStringLiteral("书籍类别"), QStringLiteral("tblBook"),
                    QStringLiteral("书籍名称=?"), {QStringLiteral("红楼梦")});
    QVERIFY2(title == u"小说" || title == u"诗歌", qPrintable(title));
}

// Empty text alone does not show a failure, so the error's kind is checked after each call. One
// DbError serves all three, and the last call must replace the kind left by the earlier ones.
void tst_LookupField::failuresAreReportedAndGiveEmptyText()
{
    DbError error;
    // The table exists but the column does not.
    QCOMPARE(LookupField(m_db->connection(), QStringLiteral("没有这列"),
                         QStringLiteral("tblMember"), QStringLiteral("会员名称=?"),
                         {QStringLiteral("张三")}, &error),
             QString());
    QCOMPARE(error.kind, DbError::Statement);
    // The condition has one question mark and the list no value for it: this is refused, not
    // treated as a search for null.
    QCOMPARE(LookupField(m_db->connection(), QStringLiteral("会员等级"),
                         QStringLiteral("tblMember"), QStringLiteral("会员名称=?"), {}, &error),
             QString());
    QCOMPARE(error.kind, DbError::Statement);
    // With no open database the kind is NotOpen, so a caller can tell this from a faulty
    // statement.
    clsCurrentDb closed(m_db->folder() + QStringLiteral("/none.mdb"));
    QCOMPARE(LookupField(closed, QStringLiteral("会员等级"), QStringLiteral("tblMember"),
                         QStringLiteral("会员名称=?"), {QStringLiteral("张三")}, &error),
             QString());
    QCOMPARE(error.kind, DbError::NotOpen);
}

void tst_LookupField::usesCurrentDbByDefault()
{
    // A second database beside m_db, set up as the program's own. 王五 is entered here alone, so
    // finding his unit shows which database was read.
    TestDb program(TestDb::AsProgramFolder);
    QVERIFY(program.exec(
        QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位) VALUES ('王五', '一中')")));
    // The semicolon at the end of the condition is accepted.
    QCOMPARE(LookupField(QStringLiteral("会员单位"), QStringLiteral("tblMember"),
                         QStringLiteral("会员名称=?;"), {QStringLiteral("王五")}),
             QStringLiteral("一中"));
    // After the lookup there is a current database, though the test itself never opened one
    // through clsCurrentDb.
    QVERIFY(HasCurrentDb());
}

QTEST_GUILESS_MAIN(tst_LookupField)
#include "tst_lookupfield.moc"
