// vellomar-db copy FROM TO: a whole shop from one database into a new one, on
// either engine, checked table by table before anything is committed.
#include "DbTool.h"

#include "NameFold.h"
#include "Schema.h"
#include "SchemaVersion.h"
#include "ServerRoles.h"

#include <QFile>

namespace DbTool {
namespace {

// What a table holds in figures that both engines compute alike: its rows, the
// sum of every number column, the total length of every text and the earliest
// and latest of every date; one text per table.
QStringList tableFigures(DbConnection &db, DbError *error)
{
    QStringList figures;
    for (const Schema::Table &table : Schema::tables()) {
        QStringList parts{QStringLiteral("count(*)")};
        for (const Schema::Column &c : table.columns) {
            const QString name = db.quotedName(c.name);
            switch (c.type) {
            case FieldType::Key:
            case FieldType::Integer:
            case FieldType::Decimal:
            case FieldType::Money:
            case FieldType::YesNo:
                parts << QStringLiteral("sum(%1)").arg(name);
                break;
            case FieldType::Text:
            case FieldType::LongText:
                parts << QStringLiteral("sum(length(%1))").arg(name);
                break;
            case FieldType::DateTime:
                parts << QStringLiteral("min(%1) || ''").arg(name)
                      << QStringLiteral("max(%1) || ''").arg(name);
                break;
            default:
                parts << QStringLiteral("count(%1)").arg(name);
                break;
            }
        }
        DbStatement sums =
            db.prepare(QStringLiteral("SELECT %1 FROM %2")
                           .arg(parts.join(QStringLiteral(", ")), db.quotedName(table.name)),
                       error);
        if (!sums.isValid() || sums.step(error) != DbStatement::Row)
            return {};
        QStringList row;
        for (int c = 0; c < sums.columnCount(); ++c) {
            const QVariant v = sums.rawValue(c);
            row << (v.isNull() ? QStringLiteral("-") : v.toString());
        }
        figures << table.name + u':' + row.join(u',');
    }
    return figures;
}

// A failure while a table is copied names the table, and the row where it is known.
bool failedAt(DbError *error, const QString &table, const QString &row = QString())
{
    if (error)
        error->message =
            QStringLiteral("复制表 %1 时出错:%2")
                .arg(row.isEmpty() ? table : table + QStringLiteral(" 的 ") + row, error->message);
    return false;
}

// Rows that a server would take for one, letter case aside: two books of one
// category and title, or two users of one name or number. A server refuses
// the second book and lets neither user log in, so the copy names them all
// and writes nothing.
bool namesKeptApart(DbConnection &from, DbError *error)
{
    QStringList found;
    for (const Schema::Table &table : Schema::tables()) {
        QStringList duplicates;
        if (!FoldedDuplicates(from, table, &duplicates, error))
            return false;
        if (duplicates.isEmpty())
            continue;
        constexpr qsizetype Shown = 10;
        QString listed = duplicates.mid(0, Shown).join(QStringLiteral(";"));
        if (duplicates.size() > Shown)
            listed += QStringLiteral(" 等 %1 处").arg(duplicates.size());
        found << QStringLiteral("表 %1 里:%2").arg(table.name, listed);
    }
    if (found.isEmpty())
        return true;
    return SetDbError(error, DbError::Refused,
                      QStringLiteral("%1 里有名称只差字母的大小写(或完全相同)的行,服务器把它们当作"
                                     "同一个:%2。请先在程序里改名、合并或删去多余的行,然后再复制。")
                          .arg(from.path(), found.join(QStringLiteral("。"))));
}

// Every row of every table from one database into the other, the keys kept.
// A server takes each table's rows in one stream: one statement for each row,
// a round trip each, would take minutes for a large shop. A file takes them
// one statement at a time, which is as fast there as statements of many rows.
bool copyRows(DbConnection &from, DbConnection &to, DbError *error)
{
    for (const Schema::Table &table : Schema::tables()) {
        QStringList plain;
        QStringList names;
        QStringList marks;
        bool keyed = false;
        for (const Schema::Column &c : table.columns) {
            plain << c.name;
            names << from.quotedName(c.name);
            marks << QStringLiteral("?");
            keyed = keyed || c.type == FieldType::Key;
        }
        const QString columns = names.join(QStringLiteral(", "));
        // The key is written as it is, so that a return still names its sale;
        // the rows of a table without one go in the order they were added.
        DbStatement read = from.prepare(
            QStringLiteral("SELECT %1 FROM %2%3")
                .arg(columns, from.quotedName(table.name),
                     keyed ? QStringLiteral(" ORDER BY ID") : QStringLiteral(" ORDER BY rowid")),
            error);
        if (!read.isValid())
            return failedAt(error, table.name);
        const auto next = [&](QVariantList *row) {
            row->clear();
            switch (read.step(error)) {
            case DbStatement::Failed:
                return -1;
            case DbStatement::Done:
                return 0;
            case DbStatement::Row:
                break;
            }
            for (int c = 0; c < read.columnCount(); ++c)
                *row << read.rawValue(c);
            return 1;
        };
        if (to.supportsCopyIn()) {
            if (!to.copyIntoServer(table.name, plain, next, error))
                return failedAt(error, table.name);
        } else {
            const QString insert =
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(to.quotedName(table.name), columns, marks.join(QStringLiteral(", ")));
            QVariantList values;
            int given = 0;
            qint64 rows = 0;
            while ((given = next(&values)) > 0) {
                ++rows;
                if (!to.exec(insert, values, error))
                    return failedAt(error, table.name,
                                    keyed
                                        ? QStringLiteral("ID %1").arg(values.value(0).toLongLong())
                                        : QStringLiteral("第 %1 行").arg(rows));
            }
            if (given < 0)
                return failedAt(error, table.name);
        }
        // New rows on a server take keys after the copied ones.
        if (keyed && to.dialect() == SqlDialect::Postgres &&
            !to.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), "
                                    "coalesce(max(id), 0) + 1, false) FROM %1")
                         .arg(table.name.toLower()),
                     {}, error))
            return failedAt(error, table.name);
    }
    return true;
}

