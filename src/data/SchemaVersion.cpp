#include "SchemaVersion.h"

#include "DbConnection.h"
#include "Schema.h"
#include "StockLedger.h"

#include <QDir>
#include <QSet>

#include <functional>

namespace SchemaVersion {

namespace {

bool pragmaInt(DbConnection &connection, const char *pragma, qint64 *value, DbError *error)
{
    DbStatement statement =
        connection.prepare(QStringLiteral("PRAGMA %1").arg(QLatin1StringView(pragma)), error);
    if (!statement.isValid() || statement.step(error) != DbStatement::Row)
        return false;
    *value = statement.cell(0).integer;
    return true;
}

// On a server the version and the owner are one row of a small table of their
// own, written in the same transaction as the change they describe.
const QString ServerVersionTable = QStringLiteral("vellomar_version");

bool serverVersion(DbConnection &connection, qint64 *applicationId, qint64 *userVersion,
                   DbError *error)
{
    *applicationId = 0;
    *userVersion = 0;
    {
        DbStatement marked =
            connection.prepare(QStringLiteral("SELECT 1 FROM pg_class WHERE relname = ? AND "
                                              "relnamespace = 'public'::regnamespace"),
                               error);
        if (!marked.isValid() || !marked.bind({ServerVersionTable}, error))
            return false;
        const DbStatement::StepResult step = marked.step(error);
        if (step != DbStatement::Row)
            return step == DbStatement::Done;
    }
    DbStatement statement = connection.prepare(
        QStringLiteral("SELECT application_id, version FROM %1").arg(ServerVersionTable), error);
    if (!statement.isValid())
        return false;
    const DbStatement::StepResult step = statement.step(error);
    if (step == DbStatement::Row) {
        *applicationId = statement.cell(0).integer;
        *userVersion = statement.cell(1).integer;
    }
    return step != DbStatement::Failed;
}

bool setVersion(DbConnection &connection, int version, DbError *error)
{
    if (connection.dialect() == SqlDialect::Postgres)
        return connection.exec(QStringLiteral("UPDATE %1 SET version = ?").arg(ServerVersionTable),
                               {version}, error);
    return connection.exec(QStringLiteral("PRAGMA user_version = %1").arg(version), {}, error);
}

// True when every table of version 1 is there, by name and in any letter case.
bool hasOurTables(DbConnection &connection, bool *result, DbError *error)
{
    DbStatement statement = connection.prepare(
        connection.dialect() == SqlDialect::Postgres
            ? QStringLiteral("SELECT relname FROM pg_class WHERE relkind = 'r' AND "
                             "relnamespace = 'public'::regnamespace")
            : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"),
        error);
    if (!statement.isValid())
        return false;
    QSet<QString> present;
    if (!ForEachRow(statement, error, [&] {
            present.insert(QString::fromUtf8(statement.cell(0).bytes).toCaseFolded());
            return true;
        }))
        return false;
    *result = true;
    for (const Schema::Table &t : Schema::tables()) {
        if (t.since == Unversioned)
            *result = *result && present.contains(t.name.toCaseFolded());
    }
    return true;
}

bool exists(DbConnection &connection, const QString &sql, bool *found, DbError *error)
{
    DbStatement statement = connection.prepare(sql, error);
    if (!statement.isValid())
        return false;
    const DbStatement::StepResult step = statement.step(error);
    *found = step == DbStatement::Row;
    return step != DbStatement::Failed;
}

// Creates the indexes that the database does not have yet of the tables that
// exist since the given version.
bool createMissingIndexes(DbConnection &connection, int tablesSince, DbError *error)
{
    const Schema::Engine engine = connection.dialect() == SqlDialect::Postgres
                                      ? Schema::Engine::Server
                                      : Schema::Engine::File;
    for (const Schema::Table &t : Schema::tables()) {
        if (t.since > tablesSince)
            continue;
        for (const QString &statement : Schema::indexStatements(t, engine)) {
            QString ifMissing = statement;
            ifMissing.replace(QStringLiteral("CREATE INDEX "),
                              QStringLiteral("CREATE INDEX IF NOT EXISTS "));
            ifMissing.replace(QStringLiteral("CREATE UNIQUE INDEX "),
                              QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS "));
            if (!connection.exec(ifMissing, {}, error))
                return false;
        }
    }
    return true;
}

// Version 1 to 2: the file is marked as ours, and gets the indexes the reports
// rely on and the two rules of a book: one row per category and title, and no
// stock below zero. A new file has the rules in its table; an older file keeps
// its table (the engine cannot add a check to one), so triggers stand in for
// them, with the engine's own words so that a refusal reads the same. A shop
// whose older program recorded the same book twice keeps both rows: only new
// duplicates are refused.
bool toVersion2(DbConnection &connection, DbError *error)
{
    if (!connection.exec(QStringLiteral("PRAGMA application_id = %1").arg(ApplicationId), {},
                         error))
        return false;
    bool duplicates = false;
    if (!exists(
            connection,
            QStringLiteral("SELECT 1 FROM tblBook GROUP BY 书籍类别, 书籍名称 HAVING count(*) > 1"),
            &duplicates, error))
        return false;
    // The older file's index on the two columns has the name of the new unique one.
    if (!duplicates &&
        !connection.exec(QStringLiteral("DROP INDEX IF EXISTS ") +
                             connection.quotedName(QStringLiteral("tblBook_书籍类别_书籍名称")),
                         {}, error))
        return false;
    // The indexes of a later table come with the table, in its own step.
    if (!createMissingIndexes(connection, 2, error))
        return false;
    const QString stock = QStringLiteral(
        "CREATE TRIGGER \"tblBook_书籍数量_%1\" BEFORE %2 ON tblBook WHEN NEW.书籍数量 < 0 "
        "BEGIN SELECT RAISE(ABORT, 'CHECK constraint failed: 书籍数量'); END");
    if (!connection.exec(stock.arg(QStringLiteral("insert"), QStringLiteral("INSERT")), {},
                         error) ||
        !connection.exec(stock.arg(QStringLiteral("update"), QStringLiteral("UPDATE OF 书籍数量")),
                         {}, error))
        return false;
    if (!duplicates)
        return true;
    const QString unique = QStringLiteral(
        "CREATE TRIGGER \"tblBook_unique_%1\" BEFORE %2 ON tblBook WHEN EXISTS (SELECT 1 FROM "
        "tblBook WHERE 书籍类别 = NEW.书籍类别 AND 书籍名称 = NEW.书籍名称 AND ID IS NOT NEW.ID) "
        "BEGIN SELECT RAISE(ABORT, 'UNIQUE constraint failed: tblBook.书籍类别, "
        "tblBook.书籍名称'); "
        "END");
    return connection.exec(unique.arg(QStringLiteral("insert"), QStringLiteral("INSERT")), {},
                           error) &&
           connection.exec(
               unique.arg(QStringLiteral("update"), QStringLiteral("UPDATE OF 书籍类别, 书籍名称")),
               {}, error);
}

// Version 2 to 3: the returns of sale lines get their table, with its indexes.
bool toVersion3(DbConnection &connection, DbError *error)
{
    for (const Schema::Table &t : Schema::tables()) {
        if (t.since != 3)
            continue;
        for (const QString &statement :
             QStringList{Schema::tableStatement(t)} + Schema::indexStatements(t)) {
            if (!connection.exec(statement, {}, error))
                return false;
        }
    }
    return true;
}

// Version 3 to 4: the purchase reports read sales by member and by category,
// and a group's tally rows, from indexes that hold every column they read;
// these take the place of the narrower indexes on the same leading columns.
bool toVersion4(DbConnection &connection, DbError *error)
{
    for (const char *replaced : {"tblMember_会员名称", "tblBookSell_会员名称_书籍类别",
                                 "tblBookSell_书籍类别", "tblSellCount_会员单位名_图书类别"}) {
        if (!connection.exec(QStringLiteral("DROP INDEX IF EXISTS ") +
                                 connection.quotedName(QString::fromUtf8(replaced)),
                             {}, error))
            return false;
    }
    return createMissingIndexes(connection, 4, error);
}

// Version 4 to 5: on a server, the tables without a key get their row numbers
// (Schema::serverRowNumberColumn), so that their rows keep the order they were
// added in, also when one of them is changed. The rows already there are
// numbered in the order the server holds them, the nearest to that order it
// still knows. A file numbers its rows by itself: nothing changes in it.
bool toVersion5OnServer(DbConnection &connection, DbError *error)
{
    for (const Schema::Table &t : Schema::tables()) {
        // A later table is made with its row numbers.
        if (t.since <= 5 && !Schema::hasKey(t) &&
            !connection.exec(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2")
                                 .arg(t.name.toLower(), Schema::serverRowNumberColumn()),
                             {}, error))
            return false;
    }
    return true;
}

using Change = std::function<bool(DbConnection &, DbError *)>;

// Version 5 to 6: the index of sales by member holds the note and the user as
// well, so that the list of every sale by member reads it alone; the same in
// a file and on a server.
bool toVersion6(DbConnection &connection, DbError *error)
{
    return connection.exec(
               QStringLiteral("DROP INDEX IF EXISTS ") +
                   connection.quotedName(QStringLiteral("tblBookSell_会员名称_书籍类别_书籍名称_"
                                                        "书籍数量_卖书时间_收入价格")),
               {}, error) &&
           createMissingIndexes(connection, 6, error);
}

// Version 6 to 7, on a server: the index of sales by member leaves the note
// out (Schema::indexStatements), so that a sale with a long note can be
// recorded. The server shortens both names of the index to the same one: the
// old index goes before the new one is made. A file keeps its index whole.
bool toVersion7OnServer(DbConnection &connection, DbError *error)
{
    return connection.exec(QStringLiteral("DROP INDEX IF EXISTS ") +
                               connection.quotedName(
                                   QStringLiteral("tblBookSell_会员名称_书籍类别_书籍名称_"
                                                  "书籍数量_卖书时间_收入价格_备注_CurrentUser")),
                           {}, error) &&
           createMissingIndexes(connection, 7, error);
}

// Version 7 to 8: the read-only views with money and rates as decimals
// (Schema::viewStatements), in a file and on a server. A later step that
// changes a table of a view drops the view first and makes it again after.
bool toVersion8(DbConnection &connection, DbError *error)
{
    const bool server = connection.dialect() == SqlDialect::Postgres;
    for (QString statement :
         Schema::viewStatements(server ? Schema::Engine::Server : Schema::Engine::File)) {
        // A view made already, as the present schema makes it, stays.
        statement.replace(QStringLiteral("CREATE VIEW "),
                          server ? QStringLiteral("CREATE OR REPLACE VIEW ")
                                 : QStringLiteral("CREATE VIEW IF NOT EXISTS "));
        if (!connection.exec(statement, {}, error))
            return false;
    }
    return true;
}

// The tables a step adds, with their indexes, in a file and on a server (a
// table made already, as the present schema makes it, stays). On a server
// the owner's default privileges give the counters' login their rows.
bool createTablesOf(DbConnection &connection, int version, DbError *error)
{
    const Schema::Engine engine = connection.dialect() == SqlDialect::Postgres
                                      ? Schema::Engine::Server
                                      : Schema::Engine::File;
    for (const Schema::Table &t : Schema::tables()) {
        if (t.since != version)
            continue;
        for (QString statement :
             QStringList{Schema::tableStatement(t, engine)} + Schema::indexStatements(t, engine)) {
            for (const char *made : {"CREATE TABLE ", "CREATE INDEX ", "CREATE UNIQUE INDEX "})
                statement.replace(QLatin1StringView(made),
                                  QLatin1StringView(made) + QStringLiteral("IF NOT EXISTS "));
            if (!connection.exec(statement, {}, error))
                return false;
        }
    }
    return true;
}

// Version 8 to 9: the codes books are found by get their table.
bool toVersion9(DbConnection &connection, DbError *error)
{
    return createTablesOf(connection, 9, error);
}

// Version 9 to 10: the charts read the sums of the sales by day and by book
// from indexes that hold the copies and amounts; these take the place of the
// indexes on the date alone and on the category with its sums, which served
// the same leading columns. The same in a file and on a server.
bool toVersion10(DbConnection &connection, DbError *error)
{
    for (const char *replaced :
         {"tblBookSell_卖书时间", "tblBookSell_书籍类别_书籍数量_收入价格"}) {
        if (!connection.exec(QStringLiteral("DROP INDEX IF EXISTS ") +
                                 connection.quotedName(QString::fromUtf8(replaced)),
                             {}, error))
            return false;
    }
    return createMissingIndexes(connection, 10, error);
}

// Version 10 to 11, in a file and on a server: the receipts, their lines and the
// payment kinds get their tables, with their indexes, and the payment kinds
// their starting list. The sales recorded before are no receipt's lines. A
// table made already, as the present schema makes it, stays with its rows.
bool toVersion11(DbConnection &connection, DbError *error)
{
    const Schema::Engine engine = connection.dialect() == SqlDialect::Postgres
                                      ? Schema::Engine::Server
                                      : Schema::Engine::File;
    bool kindsThere = false;
    for (const Schema::Table &t : Schema::tables()) {
        if (t.since != 11)
            continue;
        bool present = false;
        if (!exists(connection,
                    engine == Schema::Engine::Server
                        ? QStringLiteral("SELECT 1 FROM pg_class WHERE relname = '%1' AND "
                                         "relnamespace = 'public'::regnamespace")
                              .arg(t.name.toLower())
                        : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                         "name = '%1'")
                              .arg(t.name),
                    &present, error))
            return false;
        if (t.name == u"tblPayKind")
            kindsThere = present;
        if (present)
            continue;
        for (const QString &statement :
             QStringList{Schema::tableStatement(t, engine)} + Schema::indexStatements(t, engine)) {
            if (!connection.exec(statement, {}, error))
                return false;
        }
    }
    return kindsThere || Schema::addStartingRows(connection, error);
}

// Version 11 to 12: the stock ledger and the stock-takings get their tables,
// and every book without a movement its opening movement: the stock it holds
// now, so that the movements of every book add up to its stock from the start.
bool toVersion12(DbConnection &connection, DbError *error)
{
    return createTablesOf(connection, 12, error) &&
           StockLedger::RecordStocks(connection, StockLedger::Kind::Opening, 0, QString(), error);
}

// Version 12 to 13: the identities of the baskets sent from a counter's
// outbox get their table, so that a basket sent twice is recorded once.
bool toVersion13(DbConnection &connection, DbError *error)
{
    return createTablesOf(connection, 13, error);
}

// Version 13 to 14: the trail of changes (tblAudit) and the reorder levels
// of books and categories get their tables. No row of another table changes.
bool toVersion14(DbConnection &connection, DbError *error)
{
    return createTablesOf(connection, 14, error);
}

// Version 14 to 15, on a server: the change numbers of the tables a
// counter's local copy holds (Schema::changeNumberStatements), so that a
// refresh reads again only the tables that changed. A file keeps none.
bool toVersion15OnServer(DbConnection &connection, DbError *error)
{
    for (const QString &statement : Schema::changeNumberStatements()) {
        if (!connection.exec(statement, {}, error))
            return false;
    }
    return true;
}

// Version 15 to 16, on a server: the change numbers apart in rows per table
// (Schema::ChangeNumberShards), so that two sales at once do not collide on
// them. The first form of version 15 kept one row per table: that table
// goes, and every counter's copy reads each table once more. One made in
// rows already stays.
bool toVersion16OnServer(DbConnection &connection, DbError *error)
{
    bool apart = false;
    if (!exists(connection,
                QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = "
                               "'public' AND table_name = '%1' AND column_name = '分片'")
                    .arg(QString::fromLatin1(Schema::ChangeNumberTable).toLower()),
                &apart, error))
        return false;
    if (apart)
        return true;
    return connection.exec(
               QStringLiteral("DROP TABLE IF EXISTS %1")
                   .arg(connection.quotedName(QString::fromLatin1(Schema::ChangeNumberTable))),
               {}, error) &&
           toVersion15OnServer(connection, error);
}

struct Step
{
    int toVersion;
    Change file; // none: nothing changes in a file
    // none: nothing changes on a server, or the step is older than the first
    // databases on a server, which were made at version 4.
    Change server;
};

// The one ordered path of upgrades. A later change to the schema adds its step
// here, with its form for a file and for a server, and raises Current.
const QList<Step> &steps()
{
    static const QList<Step> all = {
        {2, toVersion2, {}},
        {3, toVersion3, {}},
        {4, toVersion4, {}},
        {5, {}, toVersion5OnServer},
        {6, toVersion6, toVersion6},
        {7, {}, toVersion7OnServer},
        {8, toVersion8, toVersion8},
        {9, toVersion9, toVersion9},
        {10, toVersion10, toVersion10},
        {11, toVersion11, toVersion11},
        {12, toVersion12, toVersion12},
        {13, toVersion13, toVersion13},
        {14, toVersion14, toVersion14},
        {15, {}, toVersion15OnServer},
        {16, {}, toVersion16OnServer},
    };
    return all;
}

} // namespace

