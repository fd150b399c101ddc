#include "CounterLink.h"

#include "DbConnection.h"
#include "LocalCopy.h"
#include "Outbox.h"
#include "Permission.h"
#include "Session.h"
#include "Settings.h"
#include "UserRights.h"
#include "clsCurrentDb.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUuid>

#include <chrono>

namespace {

const QString CopyFileName = QStringLiteral("LocalCopy.db");
const QString OutboxFileName = QStringLiteral("Outbox.db");

// One short statement: the server answers, or the reason why not. A server
// that takes in what is sent and answers nothing (a network gone quiet under
// a connection the system still keeps) is cut off once the timeout of the
// server's connections has passed.
bool serverAnswers(const std::shared_ptr<DbConnection> &server, DbError *error)
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, std::chrono::seconds(DbConnection::serverTimeoutSeconds()),
                               [&] { return done; }))
            server->cutOff();
    });
    DbStatement probe = server->prepare(QStringLiteral("SELECT 1"), error);
    const bool ok = probe.isValid() && probe.step(error) == DbStatement::Row;
    probe = DbStatement();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    answered.notify_all();
    guard.join();
    return ok;
}

} // namespace

CounterLink &CounterLink::instance()
{
    static CounterLink link;
    return link;
}

CounterLink::CounterLink() = default;

CounterLink::~CounterLink()
{
    stopWatching();
}

bool CounterLink::isServerShop() const
{
    if (HasCurrentDb())
        return !CurrentDb().serverTarget().isEmpty();
    return !GetDatabaseServer().isEmpty();
}

QString CounterLink::localCopyPath() const
{
    return AppFolder() + CopyFileName;
}

QString CounterLink::outboxPath() const
{
    return AppFolder() + OutboxFileName;
}

bool CounterLink::isUnreachable(const DbError &error)
{
    return error.kind == DbError::Unreachable;
}

DbError CounterLink::lookAtServer()
{
    DbError error;
    const std::shared_ptr<DbConnection> server =
        HasCurrentDb() && !CurrentDb().isOnCopy() ? CurrentDb().serverConnection() : nullptr;
    if (server && !serverAnswers(server, &error) && !error.isError())
        error = DbError{DbError::Other, QStringLiteral("数据库服务器没有回答。")};
    return error;
}

void CounterLink::setIntervals(int probeMs, int refreshMs)
{
    const std::lock_guard lock(m_mutex);
    m_intervalsSet = true;
    m_probeMs = probeMs;
    m_refreshMs = refreshMs;
    m_woken = true;
    m_wake.notify_all();
}

int CounterLink::probeIntervalFromSettings()
{
    bool ok = false;
    const int seconds = ReadIni(QStringLiteral("ServerCheck")).toInt(&ok);
    return (ok ? qBound(1, seconds, 60) : DefaultProbeMs / 1000) * 1000;
}

void CounterLink::countWaiting()
{
    if (!m_outbox) {
        DbError error;
        m_outbox = Outbox::open(outboxPath(), &error);
        if (!m_outbox)
            return;
    }
    DbError error;
    qint64 waiting = 0;
    qint64 setAside = 0;
    if (!m_outbox->waiting(&waiting, &error, &setAside))
        return;
    m_waiting = waiting;
    m_setAside = setAside;
}

