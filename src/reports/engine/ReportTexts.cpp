#include "ReportTexts.h"

#include "DbConnection.h"
#include "FieldValue.h"
#include "LookupField.h"
#include "RecordSet.h"
#include "clsCurrentDb.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <string>
#include <vector>

namespace ReportTexts {

namespace {

const QString &lineEnd()
{
    static const QString text = QString::fromUtf16(LineEnd);
    return text;
}

// Texts of the notes block; the spaces after each label are counted.
const QString NoteMemberLabel = QStringLiteral("会员名:         ");
const QString NoteContentLabel = QStringLiteral("提醒内容         ");
const QString NoteDateLabel = QStringLiteral("提醒日期          ");

// Texts of the purchase reports.
const QString TallyCount = QStringLiteral("  购买次数  ");
const QString UnitLabel = QStringLiteral("单位名称为:    ");
const QString KindsLabel = QStringLiteral("购书类别为:   ");
const QString MemberLabel = QStringLiteral("会员名:         ");
const QString MemberUnitLabel = QStringLiteral("所属单位         ");
const QString DetailsLabel = QStringLiteral("书籍购买详情:   ");
const QString TitleLabel = QStringLiteral("书名: ");
const QString QuantityLabel = QStringLiteral("  购买数量: ");
const QString TimeLabel = QStringLiteral("  购买时间: ");
const QString KindLabel = QStringLiteral(" 所属类别:  ");

QString text(const RecordSet &rows, int row, int column)
{
    return column < 0 ? QString() : DisplayText(rows.valueAt(row, column));
}

// Every value of the first column, as text.
QStringList firstColumn(clsCurrentDb &db, const QString &sql)
{
    QStringList names;
    const std::unique_ptr<RecordSet> rs = db.OpenRecordset(sql);
    if (!rs)
        return names;
    names.reserve(rs->recordCount());
    for (int row = 0; row < rs->recordCount(); ++row)
        names << DisplayText(rs->valueAt(row, 0));
    return names;
}

} // namespace

QString Rule()
{
    return QString(100, u'-');
}

QString Notes(const RecordSet &notes)
{
    const int name = notes.fieldIndex(QStringLiteral("会员名"));
    const int content = notes.fieldIndex(QStringLiteral("提醒内容"));
    const int date = notes.fieldIndex(QStringLiteral("提醒日期"));
    const QString rule = Rule() + lineEnd();
    QString result;
    for (int row = 0; row < notes.recordCount(); ++row) {
        result += rule;
        result += NoteMemberLabel + text(notes, row, name) + lineEnd();
        result += NoteContentLabel + text(notes, row, content) + lineEnd();
        result += NoteDateLabel + text(notes, row, date) + lineEnd();
        result += rule;
        result += lineEnd();
    }
    return result;
}

namespace {

// The purchase reports are built as UTF-8 straight from the engine's cells,
// row by row as the statement steps: the all-members report prints a million
// lines, and a value and a display text for each cell cost more than the rest.

using Utf8 = std::string;

void put(Utf8 &out, QByteArrayView bytes)
{
    out.append(bytes.data(), size_t(bytes.size()));
}

void put(Utf8 &out, const QString &text)
{
    put(out, QByteArrayView(text.toUtf8()));
}

QByteArrayView trimmed(QByteArrayView bytes)
{
    qsizetype start = 0;
    qsizetype end = bytes.size();
    while (start < end && bytes.at(start) == ' ')
        ++start;
    while (end > start && bytes.at(end - 1) == ' ')
        --end;
    return bytes.sliced(start, end - start);
}

// The default text form (DisplayText) of a cell that is not a date.
void putCell(Utf8 &out, const DbCell &cell)
{
    switch (cell.type) {
    case DbCell::Null:
        break;
    case DbCell::Integer: {
        // Digits written here: a number formatted into a new array for each
        // line costs more than the line.
        char digits[24];
        char *end = digits + sizeof digits;
        char *p = end;
        quint64 value = cell.integer < 0 ? 0 - quint64(cell.integer) : quint64(cell.integer);
        do {
            *--p = char('0' + value % 10);
            value /= 10;
        } while (value);
        if (cell.integer < 0)
            *--p = '-';
        out.append(p, size_t(end - p));
        break;
    }
    case DbCell::Float:
        put(out, DisplayText(cell.real));
        break;
    case DbCell::Text:
    case DbCell::Blob:
        put(out, cell.bytes);
        break;
    }
}

// The default text form of a date-time from its stored text
// ("yyyy-MM-dd HH:mm:ss"), exactly as DisplayText shows it, with the text of
// each day and of each time of day made once: a member report prints a date
// on every purchase line, and making a local date-time for each one costs
// more than the rest of the line. Any other text is printed as it is.
class SaleTimeText
{
public:
    void put(Utf8 &out, QByteArrayView stored)
    {
        int year, month, day, hour, minute, second;
        if (!parse(stored, &year, &month, &day, &hour, &minute, &second)) {
            ReportTexts::put(out, stored);
            return;
        }
        const int dayKey = (year * 13 + month) * 32 + day;
        auto it = m_days.constFind(dayKey);
        if (it == m_days.constEnd())
            it = m_days.insert(dayKey, dayText(QDate(year, month, day)));
        if (it->empty()) { // no such day
            ReportTexts::put(out, stored);
            return;
        }
        out += *it;
        const int seconds = (hour * 60 + minute) * 60 + second;
        if (seconds == 0)
            return;
        Utf8 &time = m_times[size_t(seconds)];
        if (time.empty())
            time = timeText(QTime(hour, minute, second));
        out += time;
    }

private:
    static bool parse(QByteArrayView s, int *year, int *month, int *day, int *hour, int *minute,
                      int *second)
    {
        if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' ||
            s[16] != ':')
            return false;
        const auto number = [&s](int at, int digits, int *value) {
            *value = 0;
            for (int i = at; i < at + digits; ++i) {
                if (s[i] < '0' || s[i] > '9')
                    return false;
                *value = *value * 10 + (s[i] - '0');
            }
            return true;
        };
        return number(0, 4, year) && number(5, 2, month) && number(8, 2, day) &&
               number(11, 2, hour) && number(14, 2, minute) && number(17, 2, second) &&
               *hour < 24 && *minute < 60 && *second < 60;
    }

