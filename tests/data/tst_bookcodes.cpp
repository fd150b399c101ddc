/*
 * Checks the codes kept in tblBookCode: looking up books by a typed code, adding and removing
 * codes, and giving out in-store codes. Each test starts with a new TestDb from init(), adds its
 * books with plain SQL and then calls the functions under test on the TestDb's own connection.
 * Results are compared as short texts, from names() for found books and from dump() for table
 * rows. A failed call leaves its reason in the DbError passed in, which QVERIFY_DB is given along
 * with the result.
 */
#include "BookCode.h"
#include "BookCodes.h"
#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QTest>

// The codes of the books as the counter, the stock-in screen and the import
// find and give them, on a file and (in the server run) on a server.
class tst_BookCodes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, so no book or code
    // carries over from one to the next.
    void init();
    void cleanup();
    void aCodeFindsEveryBookItNames();
    void addingKeepsOneRowAndRefusesWhatCannotBe();
    void inStoreCodesAreGivenOnceAndNeverTwice();

private:
    qint64 addBook(const QString &category, const QString &title);
    QString names(const QList<CodedBook> &books);

    std::unique_ptr<TestDb> m_db;
};

void tst_BookCodes::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
}

void tst_BookCodes::cleanup()
{
    m_db.reset();
}

// Returns the new book's ID, or 0 if the insert fails. The ID is read back by category and title,
// so a test must not add the same pair twice. The price is in ten-thousandths: 100000 is 10.
qint64 tst_BookCodes::addBook(const QString &category, const QString &title)
{
    if (!m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                   "VALUES (?, ?, 1, 100000)"),
                    {category, title}))
        return 0;
    return m_db
        ->scalar(QStringLiteral("SELECT ID FROM tblBook WHERE 书籍类别 = ? AND 书籍名称 = ?"),
                 {category, title})
        .toLongLong();
}

// Gives "category/title" for each book, joined by commas in the order found, with a "?" after a
// book whose code is marked unchecked.
QString tst_BookCodes::names(const QList<CodedBook> &books)
{
    QStringList shown;
    for (const CodedBook &b : books)
        shown << b.category + u'/' + b.title + (b.unchecked ? QStringLiteral("?") : QString());
    return shown.join(u',');
}

// One code on two editions, found by either form of the ISBN; a book deleted
// meanwhile is not found by its code; an unknown code and a text that is no
// code find nothing.
void tst_BookCodes::aCodeFindsEveryBookItNames()
{
    const qint64 old = addBook(QStringLiteral("小说"), QStringLiteral("围城(旧版)"));
    const qint64 fresh = addBook(QStringLiteral("小说"), QStringLiteral("围城"));
    const qint64 gone = addBook(QStringLiteral("诗歌"), QStringLiteral("唐诗三百首"));
    QVERIFY(old && fresh && gone);
    DbError error;
    DbConnection &db = m_db->connection();
    QVERIFY_DB(AddBookCode(db, fresh, QStringLiteral("9787020002207"), false, &error), error);
    // The same code goes to a second book, this time marked as unchecked; the "?" in the expected
    // texts below comes from this flag.
    QVERIFY_DB(AddBookCode(db, old, QStringLiteral("9787020002207"), true, &error), error);
    QVERIFY_DB(AddBookCode(db, gone, QStringLiteral("9780306406157"), false, &error), error);
    // The book is deleted with plain SQL and its code is not removed by the test, so the look-up
    // has to cope with that by itself.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblBook WHERE ID = ?"), {gone}));

    QList<CodedBook> books;
    for (const char *typed : {"9787020002207", "ISBN 7-02-000220-x", "978-7-02-000220-7 (平装)"}) {
        QVERIFY_DB(BooksOfCode(db, QString::fromUtf8(typed), &books, &error), error);
        QCOMPARE(names(books), QStringLiteral("小说/围城,小说/围城(旧版)?"));
    }
    QCOMPARE(books[0].bookId, fresh);
    // Finding nothing is a success with an empty list, not an error. The list still holds the two
    // books of the loop above, so the first round also checks that BooksOfCode empties it.
    for (const char *typed : {"9780306406157", "9780131103627", "围城", ""}) {
        QVERIFY_DB(BooksOfCode(db, QString::fromUtf8(typed), &books, &error), error);
        QVERIFY2(books.isEmpty(), typed);
    }

    // The same through the program's connection, as the screens ask.
    clsCurrentDb current(m_db->target());
    QVERIFY_DB(current.isOpen(), current.lastError());
    // Ten digits whose right check digit would be X, not 7. The code read from them is still
    // 9787020002207, so the books are found.
    QCOMPARE(names(BooksOfCode(current, QStringLiteral("7020002207"))),
             QStringLiteral("小说/围城,小说/围城(旧版)?"));
    const QList<BookCodeEntry> codes = CodesOfBook(current, old);
    QCOMPARE(codes.size(), 1);
    QCOMPARE(codes[0].code, QStringLiteral("9787020002207"));
    QVERIFY(codes[0].unchecked);
}

