#include "CommitOffThread.h"

#include "DbConnection.h"
#include "Desktop.h"
#include "Messages.h"
#include "clsCurrentDb.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

CommitOffThread::CommitOffThread(clsCurrentDb &db)
    : m_db(db)
{}

CommitOffThread::~CommitOffThread() = default;

void CommitOffThread::run(const std::function<void(clsCurrentDb &)> &commit, const Notice &notice)
{
    DbConnection *connection = m_db.connection();
    // A second connection reopens a file by its path; a server commits here,
    // and so does a counter's local copy while offline, which takes no writes.
    if (m_inline || !connection || !connection->canCopyFile() || m_db.isOnCopy()) {
        commit(m_db);
        return;
    }
    const QString path = m_db.path();
    const int busyTimeout = connection->busyTimeout();
    bool ranInline = false;
    QThread *worker = QThread::create([&] {
        if (!m_commitDb) {
            auto opened = std::make_unique<clsCurrentDb>(path);
            if (!opened->isOpen()) {
                ranInline = true;
                return;
            }
            m_commitDb = std::move(opened);
        }
        m_commitDb->setBusyTimeout(busyTimeout);
        commit(*m_commitDb);
    });

    // Painting, timers and the other windows' work go on; the person's input
    // waits until the commit is done.
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer slow;
    slow.setSingleShot(true);
    bool told = false;
    QObject::connect(&slow, &QTimer::timeout, &loop, [&] {
        told = true;
        if (notice)
            notice(true);
    });
    const WaitingForWork waiting;
    const bool cursor = Desktop::isInstalled();
    if (cursor)
        Desktop::instance().showWaitCursor(true);
    slow.start(SlowAfterMs);
    worker->start();
    if (!worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    slow.stop();
    if (cursor)
        Desktop::instance().showWaitCursor(false);
    if (told && notice)
        notice(false);
    if (ranInline) {
        // The file would not open a second time: as before, on this thread.
        m_inline = true;
        commit(m_db);
    }
}
