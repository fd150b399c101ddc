/*
 * Holds a query's rows in memory, column by column, and writes edits back to its one base table.
 * Each row has a physical number that stays its own until requery(): those below baseCount index
 * the loaded stores, higher ones joined later. A value is sought in the pending edits, then in
 * what was saved since the load, then in the stores. Callers see positions in a RowOrder of these
 * numbers, either the full one or the filtered one. Moves save the current row first, requery()
 * saves what is pending, and saved values enter the set only after their transaction commits.
 */
#include "RecordSet.h"

#include "CellDecoder.h"
#include "ColumnStore.h"
#include "Currency.h"
#include "DbConnection.h"
#include "FieldValue.h"
#include "RowOrder.h"

#include <QBitArray>
#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

namespace {

// Bookmarks of rows that have no ID yet (or of sets without one) live above
// every ID the database hands out in practice.
constexpr Bookmark NewRowBookmarkBase = Bookmark(1) << 48;

// One result column. name is what the query calls it, origin the base column behind it; an empty
// table marks an expression, which stays read-only. Saves use origin in their SQL, so a column
// renamed in the query still reaches its base column. load() decides writable.
struct ColumnInfo
{
    QString name;
    QString table;
    QString origin;
    FieldType type = FieldType::Unknown;
    bool writable = false;
};

// What load() produces, kept apart from the set so that a query failing half way in requery()
// leaves the present rows untouched. The decoder moves along with the stores, since values are
// read back with the one they were appended with.
struct Loaded
{
    QList<ColumnInfo> columns;
    std::vector<ColumnStore> stores;
    std::unique_ptr<CellDecoder> decoder = std::make_unique<CellDecoder>();
    int rowCount = 0;
    QString baseTable;
    int keyColumn = -1;
};

// What finds one row of a table: its key ID, or for a table without a key
// the row's number, rowid, which both engines keep (the file by itself, the
// server in a column of that name).
QString rowKey(const QString &table)
{
    const Schema::Table *t = Schema::table(table);
    return t && Schema::hasKey(*t) ? QStringLiteral("ID") : QStringLiteral("rowid");
}

bool sameValue(const QVariant &a, const QVariant &b, bool caseInsensitiveText)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.metaType() == QMetaType::fromType<Currency>() &&
        b.metaType() == QMetaType::fromType<Currency>())
        return a.value<Currency>() == b.value<Currency>();
    if (a.metaType().id() == QMetaType::QString && b.metaType().id() == QMetaType::QString)
        return a.toString().compare(b.toString(), caseInsensitiveText ? Qt::CaseInsensitive
                                                                      : Qt::CaseSensitive) == 0;
    if (a.metaType().id() == QMetaType::QDateTime && b.metaType().id() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

} // namespace

struct RecordSet::Private
{
    std::weak_ptr<DbConnection> connection;
    QString sql;
    QVariantList params;
    bool open = false;

    QList<ColumnInfo> columns;
    std::vector<ColumnStore> stores;
    RecordSet::WriteCheck saveCheck;
    RecordSet::WriteCheck deleteCheck;
    std::vector<RecordSet::RowChangeHook> rowHooks;
    std::unique_ptr<CellDecoder> decoder = std::make_unique<CellDecoder>();
    // Rows numbered below baseCount have their loaded values in stores; later ones live in pending
    // or saved alone. nextPhysical only grows between loads, so the number of a removed row is not
    // given out again and cannot come to mean another row.
    int baseCount = 0;
    int nextPhysical = 0;
    QString baseTable;
    int keyColumn = -1;

    // Rows whose values as the table now holds them differ from the load: saved
    // edits and saved new rows.
    QHash<int, QVector<QVariant>> saved;
    // An unsaved row. values counts only where the changed bit is set; elsewhere the row shows its
    // original value. A bad bit marks input that did not convert to the column's type.
    struct Pending
    {
        QVector<QVariant> values;
        QBitArray changed;
        QBitArray bad;
        bool isNew = false;
    };
    QHash<int, Pending> pending;

    // The physical row of each key, for bookmarks. The loaded rows need an
    // index only when they did not come in the order of their keys; it is
    // made on the first look-up. Rows that joined the set since get their
    // keys recorded as they are stored.
    struct KeyIndex
    {
        enum Order { Unknown, Ascending, Descending, Sorted } order = Unknown;
        std::vector<int> sorted;
        QHash<qint64, int> added;
    };
    mutable KeyIndex keys;

    // Physical row numbers in set order, and those the filter lets through.
    RowOrder all;
    RowOrder visible;
    bool filtered = false;
    int filterColumn = -1;
    QVariant filterValue;
    // filterValue as the loaded rows keep it.
    struct StoredFilter
    {
        // None means there is no shortcut, and matchesFilter compares decoded values; the other
        // kinds tell which member holds the value, in the form the column's store keeps.
        enum Kind { None, Null, Integer, Bytes, Text } kind = None;
        qint64 integer = 0;
        QByteArray bytes;
        QString text;
    } storedFilter;

    // Position in order(); -1 before the first, count() after the last.
    int pos = -1;
    // The current row was deleted: pos names the row that followed it.
    bool onDeleted = false;
    // The row that was current when a new row was started.
    int beforeAdd = -1;

    DbError lastError;

    const RowOrder &order() const { return filtered ? visible : all; }
    int count() const { return order().size(); }
    int currentPhysical() const
    {
        // Before the first row, after the last, or on a deleted row there is no current row; the
        // -1 keeps callers from reading or writing the row that pos names after a deletion.
        if (onDeleted || pos < 0 || pos >= count())
            return -1;
        return order()[pos];
    }
    int indexOf(int physical) const { return order().indexOf(physical); }
    int physicalOfKey(qint64 key) const;
    // The row's values as the table now holds them, after a save or an insert.
    void store(int physical, const QVector<QVariant> &values)
    {
        // The values go in first: for a row past baseCount keyOf() reads the key out of saved, and
        // would find none before that. Loaded rows need no entry in added, since the search over
        // the loaded keys finds them.
        saved.insert(physical, values);
        if (physical >= baseCount && keyColumn >= 0) {
            const qint64 key = keyOf(physical);
            if (key > 0)
                keys.added.insert(key, physical);
        }
    }

