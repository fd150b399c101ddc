/*
 * Runs backup and restore against a database file built afresh for each test, often while helper
 * processes sell, hold a part file or are killed in the middle of their work. A test puts marker
 * rows (kinds, sales or members) into the file, copies or restores it, and then opens the result
 * on a separate connection to see which markers it holds. A refusal is judged by its message and
 * by the live file's digest, which must be the same before and after. The helper programs are
 * named by the macros DBHELPER and VELLOMAR_DB, and tell the tests through their output when they
 * are ready, so a test has to read that output before it goes on.
 */
#include "Backup.h"
#include "DbConnection.h"
#include "Schema.h"
#include "SchemaVersion.h"
#include "ShopFiles.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

// Backups taken while other copies write, restoring one, the daily backups,
// and the files a restore must refuse.
class tst_Backup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each data
    // row, so rows of one test don't share a database.
    void init();
    void cleanup();

    // The private slots from here on are the tests, run in the order declared. One whose name ends
    // in _data is not a test: it fills the rows for the slot of the same name without that ending.
    void backupWhileAnotherProcessSellsIsConsistent();
    void restoreWhileAnotherProcessSellsLosesNoSale();
    void restoreReplacesTheLiveFileAfterASafetyCopy();
    void restoreRefusesAndLeavesTheLiveFile_data();
    void restoreRefusesAndLeavesTheLiveFile();
    void theLiveFileUnderAnyNameIsRefused_data();
    void theLiveFileUnderAnyNameIsRefused();
    void copiesInTheSameSecondKeepEachOther();
    void newFilesGrantNothingTheMaskWithholds_data();
    void newFilesGrantNothingTheMaskWithholds();
    void movingIntoTheProgramFolderPlaysNoOtherFilesJournal_data();
    void movingIntoTheProgramFolderPlaysNoOtherFilesJournal();
    void aDamagedPageIsFoundAndNothingIsReplaced_data();
    void aDamagedPageIsFoundAndNothingIsReplaced();
    void dailyBackupKeepsTheLastFourteen();
    void dailyBackupThatCannotWriteSaysWhy();
    void partFilesNoRunningCopyHoldsAreRemoved();
    void killDuringRestoreLeavesOneWholeState();
    void aCopyStoppedBeforeItsCommitLeavesTheFile();
    void theFileCopiedAsItIsKeepsItsWriteLock();

private:
    // Lives from init() to cleanup(); connections and paths taken from it are good for one test
    // run only.
    std::unique_ptr<TestDb> m_db;
};

namespace {

// What a consistent state of the sales holds: every sale has its tally row and
// took its copy off the stock of 1000.
QString salesState(DbConnection &db, bool *consistent)
{
    // One statement reads the three numbers, so they come from a single state of the file. Three
    // separate queries could straddle a sale if somebody were still writing.
    DbStatement s = db.prepare(
        QStringLiteral("SELECT (SELECT count(*) FROM tblBookSell), (SELECT count(*) FROM "
                       "tblSellCount), (SELECT 书籍数量 FROM tblBook WHERE ID = 1)"),
        nullptr);
    // A file that can't be queried counts as inconsistent, so a broken copy fails the caller's
    // check instead of slipping past it.
    if (!s.isValid() || s.step(nullptr) != DbStatement::Row) {
        *consistent = false;
        return QString();
    }
    // After 3 sales the file must hold 3 tallies and a stock of 997, since 997 + 3 = 1000. A copy
    // that caught the third sale without its stock change would give 998 + 3 = 1001 and fail.
    const qint64 sales = s.cell(0).integer;
    *consistent = sales == s.cell(1).integer && s.cell(2).integer + sales == 1000;
    return QStringLiteral("%1 sales, %2 tallies, stock %3")
        .arg(sales)
        .arg(s.cell(1).integer)
        .arg(s.cell(2).integer);
}

// Joins the kinds in ID order, so two kinds added one after the other read as "first,second" and a
// test can compare the whole table with one string.
QString kinds(DbConnection &db)
{
    DbStatement s = db.prepare(
        QStringLiteral("SELECT group_concat(书籍类别名称, ',') FROM (SELECT 书籍类别名称 FROM "
                       "tblBookKind ORDER BY ID)"),
        nullptr);
    // The marker is no kind that a test inserts, so an unreadable table fails the comparison
    // rather than passing for an empty one.
    if (!s.isValid() || s.step(nullptr) != DbStatement::Row)
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(s.cell(0).bytes);
}

// A null result means that the file could not be opened, with the reason in error; callers test
// for it before they use the connection.
std::shared_ptr<DbConnection> openExisting(const QString &path, DbError *error)
{
    return DbConnection::open(path, DbConnection::OpenMode::Existing, error);
}

// The sales recorded in a file, by the seller's names for them.
QSet<QString> recordedSales(const QString &path)
{
    // A file that can't be opened gives an empty set, and a failing step ends the loop with the
    // names read so far. The caller then finds sales missing, so a read failure shows up as a loss
    // and not as a pass.
    QSet<QString> sales;
    DbError error;
    auto db = openExisting(path, &error);
    if (!db)
        return sales;
    DbStatement s = db->prepare(QStringLiteral("SELECT CurrentUser FROM tblBookSell"), &error);
    while (s.isValid() && s.step(&error) == DbStatement::Row)
        sales.insert(QString::fromUtf8(s.cell(0).bytes));
    return sales;
}

// Members with long addresses, so that copying the file takes a moment.
bool addMembers(TestDb &db, const QString &prefix, int count)
{
    // The first ? ends the counting and the second is the name's prefix, so the values must be
    // given in that order: 3 and "甲" make 甲1, 甲2 and 甲3. hex(randomblob(200)) is 400 characters,
    // so 3000 members bring about 1.2 MB of addresses. The row with 1 exists before the limit is
    // tested, so a count of 0 would still add one member.
    return db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                  "WHERE i < ?) INSERT INTO tblMember (会员名称, 住址) SELECT ? || "
                                  "i, hex(randomblob(200)) FROM n"),
                   {count, prefix});
}

} // namespace

