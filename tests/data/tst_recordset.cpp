/*
 * Opens queries as record sets on a fresh test database and checks what reads, moves, edits and
 * saves leave behind, both in the set and in the tables. init() makes the database and cleanup()
 * drops it around each test. A test fills tables with SQL, gets its set through open(), acts on
 * it, then compares the set's values with direct queries through dump() and scalar(), so a value
 * merely held by the set is not taken for a stored one. Positions count from 1 in
 * absolutePosition() and from 0 in moveTo(), currentRow() and valueAt(). One test needs no record
 * set and feeds bytes straight to the decoder.
 */
#include "CellDecoder.h"
#include "Currency.h"
#include "DbConnection.h"
#include "FieldValue.h"
#include "RecordSet.h"
#include "TestDb.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <random>

// The record set on a real database file: reading, moves and positions,
// bookmarks, editing with its saves, and its notifications.
class tst_RecordSet : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function, and for a data-driven one
    // around each of its rows, so keys start again from 1 each time.
    void init();
    void cleanup();

    void readsTypedValuesByNameAndPosition();
    void emptySetIsBeforeFirstAndAfterLast();
    void movesAndPositions();
    void bookmarksSurviveFilterAndRequery();
    // Qt Test pairs a test with its table of rows by name: the function with _data added runs
    // first and supplies what QFETCH reads.
    void bookmarksFindTheirRowsAfterDeletesAndSaves_data();
    void bookmarksFindTheirRowsAfterDeletesAndSaves();
    void positionsHoldInManyRowsAfterDeletesAndInserts();
    void addThenUpdateInsertsAndTakesTheId();
    void addThenCancelLeavesNothing();
    void savedNewRowHoldsItsStoredValuesAndSavesAgain();
    void editThenCancelRestoresTheRow();
    void moveWithPendingEditSavesIt();
    void failingSaveFailsTheMoveAndKeepsTypedValues();
    void badValuesFailTheSaveAndChangeNothing_data();
    void badValuesFailTheSaveAndChangeNothing();
    void textWithALoneSurrogateIsRefusedOnSave();
    void deleteLastRowThenNextIsAfterLast();
    void deleteMiddleRowThenNextIsTheFollower();
    void updateBatchSavesEveryPendingRow();
    void filterComparesValuesNotText();
    void datesReadBackAsStored_data();
    void datesReadBackAsStored();
    void daysFarApartReadBackAsStored();
    void textsReadBackAsStored();
    void storedBytesDecodeAsQtDecodesThem();
    void textsReadOutOutliveTheirSet();
    void moveCompleteOnEveryChangeOfPosition();
    void keylessTableIsWrittenByItsValues();
    void columnsThatCannotBeWrittenAreLeftAlone();
    void closedSetRefusesEverything();
    void rowsWithBytesThatAreNotUtf8CanBeCorrectedAndDeleted();
    void rowChangeHooksSeeEveryWrittenRow();
    void rowChangeHookWritesWithTheSaveOrNotAtAll_data();
    void rowChangeHookWritesWithTheSaveOrNotAtAll();

private:
    std::unique_ptr<RecordSet> open(const QString &sql, const QVariantList &params = {});
    void addBooks(int count);
    void addMembers(int count);

    // The record sets are locals of the tests, so they are destroyed before cleanup() drops the
    // database whose connection they were opened on.
    std::unique_ptr<TestDb> m_db;
};

void tst_RecordSet::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
}

void tst_RecordSet::cleanup()
{
    m_db.reset();
}

// Returns null on failure after logging the message, which is why callers check the pointer first.
// QVERIFY cannot stand here: it expands to a plain return, and this function returns a value.
std::unique_ptr<RecordSet> tst_RecordSet::open(const QString &sql, const QVariantList &params)
{
    DbError error;
    std::unique_ptr<RecordSet> rs = RecordSet::open(m_db->connection(), sql, params, &error);
    if (!rs)
        qWarning() << error.message;
    return rs;
}

// Book i gets the title 书i, the quantity 10 * i and the price 12.5 * i, so tests can tell rows
// apart by each column. Prices are in units of 1/10000: book 2 holds 250000, which is 25. By
// default a failing QVERIFY returns from this helper only; the test is marked as failed but its
// own body goes on.
void tst_RecordSet::addBooks(int count)
{
    for (int i = 1; i <= count; ++i) {
        QVERIFY(m_db->exec(
            QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                           "VALUES (?, ?, ?, ?)"),
            {QStringLiteral("小说"), QStringLiteral("书%1").arg(i), i * 10,
             QVariant::fromValue(Currency::fromUnits(i * 125000))}));
    }
}

// Members 会员1 .. 会员<count> with the remarks 备注1 .., in one statement.
void tst_RecordSet::addMembers(int count)
{
    // The recursive query counts from 1 to the given number within one INSERT, which keeps tests
    // with tens of thousands of rows quick. With a count of 0 it would still insert one row, since
    // the first SELECT yields 1 before the limit is looked at.
    QVERIFY(m_db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM n WHERE i < %1) INSERT INTO tblMember (会员名称, 备注) "
                                      "SELECT '会员' || i, '备注' || i FROM n")
                           .arg(count)));
}

void tst_RecordSet::readsTypedValuesByNameAndPosition()
{
    // The note text is null and the flag is stored as 1, so the row covers a null, a yes/no value
    // and a date besides plain text.
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblMemberNote (会员名, 全部会员提醒, 提醒内容, 提醒日期) "
                       "VALUES ('张三', 1, NULL, '2024-03-05 14:30:00')")));
    addBooks(1);
    auto notes =
        open(QStringLiteral("select ID,会员名,全部会员提醒,提醒内容,提醒日期 from tblMemberNote"));
    QVERIFY(notes);
    QCOMPARE(notes->fieldCount(), 5);
    QCOMPARE(notes->fieldName(4), QStringLiteral("提醒日期"));
    // The column was selected as ID and is asked for as id: looking up a field by name ignores
    // letter case.
    QCOMPARE(notes->fieldIndex(QStringLiteral("id")), 0);
    // Keys read as 64-bit integers, the flag column as a bool and prices as Currency. The type
    // comes from the column, since the database itself holds the flag and the price as plain
    // integers.
    QCOMPARE(notes->value(0).metaType().id(), QMetaType::LongLong);
    QCOMPARE(notes->value(1).toString(), QStringLiteral("张三"));
    QCOMPARE(notes->value(QStringLiteral("全部会员提醒")), QVariant(true));
    QVERIFY(notes->value(3).isNull());
    QCOMPARE(notes->value(4).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 30)));

    auto books = open(QStringLiteral("select ID,书籍数量,书籍单价 from tblBook"));
    QVERIFY(books);
    QCOMPARE(books->value(1), QVariant(qint64(10)));
    QCOMPARE(books->value(2).value<Currency>(), Currency::fromUnits(125000));
}

// With no rows the set stands both before the first and after the last row, its bookmark is 0, and
// each of the moves tried fails. Reading a value then gives null and leaves NoCurrentRow as the
// last error, so a caller who must tell this from a stored null has to look at the error.
void tst_RecordSet::emptySetIsBeforeFirstAndAfterLast()
{
    auto rs = open(QStringLiteral("select ID,书籍类别名称 from tblBookKind Order by ID"));
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 0);
    QVERIFY(rs->isBof());
    QVERIFY(rs->isEof());
    QCOMPARE(rs->bookmark(), Bookmark(0));
    QVERIFY(!rs->moveFirst());
    QVERIFY(!rs->moveLast());
    QVERIFY(!rs->moveNext());
    QVERIFY(rs->value(1).isNull());
    QCOMPARE(rs->lastError().kind, DbError::NoCurrentRow);
}

