/*
 * Imports the rows of a sheet into one of a fixed set of tables, or checks them without writing.
 * readHeader() matches the header with the table's columns and fills a Layout; Pass then takes the
 * rows one by one, converts the cells, compares keys and collects refusals, warnings and counts in
 * a Report. preview() and apply() run the same Pass, but apply() does it inside a transaction and
 * has the rows written. New rows are staged in a temporary table and copied over after the last
 * line, while updates go to the table at once. Refused lines do not stop the pass; apply() decides
 * after it whether the transaction may stand.
 */
#include "TableImport.h"

#include "AuditTrail.h"
#include "BookCode.h"
#include "CellDecoder.h"
#include "Currency.h"
#include "DbConnection.h"
#include "FieldValue.h"
#include "LevelRate.h"
#include "NameFold.h"
#include "Schema.h"
#include "StockLedger.h"
#include "TextCharacters.h"
#include "VisibleText.h"

#include <QHash>
#include <QRegularExpression>

#include <vector>

namespace TableImport {

namespace {

// Each entry gives the table, its title, its key columns and the columns a header must have. Every
// key column is also a required one, and readHeader() relies on that when it looks up the keys. A
// table without keys has no way to recognise a stored row, so its lines are added each time they
// are imported.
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
// takeNames() looks up the values of these columns in the target table and reports the names it
// lacks. A table may have several entries, as tblMember has for its unit and its level.
constexpr Reference References[] = {
    {u"tblBook", u"书籍类别", u"tblBookKind", u"书籍类别名称", u"类别"},
    {u"tblMember", u"会员单位", u"tblUnit", u"单位名称", u"单位"},
    {u"tblMember", u"会员等级", u"tblStep", u"等级名称", u"等级"},
};

// A name quoted as both engines find it: the server folded the names of
// its tables to lower case, and the file's engine finds a name in any case.
QString quoted(const QString &name)
{
    // Quotes inside a name are not doubled, so this is for names from the rules and the schema,
    // never for text from a file.
    QString folded = name;
    for (QChar &c : folded) {
        if (c.unicode() < 128)
            c = c.toLower();
    }
    return u'"' + folded + u'"';
}

// A value inside a one-line message: shortened, what acts on a terminal
// escaped, line breaks shown as ↵.
QString shownValue(const QString &text)
{
    // The text is cut to 40 UTF-16 units before it is escaped, so the result can be longer than
    // 40. Below, a CR LF pair is replaced before a single LF, so that it becomes one mark and
    // leaves no CR behind.
    QString shown = VisibleText(text.size() > 40 ? text.left(40) + u'…' : text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
    shown.replace(u'\n', u'↵');
    shown.replace(u'\t', u' ');
    return shown;
}

// Gives the result of SetDbError() back, so that a caller can set the reason and fail in one
// return statement.
bool refuse(DbError *error, const QString &why)
{
    return SetDbError(error, DbError::Refused, why);
}

// Keys, folded, in one block of text with an open-addressed table over it: a
// million keys of a book list take some 40 MB, not the several hundred of a
// set of strings.
class KeySet
{
public:
    // m_starts holds one entry more than there are keys: key i runs from m_starts[i] to m_starts[i
    // + 1], and the first entry is the 0 it was made with.
    qsizetype size() const { return qsizetype(m_starts.size()) - 1; }
    // The key's number, or -1.
    qsizetype find(QStringView key) const
    {
        if (m_slots.empty())
            return -1;
        const size_t mask = m_slots.size() - 1;
        // Linear probing: a key lies in its hash's slot or in one of the occupied slots after it,
        // so an empty slot proves that it is absent. The loop ends because insert() keeps at least
        // half of the slots empty. Masking needs a number of slots that is a power of two, which
        // grow() keeps by starting at 1024 and doubling.
        for (size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
            const qint32 slot = m_slots[i];
            if (slot == 0)
                return -1;
            if (keyAt(slot - 1) == key)
                return slot - 1;
        }
    }
    // Adds a key that find() did not find; its number.
    qsizetype insert(QStringView key)
    {
        // Grows before the load passes one half: the 513th key gives 513 * 2 = 1026, more than
        // 1024, so the table goes to 2048 slots. This must come before the key is appended,
        // because grow() places the keys counted by size() and the new one is placed below.
        if (size_t(size() + 1) * 2 > m_slots.size())
            grow();
        const qsizetype index = size();
        m_text.append(key);
        m_starts.push_back(m_text.size());
        place(index);
        return index;
    }
    bool contains(QStringView key) const { return find(key) >= 0; }

private:
    // The seed is fixed so that find(), place() and grow() get the same slot for the same key.
    static size_t hashOf(QStringView key) { return qHash(key, 0x5bd1e995u); }
    // The view points into m_text, so it must not be kept across an insert(), which may move the
    // text.
    QStringView keyAt(qsizetype i) const
    {
        return QStringView(m_text).sliced(m_starts[i], m_starts[i + 1] - m_starts[i]);
    }
    void place(qsizetype index)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = hashOf(keyAt(index)) & mask;
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        // The key's number is stored plus one, because 0 marks an empty slot.
        m_slots[i] = qint32(index + 1);
    }
    void grow()
    {
        // Clears the slots and places the keys again from their texts, since a hash leads to
        // another slot once the mask is wider.
        m_slots.assign(std::max<size_t>(1024, m_slots.size() * 2), 0);
        for (qsizetype i = 0; i < size(); ++i)
            place(i);
    }

    QString m_text;
    std::vector<qint64> m_starts{0};
    std::vector<qint32> m_slots;
};

// A file column read into a table column.
struct Column
{
    // A column's position in Layout::columns is also the position of its value in the list that
    // takeRow() fills; file is the position of its cell in the sheet, which differs as soon as the
    // header has a column that is not imported.
    QString name;
    FieldType type;
    int file = 0; // the cell of the file's row
    bool required = false;
    qint64 minimum = Schema::IntegerMin;
};

// The header read against the table.
struct Layout
{
    const Rules *rules = nullptr;
    QList<Column> columns;
    qsizetype headerSize = 0;
    QList<int> unnamed; // file columns without a name: told when a row uses them
    QList<int> keys;    // indexes into columns
    // These are positions in columns, with -1 for a column the file does not have; codes below is
    // a cell of the file's row instead, because the codes are no column of the table.
    int password = -1, level = -1, userNumber = -1;
    int rate = -1;  // a member level's rate
    int codes = -1; // the file's column of a book's codes
    struct NameColumn
    {
        int column;
        const Reference *reference;
    };
    QList<NameColumn> names;
};

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Columns may stand in any order and are matched without regard to case or surrounding spaces. A
// header fails when it repeats an imported column or lacks a required one; unknown and
// database-numbered columns are only reported. layout->columns and report->columns are appended to
// together, so a position found in one holds for the other.
bool readHeader(const QString &tableName, SheetReader &reader, Layout *layout, Report *report,
                QString *error)
{
    layout->rules = rules(tableName);
    if (!layout->rules)
        return fail(error, notImportable(tableName));
    const Rules &rules = *layout->rules;
    SheetRow header;
    if (!reader.next(&header)) {
        // A reader that stops at once either failed or had nothing to read; only its error text
        // tells the two apart.
        if (!reader.error().isEmpty())
            return fail(error, reader.error());
        return fail(error, QStringLiteral("文件里没有标题行,也没有数据。"));
    }
    const Schema::Table *table = Schema::table(rules.table);
    layout->headerSize = header.cells.size();
    for (int i = 0; i < header.cells.size(); ++i) {
        const QString name = header.cells[i].trimmed();
        // The codes go to a table of their own, so their column is taken out before the search in
        // the schema, which would otherwise report it as unknown.
        if (rules.table == u"tblBook" &&
            name.compare(QStringView(BookCodesColumn), Qt::CaseInsensitive) == 0) {
            if (layout->codes >= 0)
                return fail(
                    error,
                    QStringLiteral("标题行里 %1 出现了两次。").arg(QStringView(BookCodesColumn)));
            layout->codes = i;
            continue;
        }
        const Schema::Column *found = nullptr;
        for (const Schema::Column &c : table->columns) {
            if (name.compare(c.name, Qt::CaseInsensitive) == 0)
                found = &c;
        }
        if (!found) {
            if (!name.isEmpty())
                report->unknownHeaders << VisibleText(name);
            else
                layout->unnamed << i;
            continue;
        }
        // Rows get their IDs from the database, so an ID column in the file is named in the report
        // and its cells are never read.
        if (found->type == FieldType::Key) {
            report->ignoredHeaders << found->name;
            continue;
        }
        if (report->columns.contains(found->name))
            return fail(error, QStringLiteral("标题行里 %1 出现了两次。").arg(found->name));
        report->columns << found->name;
        layout->columns << Column{found->name, found->type, i, rules.required.contains(found->name),
                                  found->minimum};
    }
    QStringList absent;
    for (const QString &column : rules.required) {
        if (!report->columns.contains(column))
            absent << column;
    }
    if (!absent.isEmpty())
        return fail(error, QStringLiteral("标题行里缺少必需的列:%1。没有导入任何数据。"
                                          "可以用 vellomar-db template 写出这个表的模板文件。")
                               .arg(absent.join(QStringLiteral("、"))));
    // From here on the header is read: a report of the rows follows.
    report->rules = layout->rules;
    // The check for absent columns comes first, so none of these positions is -1: each key column
    // is among the required ones.
    for (const QString &key : rules.keys)
        layout->keys << int(report->columns.indexOf(key));
    if (rules.table == u"tblUser") {
        layout->password = int(report->columns.indexOf(QStringLiteral("Password")));
        layout->level = int(report->columns.indexOf(QStringLiteral("UserLevel")));
        layout->userNumber = int(report->columns.indexOf(QStringLiteral("UserID")));
    }
    if (rules.table == u"tblStep")
        layout->rate = int(report->columns.indexOf(QStringLiteral("等级打折率")));
    for (const Reference &ref : References) {
        if (rules.table != QStringView(ref.table))
            continue;
        const int column = int(report->columns.indexOf(QString::fromUtf16(ref.column)));
        if (column >= 0)
            layout->names << Layout::NameColumn{column, &ref};
    }
    return true;
}

// A number in exponent form ("8.5e-01", "1.0E-4", as the older program's
// single-precision output writes small values) in plain form, digit for digit;
// the text itself when it is none.
QString plainNumber(const QString &text)
{
    // The digits are joined without their point, and the point is set again where the exponent
    // moves it. "8.5e-01" gives the digits 85 with the point at 1 - 1 = 0, so "0.85"; "1.5e3"
    // gives 15 with the point at 1 + 3 = 4, so two zeros are appended and the result is "1500".
    if (!text.contains(u'e') && !text.contains(u'E'))
        return text;
    // At most three digits of exponent are taken, which bounds the zeros added below to about a
    // thousand. A longer exponent leaves the text as it is, for the conversion to judge.
    static const QRegularExpression exponent(
        QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?[eE]([+-]?\\d{1,3})$"));
    const QRegularExpressionMatch m = exponent.match(text);
    // Both digit groups may be empty in the pattern, so a text like ".e5" matches it without being
    // a number.
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return text;
    QString digits = m.captured(2) + m.captured(3);
    qsizetype point = m.capturedLength(2) + m.captured(4).toInt();
    // A point left of the digits is filled with zeros: "1.0E-4" has the digits 10 and the point at
    // 1 - 4 = -3, becomes 00010 with the point at 0, and ends as "0.00010".
    if (point < 0) {
        digits.prepend(QString(-point, u'0'));
        point = 0;
    }
    if (point > digits.size())
        digits.append(QString(point - digits.size(), u'0'));
    QString whole = digits.left(point), fraction = digits.mid(point);
    // Zeros that moved in front of the point are dropped, except the last one: "0.5e1" has the
    // whole part 05 and gives "5".
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    return m.captured(1) + whole + (fraction.isEmpty() ? QString() : u'.' + fraction);
}

// Whether a number's text has digits past the fourth decimal that are not
// zeros: an amount the file keeps in ten-thousandths would be rounded.
bool hasFinerDecimals(QStringView text)
{
    // Only the digits are looked at, so an exponent must have been resolved by plainNumber()
    // before. "1.23450" passes, because its fifth decimal is a zero; "1.23456" does not.
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return false;
    const QStringView fraction = text.sliced(dot + 1);
    for (qsizetype i = 4; i < fraction.size(); ++i) {
        if (fraction[i] >= u'1' && fraction[i] <= u'9')
            return true;
    }
    return false;
}

// Whole numbers and amounts in plain ASCII digits, read without the general
// conversion's detours (full-width digits, values of other types): most of a
// large file. nullopt leaves the text to ConvertToField.
std::optional<QVariant> plainValue(FieldType type, QStringView text)
{
    // Eighteen characters always fit a qint64, so the parse below cannot overflow. An empty text
    // goes to ConvertToField as well, which decides what an empty cell becomes.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    // This only sorts out foreign characters: "1-2" or "1.5" in a whole-number column passes here
    // and is turned away by the parse below. A nullopt is no refusal; ConvertToField then takes
    // the text or gives the reason for refusing it.
    for (QChar c : text) {
        if ((c < u'0' || c > u'9') && c != u'.' && c != u'-')
            return std::nullopt;
    }
    if (type == FieldType::Integer) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (!ok || n < Schema::IntegerMin || n > Schema::IntegerMax)
            return std::nullopt;
        return QVariant(n);
    }
    if (type == FieldType::Money || type == FieldType::Decimal) {
        const std::optional<Currency> c = Currency::parse(text);
        if (!c)
            return std::nullopt;
        return QVariant::fromValue(*c);
    }
    return std::nullopt;
}

// The shape of a date in the stored form whose day, month or time cannot be:
// the older program writes "1900-01-00 00:00:00" for a date it cannot show.
bool looksLikeStoredDate(QStringView text)
{
    // Only the number of digits is tested, so month 13 or day 00 matches. convert() asks this
    // after the conversion has failed, to tell an impossible date from text that is no date at
    // all.
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}( \\d{1,2}:\\d{2}(:\\d{2})?)?$"));
    return shape.match(text).hasMatch();
}

// One pass over the file's rows: every value checked against its column, every
// key against the earlier lines and the table, and (when writing) the row
// written. The preview and the import are the same pass.
class Pass
{
public:
    // Layout, options and report are kept as references and must outlive the pass. A pass serves
    // one reading of the file, since its keys, counts and staged rows are not cleared between
    // runs.
    Pass(DbConnection &db, const Layout &layout, const Options &options, bool write, Report *report)
        : m_db(db)
        , m_layout(layout)
        , m_options(options)
        , m_write(write)
        , m_report(*report)
    {}