BasketOutcome CounterLink::sellOffline(const BasketEntry &basket)
{
    BasketOutcome out;
    if (!m_offline || !m_copy || !m_outbox) {
        out.error = DbError{DbError::Offline,
                            QStringLiteral("现在没有离线,这笔交易要直接保存到数据库服务器。")};
        out.message = out.error.message;
        return out;
    }
    BasketEntry entry = basket;
    if (entry.identity.isEmpty())
        entry.identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The copy's sale and the outbox's carry the same time of day.
    if (!entry.time.isValid()) {
        const QTime now = QTime::currentTime();
        entry.time = QTime(now.hour(), now.minute(), now.second());
    }
    BasketOutcome kept;
    out = CommitBasket(*m_copy, entry, [&](const BasketOutcome &done, DbError *error) {
        kept = done;
        if (!m_outbox->add(entry, done, nullptr, error))
            return false;
        if (m_afterOutbox)
            m_afterOutbox();
        return true;
    });
    if (out.status == BasketOutcome::Failed) {
        // In the outbox the basket is on its way to the server, and so sold:
        // the copy is only a cache.
        bool found = false;
        DbError error;
        if (m_outbox->contains(entry.identity, &found, &error) && found) {
            out = kept;
            out.receiptId = 0;
            for (BasketOutcome::Line &line : out.lines)
                line.saleId = 0;
        }
    }
    if (out.status == BasketOutcome::Recorded) {
        countWaiting();
        emit stateChanged();
    }
    return out;
}

bool CounterLink::goOffline(const DbError &why)
{
    if (m_offline)
        return true;
    if (!isServerShop() || !QFileInfo::exists(localCopyPath()))
        return false;
    // A refresh under way ends first, cut off if it waits for the server: the
    // copy is not replaced under the sales.
    {
        std::shared_ptr<DbConnection> watcher;
        {
            const std::lock_guard lock(m_mutex);
            watcher = m_watcherServer;
        }
        if (watcher)
            watcher->cutOff();
    }
    const std::lock_guard copyLock(m_copyMutex);
    DbError error;
    if (!m_outbox)
        m_outbox = Outbox::open(outboxPath(), &error);
    auto copy = std::make_unique<clsCurrentDb>(localCopyPath());
    if (!m_outbox || !copy->isOpen() || !CurrentDb().switchToCopy(localCopyPath(), &error))
        return false;
    m_copy = std::move(copy);
    m_offline = true;
    m_reason = why;
    m_lastRefresh = LocalCopy::refreshedAt(localCopyPath());
    {
        const std::lock_guard lock(m_mutex);
        m_watcherOffline = true;
        m_windowServer.reset();
    }
    countWaiting();
    emit stateChanged();
    return true;
}

bool CounterLink::goOnline()
{
    DbError error;
    if (!CurrentDb().switchToServer(&error))
        return false;
    m_copy.reset();
    forgetSentSales();
    m_offline = false;
    m_reason = DbError();
    {
        const std::lock_guard lock(m_mutex);
        m_watcherOffline = false;
        m_refreshDue = true;
        m_windowServer = CurrentDb().serverConnection();
        m_woken = true;
        m_wake.notify_all();
    }
    countWaiting();
    emit stateChanged();
    // The rights of the login on the copy are the server's again: a user
    // removed or given a new password there meanwhile is signed out now.
    UserRights rights;
    if (Session().IsLoggedIn && CurrentDb().connection() &&
        ReadUserRights(*CurrentDb().connection(), CurrentLoggedInUser(), &rights, &error) &&
        rights.state != UserRights::Current)
        TellIfSignedOut(DbError{DbError::SignedOut, SignedOutText(rights.state)});
    return true;
}

void CounterLink::outboxChanged()
{
    countWaiting();
    emit stateChanged();
}

void CounterLink::tryServerNow()
{
    const std::lock_guard lock(m_mutex);
    m_woken = true;
    m_wake.notify_all();
}

void CounterLink::serverLost(const DbError &why)
{
    goOffline(why);
}

void CounterLink::replayEnded(int recorded, int setAside, const QString &stoppedBecause)
{
    countWaiting();
    emit replayed(recorded, setAside, stoppedBecause);
    if (!m_offline) {
        // An outbox left from before, sent while the counter is online.
        if (stoppedBecause.isEmpty())
            forgetSentSales();
        return;
    }
    // Only an empty outbox lets the counter go back: what was sold while the
    // replay ran goes first.
    if (stoppedBecause.isEmpty() && m_waiting == 0) {
        if (goOnline())
            return;
    } else if (stoppedBecause.isEmpty()) {
        tryServerNow();
    }
    emit stateChanged();
}