int copy(const QString &source, const QString &destination, const QString &counters)
{
    DbError error;
    std::shared_ptr<DbConnection> from = openExisting(source, &error);
    SchemaVersion::FileVersion version;
    if (from && SchemaVersion::read(*from, &version, &error) &&
        version.kind != SchemaVersion::FileKind::Current)
        SetDbError(&error, DbError::Refused,
                   version.kind == SchemaVersion::FileKind::Older
                       ? QStringLiteral("%1 是旧版本的数据库,请先用本程序打开它一次(会自动升级),"
                                        "然后再复制。")
                             .arg(from->path())
                       : SchemaVersion::refusal(version, from->path()));
    if (!from || error.isError()) {
        say(error.message);
        return 1;
    }
    const bool toServer = DbConnection::isServerTarget(destination);
    std::shared_ptr<DbConnection> to =
        toServer ? DbConnection::openServer(destination, &error)
                 : Schema::createDatabase(destination, &error, Schema::Contents::Empty);
    if (!to) {
        say(error.message);
        return 1;
    }
    QStringList before;
    QStringList after;
    bool checked = true;
    // The source is read in one transaction, so that the figures compared are
    // those of the rows copied even while a counter sells meanwhile.
    const bool ok = to->transaction(
        [&](DbError *err) {
            // A server gets its indexes once the rows are in.
            if (toServer && (!serverIsEmpty(*to, err) || !Schema::createTables(*to, err)))
                return false;
            return from->transaction(
                [&](DbError *readErr) {
                    if (toServer && !namesKeptApart(*from, err))
                        return false;
                    before = tableFigures(*from, readErr);
                    if (before.isEmpty() || !copyRows(*from, *to, err) ||
                        (toServer && !Schema::createIndexes(*to, err)))
                        return false;
                    after = tableFigures(*to, err);
                    checked = after == before;
                    return checked && (counters.isEmpty() || GrantCountersRole(*to, counters, err));
                },
                err);
        },
        &error);
    if (!ok && !toServer) {
        to.reset();
        QFile::remove(destination);
    }
    if (!checked) {
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (before[i] != after.value(i))
                say(QStringLiteral("核对不符:%1 与 %2").arg(before[i], after.value(i)));
        }
        say(QStringLiteral("复制后的行数或合计与原来的不同,%1 里什么都没有写。").arg(destination));
        return 1;
    }
    if (!ok) {
        say(error.message + QStringLiteral(" %1 里什么都没有写。").arg(destination));
        return 1;
    }
    say(QStringLiteral("已把 %1 复制到 %2,各表的行数和合计都相同。").arg(from->path(), to->path()));
    return 0;
}

} // namespace

int copyCommand(const CommandLine &line)
{
    const QString counters = line.values.value(QStringLiteral("--counters"));
    if (!counters.isEmpty() && !DbConnection::isServerTarget(line.positional[1])) {
        say(QStringLiteral("--counters 只用于服务器上的数据库。"));
        return 2;
    }
    return copy(line.positional[0], line.positional[1], counters);
}

} // namespace DbTool
