#include "PgBackend.h"

#include "Currency.h"
#include "Schema.h"
#include "SecretText.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QThread>

#include <QElapsedTimer>

#include <algorithm>

#include <libpq-fe.h>

#include <utility>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/select.h>
#include <sys/socket.h>
#endif

namespace {

// The server's numbers of the built-in types the cells need.
constexpr Oid BoolOid = 16;
constexpr Oid ByteaOid = 17;
constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;
constexpr Oid NumericOid = 1700;

QString bareName(QStringView inside)
{
    return u'"' + inside.toString().toLower() + u'"';
}

} // namespace

PgBackend::~PgBackend()
{
    dropCache();
    closeConnection();
}

void PgBackend::closeConnection()
{
    if (!m_conn)
        return;
    {
        const std::lock_guard<std::mutex> guard(m_socketGuard);
        m_socket = -1;
    }
    PQfinish(m_conn);
    m_conn = nullptr;
}

void PgBackend::cutOff()
{
    const std::lock_guard<std::mutex> guard(m_socketGuard);
    m_cut = true;
    if (m_socket < 0)
        return;
#ifdef Q_OS_WIN
    shutdown(SOCKET(m_socket), SD_BOTH);
#else
    shutdown(m_socket, SHUT_RDWR);
#endif
}

std::unique_ptr<PgBackend> PgBackend::connect(const QString &target, int lockTimeoutMs,
                                              int timeoutSeconds, Pausing pausing, DbError *error)
{
    std::unique_ptr<PgBackend> backend(new PgBackend);
    backend->m_target = target;
    backend->m_lockTimeoutMs = lockTimeoutMs;
    backend->m_timeoutSeconds = qMax(1, timeoutSeconds);
    backend->m_pausing = std::move(pausing);
    // What the person sees names the server, never a password.
    backend->m_shown = MaskPasswords(target);
    if (!backend->reconnect(error))
        return nullptr;
    return backend;
}

bool PgBackend::reconnect(DbError *error)
{
    forgetConnection();
    closeConnection();
    // A cut from now on is about this connection.
    m_cut = false;
    // A name without "=" is a service of the service file.
    const QString conninfo = m_target.contains(u'=') || m_target.contains(u"://")
                                 ? m_target
                                 : QStringLiteral("service=") + m_target;
    const QByteArray info = conninfo.toUtf8();
    // Every wait for a server that does not answer ends within the timeout:
    // the connect (libpq waits at least two seconds), data sent and never
    // acknowledged, and a silent server under an idle or waiting connection,
    // which the keepalives find: the first probe after a third of the
    // timeout, then one every third, the connection given up when they have
    // gone unanswered for the rest of it. These come after the target's own
    // settings and so take their place. A server on this machine's socket
    // needs none.
    const int timeout = m_timeoutSeconds;
    const int probe = qMax(1, timeout / 3);
    const QByteArray seconds = QByteArray::number(timeout);
    const QByteArray userTimeout = QByteArray::number(timeout * 1000);
    const QByteArray probeSeconds = QByteArray::number(probe);
    const QByteArray probes = QByteArray::number(qMax(1, (timeout - probe) / probe));
    const char *keys[] = {
        "dbname",     "client_encoding", "connect_timeout",     "tcp_user_timeout",
        "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
        nullptr};
    const char *values[] = {info.constData(),
                            "UTF8",
                            seconds.constData(),
                            userTimeout.constData(),
                            "1",
                            probeSeconds.constData(),
                            probeSeconds.constData(),
                            probes.constData(),
                            nullptr};
    PGconn *made = PQconnectdbParams(keys, values, 1);
    {
        const std::lock_guard<std::mutex> guard(m_socketGuard);
        m_conn = made;
        if (PQstatus(m_conn) == CONNECTION_OK && !m_cut)
            m_socket = PQsocket(m_conn);
    }
    if (PQstatus(m_conn) == CONNECTION_OK && m_cut) {
        // Cut while it was being made: the server is taken for gone.
        closeConnection();
        return SetDbError(error, DbError::Unreachable,
                          QStringLiteral("无法连接数据库服务器 %1(服务器没有运行,或者网络不通)。"
                                         "请检查服务器和网络,然后再试。")
                              .arg(m_shown));
    }
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // libpq may quote a part of the string it could not read.
        const QString detail =
            MaskPasswordOf(m_target, QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        const bool login = PQconnectionNeedsPassword(m_conn) ||
                           detail.contains(QStringLiteral("authentication")) ||
                           detail.contains(QStringLiteral("password")) ||
                           (detail.contains(QStringLiteral("role")) &&
                            detail.contains(QStringLiteral("does not exist")));
        const bool noDatabase = detail.contains(QStringLiteral("database")) &&
                                detail.contains(QStringLiteral("does not exist"));
        QString message;
        if (login)
            message =
                QStringLiteral("数据库服务器 %1 拒绝了登录(用户名或密码不对,或者没有这个用户)。"
                               "请检查口令文件或服务文件里的设置。")
                    .arg(m_shown);
        else if (noDatabase)
            message = QStringLiteral("数据库服务器 %1 上没有这个数据库。").arg(m_shown);
        else
            message = QStringLiteral("无法连接数据库服务器 %1(服务器没有运行,或者网络不通)。"
                                     "请检查服务器和网络,然后再试。")
                          .arg(m_shown);
        // A refused login or a missing database will not mend itself; a
        // server that does not answer may come back.
        SetDbError(error, login || noDatabase ? DbError::CannotOpen : DbError::Unreachable,
                   message + QStringLiteral("(详细信息:%1)").arg(detail));
        closeConnection();
        return false;
    }
    PQsetNoticeProcessor(
        m_conn, [](void *, const char *) {}, nullptr);
    DbError ignored;
    command("SET DateStyle = ISO, YMD", &ignored, false);
    setLockTimeout(m_lockTimeoutMs);
    loadCatalog();
    return true;
}

