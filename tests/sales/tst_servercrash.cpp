#include "CounterLink.h"
#include "EditorHost.h"
#include "LocalCopy.h"
#include "Outbox.h"
#include "RecordSet.h"
#include "clsCurrentDb.h"
#include "frmBookSell.h"

#include <QProcess>
#include <QTemporaryDir>

// The server of a counter stopped hard (pg_ctl stop -m immediate) under an
// open sale screen: the next sale goes offline at once and is kept at the
// counter, and it is on the server once the server has been started again.
// On a cluster of the test's own, since it is stopped; only where the tests
// have a server.
class tst_ServerCrash : public EditorTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstSaleAfterTheCrashIsKeptAndSentOnce();
    void statementsAfterTheCrashSayTheServerIsAway();

private:
    static bool cluster(const QString &command, const QString &state);

    QTemporaryDir m_state;
    QByteArray m_sharedServer; // the suite's cluster, given back at the end
    bool m_started = false;
};

bool tst_ServerCrash::cluster(const QString &command, const QString &state)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QStringLiteral(PGCLUSTER), {command, state});
    return run.waitForFinished(60000) && run.exitStatus() == QProcess::NormalExit &&
           run.exitCode() == 0;
}

void tst_ServerCrash::initTestCase()
{
    if (TestDb::serverConnection().isEmpty())
        QSKIP("stops a server of its own (VELLOMAR_TEST_SERVER is not set)");
    m_sharedServer = qgetenv("VELLOMAR_TEST_SERVER");
    QVERIFY(m_state.isValid());
    QVERIFY(cluster(QStringLiteral("start"), m_state.path()));
    m_started = true;
    qputenv("VELLOMAR_TEST_SERVER", m_state.path().toUtf8());
}

void tst_ServerCrash::cleanupTestCase()
{
    if (m_started)
        cluster(QStringLiteral("stop"), m_state.path());
    if (!m_sharedServer.isEmpty())
        qputenv("VELLOMAR_TEST_SERVER", m_sharedServer);
}

void tst_ServerCrash::init()
{
    EditorTestCase::init();
    QVERIFY(m_db->signIn(QStringLiteral("1"), QString(), QStringLiteral("店员甲")));
    setChildWindowArea(m_host->area);
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 5, 125000)")));
    QVERIFY_DB(CurrentDb().isOpen(), CurrentDb().lastError());
    DbError error;
    QVERIFY_DB(LocalCopy::refresh(*CurrentDb().connection(),
                                  CounterLink::instance().localCopyPath(), &error),
               error);
}

void tst_ServerCrash::cleanup()
{
    m_host.reset();
    CounterLink::instance().reset();
    EditorTestCase::cleanup();
}

void tst_ServerCrash::firstSaleAfterTheCrashIsKeptAndSentOnce()
{
    frmBookSell *form = m_host->open(new frmBookSell);
    QVERIFY(form);
    chooseWithArrows(form->usrMember(), QStringLiteral("张三"));
    chooseWithArrows(form->usrBookKind(), QStringLiteral("小说"));
    chooseWithArrows(form->UsrBookName(), QStringLiteral("红楼梦"));
    click(form->quantityBox());
    typeText(form->quantityBox(), QStringLiteral("2"));
    QVERIFY(cluster(QStringLiteral("halt"), m_state.path()));
    m_desktop->clear();
    m_desktop->answers = {Desktop::Yes};
    click(form->cmdSell());
    QCOMPARE(m_desktop->messageTexts().value(1), QStringLiteral("交易成功！"));
    QVERIFY(CounterLink::instance().isOffline());
    QCOMPARE(CounterLink::instance().waitingSales(), 1);

    QVERIFY(cluster(QStringLiteral("resume"), m_state.path()));
    CounterLink::instance().setIntervals(100, 60000);
    CounterLink::instance().startWatching();
    QTRY_VERIFY_WITH_TIMEOUT(!CounterLink::instance().isOffline(), 20000);
    // Read on a new connection: the test's own went with the server.
    clsCurrentDb server(m_db->target());
    const std::unique_ptr<RecordSet> sales = server.OpenRecordset(
        QStringLiteral("SELECT s.书籍名称, s.书籍数量, s.收入价格, (SELECT count(*) FROM "
                       "tblBasketIdentity) FROM tblBookSell s"));
    QVERIFY_DB(sales, server.lastError());
    QCOMPARE(sales->recordCount(), 1);
    QCOMPARE(sales->value(0).toString(), QStringLiteral("红楼梦"));
    QCOMPARE(sales->value(1).toLongLong(), 2);
    QCOMPARE(sales->value(2).value<Currency>(), Currency::fromUnits(212500));
    QCOMPARE(sales->value(3).toLongLong(), 1);
}

void tst_ServerCrash::statementsAfterTheCrashSayTheServerIsAway()
{
    // The first statement after the crash, read or write, in a transaction or
    // not, says that the server is away, as the screens and the counter expect
    // of a lost server, rather than a database error without a reason.
    clsCurrentDb db(m_db->target());
    QVERIFY_DB(db.isOpen(), db.lastError());
    const QString read = QStringLiteral("SELECT count(*) FROM tblBook");
    const QString write = QStringLiteral("UPDATE tblBook SET 书籍数量 = 书籍数量 + 1");
    QVERIFY_DB(db.OpenRecordset(read), db.lastError());
    QVERIFY_DB(db.ExeSql(write), db.lastError());
    QVERIFY_DB(db.transaction([&] { return db.ExeSql(write); }), db.lastError());

    QVERIFY(cluster(QStringLiteral("halt"), m_state.path()));
    QVERIFY(!db.ExeSql(write));
    QCOMPARE(db.lastError().kind, DbError::Unreachable);
    QVERIFY(!db.OpenRecordset(read));
    QCOMPARE(db.lastError().kind, DbError::Unreachable);
    QVERIFY(cluster(QStringLiteral("resume"), m_state.path()));

    QVERIFY_DB(db.OpenRecordset(read), db.lastError());
    QVERIFY(cluster(QStringLiteral("halt"), m_state.path()));
    QVERIFY(!db.transaction([&] { return db.ExeSql(write); }));
    QCOMPARE(db.lastError().kind, DbError::Unreachable);
    QVERIFY(cluster(QStringLiteral("resume"), m_state.path()));
    QVERIFY_DB(db.OpenRecordset(read), db.lastError());
}

QTEST_MAIN(tst_ServerCrash)
#include "tst_servercrash.moc"
