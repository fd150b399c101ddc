#include "SqliteBackend.h"

#include "Currency.h"
#include "NameFold.h"
#include "Schema.h"
#include "ShopFiles.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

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

// ------------------------------------------------------------------ DbBackend

bool DbBackend::storedText(const QVariant &value, QByteArray *text, DbError *error)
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

DbError DbBackend::constraintError(bool unique, const QString &detail)
{
    return DbError{
        DbError::BadValue,
        constraintText(unique ? SQLITE_CONSTRAINT_UNIQUE : SQLITE_CONSTRAINT_CHECK, detail)};
}

bool DbBackend::copyIn(const QString &, const QStringList &, const RowSource &, DbError *error)
{
    return SetDbError(error, DbError::Other, QStringLiteral("只有数据库服务器能成批写入。"));
}

bool DbBackend::copyTo(DbBackend &, DbError *error, const std::function<bool()> &)
{
    return SetDbError(error, DbError::Other,
                      QStringLiteral("服务器上的数据库由服务器自己备份,不能这样复制。"));
}

bool DbBackend::copyFileBytes(const QString &, DbError *error)
{
    // Refused as a copy is.
    return DbBackend::copyTo(*this, error, {});
}

bool DbBackend::checkIntegrity(DbError *, bool)
{
    // A server keeps its own data whole.
    return true;
}

// ------------------------------------------------------------ SqliteStatement

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

bool SqliteStatement::bind(const QVariantList &values, DbError *error)
{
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
                if (!DbBackend::storedText(v, &text, error))
                    return false;
                rc = sqlite3_bind_text64(m_stmt, index, text.constData(), quint64(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) {
            if (error)
                *error = m_backend->failure(rc);
            return false;
        }
    }
    return true;
}

DbBackendStatement::Step SqliteStatement::step(DbError *error)
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return Row;
    if (rc == SQLITE_DONE)
        return Done;
    // The statement's own result code names the cause; reset so that it holds no lock.
    if (error)
        *error = m_backend->failure(rc, !sqlite3_stmt_readonly(m_stmt));
    sqlite3_reset(m_stmt);
    return Failed;
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

DbColumnOrigin SqliteStatement::origin(int column) const
{
    return {QString::fromUtf8(sqlite3_column_table_name(m_stmt, column)),
            QString::fromUtf8(sqlite3_column_origin_name(m_stmt, column)),
            QByteArray(sqlite3_column_decltype(m_stmt, column))};
}

