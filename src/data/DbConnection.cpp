#include "DbConnection.h"

#include "CellDecoder.h"
#include "Currency.h"
#include "PgBackend.h"
#include "ShopFiles.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <random>

namespace {

// A unique index or a check that refused a row, told by its columns: the
// engine says "UNIQUE constraint failed: tblBook.书籍类别, tblBook.书籍名称"
// or "CHECK constraint failed: 书籍数量".
QString constraintText(int resultCode, const QString &detail)
{
    const QString what = detail.section(QStringLiteral(": "), 1);
    QStringList columns;
    if (resultCode == SQLITE_CONSTRAINT_UNIQUE) {
        for (const QString &column : what.split(QStringLiteral(", ")))
            columns << QStringLiteral("“%1”").arg(column.section(u'.', -1));
        return QStringLiteral("已经有一行的%1与它相同,没有保存。").arg(columns.join(u'和'));
    }
    // A check of one column is reported by that column's name alone.
    const QString column = what.contains(u'"') ? what.section(u'"', 1, 1) : what;
    if (column.isEmpty() || column.contains(u' '))
        return QStringLiteral("有一个值不在允许的范围内,没有保存(%1)。").arg(what);
    return QStringLiteral("“%1”的值不在允许的范围内,没有保存。").arg(column);
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString engineMessage(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
}

// Why a file cannot be opened. Every message of the open path is written in
// openMessage, so that the reasons read alike and the engine's own text, when
// it adds anything, comes after the sentence as detail.
enum class OpenProblem {
    Missing,
    Folder,
    NoReadPermission,
    JetFile,
    NotOurs,
    ReadOnly,
    Exists,
    CannotCreate,
    Locked,
    ReadError,
    Damaged,
    Refused,
};

QString openMessage(OpenProblem problem, const QString &shown, const QString &detail = QString())
{
    switch (problem) {
    case OpenProblem::Missing:
        return QStringLiteral("找不到数据库文件 %1。").arg(shown);
    case OpenProblem::Folder:
        return QStringLiteral("%1 是一个文件夹,不是数据库文件。").arg(shown);
    case OpenProblem::NoReadPermission:
        return QStringLiteral("没有读取数据库文件 %1 的权限。").arg(shown);
    case OpenProblem::JetFile:
        return QStringLiteral("数据库文件 %1 是旧的 Access (Jet) 格式,本程序不能打开它。"
                              "请使用本程序格式的数据库文件。")
            .arg(shown);
    case OpenProblem::NotOurs:
        return QStringLiteral("文件 %1 不是本程序的数据库文件。").arg(shown);
    case OpenProblem::ReadOnly:
        return QStringLiteral("没有写入数据库文件 %1 的权限(文件是只读的),不能打开。").arg(shown);
    case OpenProblem::Exists:
        return QStringLiteral("文件 %1 已经存在,不会覆盖它。").arg(shown);
    case OpenProblem::CannotCreate:
        return QStringLiteral("无法建立数据库文件 %1(文件夹不存在或没有写入权限)。").arg(shown);
    case OpenProblem::Locked:
        return QStringLiteral("数据库文件 %1 被另一个程序锁定,现在不能打开。").arg(shown);
    case OpenProblem::ReadError:
        return QStringLiteral("读取数据库文件 %1 时出错,现在不能打开。这多半是磁盘或网络共享的问题:"
                              "请检查磁盘或网络连接,然后再试。")
            .arg(shown);
    case OpenProblem::Damaged:
        return QStringLiteral("数据库文件 %1 已经损坏,不能打开。").arg(shown);
    case OpenProblem::Refused:
        break;
    }
    const QString sentence = QStringLiteral("无法打开数据库文件 %1。").arg(shown);
    return detail.isEmpty() ? sentence : sentence + QStringLiteral("(详细信息:%1)").arg(detail);
}

// What the engine's result code at opening says about the file.
OpenProblem openProblemFor(int resultCode)
{
    switch (resultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return OpenProblem::Locked;
    case SQLITE_IOERR:
        return OpenProblem::ReadError;
    case SQLITE_CORRUPT:
        return OpenProblem::Damaged;
    case SQLITE_NOTADB:
        return OpenProblem::NotOurs;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return OpenProblem::ReadOnly;
    default:
        return OpenProblem::Refused;
    }
}

// Looks at the file before the engine touches it, so that nothing is written to
// a file that is not ours. Whether a database file is whole is for the engine
// to judge: only it takes the locks and rolls back an interrupted save, and
// until then the file may rightly be shorter than its header says.
bool checkExistingFile(const QString &path, bool forWriting, OpenProblem *problem)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *problem = OpenProblem::Missing;
        return false;
    }
    if (info.isDir()) {
        *problem = OpenProblem::Folder;
        return false;
    }
    // The permission bits count as well as access(): an administrator may read
    // and write any file, but a file marked read-only is meant to stay as it is.
    const QFile::Permissions permissions = info.permissions();
    QFile file(path);
    if (!(permissions & (QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther)) ||
        !file.open(QIODevice::ReadOnly)) {
        *problem = OpenProblem::NoReadPermission;
        return false;
    }
    const QByteArray header = file.read(100);
    file.close();