    // False means that the database, the reader or a cancelled progress stopped the pass. Refused
    // lines and rows that exist already leave it true, so the caller has to look at the report, as
    // apply() does.
    bool run(SheetReader &reader, DbError *error)
    {
        if (!readTable(error) || (m_write && !prepareWrites(error)))
            return false;
        SheetRow row;
        QVariantList values;
        while (reader.next(&row)) {
            ++m_report.fileRows;
            if (!takeRow(row, &values, error))
                return false;
            // Progress is told after every 500 lines, and only when writing. A false answer fails
            // the pass, and with it the transaction that apply() runs it in.
            if (m_write && m_options.progress && m_report.fileRows % 500 == 0 &&
                !m_options.progress(m_report.fileRows, m_options.expectedRows))
                return refuse(error, QStringLiteral("导入已经取消,没有写入任何数据。"));
        }
        if (!reader.error().isEmpty())
            return refuse(error, reader.error());
        // Order matters here: the staged rows must be in the table before RecordStocks() looks for
        // books with an ID above m_booksBefore. That limit is -1 for other tables, which get no
        // stock movements. A blocked import skips the copy, because apply() refuses it anyway.
        if (m_write && !blocked() &&
            (!m_db.exec(m_addStaged, {}, error) || !m_db.exec(m_dropStaged, {}, error) ||
             (m_booksBefore >= 0 &&
              !StockLedger::RecordStocks(m_db, StockLedger::Kind::Import, m_booksBefore,
                                         m_options.user, error))))
            return false;
        // The codes once their books are in: found by the key each was written under.
        if (m_write && !blocked() && m_codeInsert.isValid() &&
            (!m_db.exec(m_addCodes, {}, error) || !m_db.exec(m_dropCodes, {}, error)))
            return false;
        // Columns without a name are reported only when some row has a value in them, by their
        // place counted from 1; empty columns at the edge of a sheet cause no message.
        for (int unnamed : std::as_const(m_usedUnnamed))
            m_report.unknownHeaders << QStringLiteral("第 %1 列(没有列名)").arg(unnamed + 1);
        for (MissingNames &missing : m_missing) {
            if (!missing.names.isEmpty())
                m_report.missing << missing;
        }
        return true;
    }

