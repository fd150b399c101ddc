/*
 * Puts a record set in competition with another user of the same database and checks both the
 * error it reports and what it keeps. For conflicts, two connections read the same rows before
 * either writes, so the later save works from outdated originals. For locks, startHelper() returns
 * once a second process says it holds the file; the test then tries its write, and in the "hold"
 * cases a newline lets the helper go. After a failed save the table must be as before and the
 * entered values still pending, so that the same set can be saved again. Tests that depend on file
 * locks are skipped when the test database is on a server.
 */
#include "Currency.h"
#include "RecordSet.h"
#include "ScriptedDesktop.h"
#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

// Several copies of the program on one file: optimistic locking between two
// connections, a second process writing while a large record set is open, the
// busy timeout, and batch saves that fail part-way.
class tst_Concurrency : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondSaveOfTheSameRowFailsWithConflict();
    void nullOriginalIsNoFalseConflict();
    void rowDeletedByTheOtherCopy();
    void secondProcessWritesWhileALargeSetIsOpen();
    void writerHoldingLongerThanTheTimeoutGivesBusy();
    void writerHoldingShorterThanTheTimeoutIsWaitedFor();
    void busyFileIsWaitedForOnceWhileEventsRun_data();
    void busyFileIsWaitedForOnceWhileEventsRun();
    void readerHoldingTheFileAtCommitLeavesTheBatchUnsaved();
    void batchWhoseSecondRowFailsChangesNothing_data();
    void batchWhoseSecondRowFailsChangesNothing();

private:
    // Returns a set the caller owns, or null after printing the reason, as a failed QVERIFY on the
    // pointer would not tell it.
    std::unique_ptr<RecordSet> openBooks(clsCurrentDb &db);
    // Reports by bool because QVERIFY leaves with a bare return, which a function with a result
    // cannot use. Callers wrap the call in QVERIFY themselves.
    bool startHelper(QProcess &helper, const QStringList &args);

    std::unique_ptr<TestDb> m_db;
};

// The first book gets ID 1 and a null remark, which nullOriginalIsNoFalseConflict() depends on;
// the second gets ID 2 and a remark with text.
void tst_Concurrency::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBook (备注, 书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES "
        "(NULL, '小说', '红楼梦', 3, 125000), ('旧版', '诗歌', '唐诗', 10, 80000)")));
}

void tst_Concurrency::cleanup()
{
    m_db.reset();
}

std::unique_ptr<RecordSet> tst_Concurrency::openBooks(clsCurrentDb &db)
{
    // Tests address these columns by position: 0 ID, 1 备注, 2 书籍类别, 3 书籍名称, 4 书籍数量, 5 书籍单价. With
    // the order by ID, row 0 is 红楼梦 and row 1 is 唐诗. A column inserted in the middle would shift
    // the numbers used throughout.
    auto rs = db.OpenRecordset(QStringLiteral(
        "select ID,备注,书籍类别,书籍名称,书籍数量,书籍单价 from tblBook Order by ID"));
    if (!rs)
        qWarning() << db.lastError().message;
    return rs;
}

bool tst_Concurrency::startHelper(QProcess &helper, const QStringList &args)
{
    // The helper expects the database first and its command after it, for example the path,
    // "hold-ms", "300".
    helper.start(QStringLiteral(DBHELPER), QStringList{m_db->path()} + args);
    if (!helper.waitForStarted())
        return false;
    if (!helper.waitForReadyRead(30000))
        return false;
    // Until this line arrives the lock may not be held yet, and a write tried too early would
    // succeed and make the test fail at random.
    return helper.readLine().trimmed() == "locked";
}