// A set opens on its first row. Stepping off either end succeeds once and lands on a position
// without a row; only a further step in the same direction fails.
void tst_RecordSet::movesAndPositions()
{
    addBooks(3);
    auto rs = open(QStringLiteral("select ID,书籍名称 from tblBook Order by ID"));
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 3);
    QCOMPARE(rs->absolutePosition(), 1);
    QVERIFY(!rs->isBof());
    QVERIFY(rs->movePrevious());
    QVERIFY(rs->isBof());
    QCOMPARE(rs->absolutePosition(), int(RecordSet::PositionBof));
    QVERIFY(!rs->movePrevious());
    QVERIFY(rs->moveLast());
    QCOMPARE(rs->absolutePosition(), 3);
    QCOMPARE(rs->value(1).toString(), QStringLiteral("书3"));
    QVERIFY(rs->moveNext());
    QVERIFY(rs->isEof());
    QCOMPARE(rs->absolutePosition(), int(RecordSet::PositionEof));
    QVERIFY(!rs->moveNext());
    QVERIFY(rs->moveTo(1));
    // moveTo(1) is the second row: currentRow() counts from 0 as moveTo() does, while
    // absolutePosition() would give 2 here. valueAt() then reads the third row without moving
    // there.
    QCOMPARE(rs->currentRow(), 1);
    QCOMPARE(rs->valueAt(2, 1).toString(), QStringLiteral("书3"));
}

void tst_RecordSet::bookmarksSurviveFilterAndRequery()
{
    addBooks(4);
    auto rs = open(QStringLiteral("select ID,书籍名称,书籍数量 from tblBook Order by ID"));
    QVERIFY(rs);
    QVERIFY(rs->moveTo(2));
    // Taken on the third of four rows, 书3 with quantity 30. The test then follows this one
    // bookmark through a filter and a requery.
    const Bookmark third = rs->bookmark();
    QVERIFY(third > 0);
    QVERIFY(rs->moveFirst());
    QVERIFY(rs->setBookmark(third));
    QCOMPARE(rs->value(1).toString(), QStringLiteral("书3"));

    // The filter leaves 书3 alone in the set and makes it the current row, so the bookmark read
    // there must equal the one taken before. A bookmark names the row, not its place in the list.
    QVERIFY(rs->setFilter(QStringLiteral("书籍数量"), 30));
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->bookmark(), third);
    rs->clearFilter();
    QCOMPARE(rs->recordCount(), 4);

    // Deleted past the set by a direct statement, so the set learns of it only through requery(),
    // which also returns to the first row. 书3 then moves up from position 3 to 2, and the old
    // bookmark must still find it there.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblBook WHERE 书籍名称='书1'")));
    QVERIFY(rs->requery());
    QCOMPARE(rs->recordCount(), 3);
    QCOMPARE(rs->absolutePosition(), 1);
    QVERIFY(rs->setBookmark(third));
    QCOMPARE(rs->value(1).toString(), QStringLiteral("书3"));
    QCOMPARE(rs->absolutePosition(), 2);
}

// The three orders give the set its keys rising, falling and in neither order. With quantities of
// 10 * ID, the last one sorts by 10 * ID % 7: IDs 35, 28, 21, 14 and 7 come first with remainder
// 0, then 40, 33 and so on with remainder 1. Finding a row by its key must not depend on the keys
// being sorted.
void tst_RecordSet::bookmarksFindTheirRowsAfterDeletesAndSaves_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("keys_ascending") << QStringLiteral("ID");
    QTest::newRow("keys_descending") << QStringLiteral("ID desc");
    QTest::newRow("keys_unordered") << QStringLiteral("书籍数量 % 7, ID desc");
}

void tst_RecordSet::bookmarksFindTheirRowsAfterDeletesAndSaves()
{
    QFETCH(QString, order);
    addBooks(40);
    auto rs = open(QStringLiteral("select ID,书籍名称,书籍数量 from tblBook Order by ") + order);
    QVERIFY(rs);
    QList<std::pair<Bookmark, QString>> marks;
    // Pairs each of the 40 bookmarks with its title, so that later checks do not depend on where a
    // row stands.
    for (int row = 0; row < rs->recordCount(); ++row) {
        QVERIFY(rs->moveTo(row));
        marks.append({rs->bookmark(), rs->value(1).toString()});
    }
    // A bookmark taken before the set is first searched, and one after.
    QVERIFY(rs->setBookmark(marks[20].first));
    QCOMPARE(rs->value(1).toString(), marks[20].second);

    QStringList deleted;
    // Each number counts in the set as it is by then. After row 0 is gone, row 5 is the one that
    // stood at index 6, so the titles are noted at the time of deletion instead of being taken
    // from marks.
    for (int row : {0, 5, -1}) { // -1: the last
        QVERIFY(row < 0 ? rs->moveLast() : rs->moveTo(row));
        deleted << rs->value(1).toString();
        QVERIFY2(rs->deleteCurrent(), qPrintable(rs->lastError().message));
    }
    // setValueAt() changes rows without making them current, so 19 of the 37 rows left are pending
    // at once, and updateBatch() saves them together.
    for (int row = 0; row < rs->recordCount(); row += 2)
        QVERIFY(rs->setValueAt(row, 2, 1000 + row));
    QVERIFY2(rs->updateBatch(), qPrintable(rs->lastError().message));
    QVERIFY(rs->addNew());
    QVERIFY(rs->setValue(1, QStringLiteral("新书")));
    // The bookmark of a new row changes when update() gives the row its key. Both must lead to the
    // row afterwards, as a caller may have kept the one taken before the save.
    const Bookmark unsaved = rs->bookmark();
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    const Bookmark saved = rs->bookmark();
    QVERIFY(saved != unsaved);
    QVERIFY(rs->moveFirst());

    for (const auto &[mark, title] : std::as_const(marks)) {
        if (deleted.contains(title)) {
            // A bookmark whose row is deleted must fail with NoCurrentRow and not land on a
            // neighbour.
            QVERIFY(!rs->setBookmark(mark));
            QCOMPARE(rs->lastError().kind, DbError::NoCurrentRow);
            continue;
        }
        QVERIFY2(rs->setBookmark(mark), qPrintable(title));
        QCOMPARE(rs->value(1).toString(), title);
    }
    for (const Bookmark mark : {saved, unsaved}) {
        QVERIFY(rs->setBookmark(mark));
        QCOMPARE(rs->value(1).toString(), QStringLiteral("新书"));
        // A new row joins at the end of the set whatever the query's order says, so its position
        // equals the record count.
        QCOMPARE(rs->absolutePosition(), rs->recordCount());
    }
}