void tst_Backup::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    // salesState() looks for this book under ID 1 and expects stock and sales to add up to 1000,
    // so a change of the quantity here has to be made there too.
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 1000, 125000)")));
}

void tst_Backup::cleanup()
{
    // Qt Test runs this even when the test gave up at a failed check, so the database doesn't stay
    // open into the next test.
    m_db.reset();
}

void tst_Backup::backupWhileAnotherProcessSellsIsConsistent()
{
    // A failed check returns from the test at once; the QProcess destructor then kills the seller,
    // so it doesn't go on running.
    QProcess seller;
    seller.start(QStringLiteral(DBHELPER), {m_db->path(), QStringLiteral("sell")});
    QVERIFY(seller.waitForStarted());
    // The first backup waits for the helper's "selling" line. Without that, the copies could be
    // taken while the helper is still starting and nobody writes.
    QVERIFY(seller.waitForReadyRead(30000));
    QCOMPARE(seller.readLine().trimmed(), QByteArray("selling"));

    QTemporaryDir out;
    qint64 lastSales = 0;
    for (int i = 0; i < 5; ++i) {
        const QString copy = out.filePath(QStringLiteral("copy%1.mdb").arg(i));
        DbError error;
        QVERIFY_DB(Backup::backup(m_db->connection(), copy, &error), error);
        // The copy is judged on a connection of its own, in two ways: checkIntegrity() looks at
        // the structure of the file, salesState() at its meaning. A structurally sound file could
        // still hold half a sale.
        auto check = openExisting(copy, &error);
        QVERIFY_DB(check != nullptr, error);
        QVERIFY_DB(check->checkIntegrity(&error), error);
        bool consistent = false;
        const QString state = salesState(*check, &consistent);
        QVERIFY2(consistent, qPrintable(state));
        // The text begins with the number of sales, so "12 sales, 12 tallies, stock 988" gives 12.
        lastSales = state.section(u' ', 0, 0).toLongLong();
        QTest::qWait(20);
    }
    seller.kill();
    seller.waitForFinished();
    // With no sales at all, 0 tallies and a stock of 1000 also count as consistent. This check
    // makes sure the copies were taken of a file that really was changing.
    QVERIFY2(lastSales > 0, "the seller recorded nothing while the backups were taken");
    // The copies are written through part files; a finished backup must leave none of them beside
    // the copy.
    QCOMPARE(QDir(out.path()).entryList({QStringLiteral("*.part*")}), QStringList());
}

void tst_Backup::restoreWhileAnotherProcessSellsLosesNoSale()
{
    // Every sale the other copy was told is recorded must be either in the
    // safety copy of the file the restore replaced, or in the file after it.
    QVERIFY(addMembers(*m_db, QStringLiteral("会员"), 3000));
    QTemporaryDir out;
    const QString saved = out.filePath(QStringLiteral("saved.mdb"));
    DbError error;
    // Taken before the first sale, so a successful restore brings back a file without sales. What
    // was sold earlier can then be found only in the safety copy.
    QVERIFY_DB(Backup::backup(m_db->connection(), saved, &error), error);

    // The function returns 0 when the variable is unset or is no number, so both cases, like a
    // negative value, fall back to 6 rounds.
    const int rounds = qEnvironmentVariableIntValue("VELLOMAR_RESTORE_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("VELLOMAR_RESTORE_ROUNDS")
                           : 6;
    int restored = 0;
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess seller;
        seller.start(QStringLiteral(DBHELPER),
                     {m_db->path(), QStringLiteral("sell-told"), QStringLiteral("r%1").arg(round)});
        QVERIFY(seller.waitForStarted());
        QByteArray told;
        // Output arrives in pieces that may end in the middle of a line, and the piece with
        // "selling" may already carry sales. It is collected in told as a whole, because those
        // sales are counted below.
        while (!told.contains("selling\n")) {
            QVERIFY2(seller.waitForReadyRead(30000), "the seller sold nothing");
            told += seller.readAll();
        }
        // A wait of 5 to 39 ms, different each round, lets the restore meet the seller at
        // different points of its work.
        QTest::qWait(QRandomGenerator::global()->bounded(5, 40));

        QString safety;
        const bool ok = Backup::restore(m_db->connection(), saved, &error, &safety);
        // The seller may hold the file just then, so a refusal as busy is a valid outcome. The
        // round is still counted below, since a refused restore must not lose a sale either.
        QVERIFY2(ok || error.kind == DbError::Busy, qPrintable(error.message));
        // The seller goes on selling into the restored file for a moment.
        QTest::qWait(30);
        // The seller is stopped first and its pipe emptied afterwards. Read the other way round,
        // sales told between the last read and the kill would go unchecked.
        seller.kill();
        seller.waitForFinished();
        told += seller.readAll();

        QSet<QString> kept = recordedSales(m_db->path());
        // The safety copy counts only after a successful restore; after a refusal the live file
        // alone must hold the sales told.
        if (ok) {
            ++restored;
            kept += recordedSales(safety);
        }
        int missing = 0;
        // mid(5) cuts off "sold " and leaves the name that the sale was recorded under. The
        // comparison goes one way: a sale recorded but not yet told when the kill came is not
        // counted against the restore.
        for (const QByteArray &line : told.split('\n')) {
            if (line.startsWith("sold ") && !kept.contains(QString::fromUtf8(line.mid(5))))
                ++missing;
        }
        lost += missing;
        qInfo("round %d: %s, %d of the sales told recorded are in neither file", round,
              ok ? "restored" : "refused as busy", missing);
    }
    // A round refused as busy says little about restoring, so the number that went through shows
    // how much this run has tested.
    qInfo("%d of %d restores went through while the other copy sold; %d sales lost", restored,
          rounds, lost);
    QCOMPARE(lost, 0);
}