    if (header.size() >= 20 &&
        (header.mid(4, 15) == "Standard Jet DB" || header.mid(4, 15) == "Standard ACE DB")) {
        *problem = OpenProblem::JetFile;
        return false;
    }
    if (header.size() < 100 || !header.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
        *problem = OpenProblem::NotOurs;
        return false;
    }
    if (forWriting &&
        (!info.isWritable() ||
         !(permissions & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)))) {
        *problem = OpenProblem::ReadOnly;
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- DbStatement

DbStatement::DbStatement(DbConnection *connection, sqlite3_stmt *stmt, bool cached)
    : m_connection(connection)
    , m_stmt(stmt)
    , m_cached(cached)
{}

DbStatement::DbStatement(DbConnection *connection, Pg::Prepared *prepared)
    : m_connection(connection)
    , m_pg(prepared)
{}

DbStatement::DbStatement(DbStatement &&other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
    , m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_pg(std::exchange(other.m_pg, nullptr))
    , m_cached(other.m_cached)
{}

DbStatement &DbStatement::operator=(DbStatement &&other) noexcept
{
    if (this != &other) {
        release();
        m_connection = std::exchange(other.m_connection, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_pg = std::exchange(other.m_pg, nullptr);
        m_cached = other.m_cached;
    }
    return *this;
}

DbStatement::~DbStatement()
{
    release();
}

void DbStatement::release()
{
    if (m_pg) {
        if (m_connection && m_connection->m_server)
            m_connection->m_server->giveBack(m_pg);
        m_pg = nullptr;
        m_connection = nullptr;
        return;
    }
    if (!m_stmt)
        return;
    if (m_cached && m_connection) {
        m_connection->giveBack(m_stmt);
    } else {
        sqlite3_finalize(m_stmt);
    }
    m_stmt = nullptr;
    m_connection = nullptr;
}

bool DbConnection::storedText(const QVariant &value, QByteArray *text, DbError *error)
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return SetDbError(error, DbError::BadValue, QStringLiteral("日期不正确。"));
        *text = dt.toLocalTime().toString(Schema::DateTimeStorageFormat).toUtf8();
        return true;
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid())
            return SetDbError(error, DbError::BadValue, QStringLiteral("日期不正确。"));
        // As text: the start of some days is not midnight where the clock moves then.
        *text = (d.toString(u"yyyy-MM-dd") + QStringLiteral(" 00:00:00")).toUtf8();
        return true;
    }
    default: {
        const QString string = value.toString();
        // A lone half of a surrogate pair has no UTF-8 form; the conversion
        // would store a replacement in its place without a word.
        if (!string.isValidUtf16())
            return SetDbError(error, DbError::BadValue,
                              QStringLiteral("文字中有一个无法保存的字符(不成对的 UTF-16 "
                                             "代理码),没有保存。请删去这个字符再保存。"));
        *text = string.toUtf8();
        return true;
    }
    }
}

