// A counter's local copy brought up to the server's state: only the tables
// that changed are read again, and a refresh that fails leaves the copy whole.

#include "LocalCopy.h"
#include "Schema.h"
#include "TestDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

class tst_LocalCopy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refreshReadsWhatChanged_data();
    void refreshReadsWhatChanged();
    void unreadableCopyIsMadeAnew();
    void failedRefreshLeavesTheOldCopyWhole_data();
    void failedRefreshLeavesTheOldCopyWhole();

private:
    // One cell of the copy (first column of the first row), as text; the
    // reason when it cannot be read.
    QString local(const QString &sql);
    bool localExec(const QString &sql);
    // The copy's recorded change numbers, "table=number" in the order of LocalCopy::tables().
    QStringList recordedNumbers();

    std::unique_ptr<TestDb> m_db;
    QTemporaryDir m_counter;
    QString m_path;
};

void tst_LocalCopy::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    m_path = m_counter.filePath(QStringLiteral("LocalCopy.db"));
    QFile::remove(m_path);
    for (const char *row :
         {"INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)",
          "INSERT INTO tblMember (会员名称, 会员等级) VALUES ('张三', '普通')",
          "INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')",
          "INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES ('小说', '围城', 5, "
          "290000)"})
        QVERIFY(m_db->exec(QString::fromUtf8(row)));
    QVERIFY(m_db->signIn(QStringLiteral("2"), QString(), QStringLiteral("clerk")));
    DbError error;
    QVERIFY_DB(LocalCopy::refresh(m_db->connection(), m_path, &error), error);
}

void tst_LocalCopy::cleanup()
{
    m_db.reset();
}

QString tst_LocalCopy::local(const QString &sql)
{
    DbError error;
    std::shared_ptr<DbConnection> copy =
        DbConnection::open(m_path, DbConnection::OpenMode::Existing, &error);
    if (!copy)
        return error.message;
    DbStatement read = copy->prepare(sql, &error);
    if (!read.isValid())
        return error.message;
    const DbStatement::StepResult step = read.step(&error);
    return step == DbStatement::Row    ? read.rawValue(0).toString()
           : step == DbStatement::Done ? QStringLiteral("(none)")
                                       : error.message;
}

bool tst_LocalCopy::localExec(const QString &sql)
{
    DbError error;
    std::shared_ptr<DbConnection> copy =
        DbConnection::open(m_path, DbConnection::OpenMode::Existing, &error);
    if (copy && copy->exec(sql, {}, &error))
        return true;
    qWarning() << sql << error.message;
    return false;
}

QStringList tst_LocalCopy::recordedNumbers()
{
    QStringList numbers;
    for (const QString &table : LocalCopy::tables())
        numbers << table + u'=' +
                       local(QStringLiteral("SELECT group_concat(变更号, ',') FROM (SELECT 变更号 "
                                            "FROM tblLocalChange WHERE 表名 = '%1' ORDER BY 分片)")
                                 .arg(table));
    return numbers;
}

void tst_LocalCopy::refreshReadsWhatChanged_data()
{
    QTest::addColumn<QString>("change");   // on the server, or with "copy:" on the copy
    QTest::addColumn<QString>("question"); // of the copy after the refresh
    QTest::addColumn<QString>("answer");
    QTest::newRow("member_changed_on_the_server")
        << "UPDATE tblMember SET 会员等级 = '金卡' WHERE 会员名称 = '张三'"
        << "SELECT 会员等级 FROM tblMember"
        << "金卡";
    QTest::newRow("user_removed_on_the_server")
        << "DELETE FROM tblUser WHERE UserName = 'clerk'"
        << "SELECT count(*) FROM tblUser WHERE UserName = 'clerk'"
        << "0";
    QTest::newRow("price_changed_on_the_server") << "UPDATE tblBook SET 书籍单价 = 310000"
                                                 << "SELECT 书籍单价 FROM tblBook"
                                                 << "310000";
    // A sale recorded on the copy while the server was away: the server's
    // stock comes back, though the server's books did not change.
    QTest::newRow("stock_written_on_the_copy") << "copy:UPDATE tblBook SET 书籍数量 = 3"
                                               << "SELECT 书籍数量 FROM tblBook"
                                               << "5";
    QTest::newRow("nothing_changed") << QString() << "SELECT 书籍单价 FROM tblBook"
                                     << "290000";
}