void tst_Backup::restoreReplacesTheLiveFileAfterASafetyCopy()
{
    QTemporaryDir out;
    const QString copy = out.filePath(QStringLiteral("before.mdb"));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('备份以前')")));
    DbError error;
    // Taken between the two inserts, so that the kinds tell the states apart: the backup holds the
    // first kind alone, the file about to be replaced holds both.
    QVERIFY_DB(Backup::backup(m_db->connection(), copy, &error), error);
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('备份以后')")));

    QString safety;
    QVERIFY_DB(Backup::restore(m_db->connection(), copy, &error, &safety), error);
    // Read through the connection that was open during the restore: it must show the restored rows
    // without being opened again.
    QCOMPARE(kinds(m_db->connection()), QStringLiteral("备份以前"));
    // A new connection sees the restored file too, and the safety copy holds what was replaced.
    auto fresh = openExisting(m_db->path(), &error);
    QVERIFY_DB(fresh != nullptr, error);
    QCOMPARE(kinds(*fresh), QStringLiteral("备份以前"));
    // The caller doesn't choose where the safety copy goes; restore() puts it in the backup folder
    // that belongs to the live file and reports the path.
    QVERIFY2(safety.startsWith(Backup::defaultFolder(m_db->path())), qPrintable(safety));
    auto replaced = openExisting(safety, &error);
    QVERIFY_DB(replaced != nullptr, error);
    QCOMPARE(kinds(*replaced), QStringLiteral("备份以前,备份以后"));
}

void tst_Backup::restoreRefusesAndLeavesTheLiveFile_data()
{
    // kind selects how the test builds its source file; reason is a part of the message that must
    // appear, not the whole text.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text_file") << "text" << QStringLiteral("不是本程序的数据库文件");
    QTest::newRow("truncated_copy") << "truncated" << QStringLiteral("不能用来恢复");
    QTest::newRow("newer_version") << "newer" << QStringLiteral("新版本");
    QTest::newRow("another_programs_database")
        << "foreign" << QStringLiteral("不是本程序的数据库文件");
    QTest::newRow("the_live_file_itself") << "live" << QStringLiteral("就是正在使用的数据库文件");
}

void tst_Backup::restoreRefusesAndLeavesTheLiveFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir out;
    QString source = out.filePath(QStringLiteral("source.mdb"));
    DbError error;
    if (kind == u"text") {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The two lines take 40 bytes in UTF-8, so 200 repeats make 8000. That is well past
        // SQLite's 100-byte header, so the file is not merely too short to be a database.
        file.write(QByteArray("会员名称,书籍名称\n甲,红楼梦\n").repeated(200));
    } else if (kind == u"truncated") {
        // About 50 KB of names spread the table over a number of pages, so that cutting the file
        // in half takes real content away.
        for (int i = 0; i < 300; ++i)
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"),
                               {QStringLiteral("类别%1").arg(i).repeated(20)}));
        const QString whole = out.filePath(QStringLiteral("whole.mdb"));
        QVERIFY_DB(Backup::backup(m_db->connection(), whole, &error), error);
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QFile cut(source);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // The first half keeps the database header, so the file still looks like a database at its
        // start but ends before the pages that the header counts.
        cut.write(file.read(file.size() / 2));
    } else if (kind == u"newer" || kind == u"foreign") {
        // The newer file has the program's own tables and differs in its version number. The
        // foreign one has a table called tblBook and nothing else of the schema, so a familiar
        // table name must not be enough to be accepted.
        std::shared_ptr<DbConnection> made =
            kind == u"newer" ? Schema::createDatabase(source, &error)
                             : DbConnection::open(source, DbConnection::OpenMode::Create, &error);
        QVERIFY_DB(made != nullptr, error);
        const QString statement = kind == u"newer"
                                      ? QStringLiteral("PRAGMA user_version = 99")
                                      : QStringLiteral("CREATE TABLE tblBook (x INTEGER)");
        QVERIFY_DB(made->exec(statement, {}, &error), error);
    } else {
        source = m_db->path();
    }
    // Taken only now because the truncated case adds rows to the live file while it prepares its
    // source.
    const QByteArray before = FileDigest(m_db->path());

    QVERIFY(!Backup::restore(m_db->connection(), source, &error));
    QVERIFY2(error.message.contains(reason), qPrintable(error.message));
    QCOMPARE(FileDigest(m_db->path()), before);
    // No backup folder means that no safety copy was begun: the source has to be turned down
    // before anything is written.
    QVERIFY(!QFileInfo::exists(Backup::defaultFolder(m_db->path())));
}

void tst_Backup::theLiveFileUnderAnyNameIsRefused_data()
{
    QTest::addColumn<bool>("restoring");
    QTest::addColumn<QString>("name");
    // Two directions and four names give eight rows, such as backup_to_hard_link and
    // restore_from_dot_dot.
    for (const bool restoring : {false, true}) {
        const char *what = restoring ? "restore_from" : "backup_to";
        for (const char *name : {"same_path", "dot_dot", "hard_link", "symbolic_link"})
            QTest::addRow("%s_%s", what, name) << restoring << QString::fromLatin1(name);
    }
}