    QVariant original(int physical, int column) const
    {
        // saved wins over the stores, which keep the values of the load and are not rewritten by a
        // save. A row neither loaded nor saved, such as one just started, gives null.
        if (!saved.isEmpty()) {
            const auto s = saved.constFind(physical);
            if (s != saved.constEnd())
                return s.value()[column];
        }
        if (physical < baseCount)
            return stores[column].value(*decoder, columns[column].type, physical);
        return QVariant();
    }
    Q_ALWAYS_INLINE QVariant current(int physical, int column) const
    {
        // Most sets are read with no row edited or saved.
        if (pending.isEmpty() && saved.isEmpty() && physical < baseCount)
            return stores[column].value(*decoder, columns[column].type, size_t(physical));
        const auto p = pending.constFind(physical);
        if (p != pending.constEnd() && p->changed.testBit(column))
            return p->values[column];
        return original(physical, column);
    }
    qint64 keyOf(int physical) const
    {
        if (keyColumn < 0)
            return 0;
        // An integer store gives the key without decoding. Zero stands for no key: a set without a
        // key column, a null key, or a new row not saved yet.
        if (physical < baseCount) {
            const ColumnStore &store = stores[keyColumn];
            if (store.kind == ColumnStore::Int && !store.isNull(physical))
                return store.ints[physical];
        }
        const QVariant v = original(physical, keyColumn);
        return v.isNull() ? 0 : v.toLongLong();
    }
    Bookmark bookmarkOf(int physical) const
    {
        // Without a key the bookmark is the row number plus one, because zero means no bookmark:
        // row 0 gives 1, row 4 gives 5. With a key it is the ID, and a row whose ID is missing or
        // outside 1 to 2^48 - 1 gets 2^48 plus its number, so new row 12 gives 281474976710668.
        if (keyColumn < 0)
            return Bookmark(physical) + 1;
        const qint64 key = keyOf(physical);
        if (key > 0 && key < NewRowBookmarkBase)
            return key;
        return NewRowBookmarkBase + physical;
    }
    bool matchesFilter(int physical) const
    {
        // The quick comparison reads the stores, so it holds only for a loaded row with no edit
        // and no save; other rows go through current(), which sees their newer values.
        if (storedFilter.kind != StoredFilter::None && physical < baseCount &&
            !saved.contains(physical) && !pending.contains(physical))
            return matchesStored(physical);
        const ColumnInfo &info = columns[filterColumn];
        return sameValue(current(physical, filterColumn), filterValue,
                         info.type == FieldType::Text || info.type == FieldType::LongText ||
                             info.type == FieldType::Unknown);
    }
    // A loaded row, compared as the engine gave it: decoding a million dates
    // only to compare them would cost seconds.
    bool matchesStored(int physical) const
    {
        const ColumnStore &store = stores[filterColumn];
        if (store.isNull(physical))
            return storedFilter.kind == StoredFilter::Null;
        switch (storedFilter.kind) {
        case StoredFilter::Integer:
            return store.ints[physical] == storedFilter.integer;
        case StoredFilter::Bytes:
            return store.textAt(physical) == storedFilter.bytes;
        case StoredFilter::Text:
            return QAnyStringView::compare(QUtf8StringView(store.textAt(physical)),
                                           storedFilter.text, Qt::CaseInsensitive) == 0;
        case StoredFilter::Null:
        case StoredFilter::None:
            break;
        }
        return false;
    }
    void prepareStoredFilter()
    {
        storedFilter = StoredFilter();
        const ColumnStore &store = stores[filterColumn];
        const FieldType type = columns[filterColumn].type;
        // With kind left at None, a Var store is filtered by decoded values in matchesFilter; the
        // same goes for a date column whose filter value is not a date-time, which returns early
        // below.
        if (store.kind == ColumnStore::Var)
            return;
        if (filterValue.isNull()) {
            storedFilter.kind = StoredFilter::Null;
        } else if (store.kind == ColumnStore::Int) {
            storedFilter.kind = StoredFilter::Integer;
            // The filter value has to be in the unit the store counts in: an amount becomes its
            // units(), while keys, integers and yes/no values become a plain integer. An integer
            // store of another type has no such form here and goes back to None.
            if (filterValue.metaType() == QMetaType::fromType<Currency>())
                storedFilter.integer = filterValue.value<Currency>().units();
            else if (type == FieldType::Key || type == FieldType::Integer ||
                     type == FieldType::YesNo)
                storedFilter.integer = filterValue.toLongLong();
            else
                storedFilter.kind = StoredFilter::None;
        } else if (type == FieldType::DateTime) {
            if (filterValue.metaType().id() != QMetaType::QDateTime)
                return;
            storedFilter.kind = StoredFilter::Bytes;
            // Dates are matched as text, byte for byte, so the filter value is written in the
            // storage format and in local time once, and no row's date has to be parsed.
            storedFilter.bytes = filterValue.toDateTime()
                                     .toLocalTime()
                                     .toString(QLatin1StringView(Schema::DateTimeStorageFormat))
                                     .toUtf8();
        } else if (filterValue.metaType().id() == QMetaType::QString) {
            storedFilter.kind = StoredFilter::Text;
            storedFilter.text = filterValue.toString();
        }
    }
    void applyFilter()
    {
        // Rebuilds visible from all, so filterColumn and filterValue must be set before. A save
        // does not call this: a row edited so that it no longer matches stays visible until the
        // next requery() or setFilter().
        visible.clear();
        if (!filtered)
            return;
        prepareStoredFilter();
        all.forEach([this](int p) {
            if (matchesFilter(p))
                visible.append(p);
        });
    }
    // The current row, at pos.
    void removeCurrentRow()
    {
        // Taken before the removal, since pos names the next row afterwards. In a filtered set pos
        // is a place in visible only, so the row is removed from all by its number instead.
        const int physical = currentPhysical();
        if (filtered) {
            visible.removeAt(pos);
            all.remove(physical);
        } else {
            all.removeAt(pos);
        }
        pending.remove(physical);
        saved.remove(physical);
    }

    static bool load(DbConnection &connection, const QString &sql, const QVariantList &params,
                     Loaded *out, DbError *error);
    bool writeRow(DbConnection &connection, int physical, qint64 *newKey, DbError *error) const;
    bool readInserted(DbConnection &connection, qint64 rowid, QVector<QVariant> *values,
                      DbError *error) const;
    bool deleteRow(DbConnection &connection, int physical, DbError *error) const;
    // The hooks' view of a row about to be written: its table, key and the
    // values as read (none for a new row).
    // *setColumns gets the set's column of each of the change's columns.
    RowChange rowChange(RowChange::Kind kind, int physical, QList<int> *setColumns) const;
    bool callHooks(DbConnection &connection, const RowChange &change, DbError *error) const;
    QString whereOriginals(const DbConnection &connection, int physical,
                           QVariantList *params) const;
};

