/*
 * Puts a test database through kills, locks and disk faults and checks that it still opens whole
 * and holds a row count that can be explained. Each test gets its own file with BaseRows kinds,
 * and the batches saved by the separate helper program add GrowRows at a time, so the count shows
 * how many saves took effect. Kills and competing saves are done to helper processes, while disk
 * errors are raised inside this process through FaultVfs. FaultVfs keeps its settings between
 * calls, so it is reset around each test and before anything is checked.
 */
#include "FaultVfs.h"
#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

// The database file when things go wrong: a copy killed at every step of a
// save that makes the file longer, copies starting beside one that is saving,
// copies killed at random while saving, and read and write errors of the disk.
// VELLOMAR_FAULT_ROUNDS multiplies the loop counts for a run by hand.
class tst_Faults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void copyKilledAtEveryStepOfAGrowingSave();
    void startsBesideASavingCopyAreNeverRefused();
    void copiesKilledWhileSavingLeaveAWholeFile();
    void readErrorAtOpenIsNotCalledDamage();
    void writeErrorSaysNothingWasSaved();

private:
    static int rounds(int modest);
    bool startSaver(QProcess &saver);
    // Opens the file as the program does and checks it through the engine.
    void verifyOpensWhole(const QString &path, qint64 *kinds);

    std::unique_ptr<TestDb> m_db;
};

namespace {
// As in dbhelper.
constexpr int GrowRows = 100;
// Rows that init() puts in before each test. Counts are read against it: 40 means that no batch
// was saved, 140 that one was.
constexpr int BaseRows = 40;

// SQLite keeps its rollback journal beside the database under the same name with this ending, and
// looks for it there at the next open.
QString journalOf(const QString &path)
{
    return path + QStringLiteral("-journal");
}
} // namespace

// An unset, unreadable or negative variable leaves the count as it is, since the factor is held at
// 1 or more. With the variable at 3, rounds(100) gives 300.
int tst_Faults::rounds(int modest)
{
    const int factor = qEnvironmentVariableIntValue("VELLOMAR_FAULT_ROUNDS");
    return modest * std::max(factor, 1);
}

// Runs once before the first init(), so the fault layer is in place before a test database is
// opened.
void tst_Faults::initTestCase()
{
    FaultVfs::install();
}

void tst_Faults::init()
{
    FaultVfs::reset();
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    for (int i = 0; i < BaseRows; ++i)
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"),
                           {QStringLiteral("类别%1").arg(i)}));
}

void tst_Faults::cleanup()
{
    // Faults go off before the database is closed, so that closing it does not meet an error meant
    // for the test.
    FaultVfs::reset();
    m_db.reset();
}

// Returns true only once the helper has printed "saving" as its first line, so that a caller does
// not measure or kill a process that is still starting. The caller has to end the process itself.
bool tst_Faults::startSaver(QProcess &saver)
{
    saver.start(QStringLiteral(DBHELPER), {m_db->path(), QStringLiteral("save-loop")});
    return saver.waitForStarted() && saver.waitForReadyRead(30000) &&
           saver.readLine().trimmed() == "saving";
}

// A failed check in here returns from this function only, not from the test that called it. *kinds
// is written last and keeps its old value on failure, so callers start it at 0 or ask
// currentTestFailed().
void tst_Faults::verifyOpensWhole(const QString &path, qint64 *kinds)
{
    DbError error;
    auto db = DbConnection::open(path, DbConnection::OpenMode::Existing, &error);
    QVERIFY2(db, qPrintable(error.message));
    DbStatement check = db->prepare(QStringLiteral("PRAGMA integrity_check"), &error);
    QVERIFY2(check.isValid(), qPrintable(error.message));
    // On a sound file integrity_check gives a single row with the text "ok"; otherwise the rows
    // describe what is wrong.
    QCOMPARE(check.step(&error), DbStatement::Row);
    QCOMPARE(check.rawValue(0).toString(), QStringLiteral("ok"));
    check.reset();
    DbStatement count = db->prepare(QStringLiteral("SELECT count(*) FROM tblBookKind"), &error);
    QVERIFY2(count.isValid() && count.step(&error) == DbStatement::Row, qPrintable(error.message));
    *kinds = count.rawValue(0).toLongLong();
}