void tst_Concurrency::secondSaveOfTheSameRowFailsWithConflict()
{
    clsCurrentDb first(m_db->target());
    clsCurrentDb second(m_db->target());
    // Both sets are filled before either saves, so b goes on holding 红楼梦 as the name it read when
    // a has already changed it.
    auto a = openBooks(first);
    auto b = openBooks(second);
    QVERIFY(a && b);
    QVERIFY(a->setValue(3, QStringLiteral("红楼梦(甲)")));
    QVERIFY(a->update());
    QVERIFY(b->setValue(3, QStringLiteral("红楼梦(乙)")));
    QVERIFY(!b->update());
    QCOMPARE(b->lastError().kind, DbError::Conflict);
    QVERIFY2(b->lastError().message.contains(QStringLiteral("别人修改或删除")),
             qPrintable(b->lastError().message));
    // The refused text stays in the set, while the table keeps the first writer's name. Nothing
    // typed is lost, and nothing saved is overwritten.
    QCOMPARE(b->value(3).toString(), QStringLiteral("红楼梦(乙)"));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍名称 FROM tblBook WHERE ID=1")),
             QVariant(QStringLiteral("红楼梦(甲)")));
    // Even a change of letter case only, by a third copy, counts as a change.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍类别='Poems' WHERE ID=2")));
    QVERIFY(a->moveLast());
    // Reading again makes 'Poems' the value this set started from; moveLast() then puts it on the
    // book with ID 2 again.
    QVERIFY(a->requery());
    QVERIFY(a->moveLast());
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍类别='POEMS' WHERE ID=2")));
    // The edit touches the quantity, yet the change was in the category: the check covers columns
    // the set has read, not just those it writes. It also has to be exact about letters, although
    // SQL comparisons on these tables ignore case.
    QVERIFY(a->setValue(4, 11));
    QVERIFY(!a->update());
    QCOMPARE(a->lastError().kind, DbError::Conflict);
}

// In SQL a comparison with NULL using "=" is not true, so originals checked that way would make
// the untouched first book look changed. The first update passes just when null is matched as
// null.
void tst_Concurrency::nullOriginalIsNoFalseConflict()
{
    clsCurrentDb first(m_db->target());
    clsCurrentDb second(m_db->target());
    auto a = openBooks(first);
    auto b = openBooks(second);
    QVERIFY(a && b);
    QVERIFY(a->value(1).isNull());
    QVERIFY(a->setValue(4, 4));
    QVERIFY2(a->update(), qPrintable(a->lastError().message));
    // A second save of the same row needs originals that follow the first one. Were the quantity
    // still remembered as 3 while the table holds 4, the set would conflict with its own write.
    QVERIFY(a->setValue(1, QStringLiteral("第一次备注")));
    QVERIFY2(a->update(), qPrintable(a->lastError().message));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 备注, 书籍数量 FROM tblBook WHERE ID=1")),
             QStringList{QStringLiteral("第一次备注|4")});
    // b read the null remark; the table now holds a text there.
    QVERIFY(b->setValue(4, 9));
    QVERIFY(!b->update());
    QCOMPARE(b->lastError().kind, DbError::Conflict);
}

// An UPDATE or DELETE that finds no row is no error to the database, so the set has to notice the
// missing row itself and report it as a conflict.
void tst_Concurrency::rowDeletedByTheOtherCopy()
{
    clsCurrentDb first(m_db->target());
    clsCurrentDb second(m_db->target());
    auto a = openBooks(first);
    auto b = openBooks(second);
    QVERIFY(a && b);
    QVERIFY(a->deleteCurrent());
    QVERIFY(b->setValue(3, QStringLiteral("还在吗")));
    QVERIFY(!b->update());
    QCOMPARE(b->lastError().kind, DbError::Conflict);
    // Drops the pending name first, so the deletion that follows is judged by itself and not by
    // the failed edit.
    b->cancelUpdate();
    QVERIFY(!b->deleteCurrent());
    QCOMPARE(b->lastError().kind, DbError::Conflict);
    // The failed deletion leaves the row in b's view, which still counts 2 while the table has 1;
    // the set does not shrink without a successful deletion of its own.
    QCOMPARE(b->recordCount(), 2);
    QCOMPARE(m_db->dump(QStringLiteral("SELECT ID FROM tblBook")),
             QStringList{QStringLiteral("2")});
}

