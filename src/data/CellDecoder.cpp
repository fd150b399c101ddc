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

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The Julian day of a date of the Gregorian calendar, year 1 or later.
qint64 julianDay(int year, int month, int day)
{
    const int a = month <= 2 ? 1 : 0;
    const qint64 y = qint64(year) + 4800 - a;
    const int m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

constexpr qint64 UnixEpochJulianDay = 2440588;

} // namespace

QChar *CellDecoder::appendText(QChar *out, QByteArrayView utf8)
{
    // Valid UTF-8 is decoded here; a text with anything else in it, or with a
    // leading byte order mark (which QString::fromUtf8 drops), is decoded
    // whole by Qt's decoder as QString::fromUtf8 decodes it. Either way the
    // text reads as QString::fromUtf8 reads it.
    const auto *in = reinterpret_cast<const uchar *>(utf8.data());
    const auto *const end = in + utf8.size();
    char16_t *to = reinterpret_cast<char16_t *>(out);
    const auto continues = [](uchar b) { return (b & 0xC0) == 0x80; };
    bool valid = !(utf8.size() >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF);
    while (valid && in < end) {
        const uint b = *in;
        if (b < 0x80) {
            *to++ = char16_t(b);
            ++in;
        } else if (b >= 0xC2 && b < 0xE0 && end - in >= 2 && continues(in[1])) {
            *to++ = char16_t((b & 0x1F) << 6 | (in[1] & 0x3F));
            in += 2;
        } else if (b >= 0xE0 && b < 0xF0 && end - in >= 3 && continues(in[1]) && continues(in[2])) {
            const uint c = (b & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F);
            valid = c >= 0x800 && !QChar::isSurrogate(c);
            *to++ = char16_t(c);
            in += 3;
        } else if (b >= 0xF0 && b < 0xF5 && end - in >= 4 && continues(in[1]) && continues(in[2]) &&
                   continues(in[3])) {
            const uint c =
                (b & 0x07) << 18 | (in[1] & 0x3F) << 12 | (in[2] & 0x3F) << 6 | (in[3] & 0x3F);
            valid = c >= 0x10000 && c <= 0x10FFFF;
            *to++ = QChar::highSurrogate(c);
            *to++ = QChar::lowSurrogate(c);
            in += 4;
        } else {
            valid = false;
        }
    }
    if (valid)
        return reinterpret_cast<QChar *>(to);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return decoder.appendToBuffer(out, utf8);
}

qsizetype CellDecoder::textSpace(qsizetype bytes)
{
    return QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless)
        .requiredSpace(bytes);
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
    if (year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month)) {
        const qint64 julian = julianDay(year, month, day);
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
    if (first.isValid() && last.isValid() && first.offsetFromUtc() == last.offsetFromUtc() &&
        first.secsTo(last) == 86399)
        offset = first.offsetFromUtc();
    m_dayOffsets.insert(julianDay, offset);
    return offset;
}