// Several thousand rows: deletes and inserts at the edges of the record set's
// blocks of rows, then every position, bookmark and filtered position checked
// against the same edits made to a plain list.
void tst_RecordSet::positionsHoldInManyRowsAfterDeletesAndInserts()
{
    QVERIFY(m_db->exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量) SELECT '小说', '书' || i, i % 3 FROM "
        "n")));
    auto rs = open(QStringLiteral("select ID,书籍名称,书籍数量 from tblBook Order by ID"));
    QVERIFY(rs);
    QList<qint64> expected;
    for (qint64 id = 1; id <= 5000; ++id)
        expected << id;
    // The rows are chosen at and next to multiples of 1024. In order, the deletes take IDs 1,
    // 1025, 1026, 2050, 4005, 5000 and 2505: after ID 1 is gone, row 1023 holds ID 1025, and once
    // that is gone the same row holds ID 1026. 4993 rows remain.
    for (int row : {0, 1023, 1023, 2046, 4000, -1, 2500}) { // -1: the last
        QVERIFY(row < 0 ? rs->moveLast() : rs->moveTo(row));
        // Must run before the delete: afterwards the set has no current row to ask for.
        expected.removeAt(rs->currentRow());
        QVERIFY2(rs->deleteCurrent(), qPrintable(rs->lastError().message));
    }
    // Rows stored elsewhere join at the top, the middle and the end.
    for (int row : {0, 1500, 3000, 4990}) {
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量) "
                                          "VALUES ('小说', ?, 1)"),
                           {QStringLiteral("插入%1").arg(row)}));
        const qint64 id = m_db->scalar(QStringLiteral("SELECT max(ID) FROM tblBook")).toLongLong();
        // insertStoredRow() takes a row that is already in the table and shows it at the given
        // place, so the INSERT and the key come first. The set's own query is not run again, and
        // the place need not fit its ORDER BY.
        QVERIFY2(rs->insertStoredRow(row, id), qPrintable(rs->lastError().message));
        expected.insert(row, id);
    }
    for (int i = 0; i < 3; ++i) {
        QVERIFY(rs->addNew());
        QVERIFY(rs->setValue(1, QStringLiteral("新书%1").arg(i)));
        QVERIFY(rs->setValue(2, 1));
        QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
        expected << rs->value(0).toLongLong();
    }
    // 5000 rows less 7 deletes plus 4 inserted and 3 added make 5000 again. The total alone would
    // therefore not show a missing edit, and each row's key is compared as well.
    QCOMPARE(rs->recordCount(), expected.size());
    for (int row = 0; row < expected.size(); ++row)
        QCOMPARE(rs->valueAt(row, 0).toLongLong(), expected[row]);
    // Goes the other way, from key to row. The key itself serves as the bookmark here, because a
    // stored row of a table with an ID has that ID as its bookmark.
    for (int row : {0, 1, 1022, 1023, 1024, 2047, 2048, 3333, int(expected.size()) - 1}) {
        QVERIFY2(rs->setBookmark(expected[row]), qPrintable(QString::number(row)));
        QCOMPARE(rs->currentRow(), row);
    }

    QVERIFY(rs->setFilter(QStringLiteral("书籍数量"), 1));
    QList<qint64> filtered; // the rows first stored hold ID % 3, the others 1
    for (const qint64 id : std::as_const(expected)) {
        // Counts on keys not being used again. Row 5000 was deleted, and if the next insert took
        // 5000 once more, 5000 % 3 = 2 would leave that row out of this list although its quantity
        // is 1.
        if (id > 5000 || id % 3 == 1)
            filtered << id;
    }
    QCOMPARE(rs->recordCount(), filtered.size());
    // Under a filter, rows are counted among the filtered ones only, and setBookmark() must give
    // that place and not the one in the whole set.
    for (int row : {0, 700, int(filtered.size()) - 1}) {
        QCOMPARE(rs->valueAt(row, 0).toLongLong(), filtered[row]);
        QVERIFY(rs->setBookmark(filtered[row]));
        QCOMPARE(rs->currentRow(), row);
    }
    // Deletes by a filtered position. After clearFilter() the whole set must lack exactly that
    // row, which fails if row 700 of the filter were taken for row 700 of the set.
    QVERIFY(rs->moveTo(700));
    QVERIFY(rs->deleteCurrent());
    rs->clearFilter();
    expected.removeOne(filtered[700]);
    QCOMPARE(rs->recordCount(), expected.size());
    for (int row = 0; row < expected.size(); row += 97)
        QCOMPARE(rs->valueAt(row, 0).toLongLong(), expected[row]);
}

// addNew() only adds a row to the set: it counts in recordCount() and is current at once, but the
// table stays empty until update(). Saving then fills in the ID the database gave, and the
// bookmark becomes that ID.
void tst_RecordSet::addThenUpdateInsertsAndTakesTheId()
{
    addBooks(1);
    auto rs = open(QStringLiteral("select ID,书籍类别名称 from tblBookKind Order by ID"));
    QVERIFY(rs);
    QVERIFY(rs->addNew());
    QVERIFY(rs->isCurrentPending());
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->absolutePosition(), 1);
    QVERIFY(rs->value(1).isNull());
    QVERIFY(rs->setValue(1, QStringLiteral("诗歌")));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookKind")), QVariant(qint64(0)));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    QVERIFY(!rs->hasPending());
    QCOMPARE(m_db->dump(QStringLiteral("SELECT ID, 书籍类别名称 FROM tblBookKind")),
             QStringList{QStringLiteral("1|诗歌")});
    QCOMPARE(rs->value(0), QVariant(qint64(1)));
    QCOMPARE(rs->bookmark(), Bookmark(1));
}

void tst_RecordSet::savedNewRowHoldsItsStoredValuesAndSavesAgain()
{
    // The date and the note text are never set, and the flag is left untouched, so the save has to
    // cope with columns that were given no value.
    auto rs = open(QStringLiteral(
        "select ID,会员名,全部会员提醒,提醒内容,提醒日期 from tblMemberNote Order by ID"));
    QVERIFY(rs);
    QVERIFY(rs->addNew());
    QVERIFY(rs->setValue(QStringLiteral("会员名"), QStringLiteral("张三")));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    // A box never touched stores No, the column's default, not an empty value.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 全部会员提醒 FROM tblMemberNote")),
             QVariant(qint64(0)));
    // The column's default is what the row now holds, so a second save of the
    // row matches it instead of reporting a change by someone else.
    QCOMPARE(rs->value(QStringLiteral("全部会员提醒")), QVariant(false));
    // This second update() looks for the row by what the set holds of it. Had the set kept null
    // for the flag while the table holds 0, the row would not match.
    QVERIFY(rs->setValue(QStringLiteral("提醒内容"), QStringLiteral("还书")));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 会员名, 全部会员提醒, 提醒内容 FROM tblMemberNote")),
             QStringList{QStringLiteral("张三|0|还书")});
}

void tst_RecordSet::addThenCancelLeavesNothing()
{
    addBooks(2);
    auto rs = open(QStringLiteral("select ID,书籍名称 from tblBook Order by ID"));
    QVERIFY(rs);
    QVERIFY(rs->moveLast());
    QVERIFY(rs->addNew());
    QVERIFY(rs->setValue(1, QStringLiteral("新书")));
    QCOMPARE(rs->recordCount(), 3);
    // Cancelling a new row removes it and goes back to the row that was current before addNew(),
    // here the last one, 书2. With nothing pending, the later moveFirst() has nothing to save.
    rs->cancelUpdate();
    QCOMPARE(rs->recordCount(), 2);
    QVERIFY(!rs->hasPending());
    QCOMPARE(rs->value(1).toString(), QStringLiteral("书2"));
    QVERIFY(rs->moveFirst());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBook")), QVariant(qint64(2)));
}