void tst_Concurrency::secondProcessWritesWhileALargeSetIsOpen()
{
    // The test database can also be on a server, where there is no shared file whose locks could
    // be tried.
    if (m_db->isServer())
        QSKIP("the file's locks; the server's waits are tested in tst_server");
    QVERIFY(
        m_db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                  "WHERE i < 100000) INSERT INTO tblBookSell (会员名称, 卖书时间, "
                                  "书籍类别, 书籍名称, 书籍数量, 收入价格) SELECT '会员' || i, "
                                  "'2024-01-01 00:00:00', '小说', '书' || i, 1, 10000 FROM n")));
    clsCurrentDb db(m_db->target());
    auto rs = db.OpenRecordset(
        QStringLiteral("select ID,会员名称,卖书时间,书籍类别,书籍名称,书籍数量,收入价格 ,"
                       "备注 from tblBookSell Order by ID desc "));
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 100000);
    // Stands in the middle of the rows. A set that fetched them from a statement still running
    // would hold a read lock here and keep another process from committing.
    QVERIFY(rs->moveTo(50000));

    // The helper does not wait at all: any lock left by the open set would fail it.
    QProcess helper;
    helper.start(QStringLiteral(DBHELPER), {m_db->path(), QStringLiteral("insert")});
    QVERIFY(helper.waitForFinished(30000));
    const QByteArray said = helper.readAllStandardOutput();
    QVERIFY2(helper.exitCode() == 0, said.constData());
    QCOMPARE(said.trimmed(), QByteArray("ok"));
    // The helper's one row has arrived, and the open set keeps the 100000 rows it had.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookKind")), QVariant(qint64(1)));
    QCOMPARE(rs->recordCount(), 100000);
}

void tst_Concurrency::writerHoldingLongerThanTheTimeoutGivesBusy()
{
    if (m_db->isServer())
        QSKIP("the file's locks; the server's waits are tested in tst_server");
    const QString all = QStringLiteral("SELECT * FROM tblBook ORDER BY ID");
    const QStringList before = m_db->dump(all);
    clsCurrentDb db(m_db->target());
    // The helper holds the file until it is told to stop, so a short limit costs the test little
    // time and the outcome stays the same.
    db.setBusyTimeout(100);
    auto rs = openBooks(db);
    QVERIFY(rs);

    QProcess helper;
    QVERIFY(startHelper(helper, {QStringLiteral("hold")}));
    // Edits in two rows, 3 to 5 and 10 to 6, so the later retry can show that the whole batch was
    // kept and not just the current row.
    QVERIFY(rs->setValue(4, 5));
    QVERIFY(rs->setValueAt(1, 4, 6));
    QVERIFY(!rs->updateBatch());
    QCOMPARE(rs->lastError().kind, DbError::Busy);
    QVERIFY2(rs->lastError().message.contains(QStringLiteral("正被另一个程序使用")),
             qPrintable(rs->lastError().message));
    // Leaving an edited row requires saving it, which meets the same lock. The set therefore stays
    // on position 1, counted from 1, with the entered 5 in place.
    QVERIFY(!rs->moveNext());
    QCOMPARE(rs->lastError().kind, DbError::Busy);
    QCOMPARE(rs->absolutePosition(), 1);
    QCOMPARE(rs->value(4), QVariant(qint64(5)));
    // The newline ends the hold, and waiting for the exit makes sure that the lock is gone before
    // the table is read and the batch is tried again.
    helper.write("\n");
    QVERIFY(helper.waitForFinished(30000));
    QCOMPARE(m_db->dump(all), before);

    // Nothing is entered a second time: the pending edits alone must produce 5 and 6.
    QVERIFY2(rs->updateBatch(), qPrintable(rs->lastError().message));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍数量 FROM tblBook ORDER BY ID")),
             (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
}

// The counterpart of the test above: a hold of 300 ms against a limit of 20 seconds, so the save
// must wait and then succeed. The helper's own category row is counted at the end, which shows
// that neither write displaced the other.
void tst_Concurrency::writerHoldingShorterThanTheTimeoutIsWaitedFor()
{
    if (m_db->isServer())
        QSKIP("the file's locks; the server's waits are tested in tst_server");
    clsCurrentDb db(m_db->target());
    db.setBusyTimeout(20000);
    auto rs = openBooks(db);
    QVERIFY(rs);
    QVERIFY(rs->setValue(4, 5));
    QProcess helper;
    QVERIFY(startHelper(helper, {QStringLiteral("hold-ms"), QStringLiteral("300")}));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    QVERIFY(helper.waitForFinished(30000));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE ID=1")),
             QVariant(qint64(5)));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookKind")), QVariant(qint64(1)));
}