    static Utf8 dayText(const QDate &date)
    {
        return date.isValid() ? DisplayText(date).toStdString() : Utf8();
    }

    // What DisplayText prints after the date for a time of day, the blank
    // before it included.
    static Utf8 timeText(const QTime &time)
    {
        const QDate someDay(2000, 1, 3);
        const QString day = DisplayText(someDay);
        const QString both = DisplayText(QDateTime(someDay, time));
        return (both.startsWith(day) ? both.mid(day.size()) : u' ' + both).toStdString();
    }

    QHash<int, Utf8> m_days;
    std::vector<Utf8> m_times = std::vector<Utf8>(24 * 60 * 60);
};

// The tally of one report: a line per run of equal categories.
class Tally
{
public:
    void add(QByteArrayView stored)
    {
        // Most rows repeat the category of the row before them.
        if (m_rows > 0 && stored == view(m_previous)) {
            ++m_run;
            ++m_rows;
            return;
        }
        m_previous.assign(stored.data(), size_t(stored.size()));
        const QByteArrayView category = trimmed(stored);
        if (m_rows > 0 && category != view(m_current)) {
            line();
            m_run = 0;
        }
        if (m_run == 0)
            m_current.assign(category.data(), size_t(category.size()));
        ++m_run;
        ++m_rows;
    }
    // The tally's text: with no rows, the one line "  购买次数  0".
    void putInto(Utf8 &out)
    {
        line();
        out += m_text;
    }
    qint64 rows() const { return m_rows; }
    // Starts again with no rows, keeping the memory for the next report.
    void clear()
    {
        m_text.clear();
        m_current.clear();
        m_run = 0;
        m_rows = 0;
    }

private:
    void line()
    {
        m_text += "\r\n";
        m_text += m_current;
        static const Utf8 count = TallyCount.toStdString();
        m_text += count;
        m_text += std::to_string(m_run);
    }

    static QByteArrayView view(const Utf8 &text) { return {text.data(), qsizetype(text.size())}; }