void tst_Backup::theLiveFileUnderAnyNameIsRefused()
{
    QFETCH(bool, restoring);
    QFETCH(QString, name);
    const QString live = m_db->path();
    const QDir folder(m_db->folder());
    // The same_path row keeps this value; the other rows replace it with a different name for the
    // same file.
    QString other = live;
    if (name == u"dot_dot") {
        // On a Unix system d has to exist for d/../Data.mdb to lead anywhere. The path then
        // differs as text while the file is the same, so comparing the strings would not reveal
        // it.
        QVERIFY(folder.mkdir(QStringLiteral("d")));
        other = folder.filePath(QStringLiteral("d/../Data.mdb"));
    } else if (name == u"hard_link") {
        // A hard link is a second name with equal standing and nothing to follow, so resolving the
        // path doesn't lead back to the live name. Only the identity of the file itself shows that
        // the two are one.
        other = folder.filePath(QStringLiteral("link.mdb"));
        std::error_code failed;
        std::filesystem::create_hard_link(live.toStdString(), other.toStdString(), failed);
        QVERIFY2(!failed, failed.message().c_str());
    } else if (name == u"symbolic_link") {
        other = folder.filePath(QStringLiteral("link.mdb"));
        QVERIFY(QFile::link(live, other));
    }
    const QByteArray before = FileDigest(live);

    DbError error;
    const bool done = restoring ? Backup::restore(m_db->connection(), other, &error)
                                : Backup::backup(m_db->connection(), other, &error);
    QVERIFY(!done);
    QVERIFY2(error.message.contains(QStringLiteral("就是正在使用的数据库文件")),
             qPrintable(error.message));
    QCOMPARE(FileDigest(live), before);
    // The file is still the one this connection and every other copy have open.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('照常')")));
    // Had the live name been given to a new file, the old connection would have written its row
    // into the file it still holds open, and this new connection would not see it.
    auto again = openExisting(live, &error);
    QVERIFY_DB(again != nullptr, error);
    QCOMPARE(kinds(*again), QStringLiteral("照常"));
}

void tst_Backup::copiesInTheSameSecondKeepEachOther()
{
    // The program's own names carry the time to the second; a second copy of
    // that name never replaces the first.
    const QString name =
        Backup::proposedPath(m_db->path(), QDateTime(QDate(2026, 12, 22), QTime(8, 4)));
    // The time above is fixed, so both backups below ask for exactly the same name.
    QStringList written;
    DbError error;
    for (const QString &kind : {QStringLiteral("第一"), QStringLiteral("第二")}) {
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"),
                           {kind}));
        QString path;
        // With NextFree the copy may land under a different name than the one asked for; path
        // reports the name really used.
        QVERIFY_DB(Backup::backup(m_db->connection(), name, &error, Backup::Check::Verified,
                                  Backup::Naming::NextFree, &path),
                   error);
        written << path;
    }
    // The first copy gets the name as asked, ending in .mdb; the second finds it taken and ends in
    // -2.mdb.
    QCOMPARE(written, (QStringList{name, QString(name).replace(QStringLiteral(".mdb"),
                                                               QStringLiteral("-2.mdb"))}));
    auto first = openExisting(written[0], &error);
    QVERIFY_DB(first != nullptr, error);
    // The first copy was made before the second kind existed, so finding one kind here shows that
    // it was not overwritten.
    QCOMPARE(kinds(*first), QStringLiteral("第一"));

    // Two restores one right after the other: each safety copy stays.
    QTemporaryDir out;
    const QString saved = out.filePath(QStringLiteral("saved.mdb"));
    // This backup holds both kinds, and so does the live file before each of the two restores. The
    // safety copies therefore have equal contents, and it is their paths that must differ.
    QVERIFY_DB(Backup::backup(m_db->connection(), saved, &error), error);
    QString safety[2];
    for (QString &copy : safety)
        QVERIFY_DB(Backup::restore(m_db->connection(), saved, &error, &copy), error);
    QVERIFY2(safety[0] != safety[1], qPrintable(safety[0]));
    for (const QString &copy : safety) {
        auto kept = openExisting(copy, &error);
        QVERIFY_DB(kept != nullptr, error);
        QCOMPARE(kinds(*kept), QStringLiteral("第一,第二"));
    }
}

void tst_Backup::newFilesGrantNothingTheMaskWithholds_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("privateDatabase"); // the shop made its database the owner's alone
    QTest::addColumn<int>("expected");
    // The expected mode is reading and writing for owner and group, less what the mask withholds:
    // 077 leaves 0600, 027 leaves 0640 and 007 leaves 0660.
    const int owner = int(QFile::ReadOwner | QFile::WriteOwner);
    const int group = int(QFile::ReadGroup | QFile::WriteGroup);
    QTest::newRow("umask_077") << 0077 << false << owner;
    QTest::newRow("umask_027") << 0027 << false << (owner | int(QFile::ReadGroup));
    QTest::newRow("umask_007") << 0007 << false << (owner | group);
    // The mask would let the group in, but the database itself is closed to it. Its journal and
    // its backup must follow the narrower of the two.
    QTest::newRow("umask_007_private_database") << 0007 << true << owner;
}