void tst_RecordSet::editThenCancelRestoresTheRow()
{
    addBooks(1);
    auto rs = open(QStringLiteral("select ID,书籍名称 from tblBook Order by ID"));
    QVERIFY(rs);
    // willChangeRecord comes once when a row starts to change and once more when cancelUpdate()
    // puts the old values back. The second setValue() on the same row adds none.
    QSignalSpy changes(rs.get(), &RecordSet::willChangeRecord);
    QVERIFY(rs->setValue(1, QStringLiteral("改")));
    QVERIFY(rs->setValue(1, QStringLiteral("改了")));
    QCOMPARE(changes.count(), 1); // once, when the row starts to change
    QCOMPARE(rs->value(1).toString(), QStringLiteral("改了"));
    rs->cancelUpdate();
    QCOMPARE(changes.count(), 2);
    QCOMPARE(rs->value(1).toString(), QStringLiteral("书1"));
    QVERIFY(!rs->hasPending());
    // A move would save a pending edit, so this one shows that the cancelled text is really gone
    // and does not reach the table.
    QVERIFY(rs->moveLast());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍名称 FROM tblBook")),
             QVariant(QStringLiteral("书1")));
}

void tst_RecordSet::moveWithPendingEditSavesIt()
{
    addBooks(2);
    auto rs = open(QStringLiteral("select ID,书籍名称,书籍单价 from tblBook Order by ID"));
    QVERIFY(rs);
    // The price is typed as text and turned into Currency: 19.9 is stored as 199000 units of
    // 1/10000. Leaving the row saves it without a call to update().
    QVERIFY(rs->setValue(QStringLiteral("书籍单价"), QStringLiteral("19.9")));
    QVERIFY(rs->moveNext());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍单价 FROM tblBook WHERE ID=1")),
             QVariant(qint64(199000)));
    QVERIFY(!rs->hasPending());
}

// A value that cannot be converted makes setValue() return false, yet the row keeps the typed text
// so that the user can correct it. Until then the row cannot be saved, and since a move saves
// first, it cannot be left either.
void tst_RecordSet::failingSaveFailsTheMoveAndKeepsTypedValues()
{
    addBooks(2);
    auto rs = open(QStringLiteral("select ID,书籍名称,书籍数量 from tblBook Order by ID"));
    QVERIFY(rs);
    QVERIFY(rs->setValue(1, QStringLiteral("好书")));
    QVERIFY(!rs->setValue(2, QStringLiteral("十本")));
    QCOMPARE(rs->lastError().kind, DbError::BadValue);
    QVERIFY(!rs->moveNext());
    QCOMPARE(rs->lastError().kind, DbError::BadValue);
    QVERIFY2(rs->lastError().message.contains(QStringLiteral("书籍数量")),
             qPrintable(rs->lastError().message));
    QCOMPARE(rs->absolutePosition(), 1);
    QCOMPARE(rs->value(1).toString(), QStringLiteral("好书"));
    QCOMPARE(rs->value(2).toString(), QStringLiteral("十本"));
    // Nothing of the row is written, not even the valid new title: a save takes the whole row or
    // none of it.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍名称, 书籍数量 FROM tblBook ORDER BY ID")),
             (QStringList{QStringLiteral("书1|10"), QStringLiteral("书2|20")}));
    // A good value in the same column lifts the block. The text 12 is stored as the integer 12,
    // and the title kept from before is saved along with it.
    QVERIFY(rs->setValue(2, QStringLiteral("12")));
    QVERIFY(rs->moveNext());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE ID=1")),
             QVariant(qint64(12)));
}

void tst_RecordSet::badValuesFailTheSaveAndChangeNothing_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("text_into_integer") << "书籍数量"
                                       << "三本";
    // 99999999999 fits in 64 bits but not in 32, so parsing it succeeds and only the column's
    // range refuses it. 99999999999999999999 in the next row is above the 64-bit limit of about
    // 9.2e18 and already fails to parse.
    QTest::newRow("integer_out_of_range") << "书籍数量"
                                          << "99999999999";
    QTest::newRow("integer_beyond_64_bits") << "书籍数量"
                                            << "99999999999999999999";
    QTest::newRow("price_that_is_no_number") << "书籍单价"
                                             << "12元";
    // 1e400 has the form of a number but lies beyond what a double holds, about 1.8e308. It must
    // not slip through as infinity.
    QTest::newRow("price_out_of_range") << "书籍单价"
                                        << "1e400";
}

void tst_RecordSet::badValuesFailTheSaveAndChangeNothing()
{
    QFETCH(QString, column);
    QFETCH(QString, text);
    addBooks(1);
    const QString all = QStringLiteral("SELECT * FROM tblBook");
    const QStringList before = m_db->dump(all);
    auto rs = open(QStringLiteral("select ID,书籍名称,书籍数量,书籍单价 from tblBook Order by ID"));
    QVERIFY(rs);
    QVERIFY(rs->setValue(1, QStringLiteral("改名")));
    // The title set before is valid, so the dump below would differ if update() or updateBatch()
    // wrote the good columns and skipped the bad one. The message has to name the column at fault.
    QVERIFY(!rs->setValue(column, text));
    QVERIFY(!rs->update());
    QCOMPARE(rs->lastError().kind, DbError::BadValue);
    QVERIFY2(rs->lastError().message.contains(column), qPrintable(rs->lastError().message));
    QVERIFY(!rs->updateBatch());
    QCOMPARE(m_db->dump(all), before);
    QCOMPARE(rs->value(column).toString(), text);
    // A new row with the same value fails as well, and is not inserted.
    rs->cancelUpdate();
    QVERIFY(rs->addNew());
    QVERIFY(!rs->setValue(column, text));
    QVERIFY(!rs->update());
    QCOMPARE(m_db->dump(all), before);
}

void tst_RecordSet::textWithALoneSurrogateIsRefusedOnSave()
{
    // Half a surrogate pair has no UTF-8 form: neither engine may store a
    // replacement for it without a word.
    addBooks(1);
    const QString all = QStringLiteral("SELECT * FROM tblBook");
    const QStringList before = m_db->dump(all);
    auto rs = open(QStringLiteral("select ID,书籍名称 from tblBook Order by ID"));
    QVERIFY(rs);
    // Unlike a bad number, this text is accepted by setValue() and refused only by update(): any
    // string is a valid value for a text column until it has to be encoded.
    QVERIFY(rs->setValue(1, QStringLiteral("红楼") + QChar(0xD800) + QStringLiteral("梦")));
    QVERIFY(!rs->update());
    QCOMPARE(rs->lastError().kind, DbError::BadValue);
    QVERIFY2(rs->lastError().message.contains(u"代理码"), qPrintable(rs->lastError().message));
    QCOMPARE(m_db->dump(all), before);
}

void tst_RecordSet::deleteLastRowThenNextIsAfterLast()
{
    addBooks(3);
    auto rs = open(QStringLiteral("select ID,书籍名称 from tblBook Order by ID"));
    QVERIFY(rs);
    QVERIFY(rs->moveLast());
    QVERIFY(rs->deleteCurrent());
    QCOMPARE(rs->recordCount(), 2);
    // After a delete the set stands on no row, and the position is unknown until the next move.
    // moveNext() then goes to whatever followed the deleted row, which after the last row is the
    // end.
    QCOMPARE(rs->absolutePosition(), int(RecordSet::PositionUnknown));
    QVERIFY(rs->moveNext());
    QVERIFY(rs->isEof());
    QVERIFY(rs->moveLast());
    QCOMPARE(rs->value(1).toString(), QStringLiteral("书2"));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBook")), QVariant(qint64(2)));
}

