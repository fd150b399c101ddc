/*
 * Finds and compares names without regard to letter case, beyond A to Z too. FoldChar is the rule
 * for one character, AppendFoldCase applies it to a text, and the look-ups and duplicate checks
 * build on that. FindByName asks for the exact name first and folds only after a miss.
 * CheckNamesApart and FoldedDuplicates read the whole table and compare folded keys in memory, so
 * their answer does not depend on how the engine treats case.
 */
#include "NameFold.h"

#include "DbConnection.h"
#include "ReadRow.h"
#include "Schema.h"
#include "backends/DbBackend.h"

#include <QHash>

#include <algorithm>

// One character gives one character, so folding keeps a text's length in characters; the length
// test in FindByName rests on this. Below 0x80 only A to Z change, by 32: 'A' (65) gives 'a' (97).
char32_t FoldChar(char32_t c)
{
    if (c < 0x80)
        return c >= U'A' && c <= U'Z' ? c + 32 : c;
    return QChar::toLower(c);
}

QString FoldCase(QStringView text)
{
    QString folded;
    AppendFoldCase(&folded, text);
    return folded;
}

bool HasCaseOutsideAToZ(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80)
            continue;
        // Half of a surrogate pair has no case of its own, so the pair is joined before the test
        // and its second half skipped.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // Both directions are tried, so that a small é counts as well as É; a Chinese character,
        // which has no case, does not.
        if (QChar::toLower(c) != c || QChar::toUpper(c) != c)
            return true;
    }
    return false;
}

void AppendFoldCase(QString *to, QStringView text)
{
    QString &folded = *to;
    folded.reserve(folded.size() + text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            folded +=
                QStringView(QChar::fromUcs4(FoldChar(QChar::surrogateToUcs4(c, text[i + 1]))));
            ++i;
        } else {
            folded += QChar(char16_t(FoldChar(c.unicode())));
        }
    }
}

namespace {

bool foldsBeyondAToZ(const QVariant &name)
{
    return name.typeId() == QMetaType::QString && HasCaseOutsideAToZ(name.toString());
}

} // namespace

// Leaves the statement on the first row found. A hit, a failure or a dialect other than SQLite
// ends the search after one query; the folded one runs only when SQLite finds no row and a name
// has a cased letter beyond A to Z. Only the names are bound, so tail cannot bring placeholders of
// its own.
DbStatement::StepResult FindByName(DbConnection &db, const QString &select,
                                   const QStringList &columns, const QVariantList &names,
                                   const QString &tail, DbStatement *statement, DbError *error)
{
    // The text is made in one piece: the everyday look-up, a hit or a miss
    // the engine decides alone, costs what its query costs.
    const auto run = [&](bool folded, const QVariantList &values) {
        QString sql;
        sql.reserve(select.size() + tail.size() + 48 * columns.size());
        sql += select;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            sql += i == 0 ? QLatin1StringView(" WHERE ") : QLatin1StringView(" AND ");
            // The same test picks the values bound below, so placeholders and values keep step.
            // For "Éa" and "Bob" the folded query tests length and fold of the first column and
            // plain equality of the second, with the values 2, "éa" and "Bob".
            if (folded && foldsBeyondAToZ(names.value(i))) {
                sql += QLatin1StringView("length(") + columns[i] + QLatin1StringView(") = ? AND ") +
                       QLatin1StringView(FoldFunction) + u'(' + columns[i] +
                       QLatin1StringView(") = ?");
            } else {
                sql += columns[i] + QLatin1StringView(" = ?");
            }
        }
        sql += tail;
        *statement = DbStatement();
        *statement = db.prepare(sql, error);
        if (!statement->isValid() || !statement->bind(values, error))
            return DbStatement::Failed;
        return statement->step(error);
    };
    const DbStatement::StepResult exact = run(false, names);
    if (exact != DbStatement::Done || db.dialect() != SqlDialect::Sqlite ||
        std::none_of(names.cbegin(), names.cend(), foldsBeyondAToZ))
        return exact;
    // Only the names with such a letter are compared folded: the others, as
    // the engine compares them, still narrow the search through the index.
    // The fold keeps the number of characters, which rules out most rows
    // before they are folded.
    QVariantList values;
    for (const QVariant &name : names) {
        if (foldsBeyondAToZ(name)) {
            const QString text = name.toString();
            // Counted in code points, as SQLite's length() counts; QString's size() would take a
            // surrogate pair for two.
            values << qint64(text.toUcs4().size()) << FoldCase(text);
        } else {
            values << name;
        }
    }
    return run(true, values);
}

bool ReadRowByName(DbConnection &db, const QString &select, const QStringList &columns,
                   const QVariantList &names, const QString &tail, QVariantList *row, bool *found,
                   DbError *error)
{
    DbStatement statement;
    const DbStatement::StepResult outcome =
        FindByName(db, select, columns, names, tail, &statement, error);
    return TakeFirstRow(statement, outcome, row, found);
}