bool read(DbConnection &connection, FileVersion *version, DbError *error)
{
    qint64 userVersion = 0;
    qint64 applicationId = 0;
    if (connection.dialect() == SqlDialect::Postgres) {
        if (!serverVersion(connection, &applicationId, &userVersion, error))
            return false;
    } else if (!pragmaInt(connection, "user_version", &userVersion, error) ||
               !pragmaInt(connection, "application_id", &applicationId, error)) {
        return false;
    }
    FileVersion v;
    if (applicationId == ApplicationId) {
        v.version = int(userVersion);
    } else if (applicationId == 0 && userVersion == 0) {
        bool ours = false;
        if (!hasOurTables(connection, &ours, error))
            return false;
        v.version = ours ? Unversioned : 0;
    }
    if (v.version <= 0)
        v.kind = FileKind::Foreign;
    else if (v.version < Current)
        v.kind = FileKind::Older;
    else if (v.version == Current)
        v.kind = FileKind::Current;
    else
        v.kind = FileKind::Newer;
    *version = v;
    return true;
}

QString refusal(const FileVersion &version, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (version.kind) {
    case FileKind::Newer:
        return QStringLiteral(
                   "数据库文件 %1 是新版本的本程序写的(数据格式第 %2 版,本程序只认识到第 "
                   "%3 版)。请使用新版本的程序打开它;文件没有被改动。")
            .arg(shown)
            .arg(version.version)
            .arg(Current);
    case FileKind::Foreign:
        return QStringLiteral(
                   "文件 %1 是一个数据库,但不是本程序的数据库文件,不能打开。文件没有被改动。")
            .arg(shown);
    case FileKind::Current:
    case FileKind::Older:
        break;
    }
    return QString();
}