    Utf8 m_text;
    Utf8 m_current;
    Utf8 m_previous;
    qint64 m_run = 0;
    qint64 m_rows = 0;
};

// Whether two names are one name to the database at the least: the same but
// for the letter case of A to Z, which the text comparison of every engine
// here ignores (it may ignore more).
bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x == y)
            continue;
        if (x >= 'A' && x <= 'Z')
            x = char(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z')
            y = char(y + ('a' - 'A'));
        if (x != y)
            return false;
    }
    return true;
}

// Steps a statement whose rows are ordered by their name in column 0 as the
// database orders names, each the name of one of names (a run of one of the
// lists, in its order), and calls row(i, statement) for each row with the
// index i of its name. False when the statement fails, or when a row cannot be
// placed so: the database took it for one of the names though it differs in
// more than the case of A to Z.
template<class Row> bool stepByName(DbStatement &statement, const QList<QByteArray> &names, Row row)
{
    DbError error;
    qsizetype name = 0;
    QByteArray matched; // the name of the row last placed, as stored
    bool placed = false;
    for (;;) {
        const DbStatement::StepResult step = statement.step(&error);
        if (step == DbStatement::Done)
            return true;
        if (step != DbStatement::Row)
            return false;
        const QByteArrayView stored = statement.cell(0).bytes;
        if (!placed || stored != QByteArrayView(matched)) {
            while (name < names.size() && !sameName(stored, names.at(name)))
                ++name;
            if (name == names.size())
                return false;
            matched = stored.toByteArray();
            placed = true;
        }
        row(name, statement);
    }
}

DbStatement prepared(clsCurrentDb &db, const QString &sql, const QVariantList &params)
{
    DbConnection *connection = db.connection();
    if (!connection)
        return {};
    DbError error;
    DbStatement statement = connection->prepare(clsCurrentDb::CleanStatement(sql), &error);
    if (statement.isValid() && !statement.bind(params, &error))
        return {};
    return statement;
}

// One member's report as it is read: the tally and the purchase lines are
// made from the same rows at once.
// What came back of the sale lines of a report: per sale line (its ID) the
// copies returned (a void returns them all) and whether it was voided.
struct Returned
{
    qint64 copies = 0;
    bool voided = false;
};
using ReturnsOfSales = QHash<qint64, Returned>;

// The returns of the sale lines whose member matches condition (on the sale
// s); empty when there are none or they cannot be read.
ReturnsOfSales returnsOfSales(clsCurrentDb &db, const QString &condition,
                              const QVariantList &params)
{
    ReturnsOfSales returns;
    DbStatement rows = prepared(
        db,
        QStringLiteral("SELECT r.销售ID, sum(r.退货数量), max(r.作废) FROM tblBookReturn r JOIN "
                       "tblBookSell s ON s.ID = r.销售ID WHERE ") +
            condition + QStringLiteral(" GROUP BY r.销售ID"),
        params);
    DbError error;
    while (rows.isValid() && rows.step(&error) == DbStatement::Row)
        returns.insert(rows.cell(0).integer, {rows.cell(1).integer, rows.cell(2).integer != 0});
    return returns;
}

// Whether any sale line came back at all: most shops' reports need not ask
// line by line.
bool anyReturns(clsCurrentDb &db)
{
    DbStatement any = prepared(db, QStringLiteral("SELECT 1 FROM tblBookReturn LIMIT 1"), {});
    DbError error;
    return any.isValid() && any.step(&error) == DbStatement::Row;
}

void putNumber(Utf8 &out, qint64 number)
{
    DbCell cell;
    cell.type = DbCell::Integer;
    cell.integer = number;
    putCell(out, cell);
}

// One member's report as it is read: the tally and the purchase lines are
// made from the same rows at once. A line that came back is followed by a
// line of its own saying so, and the member's copies returned and net follow
// the tally; the report of a member without returns is as it always was.
struct MemberReport
{
    Utf8 unit;
    Tally tally;
    Utf8 lines;
    qint64 bought = 0;
    qint64 returned = 0;