    // Whether the pass found what keeps the import from being written.
    bool blocked() const
    {
        // Can turn true in the middle of a pass, and then stays so. From that line on nothing more
        // is written, but the checks go on, so that the report covers the whole file and not only
        // the first refusal.
        return (m_report.refusedLines > 0 && !m_options.dropRefused) || m_report.existing > 0;
    }

private:
    // What the table holds: the keys of its rows, the user numbers, the
    // names the rows may refer to.
    bool readTable(DbError *error)
    {
        const Rules &rules = *m_layout.rules;
        // Without keys there is nothing to compare, so the rows are only counted, for the note in
        // the report that the new ones are added after them.
        if (rules.keys.isEmpty()) {
            DbStatement count = m_db.prepare(
                QStringLiteral("SELECT count(*) FROM %1").arg(quoted(rules.table)), error);
            if (!count.isValid() || count.step(error) != DbStatement::Row)
                return false;
            m_report.alreadyStored = count.cell(0).integer;
        } else if (!readKeys(rules.table, rules.keys, &m_stored, error, &m_spellings)) {
            return false;
        }
        if (m_layout.userNumber >= 0) {
            DbStatement select =
                m_db.prepare(QStringLiteral("SELECT UserID, UserName FROM tblUser"), error);
            if (!select.isValid())
                return false;
            // Owners are kept as folded names, built just as m_key is for tblUser, whose only key
            // is UserName. takeRow() can therefore compare an owner with m_key directly.
            if (!ForEachRow(select, error, [&] {
                    QString number, owner;
                    AppendFoldedKeyPart(&number, select.rawValue(0).toString());
                    AppendFoldedKeyPart(&owner, select.rawValue(1).toString());
                    if (number.size() > 1)
                        m_owners.insert(number, owner);
                    return true;
                }))
                return false;
        }
        // One entry per name column is added to m_known, m_knownSpellings and m_missing, and
        // prepareWrites() does the same for m_nameInserts. The four share the positions of
        // m_layout.names and must be filled in its order.
        for (const Layout::NameColumn &name : m_layout.names) {
            m_known.emplace_back();
            m_knownSpellings.emplace_back();
            if (!readKeys(QString::fromUtf16(name.reference->target),
                          {QString::fromUtf16(name.reference->targetColumn)}, &m_known.back(),
                          error, &m_knownSpellings.back()))
                return false;
            m_missing << MissingNames{QString::fromUtf16(name.reference->target),
                                      QString::fromUtf16(name.reference->title),
                                      {}};
        }
        return true;
    }

    // With spellings, the stored texts of each key that has a letter with a
    // case outside A-Z: a file finds that row by its own text only.
    bool readKeys(const QString &table, const QStringList &keyColumns, KeySet *keys, DbError *error,
                  QHash<qsizetype, QVariantList> *spellings = nullptr)
    {
        // Reads the key columns of the whole table into keys, folded in the same way as a file
        // line's key. The order of keyColumns has to be that of the rules, since the parts of a
        // key are joined in it.
        QStringList columns;
        for (const QString &key : keyColumns)
            columns << quoted(key);
        DbStatement select = m_db.prepare(
            QStringLiteral("SELECT %1 FROM %2").arg(columns.join(u','), quoted(table)), error);
        if (!select.isValid())
            return false;
        QString key;
        return ForEachRow(select, error, [&] {
            key.clear();
            bool outsideAToZ = false;
            for (int c = 0; c < columns.size(); ++c) {
                const QString text = select.rawValue(c).toString();
                AppendFoldedKeyPart(&key, text);
                outsideAToZ = outsideAToZ || (spellings && HasCaseOutsideAToZ(text));
            }
            // When several stored rows fold to the same key, the first one read stands for them,
            // and its spelling is the one kept.
            if (keys->contains(key))
                return true;
            const qsizetype index = keys->insert(key);
            if (outsideAToZ) {
                QVariantList stored;
                for (int c = 0; c < columns.size(); ++c)
                    stored << select.rawValue(c);
                spellings->insert(index, stored);
            }
            return true;
        });
    }

