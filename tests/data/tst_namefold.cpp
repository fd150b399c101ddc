#include "DbConnection.h"
#include "NameFold.h"
#include "Schema.h"
#include "TestDb.h"

#include <QTest>

// Names that differ in letter case only. The program's fold takes them for
// one name as a server does; a file's own comparison folds A-Z alone, so the
// program's checks use the fold on both engines.
class tst_NameFold : public QObject
{
    Q_OBJECT

private slots:
    void foldsAsTheServerCompares_data();
    void foldsAsTheServerCompares();
    void namesTheRowsThatShareAName();
};

void tst_NameFold::foldsAsTheServerCompares_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("same");       // for the program, and on a server
    QTest::addColumn<bool>("sameInFile"); // for a file's own comparison
    QTest::newRow("ascii") << "Java"
                           << "JAVA" << true << true;
    QTest::newRow("latin_accents") << "Élan"
                                   << "élan" << true << false;
    QTest::newRow("greek") << "ΑΒΓ"
                           << "αβγ" << true << false;
    QTest::newRow("cyrillic") << "ПУШКИН"
                              << "пушкин" << true << false;
    QTest::newRow("full_width_latin") << "ＪＡＶＡ编程"
                                      << "ｊａｖａ编程" << true << false;
    QTest::newRow("mixed") << "C++ ＰＲＩＭＥＲ Élan"
                           << "c++ ｐｒｉｍｅｒ éLAN" << true << false;
    QTest::newRow("outside_the_basic_plane") << "\U00010400"
                                             << "\U00010428" << true << false;
    QTest::newRow("width_is_not_case") << "Java"
                                       << "Ｊａｖａ" << false << false;
    QTest::newRow("accent_is_not_case") << "élan"
                                        << "elan" << false << false;
    QTest::newRow("sharp_s_is_one_letter") << "Straße"
                                           << "STRASSE" << false << false;
    QTest::newRow("chinese") << "红楼梦"
                             << "红楼梦" << true << true;
}

void tst_NameFold::foldsAsTheServerCompares()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, same);
    QFETCH(bool, sameInFile);
    QCOMPARE(FoldCase(stored) == FoldCase(typed), same);
    QCOMPARE(FoldCase(typed), FoldCase(FoldCase(typed)));

    TestDb db;
    QVERIFY(db.isValid());
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"), {stored}));
    const QVariant found = db.scalar(
        QStringLiteral("SELECT count(*) FROM tblBookKind WHERE 书籍类别名称 = ?"), {typed});
    QCOMPARE(found, QVariant(qint64(db.isServer() ? same : sameInFile)));

    // The program's look-up by name finds what a server finds, on either
    // engine, by one name and by two; and records the stored name where the
    // file's own comparison would not find the row by the typed one.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量) VALUES "
                                   "('小说', '红楼梦', 1), (?, ?, 2)"),
                    {stored, stored}));
    QVariantList row;
    bool there = false;
    DbError error;
    QVERIFY_DB(
        ReadRowByName(db.connection(), QStringLiteral("SELECT 书籍类别名称 FROM tblBookKind"),
                      {QStringLiteral("书籍类别名称")}, {typed}, QString(), &row, &there, &error),
        error);
    QCOMPARE(there, same);
    if (same)
        QCOMPARE(NameToRecord(typed, row.value(0).toString()), sameInFile ? typed : stored);
    for (const QString &category : {typed, stored}) {
        QVERIFY_DB(ReadRowByName(db.connection(), QStringLiteral("SELECT 书籍数量 FROM tblBook"),
                                 {QStringLiteral("书籍类别"), QStringLiteral("书籍名称")},
                                 {category, typed}, QStringLiteral(" ORDER BY ID LIMIT 1"), &row,
                                 &there, &error),
                   error);
        QCOMPARE(there, same);
        QCOMPARE(row, same ? QVariantList{qint64(2)} : QVariantList());
    }
}

// Two books whose category and title differ in letter case only: a server's
// unique index refuses the second, a file's takes it; the program names the
// two rows either way.
void tst_NameFold::namesTheRowsThatShareAName()
{
    TestDb db;
    QVERIFY(db.isValid());
    const QString book = QStringLiteral(
        "INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES (?, ?, 1, 10000)");
    QVERIFY(db.exec(book, {QStringLiteral("小说"), QStringLiteral("Élan")}));
    QVERIFY(db.exec(book, {QStringLiteral("小说"), QStringLiteral("Ｅｌａｎ")}));
    DbError error;
    QCOMPARE(db.connection().exec(book, {QStringLiteral("小说"), QStringLiteral("éLAN")}, &error),
             !db.isServer());
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblUser (UserName, UserID, UserLevel) "
                                   "VALUES ('Émile', '1', 1), ('ÉMILE', '2', 2), ('zhang', '', 2), "
                                   "('li', '', 2)")));

    QStringList duplicates;
    QVERIFY_DB(FoldedDuplicates(db.connection(), *Schema::table(u"tblBook"), &duplicates, &error),
               error);
    QCOMPARE(duplicates, db.isServer()
                             ? QStringList()
                             : QStringList{QStringLiteral("ID 1(小说、Élan)与 ID 3(小说、éLAN)")});
    // Users have no key: they are named by their names. Two without a number
    // share none.
    QVERIFY_DB(FoldedDuplicates(db.connection(), *Schema::table(u"tblUser"), &duplicates, &error),
               error);
    QCOMPARE(duplicates, QStringList{QStringLiteral("“Émile”与“ÉMILE”")});
}

QTEST_GUILESS_MAIN(tst_NameFold)
#include "tst_namefold.moc"