    void add(const DbStatement &sale, SaleTimeText &times, const ReturnsOfSales &returns)
    {
        static const Utf8 title = TitleLabel.toStdString();
        static const Utf8 quantity = QuantityLabel.toStdString();
        static const Utf8 time = TimeLabel.toStdString();
        static const Utf8 kind = KindLabel.toStdString();
        const DbCell category = sale.cell(1);
        const DbCell copies = sale.cell(3);
        tally.add(category.bytes);
        lines += title;
        putCell(lines, sale.cell(2));
        lines += quantity;
        putCell(lines, copies);
        lines += time;
        times.put(lines, sale.cell(4).bytes);
        lines += kind;
        putCell(lines, category);
        lines += "\r\n";
        const qint64 count = copies.type == DbCell::Integer ? copies.integer : 0;
        bought += count;
        if (returns.isEmpty())
            return;
        const auto back = returns.constFind(sale.cell(5).integer);
        if (back == returns.constEnd() || back->copies <= 0)
            return;
        returned += back->copies;
        static const Utf8 voided = QStringLiteral("    已作废,退回 ").toStdString();
        static const Utf8 partly = QStringLiteral("    已退货 ").toStdString();
        static const Utf8 net = QStringLiteral(" 本,净购买 ").toStdString();
        static const Utf8 copiesEnd = QStringLiteral(" 本").toStdString();
        lines += back->voided ? voided : partly;
        putNumber(lines, back->copies);
        lines += net;
        putNumber(lines, count - back->copies);
        lines += copiesEnd;
        lines += "\r\n";
    }

    // Starts again for the next member, keeping the memory.
    void clear()
    {
        unit.clear();
        tally.clear();
        lines.clear();
        bought = 0;
        returned = 0;
    }

    void putInto(Utf8 &out, const QString &memberName)
    {
        put(out, Rule() + lineEnd() + MemberLabel + memberName + lineEnd() + MemberUnitLabel);
        out += unit;
        put(out, lineEnd() + KindsLabel);
        tally.putInto(out);
        if (returned > 0)
            put(out, lineEnd() + QStringLiteral("共购买 %1 本,退货 %2 本,净购买 %3 本")
                                     .arg(bought)
                                     .arg(returned)
                                     .arg(bought - returned));
        put(out, lineEnd() + lineEnd() + DetailsLabel + lineEnd());
        out += lines;
        put(out, lineEnd() + lineEnd() + Rule() + lineEnd() + lineEnd());
    }
};

// What came back of a group's purchases: the copies returned by its members
// and the purchases voided.
struct GroupReturns
{
    qint64 copies = 0;
    qint64 voids = 0;
};

// The returns of the sales of the members of one group.
GroupReturns groupReturns(clsCurrentDb &db, const QString &unitName)
{
    GroupReturns returns;
    DbStatement sums = prepared(
        db,
        QStringLiteral("SELECT coalesce(sum(r.退货数量), 0), coalesce(sum(r.作废), 0) FROM "
                       "tblBookReturn r JOIN tblBookSell s ON s.ID = r.销售ID WHERE s.会员名称 IN "
                       "(SELECT 会员名称 FROM tblMember WHERE 会员单位 = ?)"),
        {unitName});
    DbError error;
    if (sums.isValid() && sums.step(&error) == DbStatement::Row)
        returns = {sums.cell(0).integer, sums.cell(1).integer};
    return returns;
}

void putUnitReport(Utf8 &out, const QString &unitName, Tally &tally,
                   const GroupReturns &returns = {})
{
    put(out, Rule() + lineEnd() + UnitLabel + unitName + lineEnd() + KindsLabel);
    tally.putInto(out);
    // The copies its members returned and the purchases voided follow the
    // tally; a group without returns reads as it always did.
    if (returns.copies > 0)
        put(out, lineEnd() + QStringLiteral("退货 %1 本,作废 %2 次,净购买次数 %3")
                                 .arg(returns.copies)
                                 .arg(returns.voids)
                                 .arg(tally.rows() - returns.voids));
    put(out, lineEnd() + lineEnd() + Rule() + lineEnd() + lineEnd());
}

// The sale time comes as the engine's cell, its stored text: see SaleTimeText.
const QString SaleColumns =
    QStringLiteral("SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间, ID FROM tblBookSell ");

SaleTimeText &saleTimes()
{
    static SaleTimeText times;
    return times;
}

