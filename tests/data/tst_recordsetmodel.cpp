/*
 * Drives a RecordSetModel and the RecordSet beneath it from both sides and checks that each
 * follows the other. Every test function, and every data row of one, starts from a new database
 * with four books whose values are computed from their number, so expected counts and texts can be
 * worked out by hand. Tests build the set first, then the model on it, then the selection model,
 * and these locals are destroyed in the opposite order. Bare column numbers are positions in the
 * select list of the query that opened the set.
 */
#include "Currency.h"
#include "RecordSet.h"
#include "RecordSetModel.h"
#include "TestDb.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

// The grid model over a record set: it passes the model checks through every
// change of the set, shows the default text forms, and its current row and the
// set's position follow each other.
class tst_RecordSetModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passesModelChecksThroughEveryChange();
    void showsDefaultTextForms();
    void setPositionMovesTheViewsCurrentRow();
    void viewsCurrentRowMovesTheSet();
    void failedMoveFromTheViewGoesBackAndSaysWhy();
    void editableColumnWritesThroughTheSet();
    void rowStoredElsewhereJoinsWithoutAMove_data();
    void rowStoredElsewhereJoinsWithoutAMove();

private:
    std::unique_ptr<RecordSet> openBooks();
    // Set up by init and dropped by cleanup; the record sets on its connection are locals of the
    // tests, so they are gone before it is.
    std::unique_ptr<TestDb> m_db;
};

void tst_RecordSetModel::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    // Book i has i copies at i times 12.50: 125000 ten-thousandths for the first, 500000 for the
    // fourth. Odd numbers are 小说 and even ones 诗歌, so a filter on either category leaves two rows.
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(m_db->exec(
            QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                           "VALUES (?, ?, ?, ?)"),
            {i % 2 ? QStringLiteral("小说") : QStringLiteral("诗歌"), QStringLiteral("书%1").arg(i),
             i, QVariant::fromValue(Currency::fromUnits(i * 125000))}));
    }
}

void tst_RecordSetModel::cleanup()
{
    m_db.reset();
}

// Columns come out as 0 ID, 1 note, 2 category, 3 title, 4 copies, 5 price. Returns null after
// logging the message when the query fails, so callers check the pointer before they build a model
// on it.
std::unique_ptr<RecordSet> tst_RecordSetModel::openBooks()
{
    DbError error;
    auto rs = RecordSet::open(m_db->connection(),
                              QStringLiteral("select ID,备注,书籍类别,书籍名称,书籍数量,书籍单价 "
                                             "from tblBook Order by ID"),
                              {}, &error);
    if (!rs)
        qWarning() << error.message;
    return rs;
}

void tst_RecordSetModel::passesModelChecksThroughEveryChange()
{
    auto rs = openBooks();
    QVERIFY(rs);
    RecordSetModel model(rs.get());
    // The tester listens to the model's signals and rechecks its structure on each; a row change
    // announced wrongly fails the test here even if the counts below are right.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("书籍名称"));

    // The new row shows at the end, as row 4, before anything is stored; cancelUpdate takes it out
    // again.
    QVERIFY(rs->addNew());
    QCOMPARE(model.rowCount(), 5);
    QVERIFY(rs->setValue(3, QStringLiteral("新书")));
    QCOMPARE(model.index(4, 3).data().toString(), QStringLiteral("新书"));
    rs->cancelUpdate();
    QCOMPARE(model.rowCount(), 4);
    // Removes the book with ID 2, a 诗歌. IDs 1, 3 and 4 remain, of which the 小说 filter keeps 1 and
    // 3.
    QVERIFY(rs->moveTo(1));
    QVERIFY(rs->deleteCurrent());
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(rs->setFilter(QStringLiteral("书籍类别"), QStringLiteral("小说")));
    QCOMPARE(model.rowCount(), 2);
    rs->clearFilter();
    QVERIFY(rs->requery());
    QCOMPARE(model.rowCount(), 3);
    model.refresh();
    rs->close();
    QCOMPARE(model.rowCount(), 0);
}

