/*
 * Runs prepared statements and transactions over a backend, adding the rules about waiting,
 * refusal and failure that the backends share. A statement goes from prepare() through bind() and
 * step() and returns to the backend when its DbStatement is destroyed. Work that may wait is
 * wrapped in an Operation, whose nesting depth decides when the shared wait clock stops. The first
 * failure noted inside a transaction is kept, and it blocks further statements until the outermost
 * transaction() has rolled back.
 */
#include "DbConnection.h"

#include "CellDecoder.h"
#include "Settings.h"
#include "backends/PgBackend.h"
#include "backends/SqliteBackend.h"

#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

// ---------------------------------------------------------------- DbStatement

DbStatement::DbStatement(DbConnection *connection, DbBackendStatement *statement)
    : m_connection(connection)
    , m_statement(statement)
{}

// The source is left empty, so that only one object gives the statement back to the backend.
DbStatement::DbStatement(DbStatement &&other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
    , m_statement(std::exchange(other.m_statement, nullptr))
{}

DbStatement &DbStatement::operator=(DbStatement &&other) noexcept
{
    // Without this test, assigning an object to itself would release its own statement and leave
    // it empty.
    if (this != &other) {
        release();
        m_connection = std::exchange(other.m_connection, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

DbStatement::~DbStatement()
{
    release();
}

// Clears both pointers after giving the statement back, so a second call does nothing and the
// object counts as invalid.
void DbStatement::release()
{
    if (m_statement && m_connection && m_connection->m_backend)
        m_connection->m_backend->giveBack(m_statement);
    m_statement = nullptr;
    m_connection = nullptr;
}

bool DbStatement::bind(const QVariantList &values, DbError *error)
{
    if (!m_statement)
        return SetDbError(error, DbError::NotOpen, QStringLiteral("数据库没有打开。"));
    return m_statement->bind(values, error);
}

DbStatement::StepResult DbStatement::step(DbError *error)
{
    if (!m_statement) {
        SetDbError(error, DbError::NotOpen, QStringLiteral("数据库没有打开。"));
        return Failed;
    }
    // Tested at each step and not only in prepare(), since a statement prepared earlier may be
    // stepped from the wait handler or after another one has failed in the same transaction.
    if (m_connection->refuseWhileWaiting(error) || m_connection->refuseAfterFailure(error))
        return Failed;
    // noteFailure() needs the error even when the caller passed null, so a local one stands in.
    DbError local;
    DbError *err = error ? error : &local;
    const DbConnection::Operation operation(m_connection);
    switch (m_statement->step(err)) {
    case DbBackendStatement::Row:
        return Row;
    case DbBackendStatement::Done:
        return Done;
    case DbBackendStatement::Failed:
        break;
    }
    m_connection->noteFailure(*err);
    return Failed;
}

// Any rows are stepped over unread. Only success resets the statement here; after a failure that
// is left to the caller or to the destructor.
bool DbStatement::run(DbError *error)
{
    for (;;) {
        switch (step(error)) {
        case Row:
            continue;
        case Done:
            reset();
            return true;
        case Failed:
            return false;
        }
    }
}

void DbStatement::reset()
{
    if (m_statement)
        m_statement->reset();
}

int DbStatement::columnCount() const
{
    return m_statement ? m_statement->columnCount() : 0;
}

// Unlike columnCount(), this and the column and cell getters below use the statement without
// testing it, so call them on a valid one only.
QString DbStatement::columnName(int column) const
{
    return m_statement->columnName(column);
}

QString DbStatement::tableName(int column) const
{
    return m_statement->origin(column).table;
}

QString DbStatement::originName(int column) const
{
    return m_statement->origin(column).column;
}

QByteArray DbStatement::declaredType(int column) const
{
    return m_statement->origin(column).type;
}

DbCell DbStatement::cell(int column) const
{
    return m_statement->cell(column);
}

QVariant DbStatement::rawValue(int column) const
{
    return CellDecoder().decode(FieldType::Unknown, cell(column));
}

// --------------------------------------------------------------- DbConnection

DbError DbConnection::checkFile(const QString &path)
{
    return SqliteBackend::checkFile(path);
}

std::shared_ptr<DbConnection> DbConnection::open(const QString &path, OpenMode mode, DbError *error,
                                                 int busyTimeoutMs, WaitHandler waitHandler)
{
    std::shared_ptr<DbConnection> connection(new DbConnection);
    connection->m_path = path;
    connection->m_busyTimeoutMs = busyTimeoutMs;
    connection->m_waitHandler = std::move(waitHandler);
    // The callback holds a plain pointer because the connection owns the backend that keeps it; a
    // shared_ptr there would keep the connection alive through itself.
    DbConnection *raw = connection.get();
    {
        // Opening reads the file, and so may wait for another copy.
        const Operation operation(raw);
        connection->m_backend = SqliteBackend::open(
            path, mode, [raw] { return raw->waitWhileBusy(); }, error);
    }
    if (!connection->m_backend)
        return nullptr;
    connection->m_backend->setBusyTimeout(busyTimeoutMs);
    return connection;
}

std::shared_ptr<DbConnection> DbConnection::openServer(const QString &target, DbError *error,
                                                       int busyTimeoutMs, WaitHandler waitHandler)
{
    std::shared_ptr<DbConnection> connection(new DbConnection);
    connection->m_busyTimeoutMs = busyTimeoutMs;
    connection->m_waitHandler = std::move(waitHandler);
    // While the server makes a statement wait, the wait handler is told as
    // for a busy file; the server's lock timeout ends the wait.
    DbConnection *raw = connection.get();
    std::unique_ptr<PgBackend> backend = PgBackend::connect(
        target, busyTimeoutMs, serverTimeoutSeconds(),
        [raw] {
            raw->startWaiting();
            raw->tell(Wait::Pausing);
            return true;
        },
        error);
    if (!backend)
        return nullptr;
    // Must come before the next line, which moves the backend away.
    connection->m_path = backend->shown();
    connection->m_backend = std::move(backend);
    if (error)
        *error = DbError();
    return connection;
}

bool DbConnection::isServerTarget(const QString &target)
{
    static const QRegularExpression keyword(
        QStringLiteral(R"(^\s*(postgres(ql)?://|(host|hostaddr|service|dbname|port|user)\s*=))"),
        QRegularExpression::CaseInsensitiveOption);
    return keyword.match(target).hasMatch();
}

int DbConnection::serverTimeoutSeconds()
{
    bool ok = false;
    const int seconds = ReadIni(QStringLiteral("ServerTimeout")).toInt(&ok);
    return ok ? std::clamp(seconds, 1, 60) : DefaultServerTimeoutSeconds;
}

DbConnection::~DbConnection() = default;

// m_backend is set before open() or openServer() hands the connection out and is not replaced
// afterwards, which another thread calling this relies on.
void DbConnection::cutOff()
{
    if (m_backend)
        m_backend->cutOff();
}

// The value is kept in two places: waitWhileBusy() reads the field, and the backend gets its own
// copy.
void DbConnection::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    if (m_backend)
        m_backend->setBusyTimeout(milliseconds);
}

DbConnection::Operation::Operation(DbConnection *connection)
    : m_connection(connection)
{
    ++m_connection->m_operationDepth;
}

DbConnection::Operation::~Operation()
{
    // Only the outermost operation ends the wait. The steps inside a transaction() are nested in
    // its operation, so they all draw on one clock; Ended is sent only if a wait had begun.
    if (--m_connection->m_operationDepth > 0 || !m_connection->m_waitClock.isValid())
        return;
    m_connection->m_waitClock.invalidate();
    if (m_connection->m_waitHandler)
        m_connection->m_waitHandler(Wait::Ended);
}

bool DbConnection::waitWhileBusy()
{
    // The engine's own busy timeout sleeps on this thread, once per attempt;
    // here one clock runs for the whole operation, and the handler is told in
    // short steps so that the interface keeps painting meanwhile.
    constexpr int StepMs = 20;
    startWaiting();
    if (waitExpired())
        return false;
    // The time the handler takes counts towards the step: if it uses 15 of the 20 ms, the thread
    // sleeps for the other 5. The end is capped at the timeout, so with 3000 ms a step begun at
    // 2990 ends at 3000.
    const qint64 stepEnd = qMin<qint64>(m_waitClock.elapsed() + StepMs, m_busyTimeoutMs);
    tell(Wait::Pausing);
    const qint64 rest = stepEnd - m_waitClock.elapsed();
    if (rest > 0)
        QThread::msleep(static_cast<unsigned long>(rest));
    return true;
}

void DbConnection::startWaiting()
{
    // A running clock means this operation has already announced its wait; restarting it would
    // extend the timeout with every attempt.
    if (m_waitClock.isValid())
        return;
    m_waitClock.start();
    tell(Wait::Started);
}

void DbConnection::tell(Wait wait)
{
    if (!m_waitHandler)
        return;
    // While the flag is set, refuseWhileWaiting() turns down statements started from inside the
    // handler, which would otherwise reenter the backend in the middle of a call.
    m_inWaitHandler = true;
    m_waitHandler(wait);
    m_inWaitHandler = false;
}

bool DbConnection::waitExpired() const
{
    return m_waitClock.isValid() && m_waitClock.elapsed() >= m_busyTimeoutMs;
}

void DbConnection::refuse(Refusal what, const DbError &why)
{
    m_refusal = what;
    m_refusalReason = why;
}

bool DbConnection::refused(Refusal what, DbError *error) const
{
    // Relies on the order Nothing, Writes, Everything in the enum: a connection refusing
    // everything also refuses writes. A new level must be placed accordingly.
    if (m_refusal < what)
        return false;
    if (error)
        *error = m_refusalReason;
    return true;
}

bool DbConnection::refuseWhileWaiting(DbError *error)
{
    if (!m_inWaitHandler)
        return false;
    SetDbError(error, DbError::Busy,
               QStringLiteral("数据库文件 %1 正被另一个程序使用,请稍后再试。")
                   .arg(QDir::toNativeSeparators(m_path)));
    return true;
}

DbStatement DbConnection::prepare(const QString &sql, DbError *error)
{
    // Only the Everything level stops a statement here; the Writes level is tested by exec(),
    // insert(), copyIntoServer() and transaction(). A refusal returns before the backend is
    // touched and is not noted as a failure.
    if (refused(Refusal::Everything, error) || refuseWhileWaiting(error) ||
        refuseAfterFailure(error))
        return DbStatement();
    DbError local;
    DbError *err = error ? error : &local;
    // Compiling may read the schema, and so wait for the file.
    const Operation operation(this);
    DbBackendStatement *statement = m_backend->prepare(sql, err);
    if (!statement) {
        noteFailure(*err);
        return DbStatement();
    }
    return DbStatement(this, statement);
}

bool DbConnection::isCached(const QString &sql) const
{
    return m_backend->isCached(sql);
}

bool DbConnection::exec(const QString &sql, const QVariantList &params, DbError *error,
                        qint64 *changes)
{
    if (refused(Refusal::Writes, error))
        return false;
    DbStatement statement = prepare(sql, error);
    if (!statement.isValid() || !statement.bind(params, error) || !statement.run(error))
        return false;
    // Read straight after the run, before another statement can alter the count; this-> is needed
    // because the parameter hides the method.
    if (changes)
        *changes = this->changes();
    return true;
}

bool DbConnection::copyIntoServer(const QString &table, const QStringList &columns,
                                  const RowSource &next, DbError *error)
{
    if (refused(Refusal::Writes, error))
        return false;
    // A backend without streaming is still asked, so that the answer and the error are its own;
    // this path starts no operation and notes no failure.
    if (!m_backend->supportsCopyIn())
        return m_backend->copyIn(table, columns, next, error);
    if (refuseWhileWaiting(error) || refuseAfterFailure(error))
        return false;
    DbError local;
    DbError *err = error ? error : &local;
    const Operation operation(this);
    if (m_backend->copyIn(table, columns, next, err))
        return true;
    noteFailure(*err);
    return false;
}

bool DbConnection::insert(const QString &sql, const QVariantList &params, qint64 *key,
                          DbError *error)
{
    if (refused(Refusal::Writes, error))
        return false;
    DbStatement statement = prepare(sql, error);
    if (!statement.isValid() || !statement.bind(params, error))
        return false;
    // The first step performs the insert. If it yields a row, the key is taken from column 0
    // before run() moves past that row; a statement without RETURNING is done at once, and the key
    // comes from lastInsertId(). key must not be null.
    const DbStatement::StepResult step = statement.step(error);
    if (step == DbStatement::Failed)
        return false;
    *key = step == DbStatement::Row ? statement.cell(0).integer : lastInsertId();
    return step == DbStatement::Done || statement.run(error);
}

qint64 DbConnection::lastInsertId() const
{
    return m_backend->lastInsertId();
}

qint64 DbConnection::changes() const
{
    return m_backend->changes();
}

bool DbConnection::refuseAfterFailure(DbError *error) const
{
    // A stored failure matters only inside a transaction; outside one, a failed statement does not
    // stop the next.
    if (m_transactionDepth == 0 || !m_transactionFailure.isError())
        return false;
    if (error)
        *error = m_transactionFailure;
    return true;
}

void DbConnection::noteFailure(const DbError &failure)
{
    // Later errors are often mere consequences of the first, so the first is not overwritten.
    if (m_transactionDepth > 0 && !m_transactionFailure.isError())
        m_transactionFailure = failure;
}

bool DbConnection::copyTo(DbConnection &destination, DbError *error,
                          const std::function<bool()> &beforeCommit)
{
    if (inTransaction() || destination.inTransaction())
        return SetDbError(error, DbError::Other,
                          QStringLiteral("数据库正在执行另一项操作,现在不能复制。"));
    // Unless both sides are files, the qualified call bypasses the backend's override and runs the
    // base class version, which is not given beforeCommit.
    if (!canCopyFile() || !destination.canCopyFile())
        return m_backend->DbBackend::copyTo(*destination.m_backend, error);
    return m_backend->copyTo(*destination.m_backend, error, beforeCommit);
}

bool DbConnection::copyFileBytes(const QString &destination, DbError *error)
{
    return m_backend->copyFileBytes(destination, error);
}

bool DbConnection::checkIntegrity(DbError *error, bool quick)
{
    if (refuseWhileWaiting(error))
        return false;
    const Operation operation(this);
    return m_backend->checkIntegrity(error, quick);
}

// work may run several times, so anything it changes outside the database must bear repeating or
// be reset at its start.
bool DbConnection::transaction(const std::function<bool(DbError *)> &work, DbError *error)
{
    DbError local;
    DbError *err = error ? error : &local;
    *err = DbError();
    if (refused(Refusal::Writes, err) || refuseWhileWaiting(err))
        return false;
    // Spans every attempt, so the wait clock is not restarted between them.
    const Operation operation(this);
    // A nested call issues no BEGIN and leaves the depth at 1. Its failure is recorded, so the
    // outermost call rolls back even if the outer work ignores the false it gets.
    if (m_transactionDepth > 0) {
        if (refuseAfterFailure(err))
            return false;
        if (work(err))
            return true;
        // The outer transaction must not commit what is left.
        if (!m_transactionFailure.isError())
            m_transactionFailure =
                err->isError() ? *err : DbError{DbError::Other, QStringLiteral("操作没有完成。")};
        return false;
    }

    // A transaction that found the data busy runs again whole. On a file the
    // attempts share the one wait of this operation: those after it has run
    // out do not wait again, each goes through at once when the file is free
    // by then, or fails at once. A server reports a collision at once, and
    // the attempts pause a moment apart.
    for (int attempt = 1;; ++attempt) {
        *err = DbError();
        bool ok = m_backend->begin(err);
        if (ok) {
            m_transactionDepth = 1;
            m_transactionFailure = DbError();
            // Success needs both: work may return true although a statement inside it failed, and
            // then the kept failure forces the rollback and is reported if work set no error.
            ok = work(err) && !m_transactionFailure.isError();
            if (!ok && !err->isError())
                *err = m_transactionFailure;
            if (ok)
                ok = m_backend->commit(err);
            else
                m_backend->rollback();
            // Cleared before any new attempt; otherwise the old failure would outlive its
            // transaction, and inTransaction() would stay true.
            m_transactionDepth = 0;
            m_transactionFailure = DbError();
        }
        if (ok)
            return true;
        // Only Busy is worth repeating, whether it came from begin, work or commit. With three
        // attempts allowed, the first two go round again and the third returns its error.
        if (err->kind != DbError::Busy || attempt >= m_backend->transactionAttempts())
            return false;
        if (const int pause = m_backend->pauseBeforeAttempt(attempt); pause > 0)
            QThread::msleep(static_cast<unsigned long>(pause));
    }
}