void PgBackend::setLockTimeout(int milliseconds)
{
    m_lockTimeoutMs = milliseconds;
    if (!m_conn)
        return;
    DbError ignored;
    // No wait at all is the engine's "do not wait": a lock timeout of 1 ms.
    const QByteArray sql = "SET lock_timeout = " + QByteArray::number(qMax(1, milliseconds));
    command(sql.constData(), &ignored, false);
}

void PgBackend::loadCatalog()
{
    m_tables.clear();
    m_columns.clear();
    PGresult *res =
        PQexec(m_conn, "SELECT c.oid, c.relname, a.attnum, a.attname, "
                       "format_type(a.atttypid, a.atttypmod) "
                       "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                       "WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r' "
                       "AND a.attnum > 0 AND NOT a.attisdropped");
    if (PQresultStatus(res) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(res); ++r) {
            const Oid oid = Oid(std::strtoul(PQgetvalue(res, r, 0), nullptr, 10));
            const QString rel = QString::fromUtf8(PQgetvalue(res, r, 1));
            const Schema::Table *known = Schema::table(rel);
            const QString table = known ? known->name : rel;
            m_tables.insert(oid);
            DbColumnOrigin origin;
            origin.table = table;
            origin.column = QString::fromUtf8(PQgetvalue(res, r, 3));
            if (known) {
                for (const Schema::Column &c : known->columns) {
                    if (c.name.compare(origin.column, Qt::CaseInsensitive) == 0)
                        origin.column = c.name;
                }
            }
            origin.type = QByteArray(PQgetvalue(res, r, 4));
            const quint64 attnum = std::strtoul(PQgetvalue(res, r, 2), nullptr, 10);
            m_columns.insert(quint64(oid) << 16 | attnum, origin);
        }
    }
    PQclear(res);
}

void PgStatement::clearResults()
{
    PQclear(description);
    description = nullptr;
    PQclear(result);
    result = nullptr;
    for (PGresult *queuedRow : queued)
        PQclear(queuedRow);
    queued.clear();
}

void PgBackend::dropCache()
{
    m_streaming = nullptr;
    for (const auto &entry : m_cache)
        entry->clearResults();
    m_cache.clear();
}

void PgBackend::forgetConnection()
{
    // A query whose rows were coming keeps the rows that came; the rest are lost.
    if (PgStatement *cut = std::exchange(m_streaming, nullptr))
        cut->cutOff = true;
    for (auto entry = m_cache.begin(); entry != m_cache.end();) {
        if ((*entry)->inUse) {
            (*entry)->lost = true;
            ++entry;
        } else {
            (*entry)->clearResults();
            entry = m_cache.erase(entry);
        }
    }
}

bool PgBackend::connectionLost() const
{
    return !m_conn || m_cut || PQstatus(m_conn) != CONNECTION_OK;
}

bool PgBackend::ensureConnected(DbError *error)
{
    if (!connectionLost())
        return true;
    // Inside a transaction the rest of its work would run on its own on a
    // new connection, each statement kept by itself.
    if (m_inTransaction) {
        if (error)
            *error = lostConnection(true);
        return false;
    }
    // Between transactions a lost connection is made again for the next
    // statement, so the screens work again as soon as the server is back.
    return reconnect(error);
}