void tst_RecordSetModel::showsDefaultTextForms()
{
    // 30000 ten-thousandths is 3 exactly, which shows that the decimals are written even when they
    // are zero.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍单价=30000, 备注=NULL WHERE ID=1")));
    auto rs = openBooks();
    QVERIFY(rs);
    RecordSetModel model(rs.get());
    // Money with its two decimals.
    QCOMPARE(model.index(0, 5).data().toString(), QStringLiteral("3.00"));
    QCOMPARE(model.index(1, 5).data().toString(), QStringLiteral("25.00"));
    // The edit role hands out the Currency value itself, not the text of the display role.
    QCOMPARE(model.index(0, 5).data(Qt::EditRole).value<Currency>(), Currency::fromInteger(3));
    QCOMPARE(model.index(0, 1).data().toString(), QString());
    QCOMPARE(model.index(2, 4).data().toString(), QStringLiteral("3"));
}

void tst_RecordSetModel::setPositionMovesTheViewsCurrentRow()
{
    auto rs = openBooks();
    QVERIFY(rs);
    RecordSetModel model(rs.get());
    QItemSelectionModel selection(&model);
    model.attachSelectionModel(&selection);
    // Attaching is enough to bring the view to the set's position; no move is needed first.
    QCOMPARE(selection.currentIndex().row(), 0);
    // The spy starts after the attachment, so the count below holds the signal of moveLast alone.
    QSignalSpy rows(&model, &RecordSetModel::currentRowChanged);
    QVERIFY(rs->moveLast());
    QCOMPARE(selection.currentIndex().row(), 3);
    QVERIFY(selection.isRowSelected(3, QModelIndex()));
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.first().first().toInt(), 3);
    // Adding moves the view to the unsaved row 4, and cancelling returns it to row 3, where the
    // set stood before.
    QVERIFY(rs->addNew());
    QCOMPARE(selection.currentIndex().row(), 4);
    rs->cancelUpdate();
    QCOMPARE(selection.currentIndex().row(), 3);
}

void tst_RecordSetModel::viewsCurrentRowMovesTheSet()
{
    auto rs = openBooks();
    QVERIFY(rs);
    RecordSetModel model(rs.get());
    QItemSelectionModel selection(&model);
    model.attachSelectionModel(&selection);
    QSignalSpy moves(rs.get(), &RecordSet::moveComplete);
    selection.setCurrentIndex(model.index(2, 1), QItemSelectionModel::ClearAndSelect);
    // absolutePosition counts from one while model rows count from zero, so row 2 is position 3.
    QCOMPARE(rs->absolutePosition(), 3);
    QCOMPARE(moves.count(), 1);
    // Another cell of the same row is no move.
    selection.setCurrentIndex(model.index(2, 4), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(moves.count(), 1);
}

void tst_RecordSetModel::failedMoveFromTheViewGoesBackAndSaysWhy()
{
    auto rs = openBooks();
    QVERIFY(rs);
    RecordSetModel model(rs.get());
    QItemSelectionModel selection(&model);
    model.attachSelectionModel(&selection);
    QSignalSpy failures(&model, &RecordSetModel::moveFailed);
    // A text that is no amount is refused, and that refusal holds the set on its row: the move
    // asked for by the view next fails with BadValue.
    QVERIFY(!rs->setValue(QStringLiteral("书籍单价"), QStringLiteral("很贵")));
    selection.setCurrentIndex(model.index(3, 0), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(rs->absolutePosition(), 1);
    // The selection had already gone to row 3 when the set refused, so the model has to put it
    // back to row 0.
    QCOMPARE(selection.currentIndex().row(), 0);
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.first().first().value<DbError>().kind, DbError::BadValue);
}

void tst_RecordSetModel::editableColumnWritesThroughTheSet()
{
    auto rs = openBooks();
    QVERIFY(rs);
    RecordSetModel model(rs.get());
    QVERIFY(!(model.flags(model.index(1, 3)) & Qt::ItemIsEditable));
    model.setColumnEditable(3, true);
    model.setColumnEditable(0, true); // the ID stays read-only
    QVERIFY(model.flags(model.index(1, 3)) & Qt::ItemIsEditable);
    QVERIFY(!(model.flags(model.index(1, 0)) & Qt::ItemIsEditable));
    // The set stands on the first row here. Writing to a cell of row 1 first moves the set there,
    // position 2, and leaves the value pending instead of storing it.
    QVERIFY(model.setData(model.index(1, 3), QStringLiteral("改名")));
    QCOMPARE(rs->absolutePosition(), 2);
    QVERIFY(rs->isCurrentPending());
    // Leaving the row is what saves it; the query after this reads the table, not the set.
    QVERIFY(rs->moveFirst());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍名称 FROM tblBook WHERE ID=2")),
             QVariant(QStringLiteral("改名")));
}