void tst_RecordSet::deleteMiddleRowThenNextIsTheFollower()
{
    addBooks(3);
    auto rs = open(QStringLiteral("select ID,书籍名称 from tblBook Order by ID"));
    QVERIFY(rs);
    QVERIFY(rs->moveTo(1));
    QVERIFY(rs->deleteCurrent());
    // The follower has already moved up into the deleted row's place, so moveNext() must land on
    // index 1 and not step past it: 书3 at position 2.
    QVERIFY(rs->moveNext());
    QCOMPARE(rs->value(1).toString(), QStringLiteral("书3"));
    QCOMPARE(rs->absolutePosition(), 2);
}

void tst_RecordSet::updateBatchSavesEveryPendingRow()
{
    auto rs = open(QStringLiteral("select ID,书籍类别名称 from tblBookKind Order by ID"));
    QVERIFY(rs);
    QVERIFY(rs->addNew());
    QVERIFY(rs->setValue(1, QStringLiteral("甲")));
    QVERIFY(rs->addNew()); // saves the first as a move would
    QVERIFY(rs->setValue(1, QStringLiteral("乙")));
    // Back to a row that is already stored. Its new text must update row 1 and not be inserted, so
    // the table ends with two rows and not three.
    QVERIFY(rs->moveFirst());
    QVERIFY(rs->setValue(1, QStringLiteral("甲改")));
    QVERIFY(rs->hasPending());
    QVERIFY2(rs->updateBatch(), qPrintable(rs->lastError().message));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT ID, 书籍类别名称 FROM tblBookKind ORDER BY ID")),
             (QStringList{QStringLiteral("1|甲改"), QStringLiteral("2|乙")}));
}

void tst_RecordSet::filterComparesValuesNotText()
{
    addBooks(3);
    // Pasted into an SQL condition, this title would close the quotes and match all four rows.
    // Compared as a value it matches the one book that bears it.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍名称) VALUES (?)"),
                       {QStringLiteral("x' OR '1'='1")}));
    auto rs = open(QStringLiteral("select ID,书籍名称,书籍单价 from tblBook Order by ID"));
    QVERIFY(rs);
    QVERIFY(rs->setFilter(QStringLiteral("书籍名称"), QStringLiteral("x' OR '1'='1")));
    QCOMPARE(rs->recordCount(), 1);
    // Replaces the filter set before instead of narrowing it. The text 25 is compared as a price:
    // 书2 holds 250000 units, and no comparison of the stored digits with 25 would match it.
    QVERIFY(rs->setFilter(QStringLiteral("书籍单价"), QStringLiteral("25")));
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->value(1).toString(), QStringLiteral("书2"));
    // A filter that matches nothing still succeeds; it only leaves the set empty.
    QVERIFY(rs->setFilter(QStringLiteral("书籍名称"), QStringLiteral("没有")));
    QVERIFY(rs->isBof() && rs->isEof());
}

void tst_RecordSet::datesReadBackAsStored_data()
{
    QTest::addColumn<QByteArray>("zone"); // empty: TZ unset, the system's zone
    QTest::addColumn<QString>("stored");
    // Written where the clock does not skip, read where summer time starts at 02:00.
    QTest::newRow("new_york_skipped_hour")
        << QByteArray("America/New_York") << QStringLiteral("2024-03-10 02:30:00");
    QTest::newRow("new_york_before_the_skip")
        << QByteArray("America/New_York") << QStringLiteral("2024-03-10 01:59:59");
    QTest::newRow("new_york_after_the_skip")
        << QByteArray("America/New_York") << QStringLiteral("2024-03-10 03:00:00");
    // Here the clock goes back, so 01:30 occurs twice on this day. The stored text does not say
    // which one is meant, and it must come back unchanged either way.
    QTest::newRow("new_york_repeated_hour")
        << QByteArray("America/New_York") << QStringLiteral("2024-11-03 01:30:00");
    QTest::newRow("berlin_repeated_hour")
        << QByteArray("Europe/Berlin") << QStringLiteral("2024-10-27 02:30:00");
    QTest::newRow("berlin_summer")
        << QByteArray("Europe/Berlin") << QStringLiteral("2024-07-01 12:00:00");
    QTest::newRow("zone_unset_midnight") << QByteArray() << QStringLiteral("2024-01-01 00:00:00");
    QTest::newRow("zone_unset_last_second")
        << QByteArray() << QStringLiteral("2024-12-31 23:59:59");
}

void tst_RecordSet::datesReadBackAsStored()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, stored);
    // qgetenv() gives the same empty result for an unset variable and an empty one, so whether TZ
    // was set is kept apart.
    const QByteArray oldZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // QVERIFY and QCOMPARE return early on failure; the guard puts the zone back on those paths
    // too, so later tests do not run in a foreign one.
    const auto restore = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", oldZone);
        else
            qunsetenv("TZ");
        tzset();
    });
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    // The C library keeps the zone it read earlier, and tzset() makes it read the changed TZ
    // again.
    tzset();
    // A second row on an ordinary day of the same year: days are told apart.
    const QString ordinary = stored.left(4) + QStringLiteral("-02-02 10:00:00");
    for (const QString &when : {stored, ordinary}) {
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblMemberNote (会员名, 提醒日期) "
                                          "VALUES ('张三', ?)"),
                           {when}));
    }
    auto rs = open(QStringLiteral("select ID,会员名,提醒日期 from tblMemberNote Order by ID"));
    QVERIFY(rs);
    // Accepts a date or plain text, because an hour the clock skips may have no valid QDateTime in
    // the zone. What counts is that the same characters as stored come out.
    const auto shown = [&](int row) {
        const QVariant v = rs->valueAt(row, 2);
        return v.metaType().id() == QMetaType::QDateTime
                   ? v.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss")
                   : v.toString();
    };
    QCOMPARE(shown(0), stored);
    QCOMPARE(shown(1), ordinary);
    const QVariant value = rs->value(2);
    if (value.metaType().id() == QMetaType::QDateTime) {
        // The displayed text must begin as that of midnight on the same day does, so the day shown
        // does not shift with the zone.
        QCOMPARE(DisplayText(value).left(
                     DisplayText(QDateTime(value.toDateTime().date(), QTime(0, 0))).size()),
                 DisplayText(QDateTime(value.toDateTime().date(), QTime(0, 0))));
        // The value read from the row must find that row again when it is turned back into a
        // filter. The second row has the same member and year but another day, so exactly one row
        // may match.
        QVERIFY2(rs->setFilter(QStringLiteral("提醒日期"), value),
                 qPrintable(rs->lastError().message));
        QCOMPARE(rs->recordCount(), 1);
        QCOMPARE(rs->valueAt(0, 0), QVariant(qint64(1)));
        rs->clearFilter();
    }
    // Saved unchanged: the row as read still matches the file.
    QVERIFY(rs->setValue(1, QStringLiteral("李四")));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 会员名, 提醒日期 FROM tblMemberNote ORDER BY ID")),
             (QStringList{QStringLiteral("李四|") + stored, QStringLiteral("张三|") + ordinary}));
}