bool PgBackend::begin(DbError *error)
{
    if (!ensureConnected(error))
        return false;
    settle();
    m_inTransaction = true;
    m_transactionId.clear();
    PGresult *res = PQexec(m_conn, "BEGIN ISOLATION LEVEL SERIALIZABLE");
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok && error)
        *error = errorFor(res, true);
    PQclear(res);
    if (!ok)
        rollback();
    return ok;
}

void PgBackend::rollback()
{
    const bool open = m_inTransaction;
    m_inTransaction = false;
    m_transactionId.clear();
    if (!open || connectionLost())
        return;
    settle();
    PQclear(PQexec(m_conn, "ROLLBACK"));
}

bool PgBackend::commit(DbError *error)
{
    if (!m_inTransaction)
        return SetDbError(error, DbError::Other, QStringLiteral("操作没有完成,没有保存。"));
    if (connectionLost()) {
        // The COMMIT never left: the server has dropped the transaction.
        if (error)
            *error = lostConnection(true);
        rollback();
        return false;
    }
    settle();
    // The transaction's identity, learned before the COMMIT leaves: a COMMIT
    // whose answer is lost is looked up by it. A transaction that wrote
    // nothing has none, and nothing to lose.
    PGresult *res = PQexec(m_conn, "SELECT txid_current_if_assigned()");
    if (PQresultStatus(res) != PGRES_TUPLES_OK || PQntuples(res) != 1) {
        if (error)
            *error = errorFor(res, true);
        PQclear(res);
        rollback();
        return false;
    }
    m_transactionId = PQgetisnull(res, 0, 0) ? QByteArray() : QByteArray(PQgetvalue(res, 0, 0));
    PQclear(res);
    res = PQexec(m_conn, "COMMIT");
    const ExecStatusType status = PQresultStatus(res);
    // A transaction the server had already failed answers a COMMIT with ROLLBACK.
    const bool committed = status == PGRES_COMMAND_OK && qstrcmp(PQcmdStatus(res), "COMMIT") == 0;
    const bool lost = !committed && connectionLost();
    if (!committed && !lost && error)
        *error = status == PGRES_COMMAND_OK
                     ? DbError{DbError::Other, QStringLiteral("操作没有完成,没有保存。")}
                     : errorFor(res, true);
    PQclear(res);
    if (committed || !lost) {
        m_inTransaction = false;
        m_transactionId.clear();
        return committed;
    }
    // The connection went while the COMMIT was under way: the server may or
    // may not have kept the transaction. Only the server can tell.
    m_inTransaction = false;
    if (m_transactionId.isEmpty()) {
        if (error)
            *error = lostConnection(true);
        return false;
    }
    switch (committedAfterLoss()) {
    case 1:
        m_transactionId.clear();
        return true;
    case 0:
        m_transactionId.clear();
        if (error)
            *error = lostConnection(true);
        return false;
    default:
        m_transactionId.clear();
        return SetDbError(
            error, DbError::Uncertain,
            QStringLiteral("保存时与数据库服务器 %1 的连接断开了,无法确定这次是否已经保存。"
                           "请在服务器恢复以后查看一下,再决定是否重做。")
                .arg(m_shown));
    }
}

int PgBackend::committedAfterLoss()
{
    // The old session may still be ending; until it has, the transaction is
    // in progress. Each try connects again if the connection is gone.
    const int bound = qMax(m_lockTimeoutMs, 1000);
    QElapsedTimer clock;
    clock.start();
    const char *values[] = {m_transactionId.constData()};
    for (;;) {
        DbError ignored;
        if (!connectionLost() || reconnect(&ignored)) {
            PGresult *res = PQexecParams(m_conn, "SELECT txid_status($1::bigint)", 1, nullptr,
                                         values, nullptr, nullptr, 0);
            const QByteArray answer = PQresultStatus(res) == PGRES_TUPLES_OK &&
                                              PQntuples(res) == 1 && !PQgetisnull(res, 0, 0)
                                          ? QByteArray(PQgetvalue(res, 0, 0))
                                          : QByteArray();
            PQclear(res);
            if (answer == "committed")
                return 1;
            if (answer == "aborted")
                return 0;
        }
        if (clock.elapsed() >= bound)
            return -1;
        if (m_pausing)
            m_pausing();
        QThread::msleep(5);
    }
}

