#include "TableImport.h"

#include "DbConnection.h"
#include "FieldValue.h"
#include "Schema.h"

#include <QHash>
#include <QSet>

namespace TableImport {

namespace {

QList<Rules> makeRules()
{
    auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    return {
        {s(u"tblBookKind"), s(u"图书类别"), {s(u"书籍类别名称")}, {s(u"书籍类别名称")}},
        {s(u"tblBook"),
         s(u"图书"),
         {s(u"书籍类别"), s(u"书籍名称")},
         {s(u"书籍类别"), s(u"书籍名称"), s(u"书籍数量"), s(u"书籍单价")}},
        {s(u"tblStep"), s(u"会员等级"), {s(u"等级名称")}, {s(u"等级名称")}},
        {s(u"tblUnit"), s(u"团体"), {s(u"单位名称")}, {s(u"单位名称")}},
        {s(u"tblMember"),
         s(u"会员"),
         {s(u"会员名称")},
         {s(u"会员单位"), s(u"会员等级"), s(u"会员名称")}},
        {s(u"tblMemberNote"), s(u"会员提醒"), {}, {s(u"会员名")}},
        {s(u"tblBookSell"),
         s(u"销售记录"),
         {},
         {s(u"会员名称"), s(u"卖书时间"), s(u"书籍类别"), s(u"书籍名称"), s(u"书籍数量"),
          s(u"收入价格")}},
        {s(u"tblSellCount"), s(u"销售统计"), {}, {s(u"会员名"), s(u"图书类别")}},
        {s(u"tblUser"),
         s(u"用户"),
         {s(u"UserName")},
         {s(u"UserName"), s(u"Password"), s(u"UserLevel")}},
    };
}

// A column that names a row of another table, and that table's name column.
struct Reference
{
    const char16_t *table;
    const char16_t *column;
    const char16_t *target;
    const char16_t *targetColumn;
    const char16_t *title;
};
constexpr Reference References[] = {
    {u"tblBook", u"书籍类别", u"tblBookKind", u"书籍类别名称", u"类别"},
    {u"tblMember", u"会员单位", u"tblUnit", u"单位名称", u"单位"},
    {u"tblMember", u"会员等级", u"tblStep", u"等级名称", u"等级"},
};

QString quoted(const QString &name)
{
    return u'"' + name + u'"';
}

// Text as the file's NOCASE columns compare it: ASCII letters without case.
QString folded(const QString &text)
{
    QString f = text;
    for (QChar &c : f) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(char16_t(c.unicode() + 32));
    }
    return f;
}

// One column's part of a row's key: its text folded, then a separator.
QString keyPart(const QVariant &value)
{
    return folded(value.toString()) + QChar(0x1f);
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

QString shownValue(const QString &text)
{
    return text.size() > 40 ? text.left(40) + u'…' : text;
}

enum class Action { Add, Update, Skip, Exists, Refused };

// The key of each row and what becomes of it, against the stored keys.
struct Plan
{
    QList<Action> actions;
    Counts counts;
};

QList<int> keyIndexes(const Data &data)
{
    QList<int> indexes;
    for (const QString &key : data.rules->keys)
        indexes << int(data.columns.indexOf(key));
    return indexes;
}

QString rowKey(const Row &row, const QList<int> &indexes)
{
    QString key;
    for (int i : indexes) {
        key += keyPart(row.values.at(i));
    }
    return key;
}

// The keys of every row of a table: the given columns, folded and joined.
bool storedKeys(DbConnection &db, const QString &table, const QStringList &keyColumns,
                QSet<QString> *keys, DbError *error)
{
    QStringList columns;
    for (const QString &key : keyColumns)
        columns << quoted(key);
    DbStatement select = db.prepare(
        QStringLiteral("SELECT %1 FROM %2").arg(columns.join(u','), quoted(table)), error);
    if (!select.isValid())
        return false;
    for (;;) {
        const DbStatement::StepResult r = select.step(error);
        if (r == DbStatement::Failed)
            return false;
        if (r == DbStatement::Done)
            break;
        QString key;
        for (int c = 0; c < columns.size(); ++c) {
            key += keyPart(select.rawValue(c));
        }
        keys->insert(key);
    }
    return true;
}

bool userNumbers(DbConnection &db, QHash<QString, QString> *owners, DbError *error)
{
    DbStatement select = db.prepare(QStringLiteral("SELECT UserID, UserName FROM tblUser"), error);
    if (!select.isValid())
        return false;
    for (;;) {
        const DbStatement::StepResult r = select.step(error);
        if (r == DbStatement::Failed)
            return false;
        if (r == DbStatement::Done)
            return true;
        const QString number = folded(select.rawValue(0).toString());
        if (!number.isEmpty())
            owners->insert(number, keyPart(select.rawValue(1)));
    }
}

bool missingNames(DbConnection &db, const Data &data, QList<MissingNames> *missing, DbError *error)
{
    for (const Reference &ref : References) {
        if (data.rules->table != QStringView(ref.table))
            continue;
        const int column = int(data.columns.indexOf(QString::fromUtf16(ref.column)));
        if (column < 0)
            continue;
        QSet<QString> known;
        if (!storedKeys(db, QString::fromUtf16(ref.target), {QString::fromUtf16(ref.targetColumn)},
                        &known, error))
            return false;
        MissingNames names{QString::fromUtf16(ref.target), QString::fromUtf16(ref.title), {}};
        for (const Row &row : data.rows) {
            const QString name = row.values.at(column).toString();
            if (name.isEmpty())
                continue;
            const QString key = keyPart(name);
            if (!known.contains(key)) {
                known.insert(key);
                names.names << name;
            }
        }
        if (!names.names.isEmpty())
            missing->append(names);
    }
    return true;
}

bool plan(DbConnection &db, const Data &data, Existing existing, Plan *out, DbError *error)
{
    *out = Plan();
    Counts &counts = out->counts;
    out->actions.reserve(data.rows.size());
    if (data.rules->keys.isEmpty()) {
        DbStatement count = db.prepare(
            QStringLiteral("SELECT count(*) FROM %1").arg(quoted(data.rules->table)), error);
        if (!count.isValid() || count.step(error) != DbStatement::Row)
            return false;
        counts.alreadyStored = count.cell(0).integer;
        out->actions.fill(Action::Add, data.rows.size());
        counts.added = data.rows.size();
    } else {
        QSet<QString> keys;
        if (!storedKeys(db, data.rules->table, data.rules->keys, &keys, error))
            return false;
        keys.reserve(keys.size() + data.rows.size());
        const QList<int> indexes = keyIndexes(data);
        // A user's number belongs to one user only, as in the user window.
        const int idColumn = data.rules->table == u"tblUser"
                                 ? int(data.columns.indexOf(QStringLiteral("UserID")))
                                 : -1;
        QHash<QString, QString> owners; // a user number and its user's key
        if (idColumn >= 0 && !userNumbers(db, &owners, error))
            return false;
        for (const Row &row : data.rows) {
            const QString key = rowKey(row, indexes);
            const Action action = !keys.contains(key)            ? Action::Add
                                  : existing == Existing::Update ? Action::Update
                                  : existing == Existing::Skip   ? Action::Skip
                                                                 : Action::Exists;
            if (idColumn >= 0 && (action == Action::Add || action == Action::Update)) {
                const QString number = row.values.at(idColumn).toString();
                if (!number.isEmpty()) {
                    const QString foldedNumber = folded(number);
                    const auto owner = owners.constFind(foldedNumber);
                    if (owner != owners.constEnd() && *owner != key) {
                        counts.refusals << Refusal{row.line, QStringLiteral("UserID"),
                                                   QStringLiteral("用户编号“%1”已经是另一个用户的")
                                                       .arg(shownValue(number))};
                        out->actions << Action::Refused;
                        continue;
                    }
                    owners.insert(foldedNumber, key);
                }
            }
            out->actions << action;
            switch (action) {
            case Action::Add:
                keys.insert(key);
                ++counts.added;
                break;
            case Action::Update:
                ++counts.updated;
                break;
            case Action::Skip:
                ++counts.skipped;
                break;
            case Action::Exists:
                ++counts.existing;
                break;
            case Action::Refused:
                break;
            }
        }
    }
    return missingNames(db, data, &counts.missing, error);
}

bool refuse(DbError *error, const QString &why)
{
    return SetDbError(error, DbError::Refused, why);
}

} // namespace

const QList<Rules> &tables()
{
    static const QList<Rules> all = makeRules();
    return all;
}

const Rules *rules(QStringView table)
{
    for (const Rules &r : tables()) {
        if (table.trimmed().compare(r.table, Qt::CaseInsensitive) == 0)
            return &r;
    }
    return nullptr;
}

QStringList templateColumns(const Rules &rules)
{
    QStringList columns;
    for (const Schema::Column &c : Schema::table(rules.table)->columns) {
        if (c.type != FieldType::Key)
            columns << c.name;
    }
    return columns;
}

bool prepare(const QString &tableName, const QList<SheetRow> &sheet,
             const PasswordHasher &hashPassword, Data *data, QString *error)
{
    *data = Data();
    data->rules = rules(tableName);
    if (!data->rules) {
        QStringList names;
        for (const Rules &r : tables())
            names << r.table;
        return fail(error, QStringLiteral("不能导入到表 %1。可以导入的表:%2。")
                               .arg(tableName, names.join(QStringLiteral("、"))));
    }
    const Schema::Table *table = Schema::table(data->rules->table);
    if (sheet.isEmpty())
        return fail(error, QStringLiteral("文件里没有标题行,也没有数据。"));

    // Which file column goes to which table column.
    const QStringList &header = sheet.first().cells;
    QList<int> fileColumns;
    QList<FieldType> types;
    for (int i = 0; i < header.size(); ++i) {
        const QString name = header[i].trimmed();
        const Schema::Column *found = nullptr;
        for (const Schema::Column &c : table->columns) {
            if (name.compare(c.name, Qt::CaseInsensitive) == 0)
                found = &c;
        }
        if (!found) {
            const bool used = std::any_of(sheet.begin() + 1, sheet.end(), [&](const SheetRow &r) {
                return i < r.cells.size() && !r.cells[i].trimmed().isEmpty();
            });
            if (!name.isEmpty())
                data->unknownHeaders << name;
            else if (used)
                data->unknownHeaders << QStringLiteral("第 %1 列(没有列名)").arg(i + 1);
            continue;
        }
        if (found->type == FieldType::Key) {
            data->ignoredHeaders << found->name;
            continue;
        }
        if (data->columns.contains(found->name))
            return fail(error, QStringLiteral("标题行里 %1 出现了两次。").arg(found->name));
        data->columns << found->name;
        fileColumns << i;
        types << found->type;
    }
    QStringList absent;
    for (const QString &column : data->rules->required) {
        if (!data->columns.contains(column))
            absent << column;
    }
    if (!absent.isEmpty())
        return fail(error, QStringLiteral("标题行里缺少必需的列:%1。没有导入任何数据。"
                                          "可以用 vellomar-db template 写出这个表的模板文件。")
                               .arg(absent.join(QStringLiteral("、"))));

    QList<bool> required;
    for (const QString &column : data->columns)
        required << data->rules->required.contains(column);
    const bool users = data->rules->table == u"tblUser";
    const int passwordColumn = users ? int(data->columns.indexOf(QStringLiteral("Password"))) : -1;
    const int levelColumn = users ? int(data->columns.indexOf(QStringLiteral("UserLevel"))) : -1;

    data->fileRows = sheet.size() - 1;
    data->rows.reserve(sheet.size() - 1);
    for (qsizetype r = 1; r < sheet.size(); ++r) {
        const SheetRow &line = sheet[r];
        Row row{line.line, {}};
        row.values.reserve(data->columns.size());
        const int before = int(data->refusals.size());
        auto refuseCell = [&](const QString &column, const QString &reason) {
            data->refusals << Refusal{line.line, column, reason};
        };
        for (qsizetype extra = header.size(); extra < line.cells.size(); ++extra) {
            if (!line.cells[extra].trimmed().isEmpty()) {
                refuseCell(QString(),
                           QStringLiteral("这一行的值比标题行的列多(第 %1 列)").arg(extra + 1));
                break;
            }
        }
        for (int c = 0; c < data->columns.size(); ++c) {
            const int at = fileColumns[c];
            const QString cell = at < line.cells.size() ? line.cells[at] : QString();
            if (required[c] && cell.trimmed().isEmpty()) {
                refuseCell(data->columns[c], QStringLiteral("不能为空"));
                row.values << QVariant();
                continue;
            }
            if (c == passwordColumn) {
                // The older program kept passwords in the clear: they are stored
                // only as hashes, and never shown in a message.
                QString hash = cell.startsWith(QStringLiteral("$argon2id$"))
                                   ? cell
                                   : (hashPassword ? hashPassword(cell) : QString());
                if (hash.isEmpty())
                    refuseCell(data->columns[c], QStringLiteral("不能计算密码的散列值"));
                row.values << hash;
                continue;
            }
            QVariant value;
            QString reason;
            if (!ConvertToField(types[c], cell, &value, &reason)) {
                refuseCell(data->columns[c],
                           QStringLiteral("“%1”:%2").arg(shownValue(cell.trimmed()), reason));
            } else if (c == levelColumn && value.toLongLong() != 1 && value.toLongLong() != 2) {
                refuseCell(data->columns[c],
                           QStringLiteral("“%1”不是用户级别(1 = 管理员,2 = 普通用户)")
                               .arg(shownValue(cell.trimmed())));
            }
            row.values << value;
        }
        if (data->refusals.size() > before)
            ++data->refusedLines;
        else
            data->rows << row;
    }
    return true;
}

bool preview(DbConnection &db, const Data &data, Existing existing, Counts *counts, DbError *error)
{
    Plan p;
    if (!plan(db, data, existing, &p, error))
        return false;
    *counts = p.counts;
    return true;
}

bool apply(DbConnection &db, const Data &data, const Options &options, Counts *counts,
           DbError *error)
{
    if (data.refusedLines > 0 && !options.dropRefused)
        return refuse(error,
                      QStringLiteral("有 %1 行不能导入,没有写入任何数据。").arg(data.refusedLines));
    const Rules &rules = *data.rules;
    QStringList columns, marks, assignments, conditions;
    for (const QString &column : data.columns) {
        columns << quoted(column);
        marks << QStringLiteral("?");
        if (!rules.keys.contains(column))
            assignments << quoted(column) + QStringLiteral(" = ?");
    }
    for (const QString &key : rules.keys)
        conditions << quoted(key) + QStringLiteral(" = ?");
    const QString insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoted(rules.table), columns.join(u','), marks.join(u','));
    const QString updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                  .arg(quoted(rules.table), assignments.join(u','),
                                       conditions.join(QStringLiteral(" AND ")));
    QList<int> updateOrder; // the values of an update: the assigned columns, then the keys
    for (int c = 0; c < data.columns.size(); ++c) {
        if (!rules.keys.contains(data.columns[c]))
            updateOrder << c;
    }
    updateOrder << keyIndexes(data);