// 2020-01-01 stands in rows 0 and 2 and 2031-01-05 in rows 1 and 4, each with other days between.
// A day carried over from an earlier row would show up as a wrong date.
void tst_RecordSet::daysFarApartReadBackAsStored()
{
    // Days read in turn that are many years apart, and a leap day.
    const QStringList stored = {
        QStringLiteral("2020-01-01 10:00:00"), QStringLiteral("2031-01-05 11:00:00"),
        QStringLiteral("2020-01-01 12:00:00"), QStringLiteral("2024-02-29 23:59:59"),
        QStringLiteral("2031-01-05 00:00:00"), QStringLiteral("1999-12-31 23:59:59")};
    for (const QString &when : stored) {
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblMemberNote (会员名, 提醒日期) "
                                          "VALUES ('张三', ?)"),
                           {when}));
    }
    auto rs = open(QStringLiteral("select ID,提醒日期 from tblMemberNote Order by ID"));
    QVERIFY(rs);
    for (int row = 0; row < stored.size(); ++row) {
        const QVariant value = rs->valueAt(row, 1);
        QCOMPARE(value.metaType().id(), QMetaType::QDateTime);
        QCOMPARE(value.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"), stored[row]);
        // Comparing the formatted text is not enough: a QDateTime in UTC could print the same and
        // still be another moment. fromString() gives local time, so this checks that the set does
        // too.
        QCOMPARE(value.toDateTime(),
                 QDateTime::fromString(stored[row], QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
}

void tst_RecordSet::textsReadBackAsStored()
{
    // Texts of every script and length, the empty text and null, before and
    // after a few thousand other rows: the set decodes its texts by groups
    // of rows.
    const QVariantList texts = {
        QStringLiteral("张三"),   QStringLiteral("plain"),
        QStringLiteral(""),       QVariant(),
        QStringLiteral("😀 𠀀 é"), QString(u'书').repeated(30000) + QStringLiteral("完")};
    // Runs twice, so rows 0 to 5 and rows 2506 to 2511 hold the same six texts, with the 2500
    // members between them.
    const auto insertTexts = [&] {
        for (int i = 0; i < texts.size(); ++i) {
            QVERIFY(
                m_db->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 备注) VALUES (?, ?)"),
                           {QStringLiteral("文字%1").arg(i), texts[i]}));
        }
    };
    insertTexts();
    addMembers(2500);
    insertTexts();
    QVariantList expected = texts;
    if (!m_db->isServer()) {
        // Written by another program: bytes that are no UTF-8, and a leading
        // byte order mark. They read as Qt reads such bytes.
        const QList<QByteArray> bytes = {"\xE4\xB9\xA6\xFF", "\xC0\xAF", "\xED\xA0\x80",
                                         "\xEF\xBB\xBF\x41", "\xF0\x9F\x98"};
        for (const QByteArray &b : bytes) {
            QVERIFY(
                m_db->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 备注) VALUES ('字节', "
                                          "CAST(X'%1' AS TEXT))")
                               .arg(QString::fromLatin1(b.toHex()))));
            expected << QString::fromUtf8(b);
        }
    }
    auto rs = open(QStringLiteral("select ID, 会员名称, 备注 from tblMember order by ID"));
    QVERIFY(rs);
    // On a file, expected holds 6 texts and 5 byte strings, which makes 12 + 2500 + 5 = 2517 rows;
    // on a server it holds the 6 texts only, which makes 2512.
    QCOMPARE(rs->recordCount(), 2 * texts.size() + 2500 + expected.size() - texts.size());
    const auto check = [&](int row, const QVariant &text) {
        const QVariant value = rs->valueAt(row, 2);
        // Null is compared before the text because a null and an empty text both read as an empty
        // string and must still be told apart.
        QVERIFY2(value.isNull() == text.isNull(), qPrintable(QString::number(row)));
        if (!text.isNull()) {
            QCOMPARE(value.metaType().id(), QMetaType::QString);
            QCOMPARE(value.toString(), text.toString());
            // utf16() promises a terminating zero, which a string that shares a larger block of
            // decoded texts must provide as well.
            QCOMPARE(value.toString().utf16()[value.toString().size()], u'\0');
        }
    };
    // Read from the end first: no group depends on the one before.
    for (int i = int(expected.size()) - 1; i >= int(texts.size()); --i)
        check(rs->recordCount() - int(expected.size()) + i, expected[i]);
    for (int i = 0; i < texts.size(); ++i) {
        check(i, texts[i]);
        check(int(texts.size()) + 2500 + i, texts[i]);
    }
    // The members follow the first six texts, so member n stands in row 5 + n: row 6 + 1999 = 2005
    // holds member 2000.
    check(texts.size() + 1999, QStringLiteral("备注2000"));
}

void tst_RecordSet::storedBytesDecodeAsQtDecodesThem()
{
    // Short texts of bytes that are often UTF-8 and often not: sequences cut
    // short, too long, of surrogates, beyond U+10FFFF, with byte order marks.
    const uchar pieces[] = {0xEF, 0xBB, 0xBF, 0xE4, 0xBC, 0x9A, 0xED, 0xA0, 0x80, 0xF0, 0x9F, 0x98,
                            0x80, 0xC0, 0xAF, 0xFF, 0xFE, 0xC3, 'a',  0,    0xEF, 0xBF, 0xBE, 0xF4,
                            0x8F, 0xBF, 0xBF, 0xF4, 0x90, 0xE0, 0x9F, 0xC2, 0xF5, 0xF8, 0xBE};
    // The seed is fixed and the standard defines the numbers mt19937 gives, so a failing text
    // turns up again on the next run.
    std::mt19937 random(9);
    const CellDecoder decoder;
    for (int n = 0; n < 200000; ++n) {
        QByteArray bytes;
        for (int i = int(random() % 12); i > 0; --i)
            bytes.append(random() % 4 ? char(pieces[random() % sizeof pieces]) : char(random()));
        DbCell cell;
        cell.type = DbCell::Text;
        cell.bytes = bytes;
        const QString expected = QString::fromUtf8(bytes);
        // textSpace() gives the room to set aside before decoding. appendText() writes into it and
        // returns the end of what it wrote, and the string is cut there. The same bytes also go
        // through decode(), so both ways must agree with Qt.
        QString block(CellDecoder::textSpace(bytes.size()), Qt::Uninitialized);
        block.truncate(CellDecoder::appendText(block.data(), bytes) - block.constData());
        QVERIFY2(block == expected && decoder.decode(FieldType::Text, cell) == QVariant(expected),
                 bytes.toHex().constData());
    }
}

void tst_RecordSet::textsReadOutOutliveTheirSet()
{
    // Enough rows that a read through them all lets the set drop the texts
    // it decoded first.
    const int members = 70000;
    addMembers(members);
    auto rs = open(QStringLiteral("select ID, 会员名称, 备注 from tblMember order by ID"));
    QVERIFY(rs);
    // These texts are held while the set is read through, saved, requeried and destroyed. They
    // must keep their characters even when the set lets go of the memory it decoded them into.
    QString first = rs->valueAt(0, 1).toString();
    QString neighbour = rs->valueAt(1, 1).toString();
    const QString far = rs->valueAt(2050, 2).toString();
    QCOMPARE(first, QStringLiteral("会员1"));
    for (int row = 0; row < members; ++row) {
        // The shortest name, 会员1, has three characters, so anything shorter means a text was lost.
        // QFAIL under a condition spares 70000 recorded comparisons.
        if (rs->valueAt(row, 1).toString().size() < 3)
            QFAIL(qPrintable(QString::number(row)));
    }
    QCOMPARE(rs->valueAt(members - 1, 2).toString(), QStringLiteral("备注%1").arg(members));
    // Read again after the pass through all rows: the set has to decode the row anew if it dropped
    // it, while the copy taken at the start is still the old one.
    QCOMPARE(rs->valueAt(0, 1).toString(), QStringLiteral("会员1"));
    QCOMPARE(first, QStringLiteral("会员1"));

    // An edit, a save and a requery do not touch a text read out before.
    QVERIFY(rs->setValueAt(0, 1, QStringLiteral("改名")));
    QVERIFY2(rs->updateBatch(), qPrintable(rs->lastError().message));
    QVERIFY2(rs->requery(), qPrintable(rs->lastError().message));
    QCOMPARE(rs->valueAt(0, 1).toString(), QStringLiteral("改名"));
    const QString afterRequery = rs->valueAt(1, 1).toString();
    // Changing a copy leaves the text in the set alone.
    QString copy = rs->valueAt(2, 1).toString();
    // Writing to a QString detaches it first, so neither the set nor another holder of the shared
    // text may see the X.
    copy[0] = u'X';
    copy.append(u'!');
    QCOMPARE(rs->valueAt(2, 1).toString(), QStringLiteral("会员3"));

    rs->close();
    rs.reset();
    QCOMPARE(first, QStringLiteral("会员1"));
    QCOMPARE(neighbour, QStringLiteral("会员2"));
    QCOMPARE(far, QStringLiteral("备注2051"));
    QCOMPARE(afterRequery, QStringLiteral("会员2"));
    QCOMPARE(copy, QStringLiteral("X员3!"));
    // The last holder of texts read together changes its own text in place.
    neighbour.clear();
    first.append(QStringLiteral("之后"));
    first.prepend(u'前');
    QCOMPARE(first, QStringLiteral("前会员1之后"));
    QCOMPARE(first.utf16()[first.size()], u'\0');
    // squeeze() gives back spare room and may move the text to new memory, so the contents are
    // compared once more.
    first.squeeze();
    QCOMPARE(first, QStringLiteral("前会员1之后"));
}