DbBackendStatement *PgBackend::prepare(const QString &sql, DbError *error)
{
    if (!ensureConnected(error))
        return nullptr;
    for (auto entry = m_cache.begin(); entry != m_cache.end(); ++entry) {
        if (!(*entry)->inUse && (*entry)->sql == sql) {
            PgStatement *hit = entry->get();
            hit->inUse = true;
            // The cache runs from the least recently used to the most recently used.
            std::rotate(entry, entry + 1, m_cache.end());
            return hit;
        }
    }
    auto prepared = std::make_unique<PgStatement>(this);
    prepared->sql = sql;
    prepared->text = numberedPlaceholders(sql, &prepared->parameters);
    prepared->inserts = sql.trimmed().startsWith(QStringLiteral("insert"), Qt::CaseInsensitive);
    prepared->name = "v" + std::to_string(++m_nextName);
    if (!prepareOnServer(*prepared, error)) {
        prepared->clearResults();
        return nullptr;
    }
    if (m_cache.size() >= DbStatementCacheSize) {
        const auto unused =
            std::find_if(m_cache.begin(), m_cache.end(), [](const auto &e) { return !e->inUse; });
        if (unused != m_cache.end()) {
            const std::string drop = "DEALLOCATE " + (*unused)->name;
            PQclear(PQexec(m_conn, drop.c_str()));
            (*unused)->clearResults();
            m_cache.erase(unused);
        }
    }
    prepared->inUse = true;
    m_cache.push_back(std::move(prepared));
    return m_cache.back().get();
}

bool PgBackend::prepareOnServer(PgStatement &statement, DbError *error)
{
    settle();
    PGresult *res = PQprepare(m_conn, statement.name.c_str(), statement.text.constData(),
                              statement.parameters, nullptr);
    const bool prepared = PQresultStatus(res) == PGRES_COMMAND_OK;
    if (prepared) {
        PQclear(res);
        res = PQdescribePrepared(m_conn, statement.name.c_str());
    }
    if (PQresultStatus(res) != PGRES_COMMAND_OK) {
        if (error)
            *error = errorFor(res, false);
        PQclear(res);
        return false;
    }
    PQclear(statement.description);
    statement.description = res;
    statement.lost = false;
    // A result column of a table created since the connection was made.
    for (int c = 0; c < PQnfields(statement.description); ++c) {
        const Oid table = PQftable(statement.description, c);
        if (table != InvalidOid && !m_tables.contains(table)) {
            loadCatalog();
            break;
        }
    }
    return true;
}

void PgBackend::giveBack(DbBackendStatement *given)
{
    auto *statement = static_cast<PgStatement *>(given);
    reset(*statement);
    statement->inUse = false;
    // One prepared on a connection since lost is of no use to the cache.
    if (statement->lost) {
        const auto entry = std::find_if(m_cache.begin(), m_cache.end(), [statement](const auto &e) {
            return e.get() == statement;
        });
        statement->clearResults();
        m_cache.erase(entry);
    }
}