void tst_Backup::newFilesGrantNothingTheMaskWithholds()
{
    QFETCH(int, mask);
    QFETCH(bool, privateDatabase);
    QFETCH(int, expected);
    const int before = SetFileCreationMask(mask);
    // The mask belongs to the whole process. The guard puts the old one back even when a failed
    // check returns early, or the tests that follow would create their files under this one.
    const auto restoreMask = qScopeGuard([before] { SetFileCreationMask(before); });
    const QFile::Permissions wanted(expected);
    const auto mode = [](const QString &path) { return ModeBits(QFileInfo(path).permissions()); };

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("Data.mdb"));
    DbError error;
    // A new database is needed because init() created m_db before the mask was set.
    std::shared_ptr<DbConnection> db = Schema::createDatabase(path, &error);
    QVERIFY_DB(db != nullptr, error);
    if (privateDatabase)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    else
        QCOMPARE(mode(path), wanted);
    QVERIFY_DB(db->exec(QStringLiteral("BEGIN IMMEDIATE"), {}, &error), error);
    QVERIFY_DB(
        db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('x')"), {}, &error),
        error);
    // Looked at between the INSERT and the COMMIT, because the rollback journal belongs to the
    // open transaction: SQLite creates it when the first page is changed.
    QCOMPARE(mode(path + QStringLiteral("-journal")), wanted);
    QVERIFY_DB(db->exec(QStringLiteral("COMMIT"), {}, &error), error);

    const QString copy = out.filePath(QStringLiteral("copy.mdb"));
    QVERIFY_DB(Backup::backup(*db, copy, &error), error);
    QCOMPARE(mode(copy), wanted);
    // An export's part file is created from a path alone, with no database to take a narrower mode
    // from, so the private row leaves it out.
    if (!privateDatabase) {
        const PartFile part(out.filePath(QStringLiteral("export.xlsx.part")));
        QVERIFY(part.isValid() && CreateShopFile(part.path()));
        QCOMPARE(mode(part.path()), wanted);
    }
}

void tst_Backup::movingIntoTheProgramFolderPlaysNoOtherFilesJournal_data()
{
    QTest::addColumn<bool>("oldFileThere");
    // The old Data.mdb with the hot journal of a save a kill stopped: the
    // journal is its own and is played back into it before it is replaced.
    QTest::newRow("old_file_with_its_journal") << true;
    // Only the journal is left, of a Data.mdb removed since: it must not be
    // played into the file moved in.
    QTest::newRow("journal_left_without_its_file") << false;
}

void tst_Backup::movingIntoTheProgramFolderPlaysNoOtherFilesJournal()
{
    QFETCH(bool, oldFileThere);
    QTemporaryDir out;
    const QString shop = out.filePath(QStringLiteral("shop.mdb"));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('搬来的')")));
    DbError error;
    QVERIFY_DB(Backup::backup(m_db->connection(), shop, &error), error);

    // The program folder's old file, killed while it saved a large batch.
    QVERIFY(QDir(out.path()).mkdir(QStringLiteral("program")));
    const QString target = out.filePath(QStringLiteral("program/Data.mdb"));
    QVERIFY(addMembers(*m_db, QStringLiteral("旧会员"), 2000));
    QVERIFY(QFile::copy(m_db->path(), target));
    QProcess helper;
    // Two runs make the hot journal. The first gets no limit and prints its number of steps after
    // six leading characters, which mid(6) skips; text that is no number becomes 0 and fails the
    // check on steps. The second run is given one step less and so ends before the batch is saved.
    helper.start(QStringLiteral(DBHELPER), {target, QStringLiteral("grow")});
    QVERIFY(helper.waitForFinished(30000));
    const int steps = helper.readAllStandardOutput().trimmed().mid(6).toInt();
    QVERIFY(steps > 3);
    // The first run has changed the target, so it is replaced by a fresh copy; the second run then
    // starts from the same file and the step count still fits.
    QVERIFY(QFile::remove(target) && QFile::copy(m_db->path(), target));
    helper.start(QStringLiteral(DBHELPER),
                 {target, QStringLiteral("grow"), QString::number(steps - 1)});
    QVERIFY(helper.waitForFinished(30000));
    const QString journal = target + QStringLiteral("-journal");
    // The test depends on a journal with content being there. QFileInfo reports size 0 for a file
    // that doesn't exist, so this catches a missing journal as well as an empty one.
    QVERIFY(QFileInfo(journal).size() > 0);
    if (!oldFileThere)
        QVERIFY(QFile::remove(target));

    QProcess restore;
    restore.start(QStringLiteral(VELLOMAR_DB), {QStringLiteral("restore"), target, shop});
    QVERIFY(restore.waitForFinished(60000));
    QVERIFY2(restore.exitCode() == 0, restore.readAllStandardError().constData());

    // Checked before the file is opened: SQLite plays back a hot journal that lies beside a
    // database under its name, so opening first could use up the journal that this line looks for.
    QVERIFY(!QFileInfo::exists(journal));
    auto moved = openExisting(target, &error);
    QVERIFY_DB(moved != nullptr, error);
    QVERIFY_DB(moved->checkIntegrity(&error), error);
    QCOMPARE(kinds(*moved), QStringLiteral("搬来的"));
    const QStringList safety =
        QDir(Backup::defaultFolder(target)).entryList({QStringLiteral("*.mdb")}, QDir::Files);
    // With an old file there is something to save before it is replaced, hence one safety copy.
    // With only a journal left there is none, and a folder that doesn't exist lists as empty too.
    QCOMPARE(safety.size(), oldFileThere ? 1 : 0);
}