    // Runs once before the first line, after readTable(). It creates the staging tables and
    // prepares the statements whose values takeRow() later binds by position, so the order in
    // which columns are collected here is part of the contract with it.
    bool prepareWrites(DbError *error)
    {
        const Rules &rules = *m_layout.rules;
        QStringList columns, marks, assignments, conditions;
        for (const Column &column : m_layout.columns) {
            columns << quoted(column.name);
            marks << QStringLiteral("?");
            // A user the file has without a password keeps the stored one.
            if (column.name == u"Password")
                assignments << QStringLiteral("%1 = COALESCE(?, %1)").arg(quoted(column.name));
            else if (!rules.keys.contains(column.name))
                assignments << quoted(column.name) + QStringLiteral(" = ?");
        }
        // The order must follow the placeholders of the UPDATE: the assigned columns as they come
        // in the file, then the keys in the order of the rules. With the columns 书籍类别, 书籍名称, 书籍数量,
        // 书籍单价 it is 2, 3, 0, 1.
        for (int c = 0; c < m_layout.columns.size(); ++c) {
            if (!rules.keys.contains(m_layout.columns[c].name))
                m_updateOrder << c;
        }
        for (const QString &key : rules.keys)
            conditions << quoted(key) + QStringLiteral(" = ?");
        m_updateOrder << m_layout.keys;
        // The rows to add go first into a table of this connection's own,
        // with no index and no constraint, then all at once into the table:
        // one statement per row into the table would cost twice the whole
        // copy (each opens the table and its indexes, moves the counter of
        // IDs and keeps a journal of its own in case it fails halfway).
        const QString staged = QStringLiteral("import_rows");
        // A table left by an earlier import on this connection is dropped first. Selecting from
        // the real table with LIMIT 0 copies the types of the columns and no rows.
        if (!m_db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(staged), {}, error) ||
            !m_db.exec(QStringLiteral("CREATE TEMP TABLE %1 AS SELECT 0 AS import_order, %2 "
                                      "FROM %3 LIMIT 0")
                           .arg(staged, columns.join(u','), quoted(rules.table)),
                       {}, error))
            return false;
        m_insert = m_db.prepare(
            QStringLiteral("INSERT INTO %1 VALUES (?,%2)").arg(staged, marks.join(u',')), error);
        if (!m_insert.isValid())
            return false;
        // Sorting by import_order makes the database number the new rows in the order of the file.
        m_addStaged = QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY import_order")
                          .arg(quoted(rules.table), columns.join(u','), staged);
        m_dropStaged = QStringLiteral("DROP TABLE %1").arg(staged);
        // A file with nothing but key columns leaves nothing to assign, and an UPDATE without
        // assignments is no valid SQL. m_update then stays invalid, and a matching line counts as
        // updated without a write.
        if (!rules.keys.isEmpty() && !assignments.isEmpty()) {
            m_update = m_db.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                        .arg(quoted(rules.table), assignments.join(u','),
                                             conditions.join(QStringLiteral(" AND "))),
                                    error);
            if (!m_update.isValid())
                return false;
        }
        // Books change stock: the ledger gets a movement for every book the
        // import adds with copies, and for every stock it changes.
        if (rules.table == u"tblBook") {
            // The highest ID separates the books that were there from those the import adds. For
            // an empty table it is 0, which still turns on the movements, as only -1 means that no
            // books are imported.
            DbStatement last = m_db.prepare(
                QStringLiteral("SELECT coalesce(max(ID), 0) FROM %1").arg(quoted(rules.table)),
                error);
            if (!last.isValid() || last.step(error) != DbStatement::Row)
                return false;
            m_booksBefore = last.rawValue(0).toLongLong();
        }
        // A price or a rate that an update changes goes into the trail of
        // changes, as an edit of it in its window does.
        const QString stock = rules.table == u"tblBook" ? QStringLiteral("书籍数量") : QString();
        const QString price = rules.table == u"tblBook"   ? QStringLiteral("书籍单价")
                              : rules.table == u"tblStep" ? QStringLiteral("等级打折率")
                                                          : QString();
        for (int c = 0; c < m_layout.columns.size(); ++c) {
            if (!stock.isEmpty() && m_layout.columns[c].name == stock)
                m_stockColumn = c;
            if (!price.isEmpty() && m_layout.columns[c].name == price)
                m_priceColumn = c;
        }
        // What an update changes is read first from the rows it matches.
        if (m_update.isValid() && (m_stockColumn >= 0 || m_priceColumn >= 0)) {
            // readRowsBefore() reads these columns by position: the ID, then the stock if the file
            // has one, then the price and the keys if it has a price. A change here must be made
            // there too.
            QStringList read{QStringLiteral("ID")};
            if (m_stockColumn >= 0)
                read << QStringLiteral("coalesce(%1, 0)").arg(quoted(stock));
            if (m_priceColumn >= 0) {
                read << quoted(price);
                for (const QString &key : rules.keys)
                    read << quoted(key);
            }
            m_rowsBefore = m_db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                            .arg(read.join(u','), quoted(rules.table),
                                                 conditions.join(QStringLiteral(" AND "))),
                                        error);
            if (!m_rowsBefore.isValid())
                return false;
        }
        // Codes are staged because a new book has no ID until the staged rows are copied. Only
        // when this statement has been prepared do stageCodes() and run() deal with codes at all.
        if (m_layout.codes >= 0) {
            const QString codes = QStringLiteral("import_codes");
            if (!m_db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(codes), {}, error) ||
                !m_db.exec(
                    QStringLiteral("CREATE TEMP TABLE %1 AS SELECT 0 AS import_order, 书籍类别, "
                                   "书籍名称, 书籍名称 AS 条码, 书籍数量 AS 未校验 FROM tblBook "
                                   "LIMIT 0")
                        .arg(codes),
                    {}, error))
                return false;
            m_codeInsert = m_db.prepare(
                QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?)").arg(codes), error);
            if (!m_codeInsert.isValid())
                return false;
            // The join finds each book's ID by category and title, whether it was just added or
            // stored before. Codes the book already has are left out, and one staged twice for a
            // book is added once, marked unchecked if either line marked it so.
            m_addCodes =
                QStringLiteral(
                    "INSERT INTO tblBookCode (书籍ID, 条码, 未校验) SELECT b.ID, c.条码, "
                    "max(c.未校验) FROM %1 c JOIN tblBook b ON b.书籍类别 = c.书籍类别 AND "
                    "b.书籍名称 = c.书籍名称 WHERE NOT EXISTS (SELECT 1 FROM tblBookCode x "
                    "WHERE x.书籍ID = b.ID AND x.条码 = c.条码) GROUP BY b.ID, c.条码 ORDER BY "
                    "min(c.import_order)")
                    .arg(codes);
            m_dropCodes = QStringLiteral("DROP TABLE %1").arg(codes);
        }
        for (const Layout::NameColumn &name : m_layout.names) {
            m_nameInserts.push_back(
                m_db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                                 .arg(quoted(QString::fromUtf16(name.reference->target)),
                                      quoted(QString::fromUtf16(name.reference->targetColumn))),
                             error));
            if (!m_nameInserts.back().isValid())
                return false;
        }
        return true;
    }

    // Entries beyond ListedRefusals are counted but not kept, so a file with a fault in each line
    // cannot fill the memory with messages.
    void list(QList<Refusal> *to, qint64 *unlisted, Refusal refusal)
    {
        if (to->size() < ListedRefusals)
            to->append(std::move(refusal));
        else
            ++*unlisted;
    }
    void refuseLine(const SheetRow &row, const QString &column, const QString &reason)
    {
        // A line may be refused for several reasons: each is listed, but the line counts once.
        // takeRow() clears the flag at the start of the next line.
        if (!m_lineRefused)
            ++m_report.refusedLines;
        m_lineRefused = true;
        list(&m_report.refusals, &m_report.unlistedRefusals, Refusal{row.line, column, reason});
    }
    void warn(const SheetRow &row, const QString &column, const QString &reason)
    {
        list(&m_report.warnings, &m_report.unlistedWarnings, Refusal{row.line, column, reason});
    }

    // The cell in its column's value, or a refusal of the line.
    QVariant convert(const SheetRow &row, const Column &column, int index)
    {
        // A row may be shorter than the header, and its absent cells count as empty. The value
        // returned after a refusal is never used, because takeRow() leaves a refused line before
        // it looks at the values.
        const QString cell = column.file < row.cells.size() ? row.cells[column.file] : QString();
        const CellKind kind = row.kind(column.file);
        if (kind == CellKind::FormulaWithoutValue) {
            refuseLine(row, column.name,
                       QStringLiteral("这个单元格是公式,文件里没有保存它的计算结果。"
                                      "请在表格程序里打开这个文件并保存一次,公式的值就会写进文件"));
            return {};
        }
        if (cell.contains(QChar::ReplacementCharacter)) {
            refuseLine(row, column.name,
                       QStringLiteral("“%1”里有不能识别的字节(显示为 U+FFFD):这一行也许是用另一种"
                                      "编码保存的,请把整个文件存为 UTF-8")
                           .arg(shownValue(cell.trimmed())));
            return {};
        }
        // The password is handled before the general checks, since those quote the cell in their
        // messages. An empty result in a preview or a blocked import is only a placeholder;
        // nothing is written then.
        if (index == m_layout.password) {
            // The older program kept passwords in the clear: they are stored
            // only as hashes, and never shown in a message. A user without one
            // is kept without one (null): no password logs in as that user
            // until one is set.
            if (cell.isEmpty()) {
                warn(row, column.name,
                     QStringLiteral("文件里没有密码:新的用户要先设定密码才能登录,"
                                    "表里已有的用户保留原来的密码"));
                return {};
            }
            if (cell.startsWith(QStringLiteral("$argon2id$")))
                return cell;
            if (!m_write || blocked())
                return QString(); // hashed only when it is written
            const QString hash = m_options.hashPassword ? m_options.hashPassword(cell) : QString();
            if (hash.isEmpty())
                refuseLine(row, column.name, QStringLiteral("不能计算密码的散列值"));
            return hash;
        }
        // Spaces alone do not fill a required column. The trimming is only for this test: a text
        // is stored with the spaces it has in the file.
        if (column.required && cell.trimmed().isEmpty()) {
            refuseLine(row, column.name, QStringLiteral("不能为空"));
            return {};
        }
        if (column.type == FieldType::Text || column.type == FieldType::LongText) {
            if (cell.size() > LongestText) {
                refuseLine(row, column.name,
                           QStringLiteral("超过了 %1 个字符(一个表格单元格最多能放的字数)")
                               .arg(LongestText));
                return {};
            }
            // Line breaks are judged by the kind of column: a long text is checked as several
            // lines, a short one as a single line.
            const QString unsafe = UnsafeCharacters(
                cell, column.type == FieldType::LongText ? TextLines::Multi : TextLines::Single);
            if (!unsafe.isEmpty()) {
                refuseLine(row, column.name,
                           QStringLiteral("“%1”%2").arg(shownValue(cell), unsafe));
                return {};
            }
            if (!QStringView(cell).isValidUtf16()) {
                refuseLine(
                    row, column.name,
                    QStringLiteral("“%1”含有半个代理码对,不是完整的字符").arg(shownValue(cell)));
                return {};
            }
            // The cell is taken all the same. The warning is there because a spreadsheet may have
            // turned something typed as text into a date, and the text imported is then not what
            // the person wrote.
            if (kind == CellKind::Date)
                warn(row, column.name,
                     QStringLiteral("表格把这个单元格当作日期,导入的是文字“%1”;如果本来写的不是"
                                    "日期,请在表格程序里把这一列设为“文本”再重新输入")
                         .arg(shownValue(cell)));
            return cell;
        }
        QString input = cell.trimmed();
        if (column.type == FieldType::Integer || column.type == FieldType::Money ||
            column.type == FieldType::Decimal) {
            // The exponent has to go first, or the decimals could not be counted: "1e-5" becomes
            // "0.00001", whose fifth decimal is not zero, and is refused instead of being rounded
            // to 0. Whole numbers skip the test, as their conversion deals with a fraction.
            input = plainNumber(input);
            if (column.type != FieldType::Integer && hasFinerDecimals(input)) {
                refuseLine(row, column.name,
                           QStringLiteral("“%1”的小数超过四位,不能准确保存(最多到 0.0001)")
                               .arg(shownValue(cell.trimmed())));
                return {};
            }
        }
        QVariant value;
        QString reason;
        // The quick reading is tried first and settles most numbers; whatever it leaves, including
        // dates and empty cells, goes through ConvertToField, whose reason ends up in the refusal.
        if (const std::optional<QVariant> plain = plainValue(column.type, input)) {
            value = *plain;
        } else if (!ConvertToField(column.type, input, &value, &reason)) {
            // An impossible date in a column that may be empty becomes null with a warning, so the
            // rest of the line is still imported. In a required column it refuses the line.
            if (column.type == FieldType::DateTime && !column.required &&
                looksLikeStoredDate(input)) {
                warn(row, column.name,
                     QStringLiteral("“%1”不是真的日期,导入为空").arg(shownValue(input)));
                return {};
            }
            refuseLine(row, column.name,
                       QStringLiteral("“%1”:%2").arg(shownValue(cell.trimmed()), reason));
            return {};
        }
        // A null is no number below the minimum and passes; toLongLong() would make it 0 and could
        // refuse an empty cell that is allowed.
        if (column.type == FieldType::Integer && !value.isNull() &&
            value.toLongLong() < column.minimum) {
            refuseLine(
                row, column.name,
                QStringLiteral("“%1”:不能小于 %2").arg(shownValue(input)).arg(column.minimum));
            return {};
        }
        if (index == m_layout.rate && !RateProblem(value).isEmpty()) {
            refuseLine(row, column.name,
                       QStringLiteral("“%1”:%2").arg(shownValue(input), RateProblem(value)));
            return {};
        }
        // A null would count as 0 here and be refused, so each user that is imported has one of
        // the two levels.
        if (index == m_layout.level && value.toLongLong() != 1 && value.toLongLong() != 2) {
            refuseLine(
                row, column.name,
                QStringLiteral("“%1”不是用户级别(1 = 管理员,2 = 普通用户)").arg(shownValue(input)));
            return {};
        }
        return value;
    }

    // Takes one line through conversion, keys, names and writing, in that order. True means that
    // the pass can go on, also after a refused line; false is a database failure that ends it. The
    // list behind values is reused from line to line and holds one value per Layout column.
    bool takeRow(const SheetRow &row, QVariantList *values, DbError *error)
    {
        m_lineRefused = false;
        // Values beyond the header belong to no column, so the line is refused rather than cut
        // short. One message is enough, so the search stops at the first such cell.
        for (qsizetype extra = m_layout.headerSize; extra < row.cells.size(); ++extra) {
            if (!row.cells[extra].trimmed().isEmpty()) {
                refuseLine(row, QString(),
                           QStringLiteral("这一行的值比标题行的列多(第 %1 列)").arg(extra + 1));
                break;
            }
        }
        for (int unnamed : m_layout.unnamed) {
            if (unnamed < row.cells.size() && !row.cells[unnamed].trimmed().isEmpty() &&
                !m_usedUnnamed.contains(unnamed))
                m_usedUnnamed << unnamed;
        }
        // Conversion goes on after a refusal, and the codes are read as well, so that one run
        // shows the person the faults in all cells of the line.
        values->resize(m_layout.columns.size());
        for (int c = 0; c < m_layout.columns.size(); ++c)
            (*values)[c] = convert(row, m_layout.columns[c], c);
        readCodes(row);
        // The key of a refused line is not remembered, so a later, correct line with the same key
        // is not called a repeat of it.
        if (m_lineRefused)
            return true;

        enum class Action { Add, Update, Skip, Exists } action = Action::Add;
        if (!m_layout.keys.isEmpty()) {
            m_key.clear();
            for (int k : m_layout.keys)
                AppendFoldedKeyPart(&m_key, values->at(k).toString());
            // The file is compared with itself before the table: of two lines with one key the
            // second is refused even when stored rows are to be updated, because otherwise the
            // later one would silently win.
            const qsizetype earlier = m_fileKeys.find(m_key);
            if (earlier >= 0) {
                QStringList names, shown;
                for (int k : m_layout.keys) {
                    names << m_layout.columns[k].name;
                    shown << QStringLiteral("“%1”").arg(shownValue(values->at(k).toString()));
                }
                refuseLine(row, names.join(QStringLiteral("、")),
                           QStringLiteral("%1 和第 %2 行重复,同一个只能导入一次")
                               .arg(shown.join(QStringLiteral("、")))
                               .arg(m_fileLines[earlier]));
                return true;
            }
            // The position is kept in a member because takeNames() reuses m_key further down, and
            // the update still needs to know which stored key this line matched.
            m_storedIndex = m_stored.find(m_key);
            // A key found in the table is updated or skipped as the options say. With neither
            // chosen the line counts as existing, which blocks the import until the person
            // decides.
            if (m_storedIndex >= 0)
                action = m_options.existing == Existing::Update ? Action::Update
                         : m_options.existing == Existing::Skip ? Action::Skip
                                                                : Action::Exists;
            // A user's number belongs to one user only, as in the user window.
            if (m_layout.userNumber >= 0 && (action == Action::Add || action == Action::Update)) {
                const QString number = values->at(m_layout.userNumber).toString();
                if (!number.isEmpty()) {
                    QString folded;
                    AppendFoldedKeyPart(&folded, number);
                    const auto owner = m_owners.constFind(folded);
                    if (owner != m_owners.constEnd() && *owner != m_key) {
                        refuseLine(row, QStringLiteral("UserID"),
                                   QStringLiteral("用户编号“%1”已经是另一个用户的")
                                       .arg(shownValue(number)));
                        return true;
                    }
                    // The number is claimed for this line's user, so that a later line giving it
                    // to someone else is refused as well.
                    m_owners.insert(folded, m_key);
                }
            }
            // Both lists grow together, so the number of a key in m_fileKeys is the position of
            // its line in m_fileLines. Lines that are skipped or exist already are entered too.
            m_fileKeys.insert(m_key);
            m_fileLines.push_back(row.line);
        }
        if (action == Action::Add || action == Action::Update)
            m_report.codes += m_rowCodes.size();
        switch (action) {
        case Action::Add:
            ++m_report.added;
            break;
        case Action::Update:
            ++m_report.updated;
            break;
        case Action::Skip:
            ++m_report.skipped;
            break;
        case Action::Exists:
            ++m_report.existing;
            break;
        }
        // Has to run before the values are bound, since it may replace a name by the spelling the
        // table holds.
        if (!takeNames(*values, error))
            return false;
        if (!m_write || blocked())
            return true;
        if (action == Action::Add) {
            // The running number fills import_order, the first column of the staging table. It is
            // removed again even if the insert failed, because the key positions used below count
            // from the first real column.
            values->prepend(++m_staged);
            const bool ok = m_insert.bind(*values, error) && m_insert.run(error);
            values->removeFirst();
            QVariantList key;
            for (int k : m_layout.keys)
                key << values->at(k);
            return ok && stageCodes(key, error);
        }
        if (action != Action::Update)
            return true;
        // The row is found by its stored text where the file's differs in a
        // letter outside A-Z, which a file's engine compares as it stands.
        QVariantList key;
        const auto spelling = m_spellings.constFind(m_storedIndex);
        for (qsizetype k = 0; k < m_layout.keys.size(); ++k)
            key << (spelling != m_spellings.cend() ? spelling->at(k)
                                                   : values->at(m_layout.keys[k]));
        if (m_update.isValid()) {
            m_updateValues.clear();
            for (int c : std::as_const(m_updateOrder))
                m_updateValues << values->at(c);
            // The keys are the last values of the UPDATE, so they start at the size less their
            // number. With four values of which two are keys, positions 2 and 3 get the stored
            // texts.
            const qsizetype first = m_updateValues.size() - key.size();
            for (qsizetype k = 0; k < key.size(); ++k)
                m_updateValues[first + k] = key[k];
            // The old stock and price must be read before the update overwrites them, as neither
            // the movement nor the trail could be worked out afterwards.
            if (m_rowsBefore.isValid() && !readRowsBefore(key, error))
                return false;
            if (!m_update.bind(m_updateValues, error) || !m_update.run(error))
                return false;
            for (const RowBefore &before : std::as_const(m_before)) {
                if (m_stockColumn >= 0) {
                    // The file gives the new stock, not a number of copies to add: with 7 stored
                    // and 5 in the file the movement is 5 - 7 = -2, leaving 5. RecordChange()
                    // writes nothing when the two are equal.
                    const qint64 stock = values->at(m_stockColumn).toLongLong();
                    if (!StockLedger::RecordChange(m_db,
                                                   {before.id, stock - before.stock,
                                                    StockLedger::Kind::Import, m_options.user},
                                                   stock, error))
                        return false;
                }
                if (m_priceColumn >= 0 && !recordPrice(before, values->at(m_priceColumn), error))
                    return false;
            }
        }
        return stageCodes(key, error);
    }

    // A row as it stood before the update: its ID, stock, price or rate, and
    // the texts of its key as stored.
    struct RowBefore
    {
        qint64 id = 0;
        qint64 stock = 0;
        QVariant price;
        QVariantList key;
    };

    // Fills m_before with the rows that the update with the same keys is about to change,
    // replacing those of the line before. The counter c walks through the optional columns in the
    // order prepareWrites() selected them.
    bool readRowsBefore(const QVariantList &keys, DbError *error)
    {
        m_before.clear();
        if (!m_rowsBefore.bind(keys, error))
            return false;
        const bool read = ForEachRow(m_rowsBefore, error, [&] {
            RowBefore row;
            int c = 0;
            row.id = m_rowsBefore.rawValue(c++).toLongLong();
            if (m_stockColumn >= 0)
                row.stock = m_rowsBefore.rawValue(c++).toLongLong();
            if (m_priceColumn >= 0) {
                // Decoded by the type of the column, so that the trail gets the old price as a
                // field value beside the converted one from the file, not as the raw stored cell.
                row.price = CellDecoder().decode(m_layout.columns[m_priceColumn].type,
                                                 m_rowsBefore.cell(c++));
                for (qsizetype k = 0; k < m_layout.keys.size(); ++k)
                    row.key << m_rowsBefore.rawValue(c++);
            }
            m_before.append(std::move(row));
            return true;
        });
        // Ends the select, so that it is not left open while the rows it read are updated.
        if (read)
            m_rowsBefore.reset();
        return read;
    }

    // The trail's record of a price or a rate the update changed; none when
    // it stays as it was.
    bool recordPrice(const RowBefore &before, const QVariant &after, DbError *error)
    {
        // Built as a save in a window would report it: the key columns and the price, with the
        // same key texts before and after, so that only the price can differ. The key columns are
        // there to let the record name the book or level and not just its ID.
        RowChange change;
        change.kind = RowChange::Update;
        change.table = m_layout.rules->table;
        change.key = before.id;
        change.columns = m_layout.rules->keys;
        change.columns << m_layout.columns[m_priceColumn].name;
        change.before = before.key;
        change.before << before.price;
        change.after = before.key;
        change.after << after;
        return AuditTrail::Record(m_db, change, m_options.user, QDateTime::currentDateTime(),
                                  error);
    }

    // The codes of the line's book, each checked; a text that is no code
    // refuses the line, a wrong check digit is kept marked unchecked.
    void readCodes(const SheetRow &row)
    {
        // Cleared before the early return, or a row without a codes cell would pass on the codes
        // of the line above it.
        m_rowCodes.clear();
        if (m_layout.codes < 0 || m_layout.codes >= row.cells.size())
            return;
        // One cell may hold several codes, parted by an ASCII or full-width semicolon or by a line
        // break.
        static const QRegularExpression parts(QStringLiteral("[;；\\n\\r]"));
        const QString column = QString::fromUtf16(BookCodesColumn);
        for (const QString &part : row.cells[m_layout.codes].split(parts, Qt::SkipEmptyParts)) {
            const BookCode::Checked code = BookCode::check(part);
            switch (code.outcome) {
            case BookCode::Checked::Empty:
                break;
            case BookCode::Checked::NotACode:
                refuseLine(row, column, code.message);
                break;
            case BookCode::Checked::WrongCheckDigit:
                warn(row, column, code.message + QStringLiteral("导入为未校验的条码。"));
                [[fallthrough]];
            case BookCode::Checked::Valid:
                // A code written twice in one cell is kept once, so that the count in the report
                // is not raised by the repeat.
                if (std::none_of(m_rowCodes.cbegin(), m_rowCodes.cend(),
                                 [&](const BookCode::Checked &c) { return c.code == code.code; }))
                    m_rowCodes << code;
                break;
            }
        }
    }

    // The codes of the line, for the book of that category and title.
    bool stageCodes(const QVariantList &key, DbError *error)
    {
        // Only books have codes, and their key has two parts: key[0] is the category and key[1]
        // the title. The texts must be those stored in tblBook, as the join that adds the codes
        // later compares them.
        if (!m_codeInsert.isValid() || key.size() != 2)
            return true;
        for (const BookCode::Checked &code : std::as_const(m_rowCodes)) {
            if (!m_codeInsert.bind({++m_stagedCodes, key[0], key[1], code.code,
                                    code.outcome == BookCode::Checked::WrongCheckDigit ? 1 : 0},
                                   error) ||
                !m_codeInsert.run(error))
                return false;
        }
        return true;
    }

    // The names the row refers to that the table does not hold. A name the
    // table holds in another letter case is written as it is stored there
    // (see NameToRecord), so that the file finds the one by the other.
    bool takeNames(QVariantList &values, DbError *error)
    {
        // An empty name refers to nothing and is passed over. Any other is looked up folded, and
        // what happens next depends on whether the table, or an earlier line, had it.
        for (qsizetype n = 0; n < m_layout.names.size(); ++n) {
            QVariant &value = values[m_layout.names[n].column];
            const QString name = value.toString();
            if (name.isEmpty())
                continue;
            m_key.clear();
            AppendFoldedKeyPart(&m_key, name);
            KeySet &known = m_known[size_t(n)];
            if (const qsizetype index = known.find(m_key); index >= 0) {
                const QHash<qsizetype, QVariantList> &spellings = m_knownSpellings[size_t(n)];
                if (const auto stored = spellings.constFind(index); stored != spellings.cend())
                    value = NameToRecord(name, stored->value(0).toString());
                continue;
            }
            // The name is remembered as known from here on, so it is listed as missing once,
            // however many lines use it, and inserted no more than once.
            const qsizetype index = known.insert(m_key);
            // Kept like the spellings read from the table, so that later lines with this name in
            // another letter case are matched with the text of this line.
            if (HasCaseOutsideAToZ(name))
                m_knownSpellings[size_t(n)].insert(index, {name});
            m_missing[n].names << name;
            // Only an import that was asked to create names writes them; otherwise they are just
            // listed in the report. The insert comes before the row that uses the name.
            if (m_write && m_options.createMissing && !blocked() &&
                (!m_nameInserts[size_t(n)].bind({name}, error) ||
                 !m_nameInserts[size_t(n)].run(error)))
                return false;
        }
        return true;
    }

    DbConnection &m_db;
    const Layout &m_layout;
    const Options &m_options;
    const bool m_write;
    Report &m_report;

    KeySet m_stored;                            // the table's keys
    QHash<qsizetype, QVariantList> m_spellings; // of m_stored, see readKeys
    qsizetype m_storedIndex = -1;               // the present line's key in m_stored
    KeySet m_fileKeys;                          // the keys of the lines taken so far
    std::vector<qint32> m_fileLines;            // and the line of each
    QHash<QString, QString> m_owners;           // a user number and its user's key
    std::vector<KeySet> m_known;                // per name column: the names there are
    std::vector<QHash<qsizetype, QVariantList>> m_knownSpellings; // of m_known, see readKeys
    QList<MissingNames> m_missing;
    QList<int> m_usedUnnamed;
    bool m_lineRefused = false;
    // A buffer shared by takeRow() and takeNames() to avoid a new string per line; its text holds
    // only until the next of them clears it.
    QString m_key;

    DbStatement m_insert, m_update, m_codeInsert;
    DbStatement m_rowsBefore; // of the rows an update changes, when the file has a stock or price
    QList<RowBefore> m_before;
    int m_stockColumn = -1;    // a book's stock
    int m_priceColumn = -1;    // a book's price or a level's rate
    qint64 m_booksBefore = -1; // the last book's ID before the import, when importing books
    QString m_addStaged, m_dropStaged, m_addCodes, m_dropCodes;
    QList<BookCode::Checked> m_rowCodes; // of the present line
    qint64 m_stagedCodes = 0;
    qint64 m_staged = 0;
    std::vector<DbStatement> m_nameInserts;
    QList<int> m_updateOrder; // the values of an update: the assigned columns, then the keys
    QVariantList m_updateValues;
};

