/*
 * Makes a throwaway database for a test, as a file or on a PostgreSQL server, and offers helpers
 * to query it, log a user in and hold locks on it. The constructor reads the environment once into
 * m_server, and the later branches follow from that through isServer(). The helpers mostly work on
 * m_connection, while a hold on a server opens a connection of its own. Failures are mostly
 * printed as warnings and come back as false, null or an invalid object. Check isValid() before
 * using the queries and holds, as they need an open connection.
 */
#include "TestDb.h"

#include "Schema.h"
#include "Session.h"
#include "Settings.h"
#include "ShopFiles.h"
#include "StockLedger.h"
#include "UserRights.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

int SetFileCreationMask(int mask)
{
    return int(::umask(mode_t(mask)));
}

QFileDevice::Permissions MaskedShopPermissions()
{
    // The mask can only be read by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process: a file that another thread creates in between would get no masking.
    const int mask = SetFileCreationMask(0);
    SetFileCreationMask(mask);
    QFileDevice::Permissions withheld;
    // Each octal bit of the mask is matched to its Qt flag. A mask of 0022 contains 0020 and so
    // withholds WriteGroup; 0077 withholds both group flags.
    if (mask & 0400)
        withheld |= QFileDevice::ReadOwner;
    if (mask & 0200)
        withheld |= QFileDevice::WriteOwner;
    if (mask & 0040)
        withheld |= QFileDevice::ReadGroup;
    if (mask & 0020)
        withheld |= QFileDevice::WriteGroup;
    return ShopFilePermissions & ~withheld;
}

// Reads the whole file into memory. An empty file still has a digest of 32 bytes, so an empty
// result means only that the file could not be opened.
QByteArray FileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

TestDb::TestDb(Mode mode)
    : m_mode(mode)
{
    if (!m_dir.isValid())
        return;
    DbError error;
    m_server = serverConnection();
    if (isServer()) {
        static int made = 0;
        // The process id keeps test programs that share a server apart, and the counter does so
        // for databases within one program: the second one of process 4711 is vt_4711_2.
        m_database = QStringLiteral("vt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
        auto admin = DbConnection::openServer(m_server, &error);
        if (!admin ||
            !admin->exec(QStringLiteral("CREATE DATABASE %1").arg(m_database), {}, &error)) {
            qWarning() << "TestDb: cannot create" << m_database << error.message;
            return;
        }
        m_connection = DbConnection::openServer(target(), &error);
        // Without its schema the database counts as not created, so isValid() turns false.
        // m_database stays set, and the destructor still drops the database.
        if (m_connection && !Schema::create(*m_connection, &error))
            m_connection.reset();
    } else {
        m_connection = Schema::createDatabase(path(), &error);
    }
    if (!m_connection)
        qWarning() << "TestDb: cannot create" << path() << error.message;
    if (m_mode == AsProgramFolder) {
        ClearSession();
        SetAppFolderForTesting(m_dir.path());
        if (isServer())
            WriteIni(QStringLiteral("DataBaseServer"), target());
    }
}

TestDb::~TestDb()
{
    if (m_mode == AsProgramFolder) {
        ClearSession();
        SetAppFolderForTesting(QString());
    }
    // Let go before the drop, since PostgreSQL refuses to drop a database in use. FORCE ends
    // sessions that remain, and the drop runs from the maintenance connection because a session
    // cannot drop its own database.
    m_connection.reset();
    if (isServer() && !m_database.isEmpty()) {
        DbError error;
        if (auto admin = DbConnection::openServer(m_server, &error))
            admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database),
                        {}, &error);
    }
}