// The seven moves are moveNext, moveTo(2), moveFirst, setBookmark, addNew, cancelUpdate and
// requery. moveTo(1) adds none, as the set is already there. Afterwards the requeried set stands
// on its first row, so one movePrevious() still moves and the next one fails without a signal.
void tst_RecordSet::moveCompleteOnEveryChangeOfPosition()
{
    addBooks(3);
    auto rs = open(QStringLiteral("select ID,书籍名称 from tblBook Order by ID"));
    QVERIFY(rs);
    QSignalSpy moves(rs.get(), &RecordSet::moveComplete);
    QVERIFY(rs->moveNext());
    QVERIFY(rs->moveTo(1)); // already there: no move
    QVERIFY(rs->moveTo(2));
    const Bookmark b = rs->bookmark();
    QVERIFY(rs->moveFirst());
    QVERIFY(rs->setBookmark(b));
    QVERIFY(rs->addNew());
    rs->cancelUpdate();
    QVERIFY(rs->requery());
    QCOMPARE(moves.count(), 7);
    QVERIFY(rs->movePrevious());
    QCOMPARE(moves.count(), 8); // the move to before-first
    QVERIFY(!rs->movePrevious());
    QCOMPARE(moves.count(), 8);
}

// The table has no ID, so the set finds the row to update or delete by the values it read. It must
// therefore keep them in step with each save.
void tst_RecordSet::keylessTableIsWrittenByItsValues()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblUser (UserName, Password, UserID, UserLevel) "
                                      "VALUES ('admin', 'x', '1', 1), ('li', 'y', '2', 2)")));
    auto rs = open(QStringLiteral("Select * from tblUser"));
    QVERIFY(rs);
    QVERIFY(rs->moveLast());
    QVERIFY(rs->setValue(QStringLiteral("PurView"), QStringLiteral(";1;2")));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    QVERIFY(rs->moveFirst());
    QVERIFY(rs->deleteCurrent());
    QCOMPARE(m_db->dump(QStringLiteral("SELECT UserName, PurView FROM tblUser")),
             QStringList{QStringLiteral("li|;1;2")});
    QVERIFY(rs->addNew());
    QVERIFY(rs->setValue(QStringLiteral("UserName"), QStringLiteral("wang")));
    QVERIFY(rs->setValue(QStringLiteral("UserLevel"), QStringLiteral("2")));
    QVERIFY(rs->update());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT UserLevel FROM tblUser WHERE UserName='wang'")),
             QVariant(qint64(2)));
}

// Column 2 repeats the title under another name and column 3 is computed, so neither has a table
// column of its own to write. Setting them fails but, unlike a bad value in a writable column,
// leaves nothing behind that blocks the save of the others.
void tst_RecordSet::columnsThatCannotBeWrittenAreLeftAlone()
{
    addBooks(1);
    auto rs =
        open(QStringLiteral("select ID,书籍名称,书籍名称 AS 名称二,书籍数量*2 AS 双倍,书籍数量 "
                            "from tblBook"));
    QVERIFY(rs);
    QVERIFY(!rs->isFieldWritable(2));
    QVERIFY(!rs->isFieldWritable(3));
    QVERIFY(!rs->setValue(2, QStringLiteral("别名")));
    QVERIFY(!rs->setValue(3, QStringLiteral("9")));
    QVERIFY(rs->setValue(1, QStringLiteral("改名")));
    QVERIFY(rs->setValue(4, QStringLiteral("5")));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍名称, 书籍数量 FROM tblBook")),
             QStringList{QStringLiteral("改名|5")});
    // The second column of the same name shows what the table now holds.
    QCOMPARE(rs->value(2).toString(), QStringLiteral("改名"));
    // Saves the same row again: the repeated title has to hold the new text by now and must not
    // get in the way when the row is matched.
    QVERIFY(rs->setValue(1, QStringLiteral("再改")));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    QVERIFY(rs->addNew());
    QVERIFY(rs->setValue(1, QStringLiteral("新书")));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    QCOMPARE(rs->value(2).toString(), QStringLiteral("新书"));
}

// After close() the object still exists and answers: it has no rows, and moves and addNew() fail
// with NotOpen instead of touching the connection.
void tst_RecordSet::closedSetRefusesEverything()
{
    addBooks(1);
    auto rs = open(QStringLiteral("select ID,书籍名称 from tblBook"));
    QVERIFY(rs);
    rs->close();
    QVERIFY(!rs->isOpen());
    QCOMPARE(rs->recordCount(), 0);
    QVERIFY(!rs->moveFirst());
    QVERIFY(!rs->addNew());
    QCOMPARE(rs->lastError().kind, DbError::NotOpen);
}

void tst_RecordSet::rowsWithBytesThatAreNotUtf8CanBeCorrectedAndDeleted()
{
    if (m_db->isServer())
        QSKIP("a server refuses text that is not UTF-8 before it is stored");
    // Written by another program: 书 followed by a byte that is no UTF-8.
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblMember (会员名称, 备注) VALUES "
                       "('张三', CAST(X'E4B9A6FF' AS TEXT)), (CAST(X'E4B9A6FF' AS TEXT), NULL), "
                       "(CAST(X'FF' AS TEXT), CAST(X'FE' AS TEXT))")));
    auto rs = open(QStringLiteral("select ID, 会员名称, 备注 from tblMember order by ID"));
    QVERIFY(rs);

    // Another column of the row is edited; the unreadable one stays as it was.
    QVERIFY(rs->setValue(1, QStringLiteral("张三丰")));
    // The bad byte decodes to a replacement character, whose UTF-8 form is EF BF BD. Matching or
    // writing the remark by its decoded text would miss the row or alter it, so hex() is used to
    // see the bytes themselves.
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT hex(备注) FROM tblMember WHERE ID = 1")),
             QVariant(QStringLiteral("E4B9A6FF")));
    // The unreadable value itself is corrected.
    QVERIFY(rs->moveNext());
    QVERIFY(rs->setValue(1, QStringLiteral("李四")));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 会员名称 FROM tblMember WHERE ID = 2")),
             QVariant(QStringLiteral("李四")));
    // And a row of them is deleted.
    QVERIFY(rs->moveNext());
    QVERIFY2(rs->deleteCurrent(), qPrintable(rs->lastError().message));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblMember")), QVariant(qint64(2)));

    // The row saved before saves again; another copy changing the bytes is
    // still a change.
    QVERIFY(rs->moveFirst());
    QVERIFY(rs->setValue(1, QStringLiteral("张三")));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    // E4B9A6FF and E4B9A6FE decode to the same text, 书 and a replacement character. Only a
    // comparison of the bytes can see that the row was changed meanwhile and report the conflict.
    QVERIFY(m_db->exec(
        QStringLiteral("UPDATE tblMember SET 备注 = CAST(X'E4B9A6FE' AS TEXT) WHERE ID = 1")));
    QVERIFY(rs->setValue(1, QStringLiteral("张三丰")));
    QVERIFY(!rs->update());
    QCOMPARE(rs->lastError().kind, DbError::Conflict);
}