// Opens the file and reads its header; a reason the person can act on when
// the file or its header cannot be imported.
std::unique_ptr<SheetReader> openFile(const QString &table, const SheetSource &source,
                                      Layout *layout, Report *report, DbError *error)
{
    QString why;
    // Each call to the source gives a new reader at the first row, which a repeated attempt of the
    // transaction in apply() depends on. The header is consumed here, so the reader returned
    // stands at the first row of data.
    std::unique_ptr<SheetReader> reader = source(&why);
    if (!reader) {
        refuse(error, why);
        return nullptr;
    }
    if (!readHeader(table, *reader, layout, report, &why)) {
        refuse(error, why);
        return nullptr;
    }
    return reader;
}

// Lets rows that are already in memory go through the same header and row checks as a file. It
// holds its own list, so the caller's may go away while it is read.
class RowsReader : public SheetReader
{
public:
    explicit RowsReader(QList<SheetRow> rows)
        : m_rows(std::move(rows))
    {}
    bool next(SheetRow *row) override
    {
        if (m_next >= m_rows.size())
            return false;
        *row = m_rows[m_next++];
        return true;
    }

private:
    QList<SheetRow> m_rows;
    qsizetype m_next = 0;
};

} // namespace

const QList<Rules> &tables()
{
    // Built at the first call and never changed after it, so the pointers that rules() returns
    // stay valid in layouts and reports for the rest of the program.
    static const QList<Rules> all = makeRules();
    return all;
}