namespace {

enum class ValueKind { Null, Text, Bytes };

// A bound value as the server reads it: its text, or the raw bytes of a
// bytea. False, with the reason, for a value no column can take.
bool valueText(const QVariant &v, QByteArray *text, ValueKind *kind, DbError *error)
{
    *kind = ValueKind::Text;
    if (v.isNull()) {
        *kind = ValueKind::Null;
        return true;
    }
    if (v.metaType() == QMetaType::fromType<Currency>()) {
        *text = QByteArray::number(v.value<Currency>().units());
        return true;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        *text = v.toBool() ? "1" : "0";
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (v.toULongLong() > qulonglong(std::numeric_limits<qint64>::max()))
            return SetDbError(
                error, DbError::BadValue,
                QStringLiteral("数值 %1 超出了数据库能保存的范围。").arg(v.toULongLong()));
        *text = QByteArray::number(v.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        *text = QByteArray::number(v.toDouble(), 'g', 17);
        return true;
    case QMetaType::QByteArray:
        *text = v.toByteArray();
        *kind = ValueKind::Bytes;
        return true;
    default:
        return DbBackend::storedText(v, text, error);
    }
}

// One field of COPY's text format: \N for null, the backslash, tab, line
// feed and carriage return escaped, a bytea as \\x and its hex digits.
void appendCopyField(QByteArray *line, const QByteArray &text, ValueKind kind)
{
    if (kind == ValueKind::Null) {
        line->append("\\N");
        return;
    }
    if (kind == ValueKind::Bytes) {
        line->append("\\\\x");
        line->append(text.toHex());
        return;
    }
    for (const char c : text) {
        switch (c) {
        case '\\':
            line->append("\\\\");
            break;
        case '\t':
            line->append("\\t");
            break;
        case '\n':
            line->append("\\n");
            break;
        case '\r':
            line->append("\\r");
            break;
        default:
            line->append(c);
        }
    }
}

} // namespace

bool PgBackend::bind(PgStatement &statement, const QVariantList &values, DbError *error)
{
    reset(statement);
    if (statement.parameters != values.size())
        return SetDbError(error, DbError::Statement,
                          QStringLiteral("数据库语句需要 %1 个值,却给了 %2 个。")
                              .arg(statement.parameters)
                              .arg(values.size()));
    statement.values.assign(values.size(), QByteArray());
    statement.nulls.assign(values.size(), false);
    statement.binary.assign(values.size(), 0);
    for (int i = 0; i < values.size(); ++i) {
        ValueKind kind;
        if (!valueText(values[i], &statement.values[i], &kind, error))
            return false;
        statement.nulls[i] = kind == ValueKind::Null;
        statement.binary[i] = kind == ValueKind::Bytes ? 1 : 0;
    }
    return true;
}

bool PgBackend::copyIn(const QString &table, const QStringList &columns,
                       const std::function<int(QVariantList *)> &next, DbError *error)
{
    if (!ensureConnected(error))
        return false;
    settle();
    QStringList names;
    for (const QString &c : columns)
        names << bareName(c);
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN")
                               .arg(bareName(table), names.join(QStringLiteral(", ")))
                               .toUtf8();
    PGresult *res = PQexec(m_conn, sql.constData());
    if (PQresultStatus(res) != PGRES_COPY_IN) {
        *error = errorFor(res, true);
        PQclear(res);
        finishQuery();
        return false;
    }
    PQclear(res);
    // The rows go in pieces of some tens of kilobytes.
    constexpr qsizetype Piece = 64 * 1024;
    QByteArray buffer;
    QVariantList row;
    QByteArray text;
    DbError refused;
    int given = 0;
    bool sent = true;
    while (sent && (given = next(&row)) > 0) {
        for (qsizetype c = 0; c < row.size() && given > 0; ++c) {
            ValueKind kind;
            if (!valueText(row[c], &text, &kind, &refused))
                given = -1;
            else
                appendCopyField(&buffer, text, kind);
            buffer.append(c + 1 < row.size() ? '\t' : '\n');
        }
        if (given < 0)
            break;
        if (buffer.size() >= Piece) {
            sent = PQputCopyData(m_conn, buffer.constData(), int(buffer.size())) == 1;
            buffer.clear();
        }
    }
    if (sent && given == 0 && !buffer.isEmpty())
        sent = PQputCopyData(m_conn, buffer.constData(), int(buffer.size())) == 1;
    // A stream given up ends with an error, so the server keeps none of it.
    if (sent)
        sent = PQputCopyEnd(m_conn, given < 0 ? "the rows could not be read" : nullptr) == 1;
    res = PQgetResult(m_conn);
    const bool ok = sent && given == 0 && PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok) {
        if (refused.isError())
            *error = refused;
        else if (given >= 0)
            *error = errorFor(res, true);
    }
    PQclear(res);
    finishQuery();
    return ok;
}

DbBackendStatement::Step PgBackend::step(PgStatement &statement, DbError *error)
{
    if (!statement.executed) {
        settle();
        if (connectionLost())
            return fail(statement, nullptr, error);
        // Held while its connection was lost and another was made.
        if (statement.lost && !prepareOnServer(statement, error)) {
            reset(statement);
            return DbBackendStatement::Failed;
        }
        std::vector<const char *> pointers(statement.values.size());
        std::vector<int> lengths(statement.values.size());
        for (size_t i = 0; i < statement.values.size(); ++i) {
            pointers[i] = statement.nulls[i] ? nullptr : statement.values[i].constData();
            lengths[i] = int(statement.values[i].size());
        }
        statement.executed = true;
        statement.row = -1;
        if (!PQsendQueryPrepared(m_conn, statement.name.c_str(), int(pointers.size()),
                                 pointers.data(), lengths.data(), statement.binary.data(), 0))
            return fail(statement, nullptr, error);
        // The rows of a query come one at a time, so that a long list is never
        // held whole by libpq while the caller copies it.
        const bool rows = PQnfields(statement.description) > 0;
        if (statement.inserts)
            m_lastInsertId = -1; // asked of the server when wanted
        if (rows && PQsetSingleRowMode(m_conn)) {
            statement.streaming = true;
            m_streaming = &statement;
        } else {
            statement.result = awaitResult();
            finishQuery();
            const ExecStatusType status = PQresultStatus(statement.result);
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
                return fail(statement, statement.result, error);
            m_changes = std::strtoll(PQcmdTuples(statement.result), nullptr, 10);
        }
    }
    if (statement.streaming) {
        PQclear(statement.result);
        statement.result = nullptr;
        statement.row = -1;
        PGresult *next = nullptr;
        if (!statement.queued.empty()) {
            next = statement.queued.front();
            statement.queued.pop_front();
        } else if (m_streaming == &statement) {
            next = awaitResult();
        }
        const ExecStatusType status = PQresultStatus(next);
        if (status == PGRES_SINGLE_TUPLE) {
            statement.result = next;
            statement.row = 0;
            return DbBackendStatement::Row;
        }
        // The query's end (or its failure) is the last result it gives.
        if (m_streaming == &statement) {
            finishQuery();
            m_streaming = nullptr;
        }
        statement.streaming = false;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            return fail(statement, next, error);
        m_changes = std::strtoll(PQcmdTuples(next), nullptr, 10);
        PQclear(next);
        return DbBackendStatement::Done;
    }
    if (!statement.result)
        return DbBackendStatement::Done;
    ++statement.row;
    return statement.row < PQntuples(statement.result) ? DbBackendStatement::Row
                                                       : DbBackendStatement::Done;
}

