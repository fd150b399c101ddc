#pragma once

#include <QString>
#include <QThread>

class ProxyWorker;

// The network between a counter and the test server: a TCP port on this
// machine that passes every byte on to the server's socket, until the test
// breaks it. refuse() closes the port and resets every connection through it
// (a server stopped hard: connections reset, new ones refused); silence()
// keeps every connection and passes nothing on (a network gone quiet: only
// timeouts tell); restore() passes on again, for new connections.
class ServerProxy
{
public:
    // serverSocket: the path of the server's Unix socket.
    explicit ServerProxy(const QString &serverSocket);
    ~ServerProxy();
    ServerProxy(const ServerProxy &) = delete;
    ServerProxy &operator=(const ServerProxy &) = delete;

    int port() const { return m_port; }
    // A connection text of the test server, made to go through the proxy.
    QString target(const QString &connection) const;
    // The test server's socket, from its connection text ("host=FOLDER ...").
    static QString serverSocket(const QString &connection);

    void refuse();
    void silence();
    void restore();

private:
    QThread m_thread;
    ProxyWorker *m_worker = nullptr;
    int m_port = 0;
};