bool DbStatement::bind(const QVariantList &values, DbError *error)
{
    if (m_pg)
        return m_connection->m_server->bind(*m_pg, values, error);
    if (!m_stmt)
        return SetDbError(error, DbError::NotOpen, QStringLiteral("数据库没有打开。"));
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    if (expected != values.size())
        return SetDbError(error, DbError::Statement,
                          QStringLiteral("数据库语句需要 %1 个值,却给了 %2 个。")
                              .arg(expected)
                              .arg(values.size()));
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values[i];
        const int index = i + 1;
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(m_stmt, index);
        } else if (v.metaType() == QMetaType::fromType<Currency>()) {
            rc = sqlite3_bind_int64(m_stmt, index, v.value<Currency>().units());
        } else {
            switch (v.metaType().id()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(m_stmt, index, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
                rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
                break;
            case QMetaType::ULong:
            case QMetaType::ULongLong: {
                const qulonglong u = v.toULongLong();
                if (u > qulonglong(std::numeric_limits<qint64>::max()))
                    return SetDbError(error, DbError::BadValue,
                                      QStringLiteral("数值 %1 超出了数据库能保存的范围。").arg(u));
                rc = sqlite3_bind_int64(m_stmt, index, qint64(u));
                break;
            }
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), quint64(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            default: {
                QByteArray text;
                if (!DbConnection::storedText(v, &text, error))
                    return false;
                rc = sqlite3_bind_text64(m_stmt, index, text.constData(), quint64(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            return m_connection->failed(rc, error);
    }
    return true;
}

DbStatement::StepResult DbStatement::step(DbError *error)
{
    if (m_pg) {
        if (m_connection->refuseAfterFailure(error))
            return Failed;
        if (m_connection->refuseWhileWaiting(error))
            return Failed;
        DbError local;
        DbError *err = error ? error : &local;
        const DbConnection::Operation operation(m_connection);
        const int rc = m_connection->m_server->step(*m_pg, err, m_connection->inTransaction());
        if (rc < 0) {
            m_connection->noteFailure(*err);
            return Failed;
        }
        return rc > 0 ? Row : Done;
    }
    if (!m_stmt) {
        SetDbError(error, DbError::NotOpen, QStringLiteral("数据库没有打开。"));
        return Failed;
    }
    if (m_connection->refuseWhileWaiting(error) || m_connection->refuseAfterFailure(error))
        return Failed;
    const DbConnection::Operation operation(m_connection);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return Row;
    if (rc == SQLITE_DONE)
        return Done;
    // The statement's own result code names the cause; reset so that it holds no lock.
    m_connection->failed(rc, error, !sqlite3_stmt_readonly(m_stmt));
    sqlite3_reset(m_stmt);
    return Failed;
}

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
    if (m_pg)
        m_connection->m_server->reset(*m_pg);
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

int DbStatement::columnCount() const
{
    if (m_pg)
        return m_connection->m_server->columnCount(*m_pg);
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString DbStatement::columnName(int column) const
{
    if (m_pg)
        return m_connection->m_server->columnName(*m_pg, column);
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

QString DbStatement::tableName(int column) const
{
    if (m_pg)
        return m_connection->m_server->origin(*m_pg, column).table;
    return QString::fromUtf8(sqlite3_column_table_name(m_stmt, column));
}

QString DbStatement::originName(int column) const
{
    if (m_pg)
        return m_connection->m_server->origin(*m_pg, column).column;
    return QString::fromUtf8(sqlite3_column_origin_name(m_stmt, column));
}

QByteArray DbStatement::declaredType(int column) const
{
    if (m_pg)
        return m_connection->m_server->origin(*m_pg, column).type;
    return QByteArray(sqlite3_column_decltype(m_stmt, column));
}

DbCell DbStatement::cell(int column) const
{
    if (m_pg)
        return m_connection->m_server->cell(*m_pg, column);
    DbCell cell;
    cell.type = DbCell::Type(sqlite3_column_type(m_stmt, column));
    switch (cell.type) {
    case DbCell::Integer:
        cell.integer = sqlite3_column_int64(m_stmt, column);
        break;
    case DbCell::Float:
        cell.real = sqlite3_column_double(m_stmt, column);
        break;
    case DbCell::Text:
        cell.bytes =
            QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                           sqlite3_column_bytes(m_stmt, column));
        break;
    case DbCell::Blob:
        cell.bytes = QByteArrayView(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)),
                                    sqlite3_column_bytes(m_stmt, column));
        break;
    case DbCell::Null:
        break;
    }
    return cell;
}

QVariant DbStatement::rawValue(int column) const
{
    return CellDecoder().decode(FieldType::Unknown, cell(column));
}

// --------------------------------------------------------------- DbConnection

DbError DbConnection::checkFile(const QString &path)
{
    DbError error;
    OpenProblem problem = OpenProblem::Refused;
    if (!checkExistingFile(path, true, &problem))
        SetDbError(&error, DbError::CannotOpen, openMessage(problem, nativePath(path)));
    return error;
}

std::shared_ptr<DbConnection> DbConnection::open(const QString &path, OpenMode mode, DbError *error,
                                                 int busyTimeoutMs, WaitHandler waitHandler)
{
    const QString shown = nativePath(path);
    bool created = false;
    const auto refuse = [&](OpenProblem problem, const QString &detail = QString()) {
        // A file another program holds is busy, not broken: it can be tried again.
        SetDbError(error, problem == OpenProblem::Locked ? DbError::Busy : DbError::CannotOpen,
                   openMessage(problem, shown, detail));
        if (created)
            QFile::remove(path);
        return nullptr;
    };
    if (mode != OpenMode::Create) {
        OpenProblem problem = OpenProblem::Refused;
        if (!checkExistingFile(path, mode == OpenMode::Existing, &problem))
            return refuse(problem);
    } else if (QFileInfo::exists(path)) {
        return refuse(OpenProblem::Exists);
    } else {
        // Made here with the shop's permissions: the engine fills an empty file,
        // and gives its journal the permissions of the file.
        if (!CreateShopFile(path))
            return refuse(OpenProblem::CannotCreate);
        created = true;
    }

    std::shared_ptr<DbConnection> connection(new DbConnection);
    connection->m_path = path;
    connection->m_busyTimeoutMs = busyTimeoutMs;
    connection->m_waitHandler = std::move(waitHandler);
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    flags |= mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::Create)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray file = QDir::toNativeSeparators(path).toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &connection->m_db, flags, nullptr);
    if (rc != SQLITE_OK)
        return refuse(openProblemFor(rc), engineMessage(connection->m_db));
    sqlite3_extended_result_codes(connection->m_db, 1);
    sqlite3_busy_handler(connection->m_db, &DbConnection::onBusy, connection.get());

    // Reading the schema proves that the engine can read the file, and it is
    // where the engine rolls back a save that was interrupted; only then is
    // anything set that might write to it.
    int probe = SQLITE_OK;
    {
        const Operation operation(connection.get());
        probe = sqlite3_exec(connection->m_db, "SELECT count(*) FROM sqlite_master", nullptr,
                             nullptr, nullptr);
    }
    if (probe != SQLITE_OK)
        return refuse(openProblemFor(probe), engineMessage(connection->m_db));

    if (mode == OpenMode::ReadOnly) {
        if (error)
            *error = DbError();
        return connection;
    }

    // The file may sit on a network share, where WAL does not work and, once set,
    // it would stay in the file for every copy: always the rollback journal.
    DbError pragmaError;
    QString journal;
    {
        DbStatement mode = connection->prepare(QStringLiteral("PRAGMA journal_mode"), &pragmaError);
        if (mode.isValid() && mode.step(&pragmaError) == DbStatement::Row)
            journal = QString::fromUtf8(mode.cell(0).bytes).toLower();
    }
    if (journal == u"wal" || journal == u"off" || journal == u"memory")
        connection->exec(QStringLiteral("PRAGMA journal_mode=DELETE"), {}, &pragmaError);
    connection->exec(QStringLiteral("PRAGMA synchronous=FULL"), {}, &pragmaError);
    if (error)
        *error = DbError();
    return connection;
}

std::shared_ptr<DbConnection> DbConnection::openServer(const QString &target, DbError *error,
                                                       int busyTimeoutMs, WaitHandler waitHandler)
{
    std::unique_ptr<Pg::Backend> backend = Pg::Backend::connect(target, busyTimeoutMs, error);
    if (!backend)
        return nullptr;
    std::shared_ptr<DbConnection> connection(new DbConnection);
    connection->m_path = backend->shown();
    connection->m_busyTimeoutMs = busyTimeoutMs;
    connection->m_waitHandler = std::move(waitHandler);
    connection->m_server = std::move(backend);
    // While the server makes a statement wait, the wait handler is told as
    // for a busy file; the server's lock timeout ends the wait.
    DbConnection *raw = connection.get();
    connection->m_server->setPausing([raw] {
        raw->startWaiting();
        raw->tell(Wait::Pausing);
    });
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

DbConnection::~DbConnection()
{
    if (m_server) {
        m_server.reset();
        return;
    }
    for (CachedStatement &entry : m_cache)
        sqlite3_finalize(entry.stmt);
    m_cache.clear();
    if (m_db) {
        if (sqlite3_get_autocommit(m_db) == 0)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }
}

void DbConnection::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    if (m_server)
        m_server->setLockTimeout(milliseconds);
}

DbConnection::Operation::Operation(DbConnection *connection)
    : m_connection(connection)
{
    ++m_connection->m_operationDepth;
}

DbConnection::Operation::~Operation()
{
    if (--m_connection->m_operationDepth > 0 || !m_connection->m_waitClock.isValid())
        return;
    m_connection->m_waitClock.invalidate();
    if (m_connection->m_waitHandler)
        m_connection->m_waitHandler(Wait::Ended);
}

int DbConnection::onBusy(void *connection, int)
{
    return static_cast<DbConnection *>(connection)->waitWhileBusy() ? 1 : 0;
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
    const qint64 stepEnd = qMin<qint64>(m_waitClock.elapsed() + StepMs, m_busyTimeoutMs);
    tell(Wait::Pausing);
    const qint64 rest = stepEnd - m_waitClock.elapsed();
    if (rest > 0)
        QThread::msleep(static_cast<unsigned long>(rest));
    return true;
}

void DbConnection::startWaiting()
{
    if (m_waitClock.isValid())
        return;
    m_waitClock.start();
    tell(Wait::Started);
}

void DbConnection::tell(Wait wait)
{
    if (!m_waitHandler)
        return;
    m_inWaitHandler = true;
    m_waitHandler(wait);
    m_inWaitHandler = false;
}

bool DbConnection::waitExpired() const
{
    return m_waitClock.isValid() && m_waitClock.elapsed() >= m_busyTimeoutMs;
}

bool DbConnection::refuseWhileWaiting(DbError *error)
{
    if (!m_inWaitHandler)
        return false;
    if (error)
        *error = errorFor(SQLITE_BUSY);
    return true;
}

DbStatement DbConnection::prepare(const QString &sql, DbError *error)
{
    if (refuseWhileWaiting(error) || refuseAfterFailure(error))
        return DbStatement();
    if (m_server) {
        DbError local;
        DbError *err = error ? error : &local;
        Pg::Prepared *prepared = m_server->prepare(sql, err);
        if (!prepared)
            noteFailure(*err);
        return prepared ? DbStatement(this, prepared) : DbStatement();
    }
    // Compiling may read the schema, and so wait for the file.
    const Operation operation(this);
    for (auto entry = m_cache.begin(); entry != m_cache.end(); ++entry) {
        if (!entry->inUse && entry->sql == sql) {
            entry->inUse = true;
            sqlite3_stmt *stmt = entry->stmt;
            // The cache runs from the least recently used to the most recently used.
            std::rotate(entry, entry + 1, m_cache.end());
            return DbStatement(this, stmt, true);
        }
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) {
        failed(rc, error);
        return DbStatement();
    }
    if (!stmt) {
        SetDbError(error, DbError::Statement, QStringLiteral("数据库语句是空的。"));
        return DbStatement();
    }
    if (tail && QByteArrayView(tail).trimmed().size() > 0) {
        sqlite3_finalize(stmt);
        SetDbError(error, DbError::Statement, QStringLiteral("一次只能执行一条数据库语句。"));
        return DbStatement();
    }
    if (m_cache.size() >= CacheSize) {
        // Drop the least recently used statement that nobody is using.
        const auto unused = std::find_if(m_cache.begin(), m_cache.end(),
                                         [](const CachedStatement &e) { return !e.inUse; });
        if (unused == m_cache.end())
            return DbStatement(this, stmt, false);
        sqlite3_finalize(unused->stmt);
        m_cache.erase(unused);
    }
    m_cache.push_back({sql, stmt, true});
    return DbStatement(this, stmt, true);
}

bool DbConnection::isCached(const QString &sql) const
{
    return std::any_of(m_cache.begin(), m_cache.end(),
                       [&](const CachedStatement &e) { return e.sql == sql; });
}

void DbConnection::giveBack(sqlite3_stmt *stmt)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (CachedStatement &entry : m_cache) {
        if (entry.stmt == stmt) {
            entry.inUse = false;
            return;
        }
    }
    sqlite3_finalize(stmt);
}