void tst_RecordSetModel::rowStoredElsewhereJoinsWithoutAMove_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::newRow("all_rows") << false;
    QTest::newRow("under_a_filter") << true;
}

void tst_RecordSetModel::rowStoredElsewhereJoinsWithoutAMove()
{
    QFETCH(bool, filtered);
    DbError error;
    // Newest first, as the list of sales shows them.
    auto rs = RecordSet::open(m_db->connection(),
                              QStringLiteral("select ID,书籍类别,书籍名称,书籍数量 from tblBook "
                                             "Order by ID desc"),
                              {}, &error);
    QVERIFY2(rs, qPrintable(error.message));
    if (filtered)
        QVERIFY(rs->setFilter(QStringLiteral("书籍类别"), QStringLiteral("小说")));
    RecordSetModel model(rs.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QItemSelectionModel selection(&model);
    model.attachSelectionModel(&selection);
    // With IDs descending, row 1 is ID 3 without the filter and ID 1 with it.
    QVERIFY(rs->moveTo(1));
    const QVariant currentId = rs->value(0);
    const int rowsBefore = model.rowCount();
    QSignalSpy moves(rs.get(), &RecordSet::moveComplete);
    QSignalSpy viewMoves(&model, &RecordSetModel::currentRowChanged);

    // Written past the record set, which learns of the row only through insertStoredRow and its
    // key.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量) "
                                      "VALUES ('小说', 'O''Brien 新书', 7)")));
    const qint64 id = m_db->connection().lastInsertId();
    QVERIFY2(rs->insertStoredRow(0, id), qPrintable(rs->lastError().message));
    QCOMPARE(model.rowCount(), rowsBefore + 1);
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("O'Brien 新书"));
    QCOMPARE(rs->valueAt(0, 3), QVariant(qint64(7)));
    // The position stays on its row, one further down; nothing counts as a move.
    QCOMPARE(moves.count(), 0);
    QCOMPARE(rs->value(0), currentId);
    // currentRow counts from zero: the row was at 1 and one row came in above it.
    QCOMPARE(rs->currentRow(), 2);
    QCOMPARE(selection.currentIndex().row(), 2);
    QVERIFY(rs->moveFirst());
    QCOMPARE(rs->value(0), QVariant(id));
    QCOMPARE(selection.currentIndex().row(), 0);
    // The row saves like any other.
    QVERIFY(rs->setValue(3, 6));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE ID = ?"), {id}),
             QVariant(qint64(6)));
    if (filtered) {
        // A row the filter does not let through joins the set unseen.
        QVERIFY(m_db->exec(
            QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称) VALUES ('诗歌', '另一本')")));
        QVERIFY(rs->insertStoredRow(0, m_db->connection().lastInsertId()));
        QCOMPARE(model.rowCount(), rowsBefore + 1);
        rs->clearFilter();
        // Four books from init and the two stored here; the second was counted by the set while
        // the filter hid it.
        QCOMPARE(rs->recordCount(), 6);
    }
    // No row has this ID, so nothing joins and lastError says why.
    QVERIFY(!rs->insertStoredRow(0, 9999));
    QVERIFY(!rs->lastError().message.isEmpty());
}

QTEST_GUILESS_MAIN(tst_RecordSetModel)
#include "tst_recordsetmodel.moc"