bool upgrade(DbConnection &connection, DbError *error)
{
    for (const Step &step : steps()) {
        bool stop = false;
        const Change &change =
            connection.dialect() == SqlDialect::Postgres ? step.server : step.file;
        const bool ok = connection.transaction(
            [&](DbError *err) {
                // On a server, a second counter upgrading at the same moment
                // waits here until the first is done, then reads its version.
                if (connection.dialect() == SqlDialect::Postgres &&
                    !connection.exec(
                        QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(ServerVersionTable),
                        {}, err))
                    return false;
                FileVersion now;
                if (!read(connection, &now, err))
                    return false;
                if (now.kind == FileKind::Foreign || now.kind == FileKind::Newer) {
                    stop = true;
                    return SetDbError(err, DbError::CannotOpen, refusal(now, connection.path()));
                }
                if (now.version >= step.toVersion)
                    return true; // done already, here or by another copy
                return (!change || change(connection, err)) &&
                       setVersion(connection, step.toVersion, err);
            },
            error);
        if (!ok || stop)
            return false;
    }
    return true;
}

bool stampNew(DbConnection &connection, DbError *error)
{
    if (connection.dialect() == SqlDialect::Postgres)
        return connection.exec(QStringLiteral("CREATE TABLE %1 (application_id integer NOT NULL, "
                                              "version integer NOT NULL)")
                                   .arg(ServerVersionTable),
                               {}, error) &&
               connection.exec(QStringLiteral("INSERT INTO %1 (application_id, version) "
                                              "VALUES (?, ?)")
                                   .arg(ServerVersionTable),
                               {ApplicationId, Current}, error);
    return connection.exec(QStringLiteral("PRAGMA application_id = %1").arg(ApplicationId), {},
                           error) &&
           setVersion(connection, Current, error);
}

} // namespace SchemaVersion