bool DbConnection::exec(const QString &sql, const QVariantList &params, DbError *error,
                        qint64 *changes)
{
    DbStatement statement = prepare(sql, error);
    if (!statement.isValid() || !statement.bind(params, error) || !statement.run(error))
        return false;
    if (changes)
        *changes = this->changes();
    return true;
}

bool DbConnection::copyIntoServer(const QString &table, const QStringList &columns,
                                  const RowSource &next, DbError *error)
{
    if (!m_server)
        return SetDbError(error, DbError::Other, QStringLiteral("只有数据库服务器能成批写入。"));
    if (refuseWhileWaiting(error) || refuseAfterFailure(error))
        return false;
    DbError local;
    DbError *err = error ? error : &local;
    const Operation operation(this);
    if (m_server->copyIn(table, columns, next, err))
        return true;
    noteFailure(*err);
    return false;
}

qint64 DbConnection::lastInsertId() const
{
    return m_server ? m_server->lastInsertId() : sqlite3_last_insert_rowid(m_db);
}

qint64 DbConnection::changes() const
{
    return m_server ? m_server->changes() : sqlite3_changes64(m_db);
}

bool DbConnection::refuseAfterFailure(DbError *error) const
{
    if (m_transactionDepth == 0 || !m_transactionFailure.isError())
        return false;
    if (error) {
        *error = m_transactionFailure;
    }
    return true;
}