int RecordSet::Private::physicalOfKey(qint64 key) const
{
    // Rows that joined after the load are looked up first, as the binary search covers only loaded
    // rows. A removed row can still be found by its key; setBookmark then learns from the order
    // that it is gone.
    const auto added = keys.added.constFind(key);
    if (added != keys.added.constEnd())
        return *added;
    if (keys.order == KeyIndex::Unknown) {
        // One pass over neighbours decides the layout: strictly rising, strictly falling, or
        // neither, in which case the row numbers are sorted by key. Equal neighbours rule out the
        // first two. The answer is kept until requery() resets keys, and stays right meanwhile
        // because the key column is not writable.
        bool ascending = true;
        bool descending = true;
        for (int p = 1; p < baseCount && (ascending || descending); ++p) {
            const qint64 before = keyOf(p - 1);
            const qint64 after = keyOf(p);
            ascending = ascending && before < after;
            descending = descending && before > after;
        }
        if (ascending) {
            keys.order = KeyIndex::Ascending;
        } else if (descending) {
            keys.order = KeyIndex::Descending;
        } else {
            keys.sorted.resize(size_t(baseCount));
            std::iota(keys.sorted.begin(), keys.sorted.end(), 0);
            std::sort(keys.sorted.begin(), keys.sorted.end(),
                      [this](int a, int b) { return keyOf(a) < keyOf(b); });
            keys.order = KeyIndex::Sorted;
        }
    }
    // Maps a place in rising key order to a row number. With keys 9, 7, 4, 2 loaded in that order,
    // place 0 is row 3. Looking for 7 tests place 2 (row 1, key 7), then place 1 (row 2, key 4),
    // and ends with low at 2, which is row 1.
    const auto physicalAt = [this](int i) {
        switch (keys.order) {
        case KeyIndex::Descending:
            return baseCount - 1 - i;
        case KeyIndex::Sorted:
            return keys.sorted[size_t(i)];
        default:
            return i;
        }
    };
    int low = 0;
    int high = baseCount;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (keyOf(physicalAt(middle)) < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low < baseCount && keyOf(physicalAt(low)) == key ? physicalAt(low) : -1;
}

bool RecordSet::Private::load(DbConnection &connection, const QString &sql,
                              const QVariantList &params, Loaded *out, DbError *error)
{
    DbStatement statement = connection.prepare(sql, error);
    if (!statement.isValid() || !statement.bind(params, error))
        return false;
    // A table without a key keeps its rows' numbers in a column rowid on a
    // server, out of sight in a file: a set of all its columns has the
    // table's own columns alike on both.
    std::vector<int> from;
    for (int c = 0; c < statement.columnCount(); ++c) {
        if (statement.originName(c).compare(u"rowid", Qt::CaseInsensitive) == 0) {
            const Schema::Table *t = Schema::table(statement.tableName(c));
            if (t && !Schema::hasKey(*t))
                continue;
        }
        // from maps the set's columns to the statement's, so that a skipped rowid leaves no gap
        // and the rest of the set can count its columns from zero without knowing of it.
        from.push_back(c);
    }
    const int columnCount = int(from.size());
    QStringList tablesSeen;
    for (int c = 0; c < columnCount; ++c) {
        ColumnInfo info;
        info.name = statement.columnName(from[size_t(c)]);
        info.table = statement.tableName(from[size_t(c)]);
        info.origin = statement.originName(from[size_t(c)]);
        info.type = Schema::columnType(statement, from[size_t(c)]);
        // Expression columns have no table and do not count here: a query of one table's columns
        // with a computed one among them can still be saved.
        if (!info.table.isEmpty() && !tablesSeen.contains(info.table, Qt::CaseInsensitive))
            tablesSeen << info.table;
        out->columns << info;
    }
    // Saves go to the query's one base table; a join or a query of expressions
    // only is read-only.
    if (tablesSeen.size() == 1) {
        out->baseTable = tablesSeen.first();
        for (int c = 0; c < columnCount; ++c) {
            ColumnInfo &info = out->columns[c];
            if (info.table.isEmpty())
                continue;
            if (out->keyColumn < 0 && info.origin.compare(u"ID", Qt::CaseInsensitive) == 0 &&
                info.type == FieldType::Key) {
                out->keyColumn = c;
                continue;
            }
            info.writable = info.type != FieldType::Key;
        }
        // Two result columns of the same base column could not both be written.
        for (int c = 0; c < columnCount; ++c) {
            for (int d = c + 1; d < columnCount; ++d) {
                // In a query that selects Name twice the first stays writable and the later one
                // turns read-only; saveRows copies a saved value over to it.
                if (out->columns[d].writable &&
                    out->columns[c].origin.compare(out->columns[d].origin, Qt::CaseInsensitive) ==
                        0)
                    out->columns[d].writable = false;
            }
        }
    }

    out->stores.resize(columnCount);
    for (int c = 0; c < columnCount; ++c)
        out->stores[c].kind = ColumnStore::kindFor(out->columns[c].type);

    std::vector<DbCell> row(static_cast<size_t>(columnCount));
    const CellDecoder &decoder = *out->decoder;
    size_t rows = 0;
    for (;;) {
        const DbStatement::StepResult result = statement.step(error);
        if (result == DbStatement::Failed)
            return false;
        if (result == DbStatement::Done)
            break;
        // Row numbers are ints throughout the set, so loading stops before the count no longer
        // fits one.
        if (rows >= size_t(std::numeric_limits<int>::max()))
            return SetDbError(error, DbError::Other, QStringLiteral("查询结果太大,不能全部读入。"));
        statement.cells(from.data(), columnCount, row.data());
        for (int c = 0; c < columnCount; ++c) {
            if (!out->stores[c].append(decoder, out->columns[c].type, row[size_t(c)]))
                return SetDbError(error, DbError::Other,
                                  QStringLiteral("查询结果太大,不能全部读入。"));
        }
        ++rows;
    }
    out->rowCount = int(rows);
    return true;
}

// Builds the condition that a row still is as this set knows it, appending one value to params for
// each question mark, in the same order. Values that stand earlier in the caller's statement must
// therefore be in params already.
QString RecordSet::Private::whereOriginals(const DbConnection &connection, int physical,
                                           QVariantList *params) const
{
    const auto quoted = [&](const QString &name) { return connection.quotedName(name); };
    QStringList tests;
    // The key picks the row and the other tests make sure it is unchanged: each writable column
    // must still hold what this set last read or saved. Columns outside the set are not compared,
    // so a change there does not stop a save. Without a key the values alone pick the row.
    if (keyColumn >= 0) {
        tests << quoted(columns[keyColumn].origin) + QStringLiteral(" IS NOT DISTINCT FROM ?");
        *params << keyOf(physical);
    }
    for (int c = 0; c < columns.size(); ++c) {
        if (!columns[c].writable)
            continue;
        // A text another program stored with bytes that are not UTF-8 does not
        // survive decoding; while the row still holds it (no save here wrote
        // the column), it is compared as the bytes that were read.
        const ColumnStore &store = stores[c];
        if (physical < baseCount && store.kind == ColumnStore::Text &&
            !store.isNull(size_t(physical))) {
            const QByteArrayView bytes = store.textAt(size_t(physical));
            const auto s = saved.constFind(physical);
            if (!bytes.isValidUtf8() &&
                (s == saved.constEnd() ||
                 s.value()[c] == store.value(*decoder, columns[c].type, physical))) {
                tests << QStringLiteral("typeof(%1) = 'text' AND CAST(%1 AS BLOB) = ?")
                             .arg(quoted(columns[c].origin));
                *params << bytes.toByteArray();
                continue;
            }
        }
        // Exact comparison: a change of letter case by another copy is a change too.
        tests << connection.exactComparison(quoted(columns[c].origin));
        *params << original(physical, c);
    }
    return tests.join(QStringLiteral(" AND "));
}

bool RecordSet::Private::writeRow(DbConnection &connection, int physical, qint64 *newKey,
                                  DbError *error) const
{
    const auto quoted = [&](const QString &name) { return connection.quotedName(name); };
    const Pending &row = pending[physical];
    QStringList names;
    QVariantList values;
    for (int c = 0; c < columns.size(); ++c) {
        if (row.changed.testBit(c) && columns[c].writable) {
            names << quoted(columns[c].origin);
            values << row.values[c];
        }
    }
    const QString table = quoted(baseTable);
    if (row.isNew) {
        QString sql;
        // A new row with nothing filled in: an INSERT cannot have an empty column list, so the
        // table is asked for its defaults.
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList marks;
            marks.fill(QStringLiteral("?"), names.size());
            sql =
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
        if (!connection.exec(sql, values, error))
            return false;
        *newKey = connection.lastInsertId();
        return true;
    }
    if (names.isEmpty())
        return true;
    // The marks are bound in the order they stand in the text: the SET values first, then those
    // whereOriginals appends. For a row with ID 7 and a new Name, params holds the new name, then
    // 7, then the original values.
    QVariantList params = values;
    const QString where = whereOriginals(connection, physical, &params);
    QStringList sets;
    for (const QString &n : names)
        sets << n + QStringLiteral(" = ?");
    QString sql;
    if (keyColumn >= 0) {
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(table, sets.join(QStringLiteral(", ")), where);
    } else {
        // Without a key, equal rows cannot be told apart by their values; the inner query with
        // LIMIT 1 picks one of them, so one row changes rather than all its twins.
        sql =
            QStringLiteral("UPDATE %1 SET %2 WHERE rowid = (SELECT rowid FROM %1 WHERE %3 LIMIT 1)")
                .arg(table, sets.join(QStringLiteral(", ")), where);
    }
    qint64 changes = 0;
    if (!connection.exec(sql, params, error, &changes))
        return false;
    // No row matched the original values, so it was changed or deleted since it was read. Failing
    // here fails the whole transaction, and the other rows of the same save are not kept either.
    if (changes == 0)
        return SetDbError(error, DbError::Conflict,
                          QStringLiteral("这条记录在读出以后已被别人修改或删除,没有保存。"
                                         "请刷新后再修改。"));
    return true;
}

// The columns of a row just inserted as the table holds them, defaults
// included: later saves of the row compare with these.
bool RecordSet::Private::readInserted(DbConnection &connection, qint64 rowid,
                                      QVector<QVariant> *values, DbError *error) const
{
    const auto quoted = [&](const QString &name) { return connection.quotedName(name); };
    QStringList names;
    QList<int> selected;
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].table.isEmpty())
            continue;
        names << quoted(columns[c].origin);
        selected << c;
    }
    // Expression columns keep the null set here, as they have no base column to read back; an
    // inserted row shows them empty until requery().
    values->fill(QVariant(), columns.size());
    if (selected.isEmpty())
        return true;
    DbStatement statement = connection.prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
            .arg(names.join(QStringLiteral(", ")), quoted(baseTable), rowKey(baseTable)),
        error);
    // rowid is the number the insert handed out, or the key given to insertStoredRow; rowKey picks
    // the column that holds it. When saveRows calls, this runs inside its transaction, so a new
    // row that cannot be read back is not kept.
    if (!statement.isValid() || !statement.bind({rowid}, error))
        return false;
    switch (statement.step(error)) {
    case DbStatement::Failed:
        return false;
    case DbStatement::Done:
        return SetDbError(error, DbError::Other,
                          QStringLiteral("新记录保存以后读不出来,没有保存。"));
    case DbStatement::Row:
        break;
    }
    for (int i = 0; i < selected.size(); ++i)
        (*values)[selected[i]] = decoder->decode(columns[selected[i]].type, statement.cell(i));
    statement.reset();
    return true;
}