// Finds the table in any letter case and with spaces around it, as a person may type it. Null
// means that the table cannot be imported, and callers word that with notImportable().
const Rules *rules(QStringView table)
{
    for (const Rules &r : tables()) {
        if (table.trimmed().compare(r.table, Qt::CaseInsensitive) == 0)
            return &r;
    }
    return nullptr;
}

QString notImportable(const QString &table)
{
    // The message lists the tables that can be imported, taken from the same list that rules()
    // searches, so the two cannot drift apart. The name is escaped because it may be what a person
    // typed.
    QStringList names;
    for (const Rules &r : tables())
        names << r.table;
    return QStringLiteral("不能导入到表 %1。可以导入的表:%2。")
        .arg(VisibleText(table), names.join(QStringLiteral("、")));
}

// Leaves out the columns the database numbers, which readHeader() would ignore, and adds the codes
// column for books, so a header made from this list is read without complaint.
QStringList templateColumns(const Rules &rules)
{
    QStringList columns;
    for (const Schema::Column &c : Schema::table(rules.table)->columns) {
        if (c.type != FieldType::Key)
            columns << c.name;
    }
    if (rules.table == u"tblBook")
        columns << QString::fromUtf16(BookCodesColumn);
    return columns;
}

SheetSource fileSource(const QString &path)
{
    // The path is captured and the file opened at each call, so every attempt reads it anew from
    // the start.
    return [path](QString *error) { return OpenSheetFile(path, error); };
}