void DbConnection::noteFailure(const DbError &failure)
{
    if (m_transactionDepth > 0 && !m_transactionFailure.isError())
        m_transactionFailure = failure;
}

bool DbConnection::failed(int resultCode, DbError *error, bool saving)
{
    const DbError e = errorFor(resultCode, engineMessage(m_db), saving || m_transactionDepth > 0);
    noteFailure(e);
    if (error)
        *error = e;
    return false;
}

DbError DbConnection::constraintError(bool unique, const QString &detail)
{
    return DbError{
        DbError::BadValue,
        constraintText(unique ? SQLITE_CONSTRAINT_UNIQUE : SQLITE_CONSTRAINT_CHECK, detail)};
}

DbError DbConnection::errorFor(int resultCode, const QString &detail, bool saving) const
{
    const QString shown = nativePath(m_path);
    const QString suffix = detail.isEmpty() ? QString() : QStringLiteral("(%1)").arg(detail);
    // A failed save is undone whole by the engine: the person must know that
    // nothing of it is in the file.
    const QString end = saving ? QStringLiteral(",没有保存。") : QStringLiteral("。");
    DbError e;
    // The file the connection opened is no longer at its path: deleted, moved
    // or replaced while the program ran. The engine reports it as read-only,
    // which would send the person looking at permissions.
    if (resultCode == SQLITE_READONLY_DBMOVED) {
        e.kind = DbError::CannotOpen;
        e.message =
            QStringLiteral("数据库文件 %1 在程序运行时被删除、移走或换成了别的文件").arg(shown) +
            end + QStringLiteral("请把数据库文件放回原处后重新启动程序。");
        return e;
    }
    switch (resultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        e.kind = DbError::Busy;
        e.message = QStringLiteral("数据库文件 %1 正被另一个程序使用,请稍后再试。").arg(shown);
        break;
    case SQLITE_CONSTRAINT:
        if (resultCode == SQLITE_CONSTRAINT_UNIQUE || resultCode == SQLITE_CONSTRAINT_CHECK) {
            e.kind = DbError::BadValue;
            e.message = constraintText(resultCode, detail);
            break;
        }
        // The triggers that stand in for these rules in an upgraded file say
        // what the engine would have said.
        if (resultCode == SQLITE_CONSTRAINT_TRIGGER) {
            const bool unique = detail.startsWith(QStringLiteral("UNIQUE constraint failed"));
            e.kind = DbError::BadValue;
            e.message =
                constraintText(unique ? SQLITE_CONSTRAINT_UNIQUE : SQLITE_CONSTRAINT_CHECK, detail);
            break;
        }
        [[fallthrough]];
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        e.kind = DbError::BadValue;
        e.message = QStringLiteral("有一个值不能存入数据库的对应字段,没有保存%1。").arg(suffix);
        break;
    case SQLITE_FULL:
        e.kind = DbError::Full;
        e.message = QStringLiteral("磁盘或数据库文件 %1 已满,没有保存。").arg(shown);
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        e.kind = DbError::ReadOnly;
        e.message = QStringLiteral("没有写入数据库文件 %1 的权限,没有保存。").arg(shown);
        break;
    case SQLITE_CANTOPEN:
        e.kind = DbError::CannotOpen;
        e.message = QStringLiteral("无法打开数据库文件 %1").arg(shown) + end;
        break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        e.kind = DbError::Other;
        e.message = QStringLiteral("数据库文件 %1 已经损坏").arg(shown) + end;
        break;
    case SQLITE_IOERR:
        // The engine's text says no more than "disk I/O error"; which way failed does.
        e.kind = DbError::Other;
        e.message = (resultCode == SQLITE_IOERR_READ || resultCode == SQLITE_IOERR_SHORT_READ
                         ? QStringLiteral("读取数据库文件 %1 时出错(磁盘或网络共享没有正常响应)")
                         : QStringLiteral("写入数据库文件 %1 时出错(磁盘或网络共享没有正常响应)"))
                        .arg(shown) +
                    end;
        break;
    case SQLITE_ERROR:
    case SQLITE_MISUSE:
        e.kind = DbError::Statement;
        e.message = QStringLiteral("数据库语句出错%1。").arg(suffix);
        break;
    default:
        e.kind = DbError::Other;
        e.message = QStringLiteral("数据库出错%1。").arg(suffix);
        break;
    }
    return e;
}