void tst_Backup::aDamagedPageIsFoundAndNothingIsReplaced_data()
{
    QTest::addColumn<bool>("restoring"); // the damage is in the backup; else in the live file
    // The name of a table or an index, as SQLite's dbstat lists it; the test damages one page of
    // it.
    QTest::addColumn<QString>("tree");
    QTest::addColumn<Backup::Check>("check");
    for (const bool restoring : {false, true}) {
        const char *what = restoring ? "restore_from" : "backup_of";
        QTest::addRow("%s_a_file_with_a_damaged_table_page", what)
            << restoring << QStringLiteral("tblMember") << Backup::Check::Verified;
        // Damage in an index must be found by the Verified check as well as by Full, which is why
        // the index appears in two rows per direction.
        QTest::addRow("%s_a_file_with_a_damaged_index_page", what)
            << restoring << QStringLiteral("tblMember_会员名称_会员单位")
            << Backup::Check::Verified;
        QTest::addRow("%s_a_file_with_a_damaged_index_page_full_check", what)
            << restoring << QStringLiteral("tblMember_会员名称_会员单位") << Backup::Check::Full;
    }
}

void tst_Backup::aDamagedPageIsFoundAndNothingIsReplaced()
{
    // One page in the middle of a table or an index overwritten, the file's
    // header and every other page intact: the file opens, and only the check
    // of its pages finds the damage.
    QFETCH(bool, restoring);
    QFETCH(QString, tree);
    QFETCH(Backup::Check, check);
    QVERIFY(addMembers(*m_db, QStringLiteral("会员"), 2000));
    QTemporaryDir out;
    const QString source = out.filePath(QStringLiteral("source.mdb"));
    DbError error;
    QVERIFY_DB(Backup::backup(m_db->connection(), source, &error), error);
    const QString damaged = restoring ? source : m_db->path();
    qint64 page = 0;
    qint64 pageSize = 0;
    {
        // The inner block ends this connection before the file is overwritten behind SQLite's
        // back.
        auto db = openExisting(damaged, &error);
        QVERIFY_DB(db != nullptr, error);
        // dbstat has a row for each page. OFFSET 2 takes the third leaf of the tree, and the 2000
        // members make it large enough to have one; otherwise the step below would return no row
        // and fail the test.
        DbStatement leaf = db->prepare(
            QStringLiteral("SELECT pageno, (SELECT page_size FROM pragma_page_size) FROM dbstat "
                           "WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 2"),
            &error);
        QVERIFY_DB(leaf.isValid() && leaf.bind({tree}, &error), error);
        QCOMPARE(leaf.step(&error), DbStatement::Row);
        page = leaf.cell(0).integer;
        pageSize = leaf.cell(1).integer;
    }
    {
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Pages are numbered from 1, so page 7 of 4096 bytes starts at 6 * 4096 = 24576 and the
        // write at 24776. The 200 bytes skipped keep the page's own header whole, and 1000 bytes
        // more still end within a page of that size.
        QVERIFY(file.seek((page - 1) * pageSize + 200));
        file.write(QByteArray(1000, 'Z'));
    }
    // Taken after the damage, since in the backup rows the damaged file is the live one.
    const QByteArray live = FileDigest(m_db->path());

    const QString copy = out.filePath(QStringLiteral("copy.mdb"));
    QString safety;
    bool done = false;
    if (restoring) {
        done = Backup::restore(m_db->connection(), source, &error, &safety, check);
    } else {
        // A connection of its own, so that no page of the file is read from
        // before it was damaged.
        auto fresh = openExisting(m_db->path(), &error);
        QVERIFY_DB(fresh != nullptr, error);
        done = Backup::backup(*fresh, copy, &error, check);
    }
    QVERIFY(!done);
    QVERIFY2(error.message.contains(QStringLiteral("已损坏(")), qPrintable(error.message));
    // One bad page can give SQLite's check many lines to report; the message must still be a
    // single line.
    QVERIFY2(error.message.count(u'\n') == 0, qPrintable(error.message));
    QCOMPARE(FileDigest(m_db->path()), live);
    // An empty path shows that the damage was found before a safety copy was made.
    QVERIFY(safety.isEmpty());
    // The pattern also covers a part file named after the copy, so a failed backup may leave
    // neither behind.
    QCOMPARE(QDir(out.path()).entryList({QStringLiteral("copy*")}, QDir::Files), QStringList());
}