// The helper first runs without a step number and tells how many steps the save takes. It then
// runs once for each step on a new copy of the file and is stopped there, so no point of the save
// is left out.
void tst_Faults::copyKilledAtEveryStepOfAGrowingSave()
{
    const QString pristine = m_db->path();
    m_db->connection().exec(QStringLiteral("PRAGMA user_version"), {}, nullptr);
    const QString work = QDir(m_db->folder()).filePath(QStringLiteral("work.mdb"));

    // QFile::copy() does not overwrite, so the old copy has to go first. The journal has to go
    // too: one left by the last kill would be rolled back into the new copy and change it.
    auto fresh = [&] {
        QFile::remove(work);
        QFile::remove(journalOf(work));
        return QFile::copy(pristine, work);
    };
    QVERIFY(fresh());
    QProcess helper;
    helper.start(QStringLiteral(DBHELPER), {work, QStringLiteral("grow")});
    QVERIFY(helper.waitForFinished(30000));
    const QByteArray out = helper.readAllStandardOutput().trimmed();
    QVERIFY2(out.startsWith("steps "), out.constData());
    // The number follows the six characters of "steps ", so "steps 23" gives 23. Text that is not
    // a number gives 0 and fails the next check.
    const int steps = out.mid(6).toInt();
    QVERIFY2(steps > 10, out.constData());
    qint64 kinds = 0;
    verifyOpensWhole(work, &kinds);
    QCOMPARE(kinds, qint64(BaseRows + GrowRows));
    // Without real growth the loop below would not cover a save that makes the file longer.
    QVERIFY(QFileInfo(work).size() > QFileInfo(pristine).size());

    for (int step = 1; step <= steps; ++step) {
        QVERIFY(fresh());
        helper.start(QStringLiteral(DBHELPER),
                     {work, QStringLiteral("grow"), QString::number(step)});
        QVERIFY(helper.waitForFinished(30000));
        // Code 9 is taken as the sign that the helper ended at the given step and not in some
        // other way.
        QCOMPARE(helper.exitCode(), 9);
        verifyOpensWhole(work, &kinds);
        // Stops at the first bad step, because the checks in verifyOpensWhole() cannot end this
        // loop themselves.
        if (QTest::currentTestFailed()) {
            qWarning() << "killed before step" << step << "of" << steps;
            return;
        }
        // Even a kill before the very last step must leave the old 40 rows; 140 would mean the
        // save counted as done too early.
        QCOMPARE(kinds, qint64(BaseRows));
    }
}

void tst_Faults::startsBesideASavingCopyAreNeverRefused()
{
    QProcess saver;
    QVERIFY(startSaver(saver));
    const int starts = rounds(100);
    QStringList refusals;
    int locked = 0;
    for (int i = 0; i < starts; ++i) {
        DbError error;
        auto db = DbConnection::open(m_db->path(), DbConnection::OpenMode::Existing, &error);
        // A copy that saves without a pause may, on a loaded machine, hold the
        // file past the few seconds a start waits; that is told as locked and
        // is the wait's limit, not a refusal of a whole file.
        if (!db && error.message.contains(QStringLiteral("被另一个程序锁定")))
            ++locked;
        else if (!db)
            refusals << error.message;
        QThread::usleep(500);
    }
    // If the saver had ended early, the starts would have had nothing to compete with and the
    // result would prove nothing.
    QCOMPARE(saver.state(), QProcess::Running);
    saver.kill();
    QVERIFY(saver.waitForFinished(30000));
    QVERIFY2(refusals.isEmpty(), qPrintable(QStringLiteral("%1 of %2 starts refused: %3")
                                                .arg(refusals.size())
                                                .arg(starts)
                                                .arg(refusals.value(0))));
    if (locked > 0)
        qInfo("%d of %d starts waited past the limit for the saving copy", locked, starts);
    // At most one start in ten may run into the lock: of 100 starts, 10 pass and 11 fail.
    QVERIFY2(locked * 10 <= starts,
             qPrintable(
                 QStringLiteral("%1 of %2 starts found the file locked").arg(locked).arg(starts)));
    qint64 kinds = 0;
    verifyOpensWhole(m_db->path(), &kinds);
}