DbBackendStatement::Step PgBackend::fail(PgStatement &statement, PGresult *result, DbError *error)
{
    const bool saving = m_inTransaction || !statement.sql.trimmed().startsWith(
                                               QStringLiteral("select"), Qt::CaseInsensitive);
    if (error)
        *error = statement.cutOff ? lostConnection(saving) : errorFor(result, saving);
    if (result != statement.result)
        PQclear(result);
    reset(statement);
    return DbBackendStatement::Failed;
}

PGresult *PgBackend::awaitResult()
{
    constexpr int StepMs = 20;
    QElapsedTimer clock;
    clock.start();
    const int socket = PQsocket(m_conn);
    // Reads from the socket only when no whole result is buffered yet: a query's
    // rows, read faster than they are taken, would otherwise pile up in
    // libpq's buffer.
    while (PQisBusy(m_conn) && PQconsumeInput(m_conn) && PQisBusy(m_conn)) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        timeval step{0, StepMs * 1000};
        select(socket + 1, &readable, nullptr, nullptr, &step);
        if (m_pausing && clock.elapsed() >= StepMs)
            m_pausing();
    }
    return PQgetResult(m_conn);
}

void PgBackend::finishQuery()
{
    // A query ends with a null result.
    while (PGresult *more = PQgetResult(m_conn))
        PQclear(more);
}

void PgBackend::settle()
{
    PgStatement *statement = std::exchange(m_streaming, nullptr);
    if (!statement)
        return;
    // Rarely needed: a caller that runs a statement while it still reads the
    // rows of another gets the rest of those rows held here.
    while (PGresult *next = awaitResult()) {
        statement->queued.push_back(next);
        if (PQresultStatus(next) != PGRES_SINGLE_TUPLE)
            break;
    }
    finishQuery();
    statement->cutOff = connectionLost();
}

void PgBackend::reset(PgStatement &statement)
{
    if (m_streaming == &statement) {
        // Rows nobody will read: the query runs to its end and they are let go.
        m_streaming = nullptr;
        while (PGresult *next = awaitResult())
            PQclear(next);
    }
    for (PGresult *row : statement.queued)
        PQclear(row);
    statement.queued.clear();
    statement.streaming = false;
    statement.cutOff = false;
    PQclear(statement.result);
    statement.result = nullptr;
    statement.executed = false;
    statement.row = -1;
}

// ---------------------------------------------------------------- PgStatement

PgStatement::~PgStatement()
{
    clearResults();
}

bool PgStatement::bind(const QVariantList &values, DbError *error)
{
    return m_backend->bind(*this, values, error);
}

DbBackendStatement::Step PgStatement::step(DbError *error)
{
    return m_backend->step(*this, error);
}

void PgStatement::reset()
{
    m_backend->reset(*this);
}

int PgStatement::columnCount() const
{
    return PQnfields(description);
}

QString PgStatement::columnName(int column) const
{
    return m_backend->columnName(*this, column);
}

DbColumnOrigin PgStatement::origin(int column) const
{
    return m_backend->origin(*this, column);
}

DbCell PgStatement::cell(int column) const
{
    return m_backend->cell(*this, column);
}

DbColumnOrigin PgBackend::origin(const PgStatement &statement, int column) const
{
    const Oid table = PQftable(statement.description, column);
    if (table == InvalidOid)
        return {};
    const int attnum = PQftablecol(statement.description, column);
    return m_columns.value(quint64(table) << 16 | quint64(attnum));
}

QString PgBackend::columnName(const PgStatement &statement, int column) const
{
    const QString name = QString::fromUtf8(PQfname(statement.description, column));
    // A column of a table keeps the schema's spelling unless the query named it anew.
    const DbColumnOrigin from = origin(statement, column);
    if (!from.column.isEmpty() && from.column.compare(name, Qt::CaseInsensitive) == 0)
        return from.column;
    return name;
}

