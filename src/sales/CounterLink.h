#pragma once

#include "DbError.h"
#include "SaleCommit.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class DbConnection;
class Outbox;
struct ReplayOutcome;

// A counter of a shop whose data is on a server keeps a local copy and an
// outbox beside the program, and goes on selling from them while the server
// cannot be reached.
//
// While offline, CurrentDb() is the same object switched onto the local copy
// (clsCurrentDb::switchToCopy): the screens read the copy, and every write
// through it is refused with OfflineText(). A sale goes through sellOffline:
// checked and priced against the copy, kept in the outbox.
//
// The watcher, a thread of its own, looks at the server every few seconds
// while online and refreshes the copy now and then; when the server stops
// answering it tells the window's thread, which goes offline. While offline
// it tries the server; once the server answers it sends the outbox
// (ReplayOutbox, on connections of its own), and once the outbox is empty the
// window's thread switches CurrentDb back onto the server, whose rights of the
// logged-in user are read again, and the copy is refreshed. Every change of
// state reaches this object on the window's thread, and stateChanged tells it.
class CounterLink : public QObject
{
    Q_OBJECT

public:
    static CounterLink &instance();
    ~CounterLink() override;

    bool isServerShop() const; // the data is on a server: the copy and the outbox are kept
    bool isOffline() const { return m_offline; }
    qint64 waitingSales() const { return m_waiting; }       // baskets not yet on the server
    qint64 setAsideSales() const { return m_setAside; }     // baskets the server refused
    QDateTime lastRefresh() const { return m_lastRefresh; } // invalid: never
    QString localCopyPath() const;                          // AppFolder() + "LocalCopy.db"
    QString outboxPath() const;                             // AppFolder() + "Outbox.db"
    // Why the counter is offline (the server's last failure); none while online.
    DbError offlineReason() const { return m_reason; }

    // Records a basket at the counter while offline: checked and priced
    // against the local copy (a CommitBasket on a writable connection to it,
    // so its stock goes down too), kept in the outbox (synced) before the
    // copy's transaction commits. receiptId is the copy's receipt. A basket
    // without an identity gets one here. A basket that reached the outbox is
    // sold, whatever happened to the copy's commit then (its receiptId is 0
    // when the copy did not keep it). Online, it fails with DbError::Offline.
    BasketOutcome sellOffline(const BasketEntry &basket);

    // The counter goes offline now, on the local copy, for why (the watcher
    // also does so by itself). Nothing happens for a shop on a file, or when
    // there is no local copy: the server's failures reach the screens then as
    // they always have. True when the counter is offline afterwards.
    bool goOffline(const DbError &why);
    // The outbox changed outside a sale and a replay (the administrator sent
    // again or gave up a basket the server had refused): its counts are read
    // again, and stateChanged tells them.
    void outboxChanged();
    // The watcher tries the server now instead of at its next turn.
    void tryServerNow();
    // The server could not be reached, or the connection to it was lost.
    static bool isUnreachable(const DbError &error);
    // One look at the server through CurrentDb now (a short statement, cut
    // off when no answer comes within ServerTimeout): no error when it
    // answers, else why not. For a failure whose words do not tell whether
    // the server went away.
    DbError lookAtServer();

    // Starts the watcher for a server shop (after the login); stopWatching
    // ends it and waits for its thread. The first look at the server
    // refreshes the copy.
    void startWatching();
    void stopWatching();
    bool isWatching() const { return m_thread.joinable(); }
    // How often the watcher looks at the server (also while offline), and how
    // often it refreshes the copy while online, in milliseconds. Without this
    // the look comes every ServerCheck seconds of the settings (5 when absent
    // or no number, kept within 1..60), the refresh every minute (it reads
    // only the tables the server changed).
    void setIntervals(int probeMs, int refreshMs);
    static constexpr int DefaultProbeMs = 5000;
    static constexpr int DefaultRefreshMs = 60 * 1000;
    static int probeIntervalFromSettings();

    // Called in every offline sale once its basket is in the outbox and before
    // the copy's transaction commits (for tests: a commit that fails there).
    void setAfterOutboxForTesting(std::function<void()> call) { m_afterOutbox = std::move(call); }

    // Forgets the state (for tests): online, the watcher stopped, the copy's
    // and the outbox's connections closed.
    void reset();

signals:
    // Offline or online, the waiting count, or the last refresh changed.
    void stateChanged();
    // A replay ended (the watcher's): how many were recorded, and why it
    // stopped when it did not finish.
    void replayed(int recorded, int setAside, const QString &stoppedBecause);

private:
    CounterLink();
    // The watcher's thread.
    void watch(QString server, QString copyPath, QString outboxPath);
    // The window's thread, told by the watcher.
    void serverLost(const DbError &why);
    void replayEnded(int recorded, int setAside, const QString &stoppedBecause);
    void copyRefreshed();
    bool goOnline();
    // Drops from the copy the sales it recorded offline that the server has
    // now (those no longer in the outbox).
    void forgetSentSales();
    void countWaiting();
    // Sleeps until the interval has passed or someone wakes the watcher;
    // false once it is to stop.
    bool pause(std::unique_lock<std::mutex> &lock, int milliseconds);

    bool m_offline = false;
    qint64 m_waiting = 0;
    qint64 m_setAside = 0;
    QDateTime m_lastRefresh;
    DbError m_reason;
    // The window's thread's connections while offline.
    std::unique_ptr<clsCurrentDb> m_copy; // writable, for sellOffline
    std::unique_ptr<Outbox> m_outbox;
    std::function<void()> m_afterOutbox;

    // Shared with the watcher, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_woken = false;
    bool m_watcherOffline = false; // the watcher's view of the state
    bool m_refreshDue = true;
    int m_probeMs = DefaultProbeMs;
    int m_refreshMs = DefaultRefreshMs;
    bool m_intervalsSet = false; // by setIntervals, over the settings
    // The server connection of the window's thread, for the watcher to cut.
    std::shared_ptr<DbConnection> m_windowServer;
    // The watcher's own connection to the server, for goOffline to cut.
    std::shared_ptr<DbConnection> m_watcherServer;
    std::thread m_thread;
    int m_generation = 0; // the watcher's run; read by it only when it starts
    // Held by the watcher while it refreshes the copy, and by the window's
    // thread while it goes offline onto the copy: never both at once.
    std::mutex m_copyMutex;
};