// Keeps the typed spelling only when it differs from the stored one in nothing but the case of A
// to Z: "abc" typed for "ABC" stays "abc", but "é" typed for "É" gives the stored "É".
QString NameToRecord(const QString &typed, const QString &stored)
{
    if (typed.size() != stored.size())
        return stored;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const char16_t a = typed[i].unicode();
        const char16_t b = stored[i].unicode();
        if (a != b && (a >= 0x80 || b >= 0x80 || FoldChar(a) != FoldChar(b)))
            return stored;
    }
    return typed;
}

// The closing 0x1f keeps the parts apart: without it the names "ab", "c" and "a", "bc" would share
// one key.
void AppendFoldedKeyPart(QString *key, QStringView name)
{
    AppendFoldCase(key, name);
    key->append(QChar(0x1f));
}

// Holds the rows about to be saved against the table as it stands and against each other; the
// first clash ends the check.
bool CheckNamesApart(DbConnection &db, const QString &table, const QStringList &columns,
                     const QList<NamedRow> &rows, DbError *error)
{
    const auto keyOf = [](const QStringList &names) {
        QString key;
        for (const QString &name : names)
            AppendFoldedKeyPart(&key, name);
        return key;
    };
    QStringList quoted;
    for (const QString &c : columns)
        quoted << db.quotedName(c);
    DbStatement select =
        db.prepare(QStringLiteral("SELECT ID, %1 FROM %2")
                       .arg(quoted.join(QStringLiteral(", ")), db.quotedName(table)),
                   error);
    if (!select.isValid())
        return false;
    QMultiHash<QString, qint64> owners; // a folded key, and the IDs that hold it
    QHash<qint64, QString> storedKeys;
    if (!ForEachRow(select, error, [&] {
            QStringList names;
            for (int c = 1; c < select.columnCount(); ++c)
                names << select.rawValue(c).toString();
            const qint64 id = select.rawValue(0).toLongLong();
            const QString key = keyOf(names);
            owners.insert(key, id);
            storedKeys.insert(id, key);
            return true;
        }))
        return false;
    QHash<QString, qint64> saved;
    for (const NamedRow &row : rows) {
        const QString key = keyOf(row.names);
        // A row whose folded names stay the same passes, even when their case changes. Its key
        // need not go into saved: owners has it under this ID, so another row that takes it still
        // clashes.
        if (row.id > 0 && storedKeys.value(row.id) == key)
            continue;
        // saved catches two rows of one batch with the same new name, which the table does not
        // show yet.
        bool clash = saved.contains(key);
        for (auto it = owners.constFind(key); !clash && it != owners.cend() && it.key() == key;
             ++it)
            clash = *it != row.id;
        if (clash) {
            // In the engines' own words for their unique indexes.
            QStringList named;
            for (const QString &c : columns)
                named << table + u'.' + c;
            const DbError refusal =
                DbBackend::constraintError(true, QStringLiteral("UNIQUE constraint failed: ") +
                                                     named.join(QStringLiteral(", ")));
            if (error)
                *error = refusal;
            return false;
        }
        saved.insert(key, row.id);
    }
    return true;
}

// True says only that the reads worked; the clashes are in duplicates. Each later row is paired
// with the first of its key: IDs 3, 5 and 9 under one folded name give two entries, 3 with 5 and 3
// with 9.
bool FoldedDuplicates(DbConnection &db, const Schema::Table &table, QStringList *duplicates,
                      DbError *error)
{
    duplicates->clear();
    const bool keyed = Schema::hasKey(table);
    for (const QStringList &names : Schema::distinctNames(table)) {
        QStringList columns;
        for (const QString &name : names)
            columns << db.quotedName(name);
        DbStatement select =
            db.prepare(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                           .arg(keyed ? QStringLiteral("ID") : QStringLiteral("rowid"),
                                columns.join(QStringLiteral(", ")), db.quotedName(table.name)),
                       error);
        if (!select.isValid())
            return false;
        // The first row of each folded name, by its key and its texts.
        QHash<QString, QString> first;
        if (!ForEachRow(select, error, [&] {
                QString key;
                QStringList texts;
                bool empty = true;
                for (int c = 1; c < select.columnCount(); ++c) {
                    const QString text = select.rawValue(c).toString();
                    empty = empty && text.isEmpty();
                    AppendFoldedKeyPart(&key, text);
                    texts << text;
                }
                // Rows whose names are all empty or null are not reported as duplicates of each
                // other; one filled name is enough for a row to count.
                if (empty)
                    return true;
                // A row with a key is named by it; a user, who has none, by his name.
                const QString shown =
                    keyed ? QStringLiteral("ID %1(%2)")
                                .arg(select.rawValue(0).toLongLong())
                                .arg(texts.join(u'、'))
                          : QStringLiteral("“%1”").arg(texts.join(QStringLiteral("”“")));
                const auto earlier = first.constFind(key);
                if (earlier == first.cend())
                    first.insert(key, shown);
                else
                    *duplicates << *earlier +
                                       (keyed ? QStringLiteral("与 ") : QStringLiteral("与")) +
                                       shown;
                return true;
            }))
            return false;
    }
    return true;
}