DbCell PgBackend::cell(const PgStatement &statement, int column) const
{
    DbCell cell;
    PGresult *res = statement.result;
    if (!res || statement.row < 0 || PQgetisnull(res, statement.row, column))
        return cell;
    const char *value = PQgetvalue(res, statement.row, column);
    const int length = PQgetlength(res, statement.row, column);
    switch (PQftype(res, column)) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
        cell.type = DbCell::Integer;
        cell.integer = std::strtoll(value, nullptr, 10);
        break;
    case BoolOid:
        cell.type = DbCell::Integer;
        cell.integer = value[0] == 't' ? 1 : 0;
        break;
    case NumericOid: {
        // A sum of integers is numeric on the server: whole, it stays exact.
        char *end = nullptr;
        errno = 0;
        const long long whole = std::strtoll(value, &end, 10);
        if (end && *end == '\0' && errno == 0) {
            cell.type = DbCell::Integer;
            cell.integer = whole;
        } else {
            cell.type = DbCell::Float;
            cell.real = std::strtod(value, nullptr);
        }
        break;
    }
    case Float4Oid:
    case Float8Oid:
        cell.type = DbCell::Float;
        cell.real = std::strtod(value, nullptr);
        break;
    case ByteaOid: {
        size_t size = 0;
        unsigned char *bytes =
            PQunescapeBytea(reinterpret_cast<const unsigned char *>(value), &size);
        statement.blob = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        cell.type = DbCell::Blob;
        cell.bytes = QByteArrayView(statement.blob);
        break;
    }
    default:
        cell.type = DbCell::Text;
        cell.bytes = QByteArrayView(value, length);
        break;
    }
    return cell;
}

bool PgBackend::command(const char *sql, DbError *error, bool saving)
{
    if (!ensureConnected(error))
        return false;
    settle();
    PGresult *res = PQexec(m_conn, sql);
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok && error)
        *error = errorFor(res, saving);
    PQclear(res);
    return ok;
}

DbError PgBackend::lostConnection(bool saving) const
{
    return {DbError::Unreachable,
            QStringLiteral("与数据库服务器 %1 的连接断开了").arg(m_shown) +
                (saving ? QStringLiteral(",没有保存。") : QStringLiteral("。")) +
                QStringLiteral("服务器恢复以后请再试一次。")};
}

DbError PgBackend::errorFor(PGresult *result, bool saving) const
{
    DbError e;
    const QString end = saving ? QStringLiteral(",没有保存。") : QStringLiteral("。");
    if (connectionLost())
        return lostConnection(saving);
    const char *stateText = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray state(stateText ? stateText : "");
    const QString detail =
        QString::fromUtf8(result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr);
    const QString suffix = detail.isEmpty() ? QString() : QStringLiteral("(%1)").arg(detail);
    const QString constraint =
        QString::fromUtf8(result ? PQresultErrorField(result, PG_DIAG_CONSTRAINT_NAME) : nullptr);
    const QString table =
        QString::fromUtf8(result ? PQresultErrorField(result, PG_DIAG_TABLE_NAME) : nullptr);

    if (state == "40001" || state == "40P01" || state == "55P03" || state == "57014") {
        e.kind = DbError::Busy;
        e.message =
            QStringLiteral("数据库服务器 %1 上的数据正被另一个程序使用,请稍后再试。").arg(m_shown);
    } else if (state == "23505") {
        // "Key (书籍类别, 书籍名称)=(…) already exists."
        const QString key = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL));
        const QString inside = key.section(u'(', 1).section(u')', 0, 0);
        QStringList columns;
        for (const QString &c : inside.split(QStringLiteral(", ")))
            columns << table + u'.' + c.trimmed().remove(u'"');
        e = DbBackend::constraintError(true, QStringLiteral("UNIQUE constraint failed: ") +
                                                 columns.join(QStringLiteral(", ")));
    } else if (state == "23514") {
        // A check is named after its table and column: tblbook_书籍数量_check
        // (the name the schema gives it).
        QString column = constraint;
        if (column.startsWith(table + u'_'))
            column = column.mid(table.size() + 1);
        if (column.endsWith(QStringLiteral("_check")))
            column.chop(6);
        e = DbBackend::constraintError(false, QStringLiteral("CHECK constraint failed: ") + column);
    } else if (state.startsWith("22") || state.startsWith("23")) {
        e.kind = DbError::BadValue;
        e.message = QStringLiteral("有一个值不能存入数据库的对应字段,没有保存%1。").arg(suffix);
    } else if (state == "53100") {
        e.kind = DbError::Full;
        e.message = QStringLiteral("数据库服务器 %1 的磁盘已满,没有保存。").arg(m_shown);
    } else if (state == "42501" || state == "25006") {
        e.kind = DbError::ReadOnly;
        e.message =
            QStringLiteral("没有写入数据库服务器 %1 上这些数据的权限,没有保存。").arg(m_shown);
    } else if (state.startsWith("42")) {
        e.kind = DbError::Statement;
        e.message = QStringLiteral("数据库语句出错%1。").arg(suffix);
    } else if (state.startsWith("08") || state.startsWith("57") ||
               (state.isEmpty() && (!result || PQresultStatus(result) == PGRES_FATAL_ERROR))) {
        // A failure without a state is libpq's own: the server went away
        // (stopped hard, "server closed the connection unexpectedly") before
        // the connection has noticed that it is gone.
        e = lostConnection(saving);
    } else {
        e.kind = DbError::Other;
        e.message = QStringLiteral("数据库出错%1").arg(suffix) + end;
    }
    return e;
}