void tst_LocalCopy::refreshReadsWhatChanged()
{
    QFETCH(QString, change);
    QFETCH(QString, question);
    QFETCH(QString, answer);
    // A payment kind put into the copy alone, its numbers kept: it stays as
    // long as the refresh does not read the payment kinds again.
    const QString kept = local(QStringLiteral(
        "SELECT group_concat('(''tblPayKind'', ' || 分片 || ', ' || 变更号 || ')', ', ') "
        "FROM tblLocalChange WHERE 表名 = 'tblPayKind'"));
    QVERIFY(
        localExec(QStringLiteral("INSERT INTO tblPayKind (付款方式, 现金) VALUES ('本机', 0)")));
    if (m_db->isServer())
        QVERIFY(localExec(
            QStringLiteral("INSERT INTO tblLocalChange (表名, 分片, 变更号) VALUES %1").arg(kept)));
    const QStringList numbersBefore = recordedNumbers();
    const QDateTime before = LocalCopy::refreshedAt(m_path);
    QVERIFY(before.isValid());

    if (change.startsWith(u"copy:"))
        QVERIFY(localExec(change.mid(5)));
    else if (!change.isEmpty())
        QVERIFY(m_db->exec(change));
    if (change.isEmpty())
        QTest::qWait(1100); // the refresh time has whole seconds
    DbError error;
    QVERIFY_DB(LocalCopy::refresh(m_db->connection(), m_path, &error), error);

    QCOMPARE(local(question), answer);
    QVERIFY(change.isEmpty() ? LocalCopy::refreshedAt(m_path) > before
                             : LocalCopy::refreshedAt(m_path) >= before);
    // A file keeps no change numbers: every refresh from it reads every table.
    QCOMPARE(local(QStringLiteral("SELECT count(*) FROM tblPayKind WHERE 付款方式 = '本机'")),
             m_db->isServer() ? QStringLiteral("1") : QStringLiteral("0"));
    if (!m_db->isServer())
        return;
    // The copy holds the server's numbers, moved for the changed table alone.
    QStringList server;
    for (const QString &table : LocalCopy::tables())
        server << table + u'=' +
                      m_db->scalar(QStringLiteral("SELECT string_agg(变更号::text, ',' ORDER BY "
                                                  "分片) FROM tblChangeNumber WHERE 表名 = ?"),
                                   {table})
                          .toString();
    QCOMPARE(recordedNumbers(), server);
    int moved = 0;
    for (int i = 0; i < server.size(); ++i)
        moved += server[i] != numbersBefore[i] ? 1 : 0;
    QCOMPARE(moved, change.isEmpty() || change.startsWith(u"copy:") ? 0 : 1);
}

void tst_LocalCopy::unreadableCopyIsMadeAnew()
{
    QFile junk(m_path);
    QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    junk.write(QByteArray("这不是数据库 not a database\n").repeated(200));
    junk.close();
    DbError error;
    QVERIFY_DB(LocalCopy::refresh(m_db->connection(), m_path, &error), error);
    QCOMPARE(local(QStringLiteral("SELECT 书籍名称 FROM tblBook")), QStringLiteral("围城"));
    QVERIFY(LocalCopy::refreshedAt(m_path).isValid());
}

void tst_LocalCopy::failedRefreshLeavesTheOldCopyWhole_data()
{
    QTest::addColumn<bool>("cut");
    // Another counter holds the members longer than the refresh waits.
    QTest::newRow("busy") << false;
    // The server goes away while the refresh waits for it.
    QTest::newRow("cut_off") << true;
}

void tst_LocalCopy::failedRefreshLeavesTheOldCopyWhole()
{
    QFETCH(bool, cut);
    if (!m_db->isServer())
        QSKIP("a server's failure");
    const QStringList numbers = recordedNumbers();
    const QDateTime before = LocalCopy::refreshedAt(m_path);
    // The books come before the members in the copy: their new price is
    // written into the copy before the refresh fails.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍单价 = 310000")));
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblMember SET 会员等级 = '金卡'")));
    DbError error;
    // Another counter's lock that keeps even readers of the members waiting.
    std::shared_ptr<DbConnection> holder = DbConnection::openServer(m_db->target(), &error);
    QVERIFY_DB(holder && holder->exec(QStringLiteral("BEGIN"), {}, &error) &&
                   holder->exec(QStringLiteral("LOCK TABLE tblMember IN ACCESS EXCLUSIVE MODE"), {},
                                &error),
               error);

    std::shared_ptr<DbConnection> server =
        DbConnection::openServer(m_db->target(), &error, cut ? 60000 : 300);
    QVERIFY_DB(server, error);
    std::unique_ptr<QThread> watcher;
    if (cut) {
        DbStatement pid = server->prepare(QStringLiteral("SELECT pg_backend_pid()"), &error);
        QVERIFY(pid.isValid() && pid.step(&error) == DbStatement::Row);
        const qint64 backend = pid.cell(0).integer;
        pid = DbStatement();
        const QString target = m_db->target();
        watcher.reset(QThread::create([server, backend, target] {
            WaitUntilWaitingForLock(target, backend);
            server->cutOff();
        }));
        watcher->start();
    }
    QVERIFY(!LocalCopy::refresh(*server, m_path, &error));
    if (watcher)
        QVERIFY(watcher->wait(30000));
    QCOMPARE(error.kind, cut ? DbError::Unreachable : DbError::Busy);

    // The copy is the one before, whole: the old price, the old level, the old numbers and time.
    QCOMPARE(local(QStringLiteral("SELECT 书籍单价 FROM tblBook")), QStringLiteral("290000"));
    QCOMPARE(local(QStringLiteral("SELECT 会员等级 FROM tblMember")), QStringLiteral("普通"));
    QCOMPARE(recordedNumbers(), numbers);
    QCOMPARE(LocalCopy::refreshedAt(m_path), before);
    QCOMPARE(local(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

    holder.reset();
    QVERIFY_DB(LocalCopy::refresh(*server, m_path, &error), error);
    QCOMPARE(local(QStringLiteral("SELECT 书籍单价 FROM tblBook")), QStringLiteral("310000"));
    QCOMPARE(local(QStringLiteral("SELECT 会员等级 FROM tblMember")), QStringLiteral("金卡"));
}

QTEST_GUILESS_MAIN(tst_LocalCopy)
#include "tst_localcopy.moc"
