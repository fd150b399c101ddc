#include "CellDecoder.h"

#include "Currency.h"
#include "DbConnection.h"

#include <QDateTime>
#include <QStringDecoder>

namespace {

int digitsAt(QByteArrayView t, int at, int count)
{
    int n = 0;
    for (int i = at; i < at + count; ++i) {
        const char c = t[i];
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

constexpr qint64 UnixEpochJulianDay = 2440588;

} // namespace

QChar *CellDecoder::appendTextAsQtDoes(QChar *out, QByteArrayView utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return decoder.appendToBuffer(out, utf8);
}

QString CellDecoder::text(QByteArrayView utf8)
{
    if (utf8.isNull())
        return QString();
    QString text(textSpace(utf8.size()), Qt::Uninitialized);
    text.truncate(appendText(text.data(), utf8) - text.constData());
    return text;
}

QVariant CellDecoder::decode(FieldType type, const DbCell &cell) const
{
    switch (cell.type) {
    case DbCell::Null:
        return QVariant();
    case DbCell::Integer:
        return integer(type, cell.integer);
    case DbCell::Float:
        return cell.real;
    case DbCell::Text:
        if (type == FieldType::DateTime)
            return dateTime(cell.bytes);
        return text(cell.bytes);
    case DbCell::Blob:
        break;
    }
    return QByteArray(cell.bytes.data(), cell.bytes.size());
}

QVariant CellDecoder::dateTime(QByteArrayView t) const
{
    if (t.size() == 19 && t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' &&
        t[16] == ':') {
        const int year = digitsAt(t, 0, 4);
        const int month = digitsAt(t, 5, 2);
        const int day = digitsAt(t, 8, 2);
        const int hour = digitsAt(t, 11, 2);
        const int minute = digitsAt(t, 14, 2);
        const int second = digitsAt(t, 17, 2);
        if (year >= 0 && month >= 0 && day >= 0 && hour >= 0 && hour < 24 && minute >= 0 &&
            minute < 60 && second >= 0 && second < 60) {
            const Day &known = this->day(year, month, day);
            if (known.offset != ClockChanges && known.offset != NotADate) {
                // Made from the instant, not from the date and the time: the
                // same value for a fraction of the cost.
                const qint64 seconds = known.midnight + hour * 3600 + minute * 60 + second;
                if (known.offset != m_datedOffset) {
                    m_dated = QDateTime::fromMSecsSinceEpoch(0, Qt::OffsetFromUTC, known.offset);
                    m_datedOffset = known.offset;
                }
                QDateTime value = m_dated;
                value.setMSecsSinceEpoch(seconds * 1000);
                return value;
            }
            // A local time the clock skips (the hour when summer time starts)
            // has no QDateTime; as text it still shows and saves unchanged.
            if (known.offset == ClockChanges) {
                const QDateTime local(QDate(year, month, day), QTime(hour, minute, second));
                if (local.isValid())
                    return local;
            }
        }
    }
    return text(t);
}

const CellDecoder::Day &CellDecoder::day(int year, int month, int day) const
{
    if (!m_recentDays)
        m_recentDays = std::make_unique<Day[]>(RecentDays);
    const int key = (year * 100 + month) * 100 + day;
    // Days of eleven years apart never share a place.
    Day &recent = m_recentDays[size_t(year * 372 + month * 31 + day) % RecentDays];
    if (recent.key == key)
        return recent;
    recent.key = key;
    recent.offset = NotADate;
    if (const QDate date(year, month, day); year >= 1 && date.isValid()) {
        const qint64 julian = date.toJulianDay();
        recent.offset = dayOffset(julian);
        recent.midnight = (julian - UnixEpochJulianDay) * 86400 -
                          (recent.offset == ClockChanges ? 0 : recent.offset);
    }
    return recent;
}

int CellDecoder::dayOffset(qint64 julianDay) const
{
    const auto known = m_dayOffsets.constFind(julianDay);
    if (known != m_dayOffsets.constEnd())
        return *known;
    const QDate day = QDate::fromJulianDay(julianDay);
    const QDateTime first(day, QTime(0, 0));
    const QDateTime last(day, QTime(23, 59, 59));
    int offset = ClockChanges;
    if (first.isValid() && last.isValid()) {
        // Each question to the local clock costs microseconds: two answers
        // tell both offsets. The day is 86 399 s from its first second to
        // its last exactly when the offset stays the same all through it.
        const qint64 start = first.toSecsSinceEpoch();
        if (last.toSecsSinceEpoch() - start == 86399)
            offset = int((julianDay - UnixEpochJulianDay) * 86400 - start);
    }
    m_dayOffsets.insert(julianDay, offset);
    return offset;
}