bool PgBackend::isCached(const QString &sql) const
{
    return std::any_of(m_cache.begin(), m_cache.end(),
                       [&](const auto &e) { return e->sql == sql; });
}

int PgBackend::pauseBeforeAttempt(int attempt)
{
    // Two copies that collided wait a moment apart before they try again.
    return int(1 + m_jitter() % unsigned(5 * attempt));
}

void PgBackend::setBusyTimeout(int milliseconds)
{
    setLockTimeout(milliseconds);
}

QString PgBackend::quotedName(const QString &name) const
{
    // The server's tables and columns were made with unquoted names, which
    // it folds to lower case (ASCII letters only).
    QString folded = name;
    for (QChar &c : folded) {
        if (c.unicode() < 128)
            c = c.toLower();
    }
    folded.replace(u'"', QStringLiteral("\"\""));
    return u'"' + folded + u'"';
}

QString PgBackend::exactComparison(const QString &column) const
{
    // Texts compare without regard to letter case on the server (citext);
    // as text the comparison is exact.
    return column + QStringLiteral("::text IS NOT DISTINCT FROM ?::text");
}

QString PgBackend::calendarDay(const QString &column) const
{
    return QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(column);
}

QByteArray PgBackend::numberedPlaceholders(const QString &sql, int *parameters)
{
    // The one thing of a statement the two engines spell differently at any
    // place in it: the server numbers its placeholders. Everything else of
    // the text goes as it was written; what differs beyond that is a hook of
    // the backend or a statement of its own. A "?" in a string literal ('…',
    // with '' inside), a quoted name ("…" or […]) or a comment (-- to the
    // end of the line, /* … */) is part of that text, not a placeholder.
    QString text;
    text.reserve(sql.size() + 8);
    int highest = 0;
    const qsizetype size = sql.size();
    qsizetype i = 0;
    const auto copyUntil = [&](qsizetype end) {
        text += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < size) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? u']' : c;
            qsizetype end = i + 1;
            for (;;) {
                end = sql.indexOf(close, end);
                if (end < 0) {
                    end = size;
                    break;
                }
                // A doubled quote stands for one inside the literal or name.
                if (close != u']' && end + 1 < size && sql[end + 1] == close) {
                    end += 2;
                    continue;
                }
                ++end;
                break;
            }
            copyUntil(end);
        } else if (c == u'-' && i + 1 < size && sql[i + 1] == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            copyUntil(end < 0 ? size : end);
        } else if (c == u'/' && i + 1 < size && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            copyUntil(end < 0 ? size : end + 2);
        } else if (c == u'?') {
            // ?NNN names its parameter; a plain ? is the one after the highest so far.
            qsizetype digits = i + 1;
            while (digits < size && sql[digits].unicode() >= u'0' && sql[digits].unicode() <= u'9')
                ++digits;
            int number = highest + 1;
            if (digits > i + 1)
                number = QStringView(sql).mid(i + 1, digits - i - 1).toInt();
            highest = qMax(highest, number);
            text += u'$' + QString::number(number);
            i = digits;
        } else {
            text += c;
            ++i;
        }
    }
    if (parameters)
        *parameters = highest;
    return text.toUtf8();
}

qint64 PgBackend::lastInsertId() const
{
    // The server tells the key of the row the last INSERT added (the value
    // its key's sequence gave last) only when asked: once per INSERT, by the
    // callers that want it.
    if (m_lastInsertId >= 0 || connectionLost())
        return qMax<qint64>(m_lastInsertId, 0);
    auto *self = const_cast<PgBackend *>(this);
    self->settle();
    PGresult *res = PQexec(m_conn, "SELECT lastval()");
    self->m_lastInsertId = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1
                               ? std::strtoll(PQgetvalue(res, 0, 0), nullptr, 10)
                               : 0;
    PQclear(res);
    return m_lastInsertId;
}