DbCell SqliteStatement::cell(int column) const
{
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

// -------------------------------------------------------------- SqliteBackend

DbError SqliteBackend::checkFile(const QString &path)
{
    DbError error;
    OpenProblem problem = OpenProblem::Refused;
    if (!checkExistingFile(path, true, &problem))
        SetDbError(&error, DbError::CannotOpen, openMessage(problem, nativePath(path)));
    return error;
}

namespace {

// vellomar_fold(text): the text under FoldCase; null stays null.
void foldFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const QByteArray folded =
        FoldCase(QString::fromUtf8(text, sqlite3_value_bytes(arguments[0]))).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

} // namespace

std::unique_ptr<SqliteBackend> SqliteBackend::open(const QString &path, DbOpenMode mode,
                                                   Pausing pausing, DbError *error)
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
    if (mode != DbOpenMode::Create) {
        OpenProblem problem = OpenProblem::Refused;
        if (!checkExistingFile(path, mode == DbOpenMode::Existing, &problem))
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

    std::unique_ptr<SqliteBackend> backend(new SqliteBackend);
    backend->m_path = path;
    backend->m_pausing = std::move(pausing);
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    flags |= mode == DbOpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode == DbOpenMode::Create)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray file = QDir::toNativeSeparators(path).toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &backend->m_db, flags, nullptr);
    if (rc != SQLITE_OK)
        return refuse(openProblemFor(rc), engineMessage(backend->m_db));
    sqlite3_extended_result_codes(backend->m_db, 1);
    sqlite3_busy_handler(backend->m_db, &SqliteBackend::onBusy, backend.get());
    // For the look-ups by name alone: the engine refuses it in the schema, so
    // no index or view of the file can come to need it.
    sqlite3_create_function_v2(backend->m_db, FoldFunction, 1,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                               &foldFunction, nullptr, nullptr, nullptr);

    // Reading the schema proves that the engine can read the file, and it is
    // where the engine rolls back a save that was interrupted; only then is
    // anything set that might write to it.
    const int probe = sqlite3_exec(backend->m_db, "SELECT count(*) FROM sqlite_master", nullptr,
                                   nullptr, nullptr);
    if (probe != SQLITE_OK)
        return refuse(openProblemFor(probe), engineMessage(backend->m_db));

    if (mode == DbOpenMode::ReadOnly) {
        if (error)
            *error = DbError();
        return backend;
    }

    // The file may sit on a network share, where WAL does not work and, once set,
    // it would stay in the file for every copy: always the rollback journal.
    QByteArray journal;
    sqlite3_exec(
        backend->m_db, "PRAGMA journal_mode",
        [](void *out, int, char **values, char **) {
            *static_cast<QByteArray *>(out) = QByteArray(values[0] ? values[0] : "").toLower();
            return 0;
        },
        &journal, nullptr);
    if (journal == "wal" || journal == "off" || journal == "memory")
        sqlite3_exec(backend->m_db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_exec(backend->m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (error)
        *error = DbError();
    return backend;
}

SqliteBackend::~SqliteBackend()
{
    m_cache.clear();
    if (m_db) {
        if (sqlite3_get_autocommit(m_db) == 0)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }
}

QString SqliteBackend::shown() const
{
    return m_path;
}

int SqliteBackend::onBusy(void *backend, int)
{
    const SqliteBackend *self = static_cast<SqliteBackend *>(backend);
    return self->m_pausing && self->m_pausing() ? 1 : 0;
}

DbBackendStatement *SqliteBackend::prepare(const QString &sql, DbError *error)
{
    for (auto entry = m_cache.begin(); entry != m_cache.end(); ++entry) {
        if (!(*entry)->m_inUse && (*entry)->m_sql == sql) {
            SqliteStatement *hit = entry->get();
            hit->m_inUse = true;
            // The cache runs from the least recently used to the most recently used.
            std::rotate(entry, entry + 1, m_cache.end());
            return hit;
        }
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) {
        if (error)
            *error = failure(rc);
        return nullptr;
    }
    if (!stmt) {
        SetDbError(error, DbError::Statement, QStringLiteral("数据库语句是空的。"));
        return nullptr;
    }
    if (tail && QByteArrayView(tail).trimmed().size() > 0) {
        sqlite3_finalize(stmt);
        SetDbError(error, DbError::Statement, QStringLiteral("一次只能执行一条数据库语句。"));
        return nullptr;
    }
    auto statement = std::make_unique<SqliteStatement>(this, sql, stmt);
    if (m_cache.size() >= size_t(DbStatementCacheSize)) {
        // Drop the least recently used statement that nobody is using.
        const auto unused =
            std::find_if(m_cache.begin(), m_cache.end(), [](const auto &e) { return !e->m_inUse; });
        if (unused == m_cache.end())
            return statement.release(); // not kept: let go when given back
        m_cache.erase(unused);
    }
    m_cache.push_back(std::move(statement));
    return m_cache.back().get();
}

void SqliteBackend::giveBack(DbBackendStatement *given)
{
    auto *statement = static_cast<SqliteStatement *>(given);
    statement->reset();
    const auto entry = std::find_if(m_cache.begin(), m_cache.end(),
                                    [statement](const auto &e) { return e.get() == statement; });
    if (entry != m_cache.end())
        statement->m_inUse = false;
    else
        delete statement;
}

bool SqliteBackend::isCached(const QString &sql) const
{
    return std::any_of(m_cache.begin(), m_cache.end(),
                       [&](const auto &e) { return e->m_sql == sql; });
}

qint64 SqliteBackend::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

qint64 SqliteBackend::changes() const
{
    return sqlite3_changes64(m_db);
}

DbError SqliteBackend::failure(int resultCode, bool saving) const
{
    return errorFor(resultCode, engineMessage(m_db), saving || m_inTransaction);
}

bool SqliteBackend::begin(DbError *error)
{
    // Deferred, a transaction that read first fails at its first write when
    // another copy wrote meanwhile, whatever the wait; immediate, it waits
    // for the write lock at its start.
    const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = failure(rc, true);
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool SqliteBackend::commit(DbError *error)
{
    const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = errorFor(rc, engineMessage(m_db), true);
        rollback();
        return false;
    }
    m_inTransaction = false;
    return true;
}

void SqliteBackend::rollback()
{
    m_inTransaction = false;
    // The engine may already have rolled back by itself (a full disk, an I/O error).
    if (sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

int SqliteBackend::transactionAttempts() const
{
    return 3;
}

int SqliteBackend::pauseBeforeAttempt(int)
{
    // The busy handler has waited already; the attempts share its one wait.
    return 0;
}

void SqliteBackend::setBusyTimeout(int milliseconds)
{
    // The connection's wait clock bounds the busy handler's wait.
    m_busyTimeoutMs = milliseconds;
}

QString SqliteBackend::quotedName(const QString &name) const
{
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

QString SqliteBackend::exactComparison(const QString &column) const
{
    return column + QStringLiteral(" IS ? COLLATE BINARY");
}

QString SqliteBackend::calendarDay(const QString &column) const
{
    // A date is stored as its text 'yyyy-MM-dd HH:mm:ss'.
    return QStringLiteral("substr(%1, 1, 10)").arg(column);
}

DbError SqliteBackend::errorFor(int resultCode, const QString &detail, bool saving) const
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

bool SqliteBackend::copyTo(DbBackend &to, DbError *error, const std::function<bool()> &beforeCommit)
{
    auto &destination = static_cast<SqliteBackend &>(to);
    sqlite3_backup *backup = sqlite3_backup_init(destination.m_db, "main", m_db, "main");
    if (!backup) {
        if (error)
            *error = destination.failure(sqlite3_extended_errcode(destination.m_db));
        return false;
    }
    // One step holds the source's read lock for the whole copy, so the copy is
    // one consistent state even while other copies write. A step that found
    // either file busy is tried again until the busy timeout has passed.
    QElapsedTimer waited;
    waited.start();
    const auto step = [&](int pages) {
        for (;;) {
            const int rc = sqlite3_backup_step(backup, pages);
            if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
                return rc;
            if (waited.elapsed() >= qMax(m_busyTimeoutMs, destination.m_busyTimeoutMs))
                return rc;
            sqlite3_sleep(50);
        }
    };
    int rc = SQLITE_OK;
    if (beforeCommit) {
        // All pages but the last in one step (the destination keeps its write
        // lock between steps), then beforeCommit, then the last page, whose
        // step commits. Meant for a source nobody writes to meanwhile.
        rc = step(0);
        const int left = sqlite3_backup_remaining(backup);
        if (rc == SQLITE_OK && left > 1)
            rc = step(left - 1);
        if (rc == SQLITE_OK && !beforeCommit()) {
            // Unfinished, the copy leaves destination as it was.
            sqlite3_backup_finish(backup);
            return SetDbError(error, DbError::Other,
                              QStringLiteral("复制在写完之前停下了,没有改动。"));
        }
    }
    if (rc == SQLITE_OK)
        rc = step(-1);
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

bool SqliteBackend::copyFileBytes(const QString &destination, DbError *error)
{
    // Through the engine's own handle of the file: closing a second handle
    // of it would let go of every lock this process holds on the file.
    sqlite3_file *file = nullptr;
    int rc = sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    sqlite3_int64 size = 0;
    if (rc == SQLITE_OK && (!file || !file->pMethods))
        rc = SQLITE_MISUSE;
    if (rc == SQLITE_OK)
        rc = file->pMethods->xFileSize(file, &size);
    if (rc != SQLITE_OK) {
        if (error)
            *error = errorFor(rc, engineMessage(m_db), false);
        return false;
    }
    QFile out(destination);
    const auto cannotWrite = [&] {
        return SetDbError(
            error, out.error() == QFileDevice::ResourceError ? DbError::Full : DbError::ReadOnly,
            QStringLiteral("不能写入文件 %1(%2)。")
                .arg(QDir::toNativeSeparators(destination), out.errorString()));
    };
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return cannotWrite();
    constexpr sqlite3_int64 Chunk = 4 << 20;
    QByteArray buffer(Chunk, Qt::Uninitialized);
    for (sqlite3_int64 at = 0; at < size;) {
        const int length = int(std::min(Chunk, size - at));
        rc = file->pMethods->xRead(file, buffer.data(), length, at);
        if (rc != SQLITE_OK) {
            if (error)
                *error = errorFor(rc, QString(), false);
            return false;
        }
        if (out.write(buffer.constData(), length) != length)
            return cannotWrite();
        at += length;
    }
    return true;
}

bool SqliteBackend::checkIntegrity(DbError *error, bool quick)
{
    sqlite3_stmt *check = nullptr;
    int rc = sqlite3_prepare_v2(m_db, quick ? "PRAGMA quick_check" : "PRAGMA integrity_check", -1,
                                &check, nullptr);
    QStringList problems;
    while (rc == SQLITE_OK && (rc = sqlite3_step(check)) == SQLITE_ROW) {
        const QString line =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
        if (line != u"ok")
            problems << line;
        rc = SQLITE_OK;
    }
    sqlite3_finalize(check);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = failure(rc);
        return false;
    }
    if (problems.isEmpty())
        return true;
    return SetDbError(
        error, DbError::Other,
        QStringLiteral("数据库文件 %1 已损坏(%2)。").arg(nativePath(m_path), problems.first()));
}