bool TestDb::signIn(const QString &level, const QString &purView, const QString &name)
{
    // Only a marker text and not a real hash. The row and the session's password mark both come
    // from it, so the two agree.
    const QString stored = QStringLiteral("$argon2id$test$") + name;
    // Removing the old row first lets a test call this again for the same name with other rights.
    // A null purView is stored as NULL, an empty one as empty text.
    if (!exec(QStringLiteral("DELETE FROM tblUser WHERE UserName = ?"), {name}) ||
        !exec(QStringLiteral("INSERT INTO tblUser (UserName, Password, UserID, UserLevel, PurView) "
                             "VALUES (?, ?, ?, ?, ?)"),
              {name, stored, QStringLiteral("id-") + name, level.toLongLong(),
               purView.isNull() ? QVariant() : QVariant(purView)}))
        return false;
    SessionState &session = Session();
    session.IsLoggedIn = true;
    session.CurrentUserName = name;
    session.CurrentUserLevel = level;
    session.CurrentPurView = purView;
    session.CurrentPasswordMark = PasswordMark(stored);
    return true;
}

bool TestDb::signInAs(const QString &name)
{
    const QStringList row = dump(
        QStringLiteral("SELECT UserLevel, PurView FROM tblUser WHERE UserName = '%1'").arg(name));
    // An unknown name or a failed query gives no row, and the session then stays as it was.
    if (row.size() != 1)
        return false;
    const QStringList cells = row.first().split(u'|');
    SessionState &session = Session();
    session.IsLoggedIn = true;
    session.CurrentUserName = name;
    session.CurrentUserLevel = cells.value(0);
    session.CurrentPurView = cells.value(1);
    session.CurrentPasswordMark = PasswordMark(
        scalar(QStringLiteral("SELECT Password FROM tblUser WHERE UserName = ?"), {name}));
    return true;
}

QString TestDb::serverConnection()
{
    const QString state = qEnvironmentVariable("VELLOMAR_TEST_SERVER");
    if (state.isEmpty())
        return QString();
    QFile file(state + QStringLiteral("/conninfo"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "TestDb: no test server in" << state;
        // An empty string would mean files, and the tests would quietly run without the server
        // asked for. A host that cannot be reached makes them fail instead.
        return QStringLiteral("host=/nonexistent");
    }
    // target() appends the database name to this text, so a newline at the file's end must not
    // stay in between.
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString TestDb::target() const
{
    return isServer() ? m_server + QStringLiteral(" dbname=") + m_database : path();
}

QString TestDb::path() const
{
    return m_dir.filePath(QStringLiteral("Data.mdb"));
}

QString TestDb::folder() const
{
    return m_dir.path();
}

bool TestDb::exec(const QString &sql, const QVariantList &params)
{
    DbError error;
    if (m_connection && m_connection->exec(sql, params, &error))
        return true;
    qWarning() << "TestDb:" << sql << "failed:" << error.message;
    return false;
}

void TestDb::Hold::reset()
{
    // The statement is finished first, which ends the read lock on a file.
    m_reader = DbStatement();
    // On a file the holder is the test's own connection, which lives on after the hold, so its
    // transaction has to be ended explicitly.
    if (m_holder && m_holder->canCopyFile()) {
        DbError error;
        m_holder->exec(QStringLiteral("ROLLBACK"), {}, &error);
    }
    // On a server, the connection's end ends its transaction.
    m_holder.reset();
}

TestDb::Hold TestDb::holdRead(const QString &table)
{
    Hold hold;
    DbError error;
    if (isServer()) {
        // A session is not blocked by its own locks, so the lock must belong to another connection
        // than the test's.
        auto holder = DbConnection::openServer(target(), &error);
        // The lock lasts until the transaction ends, hence the BEGIN. EXCLUSIVE mode stops writers
        // but still lets plain SELECTs through.
        if (holder && holder->exec(QStringLiteral("BEGIN"), {}, &error) &&
            holder->exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(table), {}, &error))
            hold.m_holder = std::move(holder);
    } else {
        DbStatement reader =
            m_connection->prepare(QStringLiteral("SELECT * FROM %1").arg(table), &error);
        // SQLite takes its shared lock at the first step, not at prepare, and keeps it while the
        // statement stands on a row. An empty table would finish at once and hold nothing.
        if (reader.isValid() && reader.step(&error) == DbStatement::Row)
            hold.m_reader = std::move(reader);
    }
    if (!hold.isValid())
        qWarning() << "TestDb: cannot hold" << table << error.message;
    return hold;
}

TestDb::Hold TestDb::holdEverything()
{
    Hold hold;
    DbError error;
    if (isServer()) {
        // All tables are locked in one statement. ACCESS EXCLUSIVE, unlike the mode in holdRead(),
        // also blocks plain SELECTs.
        QStringList tables;
        for (const Schema::Table &t : Schema::tables())
            tables << t.name;
        auto holder = DbConnection::openServer(target(), &error);
        if (holder && holder->exec(QStringLiteral("BEGIN"), {}, &error) &&
            holder->exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE")
                             .arg(tables.join(QStringLiteral(", "))),
                         {}, &error))
            hold.m_holder = std::move(holder);
    } else if (m_connection->exec(QStringLiteral("BEGIN EXCLUSIVE"), {}, &error)) {
        // Shared, not a new connection: the test's own statements still run, but inside this
        // transaction, so the ROLLBACK in reset() undoes their changes too.
        hold.m_holder = m_connection;
    }
    if (!hold.isValid())
        qWarning() << "TestDb: cannot hold the database" << error.message;
    return hold;
}