bool DbConnection::copyTo(DbConnection &destination, DbError *error)
{
    if (inTransaction() || destination.inTransaction())
        return SetDbError(error, DbError::Other,
                          QStringLiteral("数据库正在执行另一项操作,现在不能复制。"));
    if (m_server || destination.m_server)
        return SetDbError(error, DbError::Other,
                          QStringLiteral("服务器上的数据库由服务器自己备份,不能这样复制。"));
    sqlite3_backup *backup = sqlite3_backup_init(destination.m_db, "main", m_db, "main");
    if (!backup)
        return destination.failed(sqlite3_extended_errcode(destination.m_db), error);
    // One step holds the source's read lock for the whole copy, so the copy is
    // one consistent state even while other copies write. A step that found
    // either file busy is tried again until the busy timeout has passed.
    QElapsedTimer waited;
    waited.start();
    int rc = SQLITE_OK;
    for (;;) {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
            break;
        if (waited.elapsed() >= qMax(m_busyTimeoutMs, destination.m_busyTimeoutMs))
            break;
        sqlite3_sleep(50);
    }
    const int finish = sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE)
        rc = finish;
    if (rc != SQLITE_OK) {
        if (error)
            *error = destination.errorFor(rc, engineMessage(destination.m_db), true);
        return false;
    }
    return true;
}