bool RecordSet::Private::deleteRow(DbConnection &connection, int physical, DbError *error) const
{
    const auto quoted = [&](const QString &name) { return connection.quotedName(name); };
    QVariantList params;
    // The same test as for an update applies: a row changed elsewhere is not deleted, even when
    // its key still exists. Pending edits take no part, since whereOriginals compares the original
    // values.
    const QString where = whereOriginals(connection, physical, &params);
    const QString table = quoted(baseTable);
    const QString sql =
        keyColumn >= 0
            ? QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where)
            : QStringLiteral("DELETE FROM %1 WHERE rowid = (SELECT rowid FROM %1 WHERE %2 LIMIT 1)")
                  .arg(table, where);
    qint64 changes = 0;
    if (!connection.exec(sql, params, error, &changes))
        return false;
    if (changes == 0)
        return SetDbError(error, DbError::Conflict,
                          QStringLiteral("这条记录在读出以后已被别人修改或删除,没有删除。"
                                         "请刷新后再试。"));
    return true;
}

RowChange RecordSet::Private::rowChange(RowChange::Kind kind, int physical,
                                        QList<int> *setColumns) const
{
    RowChange change;
    change.kind = kind;
    const Schema::Table *t = Schema::table(baseTable);
    change.table = t ? t->name : baseTable;
    if (kind != RowChange::Insert)
        change.key = keyOf(physical);
    for (int c = 0; c < columns.size(); ++c) {
        // A base column selected twice enters once, with its first place in the set, and
        // expression columns are left out. setColumns grows in step with change.columns, which
        // lets saveRows line up after with before.
        if (columns[c].table.isEmpty() || change.indexOf(columns[c].origin) >= 0)
            continue;
        QString name = columns[c].origin;
        if (t) {
            for (const Schema::Column &known : t->columns) {
                if (name.compare(known.name, Qt::CaseInsensitive) == 0)
                    name = known.name;
            }
        }
        change.columns << name;
        *setColumns << c;
        // For an update these are still the old values although the row has been written, because
        // saved is changed only after the commit.
        if (kind != RowChange::Insert)
            change.before << original(physical, c);
    }
    return change;
}