// Whether a name of a list names its rows as it stands: the reports ask for
// the trimmed name.
bool asStored(const QString &name)
{
    return !name.isEmpty() && TrimSpaces(name) == name;
}

// The reports of a run of names: pass(run) for each stretch of names that
// name their rows as they stand, detail(trimmed name) for each other name.
template<class Pass, class Detail>
QString inStretches(const QStringList &names, Pass pass, Detail detail)
{
    QString text;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= names.size(); ++i) {
        if (i < names.size() && asStored(names.at(i)))
            continue;
        if (i > from)
            text += pass(names.mid(from, i - from));
        if (i < names.size())
            text += detail(TrimSpaces(names.at(i)));
        from = i + 1;
    }
    return text;
}

QString fromUtf8(const Utf8 &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QList<QByteArray> utf8(const QStringList &names)
{
    QList<QByteArray> bytes;
    bytes.reserve(names.size());
    for (const QString &name : names)
        bytes << name.toUtf8();
    return bytes;
}

} // namespace

QString CategoryTally(const RecordSet &rows, const QString &column)
{
    const int index = rows.fieldIndex(column);
    Tally tally;
    for (int row = 0; row < rows.recordCount(); ++row)
        tally.add(text(rows, row, index).toUtf8());
    Utf8 out;
    tally.putInto(out);
    return fromUtf8(out);
}

QString UnitDetail(clsCurrentDb &db, const QString &unitName)
{
    DbStatement rows =
        prepared(db,
                 QStringLiteral(
                     "SELECT 图书类别 FROM tblSellCount WHERE 会员单位名 = ? ORDER BY 会员单位名, "
                     "图书类别"),
                 {unitName});
    Tally tally;
    DbError error;
    // A failing query reads as a group without purchases.
    while (rows.isValid() && rows.step(&error) == DbStatement::Row)
        tally.add(rows.cell(0).bytes);
    Utf8 out;
    putUnitReport(out, unitName, tally, groupReturns(db, unitName));
    return fromUtf8(out);
}

QString UserDetail(clsCurrentDb &db, const QString &memberName)
{
    MemberReport report;
    report.unit = LookupField(db, QStringLiteral("会员单位"), QStringLiteral("tblMember"),
                              QStringLiteral("会员名称=?"), {memberName})
                      .toStdString();
    DbStatement sales = prepared(
        db, SaleColumns + QStringLiteral("WHERE 会员名称 = ? ORDER BY 书籍类别"), {memberName});
    const ReturnsOfSales returns =
        returnsOfSales(db, QStringLiteral("s.会员名称 = ?"), {memberName});
    DbError error;
    // A failing query reads as a member without purchases.
    while (sales.isValid() && sales.step(&error) == DbStatement::Row)
        report.add(sales, saleTimes(), returns);
    Utf8 out;
    report.putInto(out, memberName);
    return fromUtf8(out);
}

QString UnitDetails(clsCurrentDb &db, const QStringList &names)
{
    return inStretches(
        names,
        [&](const QStringList &run) {
            // The tally rows of the run's groups in one pass of the index, in
            // the order the run lists them.
            const QVariant first = run.first();
            const QVariant last = run.last();
            DbStatement rows = prepared(
                db,
                QStringLiteral(
                    "SELECT 会员单位名, 图书类别 FROM tblSellCount WHERE 会员单位名 IN (SELECT "
                    "单位名称 FROM tblUnit WHERE 单位名称 >= ? AND 单位名称 <= ?) ORDER "
                    "BY 会员单位名, 图书类别"),
                {first, last});
            std::vector<Tally> tallies(size_t(run.size()));
            const bool read = rows.isValid() &&
                              stepByName(rows, utf8(run), [&](qsizetype i, const DbStatement &row) {
                                  tallies[size_t(i)].add(row.cell(1).bytes);
                              });
            if (!read) {
                QString text;
                for (const QString &name : run)
                    text += UnitDetail(db, name);
                return text;
            }
            const bool returns = anyReturns(db);
            Utf8 out;
            for (qsizetype i = 0; i < run.size(); ++i)
                putUnitReport(out, run.at(i), tallies[size_t(i)],
                              returns ? groupReturns(db, run.at(i)) : GroupReturns());
            return fromUtf8(out);
        },
        [&](const QString &name) { return UnitDetail(db, name); });
}