void tst_Backup::dailyBackupKeepsTheLastFourteen()
{
    const QDate first(2026, 12, 1);
    QString made;
    DbError error;
    // Fifteen days are one more than are kept, so the copy of 1 December has to go and those of
    // the 2nd to the 15th remain: 14 files.
    for (int day = 0; day < 15; ++day) {
        QVERIFY_DB(Backup::dailyBackup(m_db->connection(), first.addDays(day), &made, &error),
                   error);
        QVERIFY2(made.endsWith(first.addDays(day).toString(u"yyyyMMdd") + QStringLiteral(".mdb")),
                 qPrintable(made));
    }
    // The second login of a day takes no second copy.
    QVERIFY_DB(Backup::dailyBackup(m_db->connection(), first.addDays(14), &made, &error), error);
    // A day that already has its copy counts as success with an empty path. made still held the
    // path of the last round, so the call itself must have cleared it.
    QVERIFY(made.isEmpty());

    // entryList() sorts by name, and with the date written as yyyyMMdd that is also the order of
    // the days: the first entry is the oldest.
    const QStringList kept = QDir(Backup::defaultFolder(m_db->path())).entryList(QDir::Files);
    QCOMPARE(kept.size(), Backup::KeepAutomatic);
    QCOMPARE(kept.first(), QStringLiteral("Data-自动-20261202.mdb"));
    QCOMPARE(kept.last(), QStringLiteral("Data-自动-20261215.mdb"));
    // Only the owner and the group may read a copy of the shop's members and passwords.
    QCOMPARE(QFileInfo(Backup::defaultFolder(m_db->path()) + u'/' + kept.last()).permissions() &
                 (QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void tst_Backup::dailyBackupThatCannotWriteSaysWhy()
{
    // Something that is not a folder where the backups go (root may write into
    // a read-only folder, so a file stands for a folder nobody can write to).
    QFile blocker(Backup::defaultFolder(m_db->path()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString made;
    DbError error;
    // The failure has to come with a message that speaks of the backup and without a path, so that
    // a caller can't take it for a copy that exists.
    QVERIFY(!Backup::dailyBackup(m_db->connection(), QDate(2026, 12, 22), &made, &error));
    QVERIFY2(error.message.contains(QStringLiteral("备份")), qPrintable(error.message));
    QVERIFY(made.isEmpty());
    // The database itself goes on working.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('照常')")));
}

void tst_Backup::partFilesNoRunningCopyHoldsAreRemoved()
{
    // A copy interrupted by a kill or a power cut leaves its part file, its
    // journal and its lock; the next start removes them, however new they
    // are. A part file that a running copy writes stays, however old.
    const QDir folder(Backup::defaultFolder(m_db->path()));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    // A part file carries the name of the copy it is to become, then eight hex digits and .part.
    // Three cases follow: a holder that was killed, a holder still running, and a part file that
    // nobody ever locked.
    const QString killed = folder.filePath(QStringLiteral("Data-自动-20261221.mdb.0a1b2c3d.part"));
    const QString running =
        folder.filePath(QStringLiteral("Data-20261222-101010.mdb.9f8e7d6c.part"));
    const QString unlocked =
        folder.filePath(QStringLiteral("Data-20261220-090000.mdb.12345678.part"));
    QProcess writers[2];
    for (int i = 0; i < 2; ++i) {
        // Separate processes hold the files, because the test needs one holder that dies without
        // tidying up and one that lives on. The "holding" line tells that the helper has got that
        // far.
        writers[i].start(QStringLiteral(DBHELPER),
                         {i == 0 ? killed : running, QStringLiteral("hold-part")});
        QVERIFY(writers[i].waitForStarted());
        QVERIFY(writers[i].waitForReadyRead(30000));
        QCOMPARE(writers[i].readLine().trimmed(), QByteArray("holding"));
    }
    writers[0].kill();
    // The holder must be gone before the daily backup looks, or its part file would still count as
    // in use.
    writers[0].waitForFinished();
    // Another program's half download beside the backups is not the program's.
    const QString foreign = folder.filePath(QStringLiteral("film.mp4.part"));
    for (const QString &path : {killed + QStringLiteral("-journal"), unlocked, foreign}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("half");
    }
    QFile old(running);
    // Opened for reading and writing so that the content stays. Dated a day back, the file looks
    // abandoned by its age, and only its live holder can speak for it.
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-1),
                            QFileDevice::FileModificationTime));
    old.close();

    QString made;
    DbError error;
    // The daily backup does the tidying along with its copy. Hidden files are listed too, so that
    // a leftover can't escape the comparison below.
    QVERIFY_DB(Backup::dailyBackup(m_db->connection(), QDate(2026, 12, 22), &made, &error), error);
    const QString runningName = QFileInfo(running).fileName();
    QCOMPARE(
        folder.entryList(QDir::Files | QDir::Hidden),
        (QStringList{runningName, runningName + QStringLiteral(".lock"),
                     QStringLiteral("Data-自动-20261222.mdb"), QStringLiteral("film.mp4.part")}));
    // The newline tells the helper to finish. It must then remove both its part file and its lock,
    // and the listing below shows that they are gone.
    writers[1].write("\n");
    QVERIFY(writers[1].waitForFinished());
    QCOMPARE(writers[1].exitCode(), 0);
    QCOMPARE(
        folder.entryList(QDir::Files | QDir::Hidden),
        (QStringList{QStringLiteral("Data-自动-20261222.mdb"), QStringLiteral("film.mp4.part")}));
}

void tst_Backup::killDuringRestoreLeavesOneWholeState()
{
    // Two backups of clearly different states, large enough that a restore
    // takes a while; restores alternate between them and are killed at random.
    QTemporaryDir out;
    const QString states[2] = {out.filePath(QStringLiteral("a.mdb")),
                               out.filePath(QStringLiteral("b.mdb"))};
    const QString expected[2] = {QStringLiteral("状态甲"), QStringLiteral("状态乙")};
    DbError error;
    for (int s = 0; s < 2; ++s) {
        // The same word goes into the single kind and into the names of all 3000 members, so a
        // file mixed from both states gives itself away. The loop leaves the live file in the
        // second state, and round 0 restores the first.
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblBookKind")));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"),
                           {expected[s]}));
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblMember")));
        QVERIFY(m_db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                          "FROM n WHERE i < 3000) INSERT INTO tblMember (会员名称, "
                                          "住址) SELECT ? || i, hex(randomblob(200)) FROM n"),
                           {expected[s]}));
        QVERIFY_DB(Backup::backup(m_db->connection(), states[s], &error), error);
    }
    const QString live = m_db->path();
    m_db->connection().setBusyTimeout(5000);

    const int rounds = qEnvironmentVariableIntValue("VELLOMAR_KILL_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("VELLOMAR_KILL_ROUNDS")
                           : 20;
    int killed = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess restore;
        restore.start(QStringLiteral(VELLOMAR_DB),
                      {QStringLiteral("restore"), live, states[round % 2]});
        QVERIFY(restore.waitForStarted());
        // The restore gets between 5 and 119 ms. One that ends within its time is not counted as
        // killed, but its result is checked in the same way.
        if (!restore.waitForFinished(QRandomGenerator::global()->bounded(5, 120))) {
            restore.kill();
            restore.waitForFinished();
            ++killed;
        }

        // Opening the file lets SQLite play back a journal that the killed process left, so what
        // is read here is the state the next user of the file would get.
        auto check = openExisting(live, &error);
        QVERIFY_DB(check != nullptr, error);
        QVERIFY_DB(check->checkIntegrity(&error), error);
        const QString now = kinds(*check);
        // Either state is right, since the kill may have come before or after the commit; a
        // mixture is not.
        QVERIFY2(now == expected[0] || now == expected[1], qPrintable(now));
        // LIKE yields 1 or 0, so the sum counts the members whose names begin with the kind just
        // read. Both numbers must be 3000: a single member left from the other state would make
        // the sum 2999.
        DbStatement members = check->prepare(
            QStringLiteral("SELECT count(*), sum(会员名称 LIKE ? || '%') FROM tblMember"), &error);
        QVERIFY_DB(members.isValid() && members.bind({now}, &error), error);
        QCOMPARE(members.step(&error), DbStatement::Row);
        QCOMPARE(members.cell(0).integer, qint64(3000));
        QCOMPARE(members.cell(1).integer, qint64(3000));
    }
    qInfo("%d of %d restores killed part-way", killed, rounds);
}

