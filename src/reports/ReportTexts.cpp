#include "ReportTexts.h"

#include "FieldValue.h"
#include "LookupField.h"
#include "RecordSet.h"
#include "clsCurrentDb.h"

namespace ReportTexts {

namespace {

// Converted once and shared, as every report line ends with it.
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
    // A column missing from the result, index -1, prints as empty text.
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

QString TrimSpaces(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == u' ')
        ++start;
    while (end > start && text.at(end - 1) == u' ')
        --end;
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

// Each note is framed by two rules and followed by a blank line. No notes give an empty text.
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

// Rows must come sorted by column, because only neighbours are counted together. The count is of
// rows, not of books bought: A, A, B gives 2 for A and 1 for B. Every entry starts with a line
// end, so the result can follow a label directly.
QString CategoryTally(const RecordSet &rows, const QString &column)
{
    const int index = rows.fieldIndex(column);
    const int count = rows.recordCount();
    QString tally;
    // Starting from the first row's own category keeps the loop from writing an empty run before
    // it.
    QString current = count > 0 ? TrimSpaces(text(rows, 0, index)) : QString();
    int runLength = 0;
    for (int row = 0; row < count; ++row) {
        QString category = TrimSpaces(text(rows, row, index));
        if (category == current) {
            ++runLength;
            continue;
        }
        tally += lineEnd() + current + TallyCount + QString::number(runLength);
        current = std::move(category);
        runLength = 1;
    }
    // The last run has no following category to close it. With no rows this writes a single line
    // with an empty name and 0.
    tally += lineEnd() + current + TallyCount + QString::number(runLength);
    return tally;
}

QString UnitDetail(clsCurrentDb &db, const QString &unitName)
{
    QString result = Rule() + lineEnd() + UnitLabel + unitName + lineEnd();
    const std::unique_ptr<RecordSet> rows =
        db.OpenRecordset(QStringLiteral("SELECT * FROM tblSellCount WHERE 会员单位名 = ? "
                                        "ORDER BY 会员单位名, 图书类别"),
                         CursorType::Keyset, LockType::Optimistic, {unitName});
    result += KindsLabel;
    if (rows)
        result += CategoryTally(*rows, QStringLiteral("图书类别"));
    else
        result += lineEnd() + TallyCount + u'0';
    result += lineEnd() + lineEnd() + Rule() + lineEnd() + lineEnd();
    return result;
}

QString UserDetail(clsCurrentDb &db, const QString &memberName)
{
    const QString unit = LookupField(db, QStringLiteral("会员单位"), QStringLiteral("tblMember"),
                                     QStringLiteral("会员名称=?"), {memberName});
    QString result = Rule() + lineEnd() + MemberLabel + memberName + lineEnd() + MemberUnitLabel +
                     unit + lineEnd();
    const std::unique_ptr<RecordSet> rows = db.OpenRecordset(
        QStringLiteral("SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间 FROM tblBookSell "
                       "WHERE 会员名称 = ? ORDER BY 书籍类别"),
        CursorType::Keyset, LockType::Optimistic, {memberName});
    result += KindsLabel;
    if (rows)
        result += CategoryTally(*rows, QStringLiteral("书籍类别"));
    else
        result += lineEnd() + TallyCount + u'0';
    result += lineEnd() + lineEnd() + DetailsLabel + lineEnd();
    if (rows) {
        for (int row = 0; row < rows->recordCount(); ++row) {
            result += TitleLabel + text(*rows, row, 2) + QuantityLabel + text(*rows, row, 3) +
                      TimeLabel + text(*rows, row, 4) + KindLabel + text(*rows, row, 1) + lineEnd();
        }
    }
    result += lineEnd() + lineEnd() + Rule() + lineEnd() + lineEnd();
    return result;
}

// Reads the table and column that UnitDetail filters on, whereas Groups takes its names from
// tblUnit, with or without purchases.
QStringList GroupsWithPurchases(clsCurrentDb &db)
{
    return firstColumn(db,
                       QStringLiteral("SELECT 会员单位名 FROM tblSellCount GROUP BY 会员单位名"));
}

// A name held by several rows is listed once, and its single UserDetail block gathers the
// purchases under that name.
QStringList Members(clsCurrentDb &db)
{
    return firstColumn(db, QStringLiteral("SELECT 会员名称 FROM tblMember GROUP BY 会员名称 "));
}

QStringList Groups(clsCurrentDb &db)
{
    return firstColumn(db, QStringLiteral("SELECT 单位名称 FROM tblUnit  GROUP BY 单位名称;"));
}

// GROUP BY leaves one entry for a member with several notes.
QStringList MembersWithNotes(clsCurrentDb &db)
{
    return firstColumn(db, QStringLiteral("SELECT 会员名 From tblMemberNote GROUP BY 会员名"));
}

} // namespace ReportTexts