QString UserDetails(clsCurrentDb &db, const QStringList &names)
{
    return inStretches(
        names,
        [&](const QStringList &run) {
            // The run's members and their sales, each in one pass of its index
            // in the order the run lists them: the sales only of names that
            // are members, so that every row belongs to one of the run.
            const QVariant first = run.first();
            const QVariant last = run.last();
            const QList<QByteArray> keys = utf8(run);
            std::vector<Utf8> units(size_t(run.size()));
            std::vector<bool> unitFound(size_t(run.size()), false);
            DbStatement unitRows = prepared(
                db,
                QStringLiteral("SELECT 会员名称, 会员单位 FROM tblMember WHERE 会员名称 >= ? AND "
                               "会员名称 <= ? ORDER BY 会员名称"),
                {first, last});
            // The member's first row, as the member's look-up finds it.
            bool read = unitRows.isValid() &&
                        stepByName(unitRows, keys, [&](qsizetype i, const DbStatement &row) {
                            if (!unitFound[size_t(i)]) {
                                unitFound[size_t(i)] = true;
                                putCell(units[size_t(i)], row.cell(1));
                            }
                        });
            unitRows = DbStatement();
            // The rows come member by member: each report is complete, and
            // written out, when the next member's rows begin.
            static qsizetype bytesPerName = 256;
            Utf8 out;
            out.reserve(size_t(bytesPerName * run.size()));
            MemberReport report;
            qsizetype written = 0;
            const auto writeUpTo = [&](qsizetype end) {
                for (; written < end; ++written) {
                    report.unit = units[size_t(written)];
                    report.putInto(out, run.at(written));
                    report.clear();
                }
            };
            if (read) {
                DbStatement sales = prepared(
                    db,
                    SaleColumns +
                        QStringLiteral(
                            "WHERE 会员名称 IN (SELECT 会员名称 FROM tblMember WHERE "
                            "会员名称 >= ? AND 会员名称 <= ?) ORDER BY 会员名称, 书籍类别"),
                    {first, last});
                SaleTimeText &times = saleTimes();
                const ReturnsOfSales returns =
                    anyReturns(db) ? returnsOfSales(db,
                                                    QStringLiteral("s.会员名称 IN (SELECT 会员名称 "
                                                                   "FROM tblMember WHERE 会员名称 "
                                                                   ">= ? AND 会员名称 <= ?)"),
                                                    {first, last})
                                   : ReturnsOfSales();
                read = sales.isValid() &&
                       stepByName(sales, keys, [&](qsizetype i, const DbStatement &row) {
                           writeUpTo(i);
                           report.add(row, times, returns);
                       });
            }
            if (!read) {
                QString text;
                for (const QString &name : run)
                    text += UserDetail(db, name);
                return text;
            }
            writeUpTo(run.size());
            bytesPerName = std::max<qsizetype>(256, qsizetype(out.size()) / run.size() + 64);
            return fromUtf8(out);
        },
        [&](const QString &name) { return UserDetail(db, name); });
}

// The groups of a GROUP BY in the order of their names: the file's engine
// gives them so by itself, a server only when asked.
QStringList groupsInOrder(clsCurrentDb &db, const QString &sql)
{
    return firstColumn(db,
                       clsCurrentDb::CleanStatement(sql).trimmed() + QStringLiteral(" ORDER BY 1"));
}

QStringList GroupsWithPurchases(clsCurrentDb &db)
{
    return groupsInOrder(db,
                         QStringLiteral("SELECT 会员单位名 FROM tblSellCount GROUP BY 会员单位名"));
}

QStringList Members(clsCurrentDb &db)
{
    return groupsInOrder(db, QStringLiteral("SELECT 会员名称 FROM tblMember GROUP BY 会员名称 "));
}

QStringList Groups(clsCurrentDb &db)
{
    return groupsInOrder(db, QStringLiteral("SELECT 单位名称 FROM tblUnit  GROUP BY 单位名称;"));
}

QStringList MembersWithNotes(clsCurrentDb &db)
{
    return groupsInOrder(db, QStringLiteral("SELECT 会员名 From tblMemberNote GROUP BY 会员名"));
}

} // namespace ReportTexts