void tst_BookCodes::addingKeepsOneRowAndRefusesWhatCannotBe()
{
    const qint64 book = addBook(QStringLiteral("小说"), QStringLiteral("围城"));
    DbError error;
    DbConnection &db = m_db->connection();
    QVERIFY_DB(AddBookCode(db, book, QStringLiteral("9787020002208"), true, &error), error);
    // The same code again, now as checked: the existing row stays the only one and its 未校验 goes
    // from 1 to 0. The check digit itself is wrong (7 would be right), which does not keep the
    // code from being stored.
    QVERIFY_DB(AddBookCode(db, book, QStringLiteral("9787020002208"), false, &error), error);
    QVERIFY_DB(AddBookCode(db, book, QStringLiteral("4006381333931"), false, &error), error);
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 条码, 未校验 FROM tblBookCode ORDER BY ID")),
             (QStringList{QStringLiteral("9787020002208|0"), QStringLiteral("4006381333931|0")}));

    // A code as typed is no stored form, and a book that is gone takes no code.
    QVERIFY(!AddBookCode(db, book, QStringLiteral("7-02-000220-X"), false, &error));
    QCOMPARE(error.kind, DbError::Refused);
    // Only one book was added, so the next ID belongs to none.
    QVERIFY(!AddBookCode(db, book + 1, QStringLiteral("9780306406157"), false, &error));
    QCOMPARE(error.kind, DbError::Refused);

    QVERIFY_DB(RemoveBookCode(db, book, QStringLiteral("9787020002208"), &error), error);
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 条码 FROM tblBookCode")),
             QStringList{QStringLiteral("4006381333931")});
}

void tst_BookCodes::inStoreCodesAreGivenOnceAndNeverTwice()
{
    const qint64 pen = addBook(QStringLiteral("文具"), QStringLiteral("钢笔"));
    const qint64 ink = addBook(QStringLiteral("文具"), QStringLiteral("墨水"));
    const qint64 pad = addBook(QStringLiteral("文具"), QStringLiteral("本子"));
    DbError error;
    DbConnection &db = m_db->connection();
    QString code;
    QVERIFY_DB(GiveInStoreCode(db, pen, &code, &error), error);
    QCOMPARE(code, BookCode::inStoreCode(pen));
    QString again;
    // Asking again for a book that already has its in-store code returns that code and gives out
    // no new one.
    QVERIFY_DB(GiveInStoreCode(db, pen, &again, &error), error);
    QCOMPARE(again, code);

    // In-store codes brought in from elsewhere hold the numbers of the next two books.
    QVERIFY_DB(AddBookCode(db, pen, BookCode::inStoreCode(ink), false, &error), error);
    // 900 lies far above the IDs of the three books, so the code given next shows which number is
    // chosen when a book's own is taken.
    QVERIFY_DB(AddBookCode(db, pen, BookCode::inStoreCode(900), false, &error), error);
    QVERIFY_DB(GiveInStoreCode(db, ink, &code, &error), error);
    // The number of ink's own ID is held by pen, so ink gets the one after the highest in use: 900
    // + 1.
    QCOMPARE(code, BookCode::inStoreCode(901));
    QVERIFY_DB(GiveInStoreCode(db, pad, &code, &error), error);
    // The number of pad's ID is still free and is used, although higher ones have been given out.
    QCOMPARE(code, BookCode::inStoreCode(pad));
    // Three codes for pen (its own, ink's number and 900) and one each for ink and pad make 5, all
    // different.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT count(DISTINCT 条码), count(*) FROM tblBookCode")),
             QStringList{QStringLiteral("5|5")});
}

QTEST_GUILESS_MAIN(tst_BookCodes)
#include "tst_bookcodes.moc"