QVariant TestDb::scalar(const QString &sql, const QVariantList &params)
{
    DbError error;
    DbStatement statement = m_connection->prepare(sql, &error);
    if (!statement.isValid() || !statement.bind(params, &error)) {
        qWarning() << "TestDb:" << sql << "failed:" << error.message;
        return QVariant();
    }
    const DbStatement::StepResult result = statement.step(&error);
    if (result == DbStatement::Failed)
        qWarning() << "TestDb:" << sql << "failed:" << error.message;
    // Null can mean no row, a stored NULL or a failure; only the failure prints a warning.
    return result == DbStatement::Row ? statement.rawValue(0) : QVariant();
}

QStringList TestDb::dump(const QString &sql)
{
    QStringList rows;
    DbError error;
    DbStatement statement = m_connection->prepare(sql, &error);
    if (!statement.isValid()) {
        qWarning() << "TestDb:" << sql << "failed:" << error.message;
        return rows;
    }
    while (statement.step(&error) == DbStatement::Row) {
        QStringList cells;
        for (int c = 0; c < statement.columnCount(); ++c) {
            const QVariant v = statement.rawValue(c);
            // Keeps NULL apart from empty text: a row of 1, NULL and an empty text becomes
            // "1|<null>|".
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList TestDb::ledgerDiscrepancies()
{
    QList<StockLedger::Discrepancy> found;
    DbError error;
    // The reason is returned as an entry, so a test that expects an empty list also fails when the
    // ledger cannot be read.
    if (!StockLedger::FindDiscrepancies(*m_connection, &found, &error))
        return {error.message};
    QStringList texts;
    for (const StockLedger::Discrepancy &d : std::as_const(found))
        texts << StockLedger::describe(d);
    return texts;
}

void WaitUntilWaitingForLock(const QString &target, qint64 backend)
{
    DbError failed;
    auto look = DbConnection::openServer(target, &failed);
    // 2000 rounds with a pause of 5 ms make about ten seconds, plus the time of the queries.
    // Running out of rounds or failing to connect returns just as success does, so the caller's
    // own checks have to show it.
    for (int i = 0; look && i < 2000; ++i) {
        DbStatement waits =
            look->prepare(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = ? "
                                         "AND wait_event_type = 'Lock'"),
                          &failed);
        if (waits.isValid() && waits.bind({backend}, &failed) &&
            waits.step(&failed) == DbStatement::Row)
            return;
        // Releases the statement before the pause, so each round asks the server anew.
        waits = DbStatement();
        QThread::msleep(5);
    }
}