SheetSource rowsSource(const QList<SheetRow> &rows)
{
    // The list is captured by value, so the source may outlive the caller's rows, and each call
    // starts again with the first of them.
    return [rows](QString *) -> std::unique_ptr<SheetReader> {
        return std::make_unique<RowsReader>(rows);
    };
}

// Runs the pass without writing: no names are created and no passwords are hashed. A true result
// does not promise that apply() will succeed, since refused lines and existing rows are only noted
// in the report, which must not be null here.
bool preview(DbConnection &db, const QString &table, const SheetSource &source,
             const Options &options, Report *report, DbError *error)
{
    *report = Report();
    Layout layout;
    std::unique_ptr<SheetReader> reader = openFile(table, source, &layout, report, error);
    if (!reader)
        return false;
    Pass pass(db, layout, options, false, report);
    return pass.run(*reader, error);
}

bool apply(DbConnection &db, const QString &table, const SheetSource &source,
           const Options &options, Report *report, DbError *error)
{
    Report done;
    const bool ok = db.transaction(
        [&](DbError *err) {
            // Every attempt starts from the file's first row.
            done = Report();
            // The caller's own check runs inside the transaction and before the file is opened, so
            // what it finds in the database holds for the rows that follow.
            if (options.check && !options.check(db, err))
                return false;
            Layout layout;
            std::unique_ptr<SheetReader> reader = openFile(table, source, &layout, &done, err);
            if (!reader)
                return false;
            Pass pass(db, layout, options, true, &done);
            if (!pass.run(*reader, err))
                return false;
            // run() is true even with refused lines, so they are turned into a failure here, which
            // keeps the transaction from being committed. With dropRefused the remaining lines
            // stand.
            if (done.refusedLines > 0 && !options.dropRefused)
                return refuse(
                    err,
                    QStringLiteral("有 %1 行不能导入,没有写入任何数据。").arg(done.refusedLines));
            if (done.existing > 0)
                return refuse(err,
                              QStringLiteral("有 %1 行在表里已经存在:请选择更新还是跳过这些行。"
                                             "没有写入任何数据。")
                                  .arg(done.existing));
            // Counted after the rows are in, because an update can turn the last administrator
            // into an ordinary user as well as add a new one.
            if (layout.rules->table == u"tblUser") {
                DbStatement admins = db.prepare(
                    QStringLiteral("SELECT count(*) FROM tblUser WHERE UserLevel = 1"), err);
                if (!admins.isValid() || admins.step(err) != DbStatement::Row)
                    return false;
                if (admins.cell(0).integer == 0)
                    return refuse(err, QStringLiteral("导入以后就没有管理员了:至少要留一个管理员。"
                                                      "没有写入任何数据。"));
            }
            // Tells the final count, since the pass itself reports only multiples of 500: a file
            // of 1200 rows gives 500, 1000 and then 1200. The answer is ignored, so it is too late
            // to cancel here.
            if (options.progress)
                options.progress(done.fileRows, options.expectedRows);
            return true;
        },
        error);
    // Copied on failure too, so that the caller can show which lines were refused. It is the
    // report of the last attempt, and a null pointer is allowed.
    if (report)
        *report = done;
    return ok;
}