    Plan done;
    const bool ok = db.transaction(
        [&](DbError *err) {
            if (options.check && !options.check(db, err))
                return false;
            Plan p;
            if (!plan(db, data, options.existing, &p, err))
                return false;
            if (!p.counts.refusals.isEmpty() && !options.dropRefused)
                return refuse(err, QStringLiteral("有 %1 行不能导入,没有写入任何数据。")
                                       .arg(p.counts.refusals.size()));
            if (p.counts.existing > 0)
                return refuse(err,
                              QStringLiteral("有 %1 行在表里已经存在:请选择更新还是跳过这些行。"
                                             "没有写入任何数据。")
                                  .arg(p.counts.existing));
            if (options.createMissing) {
                for (const MissingNames &missing : p.counts.missing) {
                    QString column;
                    for (const Reference &ref : References) {
                        if (missing.table == QStringView(ref.target))
                            column = QString::fromUtf16(ref.targetColumn);
                    }
                    DbStatement insert = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                                                        .arg(quoted(missing.table), quoted(column)),
                                                    err);
                    for (const QString &name : missing.names) {
                        if (!insert.isValid() || !insert.bind({name}, err) || !insert.run(err))
                            return false;
                    }
                }
            }
            DbStatement insert = db.prepare(insertSql, err);
            DbStatement update;
            if (!insert.isValid())
                return false;
            if (p.counts.updated > 0 && !assignments.isEmpty()) {
                update = db.prepare(updateSql, err);
                if (!update.isValid())
                    return false;
            }
            const qint64 total = data.rows.size();
            QVariantList values;
            for (qint64 i = 0; i < total; ++i) {
                const Row &row = data.rows[i];
                if (p.actions[i] == Action::Add) {
                    if (!insert.bind(row.values, err) || !insert.run(err))
                        return false;
                } else if (p.actions[i] == Action::Update && update.isValid()) {
                    values.clear();
                    for (int c : updateOrder)
                        values << row.values[c];
                    if (!update.bind(values, err) || !update.run(err))
                        return false;
                }
                if (options.progress && (i + 1) % 500 == 0 && !options.progress(i + 1, total))
                    return refuse(err, QStringLiteral("导入已经取消,没有写入任何数据。"));
            }
            if (rules.table == u"tblUser") {
                DbStatement admins = db.prepare(
                    QStringLiteral("SELECT count(*) FROM tblUser WHERE UserLevel = 1"), err);
                if (!admins.isValid() || admins.step(err) != DbStatement::Row)
                    return false;
                if (admins.cell(0).integer == 0)
                    return refuse(err, QStringLiteral("导入以后就没有管理员了:至少要留一个管理员。"
                                                      "没有写入任何数据。"));
            }
            if (options.progress)
                options.progress(total, total);
            done = p;
            return true;
        },
        error);
    if (ok && counts)
        *counts = done.counts;
    return ok;
}

