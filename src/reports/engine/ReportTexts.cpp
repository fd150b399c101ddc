#include "ReportTexts.h"

#include "FieldValue.h"
#include "LookupField.h"
#include "RecordSet.h"
#include "clsCurrentDb.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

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

// The default text form of a date-time as stored ("yyyy-MM-dd HH:mm:ss"),
// exactly as DisplayText shows it, with the text of each day and of each time
// of day made once: a member report prints a date on every purchase line, and
// making a local date-time for each one costs more than the rest of the line.
class StoredDateTimeText
{
public:
    QString operator()(const QString &stored)
    {
        if (stored.isEmpty())
            return QString();
        const QDate day = QDate::fromString(QStringView(stored).left(10), Qt::ISODate);
        const QTime time = stored.size() == 19
                               ? QTime::fromString(QStringView(stored).mid(11), Qt::ISODate)
                               : QTime();
        if (!day.isValid() || !time.isValid() || stored.at(10) != u' ')
            return stored;
        const QString &dayText =
            cached(m_days, day.toJulianDay(), [&] { return DisplayText(day); });
        if (time == QTime(0, 0))
            return dayText;
        return dayText + u' ' + cached(m_times, time.msecsSinceStartOfDay(), [&] {
                   return m_locale.toString(time, m_timeFormat);
               });
    }

private:
    template<class Make>
    static const QString &cached(QHash<qint64, QString> &cache, qint64 key, Make make)
    {
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.insert(key, make());
        return it.value();
    }

    // The time as DisplayText shows it after a date.
    const QLocale m_locale = QLocale::system();
    const QString m_timeFormat = LongTimeFormat();
    QHash<qint64, QString> m_days;
    QHash<qint64, QString> m_times;
};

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

QString CategoryTally(const RecordSet &rows, const QString &column)
{
    const int index = rows.fieldIndex(column);
    const int count = rows.recordCount();
    QString tally;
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
    tally += lineEnd() + current + TallyCount + QString::number(runLength);
    return tally;
}

QString UnitDetail(clsCurrentDb &db, const QString &unitName)
{
    QString result = Rule() + lineEnd() + UnitLabel + unitName + lineEnd();
    const std::unique_ptr<RecordSet> rows =
        db.OpenRecordset(QStringLiteral("SELECT 图书类别 FROM tblSellCount WHERE 会员单位名 = ? "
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
    // The sale time as its stored text (an expression keeps it from being made
    // a date-time value): see StoredDateTimeText.
    const std::unique_ptr<RecordSet> rows = db.OpenRecordset(
        QStringLiteral("SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 卖书时间 || '' "
                       "FROM tblBookSell WHERE 会员名称 = ? ORDER BY 书籍类别"),
        CursorType::Keyset, LockType::Optimistic, {memberName});
    result += KindsLabel;
    if (rows)
        result += CategoryTally(*rows, QStringLiteral("书籍类别"));
    else
        result += lineEnd() + TallyCount + u'0';
    result += lineEnd() + lineEnd() + DetailsLabel + lineEnd();
    if (rows) {
        static StoredDateTimeText timeText;
        for (int row = 0; row < rows->recordCount(); ++row) {
            result += TitleLabel;
            result += text(*rows, row, 2);
            result += QuantityLabel;
            result += text(*rows, row, 3);
            result += TimeLabel;
            result += timeText(rows->valueAt(row, 4).toString());
            result += KindLabel;
            result += text(*rows, row, 1);
            result += lineEnd();
        }
    }
    result += lineEnd() + lineEnd() + Rule() + lineEnd() + lineEnd();
    return result;
}

QStringList GroupsWithPurchases(clsCurrentDb &db)
{
    return firstColumn(db,
                       QStringLiteral("SELECT 会员单位名 FROM tblSellCount GROUP BY 会员单位名"));
}

QStringList Members(clsCurrentDb &db)
{
    return firstColumn(db, QStringLiteral("SELECT 会员名称 FROM tblMember GROUP BY 会员名称 "));
}

QStringList Groups(clsCurrentDb &db)
{
    return firstColumn(db, QStringLiteral("SELECT 单位名称 FROM tblUnit  GROUP BY 单位名称;"));
}

QStringList MembersWithNotes(clsCurrentDb &db)
{
    return firstColumn(db, QStringLiteral("SELECT 会员名 From tblMemberNote GROUP BY 会员名"));
}

} // namespace ReportTexts