// One row goes through the batch save, which makes several attempts, the other through a single
// statement. Both must respect the same time limit.
void tst_Concurrency::busyFileIsWaitedForOnceWhileEventsRun_data()
{
    QTest::addColumn<bool>("batch");
    QTest::newRow("batch_save_with_its_attempts") << true;
    QTest::newRow("one_statement") << false;
}

void tst_Concurrency::busyFileIsWaitedForOnceWhileEventsRun()
{
    if (m_db->isServer())
        QSKIP("the file's locks; the server's waits are tested in tst_server");
    // The whole operation waits one bounded time, however many attempts it
    // makes, and the thread's events (the windows' painting) go on meanwhile,
    // under the wait cursor.
    QFETCH(bool, batch);
    // Stands in for the desktop and records the wait cursor, so the test can run without a
    // display.
    ScriptedDesktop desktop;
    constexpr int TimeoutMs = 500;
    clsCurrentDb db(m_db->target());
    db.setBusyTimeout(TimeoutMs);
    auto rs = openBooks(db);
    QVERIFY(rs);
    QVERIFY(rs->setValue(4, 5));
    QProcess helper;
    QVERIFY(startHelper(helper, {QStringLiteral("hold")}));

    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    // ticks is declared before ticker and so outlives it; the reference in the lambda stays valid
    // for as long as the timer can fire.
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start();
    QElapsedTimer clock;
    clock.start();
    DbError error;
    if (batch) {
        QVERIFY(!rs->updateBatch());
        error = rs->lastError();
    } else {
        // This statement bypasses the record set, whose pending 5 must still be there at the end.
        QVERIFY(!db.ExeSql(QStringLiteral("UPDATE tblBook SET 书籍数量=9 WHERE ID=2")));
        error = db.lastError();
    }
    // Read before the helper is released, so its shutdown does not count as waiting.
    const qint64 waited = clock.elapsed();
    ticker.stop();
    helper.write("\n");
    QVERIFY(helper.waitForFinished(30000));

    QCOMPARE(error.kind, DbError::Busy);
    // With a limit of 500 ms the wait must be at least 500 and below 1000. Two attempts that each
    // waited the full limit would already reach 1000 and fail.
    QVERIFY2(waited >= TimeoutMs && waited < 2 * TimeoutMs,
             qPrintable(QStringLiteral("waited %1 ms").arg(waited)));
    // A 10 ms timer could fire about 50 times in 500 ms. Asking for more than 5 leaves room for a
    // slow machine but still fails if the thread was blocked throughout.
    QVERIFY2(ticks > 5, qPrintable(QStringLiteral("%1 timer events while waiting").arg(ticks)));
    // One cursor for the whole operation: a count per attempt would mean flicker, and one left on
    // would outlast the wait.
    QCOMPARE(desktop.waitCursorsShown, 1);
    QVERIFY(!desktop.waitCursor);
    QCOMPARE(rs->value(4), QVariant(qint64(5)));
}

void tst_Concurrency::readerHoldingTheFileAtCommitLeavesTheBatchUnsaved()
{
    if (m_db->isServer())
        QSKIP("the file's locks; the server's waits are tested in tst_server");
    // The other copy is in the middle of reading: every attempt writes, cannot
    // commit, and is rolled back.
    const QString all = QStringLiteral("SELECT * FROM tblBook ORDER BY ID");
    const QStringList before = m_db->dump(all);
    clsCurrentDb db(m_db->target());
    db.setBusyTimeout(50);
    auto rs = openBooks(db);
    QVERIFY(rs);
    // A change to an existing row and an insertion together, so a rollback has to undo both kinds.
    // addNew() makes the new row current, which is why value(0) below is its ID.
    QVERIFY(rs->setValueAt(1, 4, 7));
    QVERIFY(rs->addNew());
    QVERIFY(rs->setValue(3, QStringLiteral("新书")));
    DbError error;
    // One step into a result of two rows leaves the statement unfinished, and it keeps its read
    // lock until reset(). SQLite then lets another connection prepare its changes but not commit
    // them.
    DbStatement reader = m_db->connection().prepare(all, &error);
    QCOMPARE(reader.step(&error), DbStatement::Row);

    QVERIFY(!rs->updateBatch());
    QCOMPARE(rs->lastError().kind, DbError::Busy);
    QCOMPARE(m_db->dump(all), before);
    QVERIFY(rs->hasPending());
    QVERIFY(rs->value(0).isNull()); // no ID of a rolled-back insert

    // Ends the read and gives up the lock, after which the same batch goes through and the new
    // book receives ID 3.
    reader.reset();
    QVERIFY2(rs->updateBatch(), qPrintable(rs->lastError().message));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT ID, 书籍名称, 书籍数量 FROM tblBook ORDER BY ID")),
             (QStringList{QStringLiteral("1|红楼梦|3"), QStringLiteral("2|唐诗|7"),
                          QStringLiteral("3|新书|<null>")}));
    QCOMPARE(rs->value(0), QVariant(qint64(3)));
}