qint64 refusedLines(const Data &data, const Counts &counts)
{
    return data.refusedLines + counts.refusals.size();
}

QString describe(const Refusal &refusal)
{
    if (refusal.column.isEmpty())
        return QStringLiteral("第 %1 行:%2").arg(refusal.line).arg(refusal.reason);
    return QStringLiteral("第 %1 行,%2:%3").arg(refusal.line).arg(refusal.column, refusal.reason);
}

QString describe(const Data &data, const Counts &counts)
{
    QStringList lines;
    lines << QStringLiteral("导入到%1(%2):%3 行数据。")
                 .arg(data.rules->title, data.rules->table)
                 .arg(data.fileRows);
    lines << QStringLiteral("将新增 %1 行,更新 %2 行,跳过 %3 行,拒绝 %4 行。")
                 .arg(counts.added)
                 .arg(counts.updated)
                 .arg(counts.skipped)
                 .arg(refusedLines(data, counts));
    if (counts.existing > 0)
        lines << QStringLiteral("有 %1 行在表里已经存在:请选择更新还是跳过。").arg(counts.existing);
    if (counts.alreadyStored > 0)
        lines << QStringLiteral("注意:表里已经有 %1 行,导入的行会加在它们后面。")
                     .arg(counts.alreadyStored);
    if (!data.unknownHeaders.isEmpty())
        lines << QStringLiteral("不认识的列(不导入):%1")
                     .arg(data.unknownHeaders.join(QStringLiteral("、")));
    if (!data.ignoredHeaders.isEmpty())
        lines << QStringLiteral("由数据库编号的列(不导入):%1")
                     .arg(data.ignoredHeaders.join(QStringLiteral("、")));
    for (const MissingNames &m : counts.missing)
        lines << QStringLiteral("还没有的%1(%2 个):%3")
                     .arg(m.title)
                     .arg(m.names.size())
                     .arg(m.names.join(QStringLiteral("、")));
    return lines.join(u'\n');
}

} // namespace TableImport