QString describe(const Refusal &refusal)
{
    // A refusal without a column concerns the whole line, such as one with more values than the
    // header.
    if (refusal.column.isEmpty())
        return QStringLiteral("第 %1 行:%2").arg(refusal.line).arg(refusal.reason);
    return QStringLiteral("第 %1 行,%2:%3").arg(refusal.line).arg(refusal.column, refusal.reason);
}

// Needs a report whose rules are set, which readHeader() does once the header is accepted; a
// report of a file that failed before that must not be passed. Lines about things that did not
// occur are left out, while the two with the counts are always there.
QString describe(const Report &report)
{
    QStringList lines;
    lines << QStringLiteral("导入到%1(%2):%3 行数据。")
                 .arg(report.rules->title, report.rules->table)
                 .arg(report.fileRows);
    lines << QStringLiteral("将新增 %1 行,更新 %2 行,跳过 %3 行,拒绝 %4 行。")
                 .arg(report.added)
                 .arg(report.updated)
                 .arg(report.skipped)
                 .arg(report.refusedLines);
    if (report.existing > 0)
        lines << QStringLiteral("有 %1 行在表里已经存在:请选择更新还是跳过。").arg(report.existing);
    if (report.alreadyStored > 0)
        lines << QStringLiteral("注意:表里已经有 %1 行,导入的行会加在它们后面。")
                     .arg(report.alreadyStored);
    if (report.codes > 0)
        lines << QStringLiteral("书的条码(%1):%2 个;书已有的条码不重复加,也不去掉。")
                     .arg(QStringView(BookCodesColumn))
                     .arg(report.codes);
    // The warnings that were only counted are included, so the number is right even when the list
    // was cut off.
    const qint64 warnings = report.warnings.size() + report.unlistedWarnings;
    if (warnings > 0)
        lines << QStringLiteral("有 %1 处导入的值和文件里写的不一样(见提醒)。").arg(warnings);
    if (!report.unknownHeaders.isEmpty())
        lines << QStringLiteral("不认识的列(不导入):%1")
                     .arg(report.unknownHeaders.join(QStringLiteral("、")));
    if (!report.ignoredHeaders.isEmpty())
        lines << QStringLiteral("由数据库编号的列(不导入):%1")
                     .arg(report.ignoredHeaders.join(QStringLiteral("、")));
    for (const MissingNames &m : report.missing) {
        QStringList names;
        for (const QString &name : m.names)
            names << VisibleText(name);
        lines << QStringLiteral("还没有的%1(%2 个):%3")
                     .arg(m.title)
                     .arg(m.names.size())
                     .arg(names.join(QStringLiteral("、")));
    }
    // Refusals are counted here, not lines: one line with three faults uses up three places of the
    // list.
    if (report.unlistedRefusals > 0)
        lines << QStringLiteral("(不能导入的行只列出前 %1 处,还有 %2 处没有列出。)")
                     .arg(ListedRefusals)
                     .arg(report.unlistedRefusals);
    return lines.join(u'\n');
}

} // namespace TableImport