void tst_RecordSet::rowChangeHooksSeeEveryWrittenRow()
{
    addBooks(2);
    auto rs = open(QStringLiteral(
        "select ID,书籍名称,书籍数量,书籍单价,书籍数量 AS 又一个 from tblBook Order by ID"));
    QVERIFY(rs);
    QList<RowChange> seen;
    // The hook is called for a written row and its result decides whether the write stands; this
    // one only records and accepts. The changes are copied, since they are looked at after the
    // calls are over.
    rs->addRowChangeHook([&](DbConnection &, const RowChange &change, DbError *) {
        seen << change;
        return true;
    });
    // The three writes come about in three ways: this edit is saved by moveNext(), the new row by
    // update(), and the last by deleteCurrent().
    QVERIFY(rs->setValue(QStringLiteral("书籍数量"), 15));
    QVERIFY(rs->moveNext());
    QVERIFY(rs->addNew());
    QVERIFY(rs->setValue(QStringLiteral("书籍名称"), QStringLiteral("新书")));
    QVERIFY_DB(rs->update(), rs->lastError());
    const qint64 newKey = rs->value(0).toLongLong();
    QVERIFY(rs->moveFirst());
    QVERIFY_DB(rs->deleteCurrent(), rs->lastError());

    QCOMPARE(seen.size(), 3);
    // The second reading of the quantity, 又一个, is missing from the list: a change names each table
    // column once, under its own name.
    const QStringList columns{QStringLiteral("ID"), QStringLiteral("书籍名称"),
                              QStringLiteral("书籍数量"), QStringLiteral("书籍单价")};
    QCOMPARE(seen[0].kind, RowChange::Update);
    QCOMPARE(seen[0].table, QStringLiteral("tblBook"));
    QCOMPARE(seen[0].key, 1);
    QCOMPARE(seen[0].columns, columns);
    QCOMPARE(seen[0].valueBefore(u"书籍数量"), QVariant(qint64(10)));
    QCOMPARE(seen[0].valueAfter(u"书籍数量").toLongLong(), 15);
    // The values after an update cover the whole row, so the title is there although only the
    // quantity changed.
    QCOMPARE(seen[0].valueAfter(u"书籍名称"), QVariant(QStringLiteral("书1")));

    QCOMPARE(seen[1].kind, RowChange::Insert);
    QCOMPARE(seen[1].key, newKey);
    QVERIFY(seen[1].before.isEmpty());
    // The hook gets the key the database has just given, so it runs after the INSERT. The look-up
    // by id shows that names ignore letter case here too.
    QCOMPARE(seen[1].valueAfter(u"id"), QVariant(newKey));
    QCOMPARE(seen[1].valueAfter(u"书籍名称"), QVariant(QStringLiteral("新书")));

    QCOMPARE(seen[2].kind, RowChange::Delete);
    QCOMPARE(seen[2].key, 1);
    QVERIFY(seen[2].after.isEmpty());
    // The old values of the delete hold 15 and not 10: they are those of the first save and not
    // the ones read when the set was opened.
    QCOMPARE(seen[2].valueBefore(u"书籍数量").toLongLong(), 15);
}

// A hook's own write (here a row of tblSellCount) is kept exactly when the
// row it saw is: a declining hook, and a later row of the same batch that
// cannot be written, take both back.
void tst_RecordSet::rowChangeHookWritesWithTheSaveOrNotAtAll_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("none") << QString();
    QTest::newRow("hook declines") << QStringLiteral("decline");
    QTest::newRow("later row fails") << QStringLiteral("conflict");
    QTest::newRow("delete, hook declines") << QStringLiteral("delete");
}

void tst_RecordSet::rowChangeHookWritesWithTheSaveOrNotAtAll()
{
    QFETCH(QString, failure);
    addBooks(2);
    auto rs = open(QStringLiteral("select ID,书籍名称,书籍数量 from tblBook Order by ID"));
    QVERIFY(rs);
    // Writes over the connection it is handed, so its row belongs to the same transaction as the
    // save. It takes the title from the old values because a delete has no new ones. Returning
    // false declines the change, and the error set here becomes the set's last error.
    rs->addRowChangeHook([&](DbConnection &connection, const RowChange &change, DbError *error) {
        if (!connection.exec(QStringLiteral("INSERT INTO tblSellCount (会员名) VALUES (?)"),
                             {change.valueBefore(u"书籍名称")}, error))
            return false;
        if (failure == u"decline" || failure == u"delete")
            return SetDbError(error, DbError::Refused, QStringLiteral("不许"));
        return true;
    });
    const QStringList books = m_db->dump(QStringLiteral("SELECT * FROM tblBook"));
    bool ok = false;
    if (failure == u"delete") {
        ok = rs->deleteCurrent();
    } else {
        // Two rows are pending without a move between them, which would save the first on its own
        // and leave updateBatch() only one.
        QVERIFY(rs->setValueAt(0, 2, 11));
        QVERIFY(rs->setValueAt(1, 2, 21));
        // Changes row 2 behind the set. The batch writes row 1 first and its hook adds a tally,
        // then row 2 no longer holds the 20 that was read and the save fails. Both earlier writes
        // must be undone.
        if (failure == u"conflict")
            QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = 99 WHERE ID = 2")));
        ok = rs->updateBatch();
    }
    const QVariant tallies = m_db->scalar(QStringLiteral("SELECT count(*) FROM tblSellCount"));
    if (failure.isEmpty()) {
        QVERIFY_DB(ok, rs->lastError());
        // One tally for each of the two saved rows.
        QCOMPARE(tallies, QVariant(qint64(2)));
        return;
    }
    QVERIFY(!ok);
    QCOMPARE(tallies, QVariant(qint64(0)));
    if (failure == u"conflict") {
        QCOMPARE(rs->lastError().kind, DbError::Conflict);
        // Checks row 1 alone, back at its old 10. The whole table cannot be compared with the dump
        // here, as the 99 in row 2 came from outside the save and stays.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE ID = 1")),
                 QVariant(qint64(10)));
    } else {
        QCOMPARE(rs->lastError().message, QStringLiteral("不许"));
        QCOMPARE(m_db->dump(QStringLiteral("SELECT * FROM tblBook")), books);
    }
    if (failure != u"delete")
        QCOMPARE(rs->value(2).toLongLong(), 11); // the typed value stays
}

QTEST_GUILESS_MAIN(tst_RecordSet)
#include "tst_recordset.moc"