void CounterLink::forgetSentSales()
{
    // The copy recorded the sales it made offline; once the server has them
    // they are the server's, and at the next outage neither the sale screen's
    // list nor a receipt printed again may take them for sales still on their
    // way. A sale the server refused stays: it is at the counter alone.
    DbError error;
    QList<Outbox::Item> kept;
    if (!m_outbox || !m_outbox->items(&kept, &error, false))
        return;
    const std::lock_guard copyLock(m_copyMutex);
    std::shared_ptr<DbConnection> copy =
        DbConnection::open(localCopyPath(), DbConnection::OpenMode::Existing, &error);
    if (!copy)
        return;
    const QString sent = QStringLiteral("SELECT 小票ID FROM tblBasketIdentity WHERE 交易标识 NOT "
                                        "IN (SELECT 交易标识 FROM temp.kept)");
    const QString sentLines =
        QStringLiteral("SELECT 销售ID FROM tblReceiptLine WHERE 小票ID IN (%1)").arg(sent);
    copy->transaction(
        [&](DbError *failed) {
            if (!copy->exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS kept (交易标识 TEXT)"),
                            {}, failed) ||
                !copy->exec(QStringLiteral("DELETE FROM temp.kept"), {}, failed))
                return false;
            for (const Outbox::Item &item : std::as_const(kept)) {
                if (!copy->exec(QStringLiteral("INSERT INTO temp.kept VALUES (?)"),
                                {item.entry.identity}, failed))
                    return false;
            }
            return copy->exec(QStringLiteral("DELETE FROM tblStockMove WHERE 销售ID IN (%1)")
                                  .arg(sentLines),
                              {}, failed) &&
                   copy->exec(
                       QStringLiteral("DELETE FROM tblBookSell WHERE ID IN (%1)").arg(sentLines),
                       {}, failed) &&
                   copy->exec(
                       QStringLiteral("DELETE FROM tblReceiptLine WHERE 小票ID IN (%1)").arg(sent),
                       {}, failed) &&
                   copy->exec(QStringLiteral("DELETE FROM tblReceipt WHERE ID IN (%1)").arg(sent),
                              {}, failed) &&
                   copy->exec(QStringLiteral("DELETE FROM tblBasketIdentity WHERE 交易标识 NOT IN "
                                             "(SELECT 交易标识 FROM temp.kept)"),
                              {}, failed);
        },
        &error);
}

void CounterLink::copyRefreshed()
{
    m_lastRefresh = LocalCopy::refreshedAt(localCopyPath());
    emit stateChanged();
}

void CounterLink::startWatching()
{
    if (isWatching() || !isServerShop())
        return;
    const QString target = CurrentDb().serverTarget();
    {
        const std::lock_guard lock(m_mutex);
        m_stop = false;
        m_woken = false;
        m_watcherOffline = m_offline;
        m_refreshDue = true;
        m_windowServer = m_offline ? nullptr : CurrentDb().serverConnection();
        if (!m_intervalsSet)
            m_probeMs = probeIntervalFromSettings();
    }
    countWaiting();
    m_lastRefresh = LocalCopy::refreshedAt(localCopyPath());
    m_thread = std::thread(&CounterLink::watch, this, target, localCopyPath(), outboxPath());
}

void CounterLink::stopWatching()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_wake.notify_all();
    }
    m_thread.join();
    ++m_generation;
    const std::lock_guard lock(m_mutex);
    m_stop = false;
    m_windowServer.reset();
}

void CounterLink::reset()
{
    stopWatching();
    if (m_offline && HasCurrentDb()) {
        DbError ignored;
        CurrentDb().switchToServer(&ignored);
    }
    m_copy.reset();
    m_outbox.reset();
    m_offline = false;
    m_waiting = 0;
    m_setAside = 0;
    m_lastRefresh = QDateTime();
    m_reason = DbError();
    const std::lock_guard lock(m_mutex);
    m_watcherOffline = false;
    m_refreshDue = true;
    m_probeMs = DefaultProbeMs;
    m_refreshMs = DefaultRefreshMs;
    m_intervalsSet = false;
}