void tst_Backup::aCopyStoppedBeforeItsCommitLeavesTheFile()
{
    // The restore's copy waits for its safety copy to reach the disk before it
    // commits; a safety copy that cannot be synced stops it with nothing changed.
    QTemporaryDir out;
    const QString other = out.filePath(QStringLiteral("other.mdb"));
    QVERIFY(addMembers(*m_db, QStringLiteral("甲"), 2000));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('旧的')")));
    DbError error;
    QVERIFY_DB(Backup::backup(m_db->connection(), other, &error), error);
    auto into = openExisting(other, &error);
    QVERIFY_DB(into != nullptr, error);
    // Changed after the backup, so that source and target differ and the kind shows whether the
    // copy took effect.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBookKind SET 书籍类别名称 = '新的'")));

    int asked = 0;
    // The callback counts its call and then answers through the comma operator. An answer of false
    // must make copyTo() fail with an error set, after being asked exactly once.
    QVERIFY(!m_db->connection().copyTo(*into, &error, [&] { return ++asked, false; }));
    QCOMPARE(asked, 1);
    QVERIFY(error.isError());
    QVERIFY_DB(into->checkIntegrity(&error), error);
    QCOMPARE(kinds(*into), QStringLiteral("旧的"));

    // The same target connection is used again, so the copy that was stopped must not have left it
    // with an open transaction. This time the answer is true, the copy commits, and the count
    // reaches 2.
    QVERIFY_DB(m_db->connection().copyTo(*into, &error, [&] { return ++asked, true; }), error);
    QCOMPARE(asked, 2);
    QCOMPARE(kinds(*into), QStringLiteral("新的"));
    QVERIFY_DB(into->checkIntegrity(&error), error);
}

void tst_Backup::theFileCopiedAsItIsKeepsItsWriteLock()
{
    // The restore's safety copy is the file's bytes, read while it holds the
    // write lock; the lock must still be held afterwards, or another copy
    // could record a sale the safety copy misses just before the backup is
    // copied in over it.
    QVERIFY(addMembers(*m_db, QStringLiteral("甲"), 500));
    QTemporaryDir out;
    const QString copy = out.filePath(QStringLiteral("bytes.mdb"));
    DbError error;
    auto holder = openExisting(m_db->path(), &error);
    QVERIFY_DB(holder != nullptr, error);
    // BEGIN IMMEDIATE takes the write lock at once, without changing anything; others can still
    // read but not write.
    QVERIFY_DB(holder->exec(QStringLiteral("BEGIN IMMEDIATE"), {}, &error), error);
    // With POSIX locks, closing any descriptor of a file drops the locks the whole process has on
    // it. A copy made by opening and closing the database file separately would give up the write
    // lock at this point.
    QVERIFY_DB(holder->copyFileBytes(copy, &error), error);
    // The write is tried from another process, since POSIX locks don't shut out the process that
    // holds them. A helper that doesn't finish within 30 seconds counts as not having written.
    const auto insert = [&] {
        QProcess other;
        other.start(QStringLiteral(DBHELPER), {m_db->path(), QStringLiteral("insert")});
        return other.waitForFinished(30000) && other.exitCode() == 0;
    };
    QVERIFY2(!insert(), "another copy wrote while the file was held");
    // Nothing was changed in the transaction, so after the rollback the file still has the bytes
    // that were copied.
    QVERIFY_DB(holder->exec(QStringLiteral("ROLLBACK"), {}, &error), error);
    // Read here only now: closing a file of its own on the database would
    // let go of the lock just the same.
    QCOMPARE(FileDigest(copy), FileDigest(m_db->path()));
    // The same insert now succeeds, which shows that it was the lock that stopped it before and
    // not some other fault of the helper.
    QVERIFY(insert());
    auto copied = openExisting(copy, &error);
    QVERIFY_DB(copied != nullptr && copied->checkIntegrity(&error), error);
}

// Runs the tests with a QCoreApplication and no GUI, which is enough for QProcess. The moc file is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Backup)
#include "tst_backup.moc"