bool RecordSet::Private::callHooks(DbConnection &connection, const RowChange &change,
                                   DbError *error) const
{
    for (const RecordSet::RowChangeHook &hook : rowHooks) {
        if (!hook(connection, change, error)) {
            // A hook may refuse without giving a reason; the default text keeps the failure from
            // being reported with an empty error.
            if (error && !error->isError())
                SetDbError(error, DbError::Other, QStringLiteral("没有保存。"));
            return false;
        }
    }
    return true;
}

int RowChange::indexOf(QStringView column) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (column.compare(columns[i], Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant RowChange::valueBefore(QStringView column) const
{
    const int i = indexOf(column);
    // before is empty for an insert and after for a delete, so a known column can lie past the end
    // of the list; the result is null then, as for an unknown name.
    return i >= 0 && i < before.size() ? before[i] : QVariant();
}

QVariant RowChange::valueAfter(QStringView column) const
{
    const int i = indexOf(column);
    return i >= 0 && i < after.size() ? after[i] : QVariant();
}

// ------------------------------------------------------------------ RecordSet

RecordSet::RecordSet()
    : d(std::make_unique<Private>())
{}

RecordSet::~RecordSet() = default;

std::unique_ptr<RecordSet> RecordSet::open(DbConnection &connection, const QString &sql,
                                           const QVariantList &params, DbError *error)
{
    Loaded loaded;
    DbError local;
    if (!Private::load(connection, sql, params, &loaded, error ? error : &local))
        return nullptr;
    std::unique_ptr<RecordSet> set(new RecordSet);
    Private &d = *set->d;
    // weak_from_this() is empty unless a shared_ptr owns the connection; the set would load all
    // the same, but its saves and requery() would fail as NotOpen.
    d.connection = connection.weak_from_this();
    d.sql = sql;
    d.params = params;
    d.open = true;
    d.columns = std::move(loaded.columns);
    d.stores = std::move(loaded.stores);
    d.decoder = std::move(loaded.decoder);
    d.baseCount = loaded.rowCount;
    d.nextPhysical = loaded.rowCount;
    d.baseTable = loaded.baseTable;
    d.keyColumn = loaded.keyColumn;
    d.all.assignSequence(loaded.rowCount);
    d.pos = loaded.rowCount > 0 ? 0 : -1;
    if (error)
        *error = DbError();
    return set;
}

bool RecordSet::fail(DbError::Kind kind, const QString &message)
{
    d->lastError = DbError{kind, message};
    return false;
}

bool RecordSet::isOpen() const
{
    return d->open;
}

void RecordSet::close()
{
    if (!d->open)
        return;
    emit aboutToReset();
    const std::weak_ptr<DbConnection> connection = d->connection;
    // The whole state is replaced, which frees the rows and drops unsaved edits, the checks and
    // the hooks. Only the connection is carried over, and open is false again, so requery()
    // refuses the set.
    d = std::make_unique<Private>();
    d->connection = connection;
    emit reset();
}

int RecordSet::recordCount() const
{
    return d->count();
}

bool RecordSet::isBof() const
{
    // An empty set is at both ends at once. On a deleted row in a set that still has rows neither
    // end is reported, whatever pos is.
    return d->count() == 0 || (!d->onDeleted && d->pos < 0);
}

bool RecordSet::isEof() const
{
    return d->count() == 0 || (!d->onDeleted && d->pos >= d->count());
}

int RecordSet::absolutePosition() const
{
    if (d->count() == 0 || d->onDeleted)
        return d->count() == 0 ? PositionBof : PositionUnknown;
    if (d->pos < 0)
        return PositionBof;
    if (d->pos >= d->count())
        return PositionEof;
    return d->pos + 1;
}

int RecordSet::currentRow() const
{
    return d->currentPhysical() < 0 ? -1 : d->pos;
}

bool RecordSet::leaveCurrentRow()
{
    // Listeners get the chance to hand over input still held outside the set before pending is
    // examined; an edit delivered later would be missed by this move.
    emit syncRequested();
    const int physical = d->currentPhysical();
    if (physical >= 0 && d->pending.contains(physical))
        return saveRows({physical});
    return true;
}

bool RecordSet::moveToIndex(int index)
{
    // index may be -1 or count(), the places before the first row and after the last. A failed
    // save leaves the position where it was. saveRows changes neither order, so an index worked
    // out before the save still names the same row.
    if (!leaveCurrentRow())
        return false;
    d->pos = index;
    d->onDeleted = false;
    d->lastError = DbError();
    emit moveComplete();
    return true;
}

bool RecordSet::moveFirst()
{
    if (!d->open)
        return fail(DbError::NotOpen, QStringLiteral("记录集已关闭。"));
    if (d->count() == 0)
        return fail(DbError::NoCurrentRow, QStringLiteral("没有记录。"));
    return moveToIndex(0);
}

bool RecordSet::moveLast()
{
    if (!d->open)
        return fail(DbError::NotOpen, QStringLiteral("记录集已关闭。"));
    if (d->count() == 0)
        return fail(DbError::NoCurrentRow, QStringLiteral("没有记录。"));
    return moveToIndex(d->count() - 1);
}

bool RecordSet::moveNext()
{
    if (!d->open)
        return fail(DbError::NotOpen, QStringLiteral("记录集已关闭。"));
    // After a deletion pos already names the row that followed, so moving on stays at that place.
    // Deleting the third of five rows leaves pos at 2 with four rows: next goes to 2, previous to
    // 1.
    if (d->onDeleted)
        return moveToIndex(std::min(d->pos, d->count()));
    if (isEof())
        return fail(DbError::NoCurrentRow, QStringLiteral("已经在最后一条记录之后。"));
    return moveToIndex(d->pos + 1);
}

bool RecordSet::movePrevious()
{
    if (!d->open)
        return fail(DbError::NotOpen, QStringLiteral("记录集已关闭。"));
    if (d->onDeleted)
        return moveToIndex(std::min(d->pos, d->count()) - 1);
    if (isBof())
        return fail(DbError::NoCurrentRow, QStringLiteral("已经在第一条记录之前。"));
    return moveToIndex(d->pos - 1);
}

bool RecordSet::moveTo(int row)
{
    if (!d->open)
        return fail(DbError::NotOpen, QStringLiteral("记录集已关闭。"));
    if (row < 0 || row >= d->count())
        return fail(DbError::NoCurrentRow, QStringLiteral("没有这一行。"));
    if (row == currentRow())
        return true;
    return moveToIndex(row);
}

Bookmark RecordSet::bookmark() const
{
    const int physical = d->currentPhysical();
    return physical < 0 ? 0 : d->bookmarkOf(physical);
}

bool RecordSet::setBookmark(Bookmark bookmark)
{
    if (!d->open)
        return fail(DbError::NotOpen, QStringLiteral("记录集已关闭。"));
    int index = -1;
    if (bookmark > 0) {
        if (d->keyColumn >= 0 && bookmark < NewRowBookmarkBase) {
            index = d->indexOf(d->physicalOfKey(bookmark));
        } else {
            // Reverses bookmarkOf: without a key 5 means row 4, and with one 2^48 + 12 means row
            // 12. A new row's bookmark still works after the save gave it an ID, because the row
            // number stays the same until requery(). The upper bound turns away numbers not handed
            // out yet.
            const qint64 physical = bookmark - (d->keyColumn >= 0 ? NewRowBookmarkBase : 1);
            if (physical >= 0 && physical < d->nextPhysical)
                index = d->indexOf(int(physical));
        }
    }
    if (index < 0)
        return fail(DbError::NoCurrentRow, QStringLiteral("书签所指的记录已不在记录集中。"));
    return moveToIndex(index);
}

int RecordSet::fieldCount() const
{
    return int(d->columns.size());
}

QString RecordSet::fieldName(int column) const
{
    return column >= 0 && column < d->columns.size() ? d->columns[column].name : QString();
}

int RecordSet::fieldIndex(const QString &name) const
{
    // The query's own names are tried on all columns before any base name: where one column is
    // renamed to Name and another comes from Name under a different name, the renamed one is
    // found.
    for (int c = 0; c < d->columns.size(); ++c) {
        if (d->columns[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    // Also by the base column's name, for a column renamed in the query.
    for (int c = 0; c < d->columns.size(); ++c) {
        if (!d->columns[c].origin.isEmpty() &&
            d->columns[c].origin.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

FieldType RecordSet::fieldType(int column) const
{
    return column >= 0 && column < d->columns.size() ? d->columns[column].type : FieldType::Unknown;
}

bool RecordSet::isFieldWritable(int column) const
{
    return column >= 0 && column < d->columns.size() && d->columns[column].writable;
}

QString RecordSet::baseTable() const
{
    return d->baseTable;
}

QString RecordSet::sql() const
{
    return d->sql;
}

QVariant RecordSet::value(int column) const
{
    const int physical = d->currentPhysical();
    if (physical < 0 || column < 0 || column >= d->columns.size())
        return QVariant();
    return d->current(physical, column);
}

QVariant RecordSet::value(const QString &name) const
{
    return value(fieldIndex(name));
}

QVariant RecordSet::valueAt(int row, int column) const
{
    if (row < 0 || row >= d->count() || column < 0 || column >= d->columns.size())
        return QVariant();
    return d->current(d->order()[row], column);
}

bool RecordSet::setValue(int column, const QVariant &value)
{
    if (d->open && d->currentPhysical() < 0)
        return fail(DbError::NoCurrentRow, QStringLiteral("没有当前记录。"));
    return setValueAt(d->pos, column, value);
}

bool RecordSet::setValueAt(int row, int column, const QVariant &value)
{
    if (!d->open)
        return fail(DbError::NotOpen, QStringLiteral("记录集已关闭。"));
    if (row < 0 || row >= d->count())
        return fail(DbError::NoCurrentRow, QStringLiteral("没有这一行。"));
    if (column < 0 || column >= d->columns.size())
        return fail(DbError::Statement, QStringLiteral("记录集中没有这一列。"));
    const int physical = d->order()[row];
    const ColumnInfo &info = d->columns[column];
    if (!info.writable) {
        return fail(DbError::Statement,
                    info.type == FieldType::Key
                        ? QStringLiteral("“%1”由数据库自动编号,不能修改。").arg(info.name)
                        : QStringLiteral("“%1”不能在这里修改。").arg(info.name));
    }
    QVariant converted;
    QString reason;
    const bool ok = ConvertToField(info.type, value, &converted, &reason);

    auto it = d->pending.find(physical);
    if (it == d->pending.end()) {
        emit willChangeRecord();
        Private::Pending p;
        p.values.resize(d->columns.size());
        p.changed.resize(d->columns.size());
        p.bad.resize(d->columns.size());
        it = d->pending.insert(physical, p);
    }
    // A value that does not convert is kept as given and marked bad, so the row goes on showing it
    // although false is returned. A later good value in the same column clears the bit; until then
    // saveRows fails for the row, and so does a move away from it.
    it->values[column] = ok ? converted : value;
    it->changed.setBit(column);
    it->bad.setBit(column, !ok);
    emit rowChanged(row);
    if (!ok)
        return fail(
            DbError::BadValue,
            QStringLiteral("“%1”的值“%2”不能保存:%3。").arg(info.name, DisplayText(value), reason));
    d->lastError = DbError();
    return true;
}

bool RecordSet::setValue(const QString &name, const QVariant &value)
{
    const int column = fieldIndex(name);
    if (column < 0)
        return fail(DbError::Statement, QStringLiteral("记录集中没有“%1”这一列。").arg(name));
    return setValue(column, value);
}

bool RecordSet::addNew()
{
    if (!d->open)
        return fail(DbError::NotOpen, QStringLiteral("记录集已关闭。"));
    if (d->baseTable.isEmpty())
        return fail(DbError::Statement, QStringLiteral("这个查询的结果不能添加记录。"));
    if (!leaveCurrentRow())
        return false;
    emit willChangeRecord();
    const int physical = d->nextPhysical++;
    Private::Pending p;
    p.values.resize(d->columns.size());
    p.changed.resize(d->columns.size());
    p.bad.resize(d->columns.size());
    p.isNew = true;
    d->beforeAdd = d->currentPhysical();
    const int row = d->count();
    emit aboutToInsertRow(row);
    d->pending.insert(physical, p);
    d->all.append(physical);
    // The new row is shown whatever the filter says: it has no values to match yet, but it must
    // have a place in the visible order to become the current row.
    if (d->filtered)
        d->visible.append(physical);
    emit rowInserted(row);
    d->pos = row;
    d->onDeleted = false;
    d->lastError = DbError();
    emit moveComplete();
    return true;
}

bool RecordSet::saveRows(QList<int> physicalRows)
{
    std::shared_ptr<DbConnection> connection = d->connection.lock();
    if (!d->open || !connection)
        return fail(DbError::NotOpen, QStringLiteral("数据库没有打开。"));
    if (physicalRows.isEmpty())
        return true;
    if (d->baseTable.isEmpty())
        return fail(DbError::Statement, QStringLiteral("这个查询的结果不能保存。"));
    // The numbers may come from a hash, in no fixed order. Sorted, new rows are inserted in the
    // order they were started.
    std::sort(physicalRows.begin(), physicalRows.end());

    // A value the column cannot store fails the save before the file is touched.
    for (int physical : physicalRows) {
        // Each number given must have a pending entry: this operator[] would otherwise add an
        // empty one, whose bit arrays have no bit to test.
        const Private::Pending &p = d->pending[physical];
        for (int c = 0; c < d->columns.size(); ++c) {
            if (!p.bad.testBit(c))
                continue;
            QVariant ignored;
            QString reason;
            ConvertToField(d->columns[c].type, p.values[c], &ignored, &reason);
            return fail(DbError::BadValue,
                        QStringLiteral("“%1”的值“%2”不能保存:%3。")
                            .arg(d->columns[c].name, DisplayText(p.values[c]), reason));
        }
    }

    emit willChangeRecord();
    // Filled anew on every attempt, and used only once the transaction has
    // committed: a row inserted by a rolled-back attempt keeps no ID.
    QHash<int, QVector<QVariant>> inserted;
    DbError error;
    const bool ok = connection->transaction(
        [&](DbError *err) {
            inserted.clear();
            // The check runs inside the transaction and on the same connection as the writes, so
            // it sees the state they will meet, and it runs again on each attempt.
            if (d->saveCheck && !d->saveCheck(*connection, err))
                return false;
            for (int physical : physicalRows) {
                qint64 key = 0;
                if (!d->writeRow(*connection, physical, &key, err))
                    return false;
                const Private::Pending &p = d->pending[physical];
                QVector<QVariant> stored;
                if (p.isNew) {
                    if (!d->readInserted(*connection, key, &stored, err))
                        return false;
                    inserted.insert(physical, stored);
                }
                if (d->rowHooks.empty())
                    continue;
                QList<int> setColumns;
                RowChange change = d->rowChange(p.isNew ? RowChange::Insert : RowChange::Update,
                                                physical, &setColumns);
                // rowChange leaves the key of an insert out, since the row's values reach saved
                // only after the commit; it is filled in here from the insert itself.
                if (p.isNew && d->keyColumn >= 0)
                    change.key = key;
                for (int c : std::as_const(setColumns))
                    change.after << (p.isNew                ? stored[c]
                                     : p.changed.testBit(c) ? p.values[c]
                                                            : d->original(physical, c));
                if (!d->callHooks(*connection, change, err))
                    return false;
            }
            return true;
        },
        &error);
    if (!ok) {
        d->lastError =
            error.isError() ? error : DbError{DbError::Other, QStringLiteral("没有保存。")};
        return false;
    }

    for (int physical : std::as_const(physicalRows)) {
        // The pending state ends only now, after the commit, so a failed save keeps what was
        // typed. original() must be read before store() replaces the values it gives.
        const Private::Pending p = d->pending.take(physical);
        QVector<QVariant> values(d->columns.size());
        if (p.isNew) {
            values = inserted.value(physical);
        } else {
            for (int c = 0; c < d->columns.size(); ++c)
                values[c] = p.changed.testBit(c) ? p.values[c] : d->original(physical, c);
            // A second result column of a column just written shows the new value too.
            for (int w = 0; w < d->columns.size(); ++w) {
                if (!p.changed.testBit(w) || !d->columns[w].writable)
                    continue;
                for (int c = 0; c < d->columns.size(); ++c) {
                    if (c != w && !d->columns[c].table.isEmpty() &&
                        d->columns[c].origin.compare(d->columns[w].origin, Qt::CaseInsensitive) ==
                            0)
                        values[c] = p.values[w];
                }
            }
        }
        d->store(physical, values);
        const int index = d->indexOf(physical);
        if (index >= 0)
            emit rowChanged(index);
    }
    d->lastError = DbError();
    return true;
}

bool RecordSet::update()
{
    if (!d->open)
        return fail(DbError::NotOpen, QStringLiteral("记录集已关闭。"));
    emit syncRequested();
    const int physical = d->currentPhysical();
    if (physical < 0 || !d->pending.contains(physical)) {
        d->lastError = DbError();
        return true;
    }
    return saveRows({physical});
}

bool RecordSet::updateBatch()
{
    if (!d->open)
        return fail(DbError::NotOpen, QStringLiteral("记录集已关闭。"));
    emit syncRequested();
    return saveRows(d->pending.keys());
}

void RecordSet::cancelUpdate()
{
    const int physical = d->currentPhysical();
    if (physical < 0 || !d->pending.contains(physical))
        return;
    emit willChangeRecord();
    if (d->pending[physical].isNew) {
        const int row = d->pos;
        emit aboutToRemoveRow(row);
        d->removeCurrentRow();
        emit rowRemoved(row);
        // Goes back to the row left when the new one was started, else to the first row, else to
        // -1 in an empty set.
        const int back = d->beforeAdd >= 0 ? d->indexOf(d->beforeAdd) : -1;
        d->pos = back >= 0 ? back : (d->count() > 0 ? 0 : -1);
        d->onDeleted = false;
        emit moveComplete();
        return;
    }
    d->pending.remove(physical);
    emit rowChanged(d->pos);
}

bool RecordSet::deleteCurrent()
{
    if (!d->open)
        return fail(DbError::NotOpen, QStringLiteral("记录集已关闭。"));
    const int physical = d->currentPhysical();
    if (physical < 0)
        return fail(DbError::NoCurrentRow, QStringLiteral("没有当前记录。"));
    // A new row is in no table yet, so it only has to leave the set; an edited row is deleted in
    // the table and its edits are dropped with it.
    const bool isNew = d->pending.contains(physical) && d->pending[physical].isNew;
    if (!isNew) {
        std::shared_ptr<DbConnection> connection = d->connection.lock();
        if (!connection)
            return fail(DbError::NotOpen, QStringLiteral("数据库没有打开。"));
        if (d->baseTable.isEmpty())
            return fail(DbError::Statement, QStringLiteral("这个查询的结果不能删除。"));
        emit willChangeRecord();
        DbError error;
        const bool ok = connection->transaction(
            [&](DbError *err) {
                if (d->deleteCheck && !d->deleteCheck(*connection, err))
                    return false;
                if (!d->deleteRow(*connection, physical, err))
                    return false;
                QList<int> unused;
                // Hooks are called after the row is gone from the table but while the set still
                // holds it, so rowChange can report its key and last values.
                return d->rowHooks.empty() ||
                       d->callHooks(*connection, d->rowChange(RowChange::Delete, physical, &unused),
                                    err);
            },
            &error);
        if (!ok) {
            d->lastError = error;
            return false;
        }
    } else {
        emit willChangeRecord();
    }
    const int row = d->pos;
    emit aboutToRemoveRow(row);
    d->removeCurrentRow();
    emit rowRemoved(row);
    // pos is left alone: after the removal it names the row that followed, or equals count() when
    // the last one went. The flag keeps that row from being current until a move, so a second
    // delete in a row is refused instead of taking it.
    d->onDeleted = true;
    d->lastError = DbError();
    emit moveComplete();
    return true;
}

void RecordSet::setWriteChecks(WriteCheck save, WriteCheck remove)
{
    // Both run at the start of their transaction, before a row is written, and a false return
    // stops the write. An empty function means no check. They stay with the set through requery().
    d->saveCheck = std::move(save);
    d->deleteCheck = std::move(remove);
}

void RecordSet::addRowChangeHook(RowChangeHook hook)
{
    if (hook)
        d->rowHooks.push_back(std::move(hook));
}

void RecordSet::useConnection(DbConnection &connection)
{
    d->connection = connection.weak_from_this();
}

bool RecordSet::requery()
{
    std::shared_ptr<DbConnection> connection = d->connection.lock();
    if (!d->open || !connection)
        return fail(DbError::NotOpen, QStringLiteral("数据库没有打开。"));
    // Nothing typed is dropped: pending rows are saved first, as a move would.
    emit syncRequested();
    if (!d->pending.isEmpty() && !saveRows(d->pending.keys()))
        return false;
    Loaded loaded;
    DbError error;
    if (!Private::load(*connection, d->sql, d->params, &loaded, &error)) {
        d->lastError = error;
        return false;
    }
    emit aboutToReset();
    d->columns = std::move(loaded.columns);
    d->stores = std::move(loaded.stores);
    d->decoder = std::move(loaded.decoder);
    d->baseCount = loaded.rowCount;
    d->nextPhysical = loaded.rowCount;
    d->baseTable = loaded.baseTable;
    d->keyColumn = loaded.keyColumn;
    // Row numbers start again from zero with the new load, so whatever was filed under the old
    // ones has to go; a leftover entry would show its values in an unrelated row.
    d->saved.clear();
    d->keys = {};
    d->pending.clear();
    d->all.assignSequence(loaded.rowCount);
    // The filter carries over by its column's number, and is dropped when the query now gives too
    // few columns for it.
    if (d->filterColumn >= d->columns.size())
        d->filtered = false;
    d->applyFilter();
    d->pos = d->count() > 0 ? 0 : -1;
    d->onDeleted = false;
    d->beforeAdd = -1;
    d->lastError = DbError();
    emit reset();
    emit moveComplete();
    return true;
}

bool RecordSet::insertStoredRow(int row, qint64 key)
{
    std::shared_ptr<DbConnection> connection = d->connection.lock();
    if (!d->open || !connection)
        return fail(DbError::NotOpen, QStringLiteral("数据库没有打开。"));
    if (d->baseTable.isEmpty() || d->keyColumn < 0)
        return fail(DbError::Statement, QStringLiteral("这个查询的结果不能加入记录。"));
    QVector<QVariant> values;
    DbError error;
    // The row must already be in the table under this key; nothing is inserted into the database
    // here, and a missing row leaves the set unchanged.
    if (!d->readInserted(*connection, key, &values, &error)) {
        d->lastError = error;
        return false;
    }
    const int physical = d->nextPhysical++;
    d->store(physical, values);
    // row counts among the rows shown. With a filter showing physical rows 2, 5 and 9, a row of 1
    // puts the new one before 5 in the full order as well; a place past the last goes to the end
    // of both.
    row = std::clamp(row, 0, d->count());
    // The place in the unfiltered order: before the row now shown at row.
    const int before = !d->filtered       ? row
                       : row < d->count() ? d->all.indexOf(d->visible[row])
                                          : d->all.size();
    // A row the filter does not let through still joins the set and shows once the filter is
    // cleared; no signal is sent, because no visible place changes.
    const bool visible = !d->filtered || d->matchesFilter(physical);
    if (visible)
        emit aboutToInsertRow(row);
    d->all.insert(before, physical);
    if (d->filtered && visible)
        d->visible.insert(row, physical);
    // A row put at or above the current one pushes it down a place, so pos moves with it and the
    // same row stays current.
    if (visible && d->pos >= row)
        ++d->pos;
    d->lastError = DbError();
    if (visible)
        emit rowInserted(row);
    return true;
}

bool RecordSet::setFilter(const QString &column, const QVariant &value)
{
    if (!d->open)
        return fail(DbError::NotOpen, QStringLiteral("记录集已关闭。"));
    const int index = fieldIndex(column);
    if (index < 0)
        return fail(DbError::Statement, QStringLiteral("记录集中没有“%1”这一列。").arg(column));
    QVariant compared = value;
    QString reason;
    const FieldType type = d->columns[index].type;
    // Converted as an edit would be, so that the comparison meets the type the column's own values
    // have. A value that does not convert leaves the filter in force untouched.
    if (type != FieldType::Unknown && !ConvertToField(type, value, &compared, &reason))
        return fail(DbError::BadValue,
                    QStringLiteral("“%1”的值“%2”不能用来筛选:%3。")
                        .arg(d->columns[index].name, DisplayText(value), reason));
    if (!leaveCurrentRow())
        return false;
    emit aboutToReset();
    d->filtered = true;
    d->filterColumn = index;
    d->filterValue = compared;
    d->applyFilter();
    d->pos = d->count() > 0 ? 0 : -1;
    d->onDeleted = false;
    d->lastError = DbError();
    emit reset();
    emit moveComplete();
    return true;
}

void RecordSet::clearFilter()
{
    if (!d->filtered)
        return;
    // A pending row stays pending when its save fails here; it is in the set
    // whether the filter shows it or not.
    leaveCurrentRow();
    // Held by its number across the change of order: physical row 5 may be at place 1 under the
    // filter and at place 5 without it. On a deleted row or past an end there is none, and the
    // first row becomes current.
    const int physical = d->currentPhysical();
    emit aboutToReset();
    d->filtered = false;
    d->filterColumn = -1;
    d->filterValue = QVariant();
    d->visible.clear();
    const int index = physical >= 0 ? d->indexOf(physical) : -1;
    d->pos = index >= 0 ? index : (d->count() > 0 ? 0 : -1);
    d->onDeleted = false;
    emit reset();
    emit moveComplete();
}

bool RecordSet::isCurrentPending() const
{
    const int physical = d->currentPhysical();
    return physical >= 0 && d->pending.contains(physical);
}

bool RecordSet::hasPending() const
{
    return !d->pending.isEmpty();
}

DbError RecordSet::lastError() const
{
    return d->lastError;
}