bool CounterLink::pause(std::unique_lock<std::mutex> &lock, int milliseconds)
{
    m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                    [this] { return m_stop || m_woken; });
    m_woken = false;
    return !m_stop;
}

void CounterLink::watch(QString target, QString copyPath, QString outboxPath)
{
    // Online: the watcher's own connection to the server, kept between looks.
    std::unique_ptr<clsCurrentDb> server;
    std::unique_ptr<Outbox> outbox; // the watcher's own connection to the outbox
    bool told = false;              // the window's thread knows the server went
    QElapsedTimer sinceRefresh;
    // What a watcher stopped since had to tell is stale by then.
    const int generation = m_generation;
    const auto post = [this, generation](auto call) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, call] {
                if (generation == m_generation)
                    call();
            },
            Qt::QueuedConnection);
    };
    // Sends the outbox to the server and tells the window's thread how it went.
    const auto replay = [&](clsCurrentDb &to) {
        const ReplayOutcome done = ReplayOutbox(*outbox, to);
        const QString stopped = done.complete() ? QString() : done.error.message;
        post([this, done, stopped] {
            replayEnded(done.recorded + done.alreadyRecorded, done.setAside, stopped);
        });
    };

    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        const bool offline = m_watcherOffline;
        if (!offline && sinceRefresh.isValid() && sinceRefresh.elapsed() >= m_refreshMs)
            m_refreshDue = true;
        const bool refreshDue = m_refreshDue;
        lock.unlock();

        DbError error;
        if (!offline) {
            if (!server) {
                server = std::make_unique<clsCurrentDb>(target);
                const std::lock_guard state(m_mutex);
                m_watcherServer = server->serverConnection();
            }
            if (!server->isOpen())
                error = server->lastError();
            if (!server->isOpen() || !serverAnswers(server->serverConnection(), &error)) {
                // A server that failed to open stays closed: a new one next time.
                {
                    const std::lock_guard state(m_mutex);
                    m_watcherServer.reset();
                }
                server.reset();
                if (isUnreachable(error) && !told) {
                    told = true;
                    // A statement of the window's thread waiting for the
                    // server returns now, and the window goes offline.
                    std::shared_ptr<DbConnection> window;
                    {
                        const std::lock_guard state(m_mutex);
                        window = m_windowServer;
                    }
                    if (window)
                        window->cutOff();
                    post([this, error] { serverLost(error); });
                }
            } else {
                told = false;
                // Baskets left waiting from before (a counter killed offline
                // and started again once the server was back) are sent now.
                if (!outbox)
                    outbox = Outbox::open(outboxPath, &error);
                qint64 waiting = 0;
                if (outbox && outbox->waiting(&waiting, &error) && waiting > 0)
                    replay(*server);
                if (refreshDue) {
                    const std::lock_guard copyLock(m_copyMutex);
                    bool online = false;
                    {
                        const std::lock_guard state(m_mutex);
                        online = !m_watcherOffline;
                    }
                    if (online && LocalCopy::refresh(*server->connection(), copyPath, &error)) {
                        sinceRefresh.start();
                        {
                            const std::lock_guard state(m_mutex);
                            m_refreshDue = false;
                        }
                        post([this] { copyRefreshed(); });
                    }
                }
            }
        } else {
            {
                const std::lock_guard state(m_mutex);
                m_watcherServer.reset();
            }
            server.reset();
            told = false;
            // Each try opens the server anew; it either answers or stays closed.
            clsCurrentDb attempt(target);
            if (attempt.isOpen()) {
                if (!outbox)
                    outbox = Outbox::open(outboxPath, &error);
                if (outbox)
                    replay(attempt);
            }
        }

        lock.lock();
        if (m_stop)
            break;
        pause(lock, m_probeMs);
    }
}