// The rounds share one file, so each new saver begins with whatever the last kill left behind, and
// the count may grow from round to round.
void tst_Faults::copiesKilledWhileSavingLeaveAWholeFile()
{
    // A fixed seed gives the same row of pauses in each run; the moment in the save at which the
    // kill lands still varies with the machine.
    QRandomGenerator random(11);
    const int kills = rounds(10);
    for (int i = 0; i < kills; ++i) {
        QProcess saver;
        QVERIFY(startSaver(saver));
        QThread::msleep(random.bounded(5, 60));
        saver.kill();
        QVERIFY(saver.waitForFinished(30000));
        qint64 kinds = 0;
        // If a check fails in here, kinds stays 0 and the comparison below fails as well, since (0
        // - 40) % 100 is not 0. A count of 240 passes, and 275 would be a torn batch.
        verifyOpensWhole(m_db->path(), &kinds);
        // Every batch is there whole or not at all.
        QCOMPARE((kinds - BaseRows) % GrowRows, qint64(0));
    }
}

void tst_Faults::readErrorAtOpenIsNotCalledDamage()
{
    FaultVfs::failReads(true);
    DbError error;
    auto db = DbConnection::open(m_db->path(), DbConnection::OpenMode::Existing, &error);
    // Reads work again before the first check, so a failed check cannot leave the fault on.
    FaultVfs::failReads(false);
    QVERIFY(!db);
    QCOMPARE(error.kind, DbError::CannotOpen);
    // The message has to speak of reading. It must not call the file damaged or foreign, nor pass
    // on the engine's own "I/O" wording, since a user told so might throw away a good file.
    QVERIFY2(error.message.contains(QStringLiteral("读取")), qPrintable(error.message));
    QVERIFY2(!error.message.contains(QStringLiteral("损坏")), qPrintable(error.message));
    QVERIFY2(!error.message.contains(QStringLiteral("不是本程序")), qPrintable(error.message));
    QVERIFY2(!error.message.contains(QStringLiteral("I/O")), qPrintable(error.message));
    // The same file opens with all its rows once the disk reads again.
    qint64 kinds = 0;
    verifyOpensWhole(m_db->path(), &kinds);
    QCOMPARE(kinds, qint64(BaseRows));
}

void tst_Faults::writeErrorSaysNothingWasSaved()
{
    clsCurrentDb db(m_db->path());
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().message));
    const QString insert =
        QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('新类别')");
    // The steps are counted for this one save, and the count sets how far the loop below has to
    // go.
    FaultVfs::reset();
    QVERIFY2(db.ExeSql(insert), qPrintable(db.lastError().message));
    const int steps = FaultVfs::steps();
    QVERIFY(steps >= 3);
    // The save that was measured went through, so the table now holds 41 rows.
    qint64 expected = BaseRows + 1;
    // A failure at each step of the save: the journal, its sync, the file, its sync.
    for (int from = 1; from <= steps; ++from) {
        FaultVfs::reset();
        FaultVfs::failStepsFrom(from);
        const bool saved = db.ExeSql(insert);
        // The disk has to work again before the row count is read and the next save is tried.
        FaultVfs::reset();
        const QString message = db.lastError().message;
        QVERIFY2(!saved, qPrintable(QStringLiteral("a failure at step %1 was not told").arg(from)));
        QVERIFY2(message.contains(QStringLiteral("没有保存")), qPrintable(message));
        QVERIFY2(message.contains(QDir::toNativeSeparators(m_db->path())), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("I/O")), qPrintable(message));
        // Counted through m_db and not through db, so that the answer does not come from the
        // connection whose save failed.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookKind")),
                 QVariant(expected));
        // The same connection must be able to save straight after a failure. Each turn therefore
        // adds exactly one row: 41 before the first, 42 after it.
        QVERIFY2(db.ExeSql(insert), qPrintable(db.lastError().message));
        ++expected;
    }
}

QTEST_GUILESS_MAIN(tst_Faults)
#include "tst_faults.moc"