bool DbConnection::checkIntegrity(DbError *error, bool quick)
{
    // The server keeps its own data whole.
    if (m_server)
        return true;
    DbStatement check = prepare(quick ? QStringLiteral("PRAGMA quick_check")
                                      : QStringLiteral("PRAGMA integrity_check"),
                                error);
    if (!check.isValid())
        return false;
    QStringList problems;
    for (;;) {
        const DbStatement::StepResult step = check.step(error);
        if (step == DbStatement::Failed)
            return false;
        if (step == DbStatement::Done)
            break;
        const QString line = QString::fromUtf8(check.cell(0).bytes);
        if (line != u"ok")
            problems << line;
    }
    if (problems.isEmpty())
        return true;
    return SetDbError(
        error, DbError::Other,
        QStringLiteral("数据库文件 %1 已损坏(%2)。").arg(nativePath(m_path), problems.first()));
}

bool DbConnection::transaction(const std::function<bool(DbError *)> &work, DbError *error)
{
    DbError local;
    DbError *err = error ? error : &local;
    *err = DbError();
    if (refuseWhileWaiting(err))
        return false;
    const Operation operation(this);
    if (m_server && m_transactionDepth == 0)
        return serverTransaction(work, err);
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

    for (int attempt = 1;; ++attempt) {
        *err = DbError();
        const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        bool ok = rc == SQLITE_OK;
        if (!ok) {
            failed(rc, err, true);
        } else {
            m_transactionDepth = 1;
            m_transactionFailure = DbError();
            ok = work(err) && !m_transactionFailure.isError();
            if (!ok && !err->isError())
                *err = m_transactionFailure;
            if (ok) {
                const int commit = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
                if (commit != SQLITE_OK) {
                    ok = false;
                    *err = errorFor(commit, engineMessage(m_db), true);
                }
            }
            // The engine may already have rolled back by itself (a full disk, an I/O error).
            if (!ok && sqlite3_get_autocommit(m_db) == 0)
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            m_transactionDepth = 0;
            m_transactionFailure = DbError();
        }
        if (ok)
            return true;
        // Attempts after the wait has run out do not wait again: each goes
        // through at once when the file is free by then, or fails at once.
        if (err->kind != DbError::Busy || attempt >= TransactionAttempts)
            return false;
    }
}

bool DbConnection::serverTransaction(const std::function<bool(DbError *)> &work, DbError *err)
{
    // Serializable: a sale's reads and writes see one state, and a transaction
    // that another one overtook fails at once and runs again whole. One whose
    // connection was lost fails, with nothing of it kept; the person does it
    // again, from its start, on the connection the next statement makes.
    std::minstd_rand jitter(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
        *err = DbError();
        bool ok = m_server->begin(err);
        if (ok) {
            m_transactionDepth = 1;
            m_transactionFailure = DbError();
            ok = work(err) && !m_transactionFailure.isError();
            if (!ok && !err->isError())
                *err = m_transactionFailure;
            if (ok)
                ok = m_server->commit(err);
            else
                m_server->rollback();
            m_transactionDepth = 0;
            m_transactionFailure = DbError();
        }
        if (ok)
            return true;
        if (err->kind != DbError::Busy || attempt >= ServerTransactionAttempts)
            return false;
        // Two copies that collided wait a moment apart before they try again.
        QThread::msleep(static_cast<unsigned long>(1 + jitter() % (5 * attempt)));
    }
}
