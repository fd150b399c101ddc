/*
 * Relays bytes between TCP clients on this machine and a local server socket, and can cut or mute
 * that relay on demand. ServerProxy owns a thread with one ProxyWorker on it; its constructor,
 * destructor and the three switching methods hand their work to that thread and block until it is
 * done. A caller therefore sees the new state as soon as the call returns, and the links, listener
 * and silent flag need no lock.
 */
#include "ServerProxy.h"

#include <QHostAddress>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

// Lives on the proxy's thread: every socket is made and used there.
class ProxyWorker : public QObject
{
public:
    explicit ProxyWorker(QString serverSocket)
        : m_serverSocket(std::move(serverSocket))
    {}

    int listen(int port)
    {
        // Made here rather than in the constructor, which runs before the worker moves to its
        // thread.
        if (!m_listener) {
            m_listener = new QTcpServer(this);
            connect(m_listener, &QTcpServer::newConnection, this, &ProxyWorker::accept);
        }
        // Port 0 lets the system choose a free port; restore() passes the chosen one back, so
        // connection texts already given out stay valid.
        if (!m_listener->isListening())
            m_listener->listen(QHostAddress::LocalHost, static_cast<quint16>(port));
        return m_listener->serverPort();
    }

    void refuse()
    {
        // Closed before the links are dropped, so no new client slips in between.
        if (m_listener)
            m_listener->close();
        dropAll();
    }

    void silence() { m_silent = true; }

    void restore()
    {
        // What went quiet is given up; new connections pass again.
        if (m_silent)
            dropAll();
        m_silent = false;
        listen(m_port);
    }

    int m_port = 0;

private:
    struct Link
    {
        QTcpSocket *client = nullptr;
        QLocalSocket *server = nullptr;
    };

    void accept()
    {
        // One signal may stand for several waiting clients.
        while (QTcpSocket *client = m_listener->nextPendingConnection()) {
            auto *server = new QLocalSocket(this);
            client->setParent(this);
            m_links.push_back({client, server});
            // Bytes that come before the server side is connected stay in the client's buffer; the
            // connected handler below sends them on.
            connect(client, &QTcpSocket::readyRead, this, [this, client, server] {
                if (!m_silent && server->state() == QLocalSocket::ConnectedState)
                    server->write(client->readAll());
            });
            connect(server, &QLocalSocket::readyRead, this, [this, client, server] {
                if (!m_silent)
                    client->write(server->readAll());
            });
            connect(server, &QLocalSocket::connected, this, [this, client, server] {
                if (!m_silent)
                    server->write(client->readAll());
            });
            // Either end closing takes the other with it. The pair stays in m_links until
            // dropAll(), which alone deletes the sockets.
            connect(client, &QTcpSocket::disconnected, server, &QLocalSocket::abort);
            connect(server, &QLocalSocket::disconnected, client, &QTcpSocket::abort);
            server->connectToServer(m_serverSocket);
        }
    }

    void dropAll()
    {
        for (const Link &link : m_links) {
            // Removes the relay handlers first, so aborting cannot run them.
            link.client->disconnect(this);
            link.server->disconnect(this);
            link.client->abort();
            link.server->abort();
            link.client->deleteLater();
            link.server->deleteLater();
        }
        m_links.clear();
    }

    QString m_serverSocket;
    QTcpServer *m_listener = nullptr;
    std::vector<Link> m_links;
    bool m_silent = false;
};

ServerProxy::ServerProxy(const QString &serverSocket)
{
    m_worker = new ProxyWorker(serverSocket);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->m_port = m_port = m_worker->listen(0); },
        Qt::BlockingQueuedConnection);
}

ServerProxy::~ServerProxy()
{
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            // The worker and its sockets are deleted on the thread they belong to, while its event
            // loop still runs.
            m_worker->refuse();
            delete m_worker;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString ServerProxy::target(const QString &connection) const
{
    // The last value of a key counts.
    return connection + QStringLiteral(" host=127.0.0.1 port=%1").arg(m_port);
}

QString ServerProxy::serverSocket(const QString &connection)
{
    // The folder ends at the first blank: "host=/tmp/db user=x" gives "/tmp/db/.s.PGSQL.5432".
    const QRegularExpressionMatch host =
        QRegularExpression(QStringLiteral(R"(host=(\S+))")).match(connection);
    return host.captured(1) + QStringLiteral("/.s.PGSQL.5432");
}

void ServerProxy::refuse()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->refuse(); }, Qt::BlockingQueuedConnection);
}

void ServerProxy::silence()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->silence(); }, Qt::BlockingQueuedConnection);
}

void ServerProxy::restore()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->restore(); }, Qt::BlockingQueuedConnection);
}
