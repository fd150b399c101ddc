// How long a server connection waits for a server that does not answer, and
// a watcher thread cutting a connection whose statement waits for the server.

#include "DbConnection.h"
#include "Settings.h"
#include "TestDb.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port on this machine whose connections the system takes and nobody
// answers: a listening socket that is never read.
class SilentPort
{
public:
    SilentPort()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            listen(m_socket, 4) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentPort()
    {
        if (m_socket >= 0)
            close(m_socket);
    }
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace

class tst_ServerLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void timeoutComesFromTheSettings_data();
    void timeoutComesFromTheSettings();
    void silentServerEndsTheConnectWithinTheTimeout();
    void cutOffEndsTheWaitAndTheConnectionComesBack_data();
    void cutOffEndsTheWaitAndTheConnectionComesBack();

private:
    QTemporaryDir m_folder;
};

void tst_ServerLink::init()
{
    QVERIFY(m_folder.isValid());
    QFile::remove(m_folder.filePath(QStringLiteral("UserDefault.ini")));
    SetAppFolderForTesting(m_folder.path());
}

void tst_ServerLink::cleanup()
{
    SetAppFolderForTesting(QString());
}

void tst_ServerLink::timeoutComesFromTheSettings_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("seconds");
    QTest::newRow("absent") << QString() << 3;
    QTest::newRow("no_number") << "soon" << 3;
    QTest::newRow("within") << "7" << 7;
    // libpq reads a connect timeout of 0 as no limit at all.
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("negative") << "-5" << 1;
    QTest::newRow("past_a_minute") << "600" << 60;
}

void tst_ServerLink::timeoutComesFromTheSettings()
{
    QFETCH(QString, stored);
    QFETCH(int, seconds);
    if (!stored.isNull())
        WriteIni(QStringLiteral("ServerTimeout"), stored);
    QCOMPARE(DbConnection::serverTimeoutSeconds(), seconds);
}

void tst_ServerLink::silentServerEndsTheConnectWithinTheTimeout()
{
    // The machine takes the connection and the server never says a word: a
    // server whose program hangs, or a network that swallows its answers.
    const SilentPort silent;
    QVERIFY(silent.port() > 0);
    WriteIni(QStringLiteral("ServerTimeout"), QStringLiteral("2"));
    const QString target =
        QStringLiteral("host=127.0.0.1 port=%1 dbname=shop user=clerk").arg(silent.port());
    QElapsedTimer clock;
    clock.start();
    DbError error;
    QVERIFY(!DbConnection::openServer(target, &error));
    const qint64 took = clock.elapsed();
    QCOMPARE(error.kind, DbError::Unreachable);
    QVERIFY2(error.message.contains(QStringLiteral("无法连接数据库服务器")),
             qPrintable(error.message));
    QVERIFY2(took < 4500, qPrintable(QStringLiteral("the connect took %1 ms").arg(took)));
}

void tst_ServerLink::cutOffEndsTheWaitAndTheConnectionComesBack_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("fails");
    // Nothing is running: the next statement connects again and works.
    QTest::newRow("idle") << "idle" << false;
    // A query waits for a table another counter holds.
    QTest::newRow("waiting") << "waiting" << true;
    // A sale's write waits inside its transaction: the transaction fails whole.
    QTest::newRow("waiting_in_transaction") << "transaction" << true;
    // Between two statements of a transaction: the second one fails it.
    QTest::newRow("between_statements") << "between" << true;
}

void tst_ServerLink::cutOffEndsTheWaitAndTheConnectionComesBack()
{
    QFETCH(QString, when);
    QFETCH(bool, fails);
    TestDb shop;
    QVERIFY(shop.isValid());
    if (!shop.isServer())
        QSKIP("a file has no server to cut off");
    QVERIFY(shop.exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                     "VALUES ('小说', '围城', 5, 290000)")));
    DbError error;
    // A lock wait that would last a minute: only the cut ends it in time.
    std::shared_ptr<DbConnection> clerk = DbConnection::openServer(shop.target(), &error, 60000);
    QVERIFY_DB(clerk, error);
    const auto backendPid = [&] {
        DbStatement pid = clerk->prepare(QStringLiteral("SELECT pg_backend_pid()"), nullptr);
        return pid.isValid() && pid.step(nullptr) == DbStatement::Row ? pid.cell(0).integer : -1;
    };
    const qint64 before = backendPid();
    QVERIFY(before > 0);

    TestDb::Hold hold;
    std::atomic<qint64> cutAt{-1};
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QThread> watcher;
    if (when == u"waiting" || when == u"transaction") {
        hold = shop.holdEverything();
        QVERIFY(hold.isValid());
        // The watcher cuts once the server shows the clerk's statement waiting for the lock.
        const QString target = shop.target();
        watcher.reset(QThread::create([&, target] {
            WaitUntilWaitingForLock(target, before);
            cutAt = clock.elapsed();
            clerk->cutOff();
        }));
        watcher->start();
    }

    bool ok = true;
    const QString read = QStringLiteral("SELECT count(*) FROM tblBook");
    const QString write = QStringLiteral("UPDATE tblBook SET 书籍数量 = 书籍数量 - 1");
    if (when == u"idle") {
        clerk->cutOff();
    } else if (when == u"waiting") {
        ok = clerk->exec(read, {}, &error);
    } else {
        ok = clerk->transaction(
            [&](DbError *err) {
                if (when == u"between") {
                    if (!clerk->exec(read, {}, err))
                        return false;
                    clerk->cutOff();
                }
                return clerk->exec(write, {}, err);
            },
            &error);
    }
    const qint64 returnedAt = clock.elapsed();
    if (watcher)
        QVERIFY(watcher->wait(30000));
    QCOMPARE(!ok, fails);
    if (fails) {
        QCOMPARE(error.kind, DbError::Unreachable);
        QVERIFY2(error.message.contains(QStringLiteral("连接断开")), qPrintable(error.message));
    }
    if (cutAt >= 0)
        QVERIFY2(
            returnedAt - cutAt < 2000,
            qPrintable(QStringLiteral("returned %1 ms after the cut").arg(returnedAt - cutAt)));
    hold.reset();

    // Nothing of the cut transaction was kept; the connection works again, a new one.
    QVERIFY_DB(clerk->exec(QStringLiteral("SELECT 1"), {}, &error), error);
    const qint64 after = backendPid();
    QVERIFY(after > 0 && after != before);
    QCOMPARE(shop.scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook")), QVariant(qint64(5)));
    QVERIFY_DB(clerk->exec(write, {}, &error), error);
    QCOMPARE(shop.scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook")), QVariant(qint64(4)));
}

QTEST_GUILESS_MAIN(tst_ServerLink)
#include "tst_serverlink.moc"