void tst_Concurrency::batchWhoseSecondRowFailsChangesNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("kind");
    QTest::newRow("value_the_column_cannot_store") << "badvalue" << int(DbError::BadValue);
    QTest::newRow("disk_full") << "full" << int(DbError::Full);
    QTest::newRow("changed_by_another_copy") << "conflict" << int(DbError::Conflict);
}

// The rows ahead of the failing one are valid on their own, so an unchanged table proves that
// writes already made were undone. The values entered must survive in the set in each case.
void tst_Concurrency::batchWhoseSecondRowFailsChangesNothing()
{
    QFETCH(QString, failure);
    QFETCH(int, kind);
    if (failure == u"full" && m_db->isServer())
        QSKIP("a full file");
    DbError error;
    // Opened on the test database's own connection on purpose: SQLite keeps max_page_count per
    // connection, so the limit set below has to be on the one that saves the batch.
    auto rs = RecordSet::open(m_db->connection(),
                              QStringLiteral("select ID,备注,书籍类别,书籍名称,书籍数量,书籍单价 "
                                             "from tblBook Order by ID"),
                              {}, &error);
    QVERIFY(rs);
    // A new row, an edit of the first row that fits, and a failing second row.
    QVERIFY(rs->addNew());
    QVERIFY(rs->setValue(3, QStringLiteral("新书")));
    QVERIFY(rs->setValueAt(0, 4, 1));
    if (failure == u"badvalue") {
        // The value is refused at entry, and the batch must fail as well: a rejected entry may not
        // be skipped while the other rows are saved.
        QVERIFY(!rs->setValueAt(1, 5, QStringLiteral("很贵")));
    } else if (failure == u"full") {
        // 300000 characters of three UTF-8 bytes each need about 900 kB. With the page limit fixed
        // at the present size, the file cannot grow to take them.
        QVERIFY(rs->setValueAt(1, 1, QString(300000, u'长')));
        const QVariant pages = m_db->scalar(QStringLiteral("PRAGMA page_count"));
        QVERIFY(m_db->exec(QStringLiteral("PRAGMA max_page_count=%1").arg(pages.toLongLong())));
    } else {
        QVERIFY(rs->setValueAt(1, 3, QStringLiteral("新名")));
        // Changes the second book after the set has read it, so its original name no longer
        // matches.
        QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍名称='别人改的' WHERE ID=2")));
    }
    const QString all = QStringLiteral("SELECT * FROM tblBook ORDER BY ID");
    // Taken after the other writer's change, so the comparison below expects that change to remain
    // and nothing of the batch to be added.
    const QStringList before = m_db->dump(all);

    QVERIFY(!rs->updateBatch());
    QCOMPARE(int(rs->lastError().kind), kind);
    QVERIFY(!rs->lastError().message.isEmpty());
    QCOMPARE(m_db->dump(all), before);
    QVERIFY(rs->hasPending());
    QCOMPARE(rs->valueAt(0, 4), QVariant(qint64(1)));
    QCOMPARE(rs->value(3).toString(), QStringLiteral("新书"));

    if (failure == u"full") {
        // Once there is room again the same rows save.
        QVERIFY(m_db->exec(QStringLiteral("PRAGMA max_page_count=1073741823")));
        QVERIFY2(rs->updateBatch(), qPrintable(rs->lastError().message));
        // Two seeded books and the new one make 3, so the retry inserted the new row once.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBook")), QVariant(qint64(3)));
    }
}

QTEST_GUILESS_MAIN(tst_Concurrency)
#include "tst_concurrency.moc"
