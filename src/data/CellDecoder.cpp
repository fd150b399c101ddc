#include "CellDecoder.h"

#include "Currency.h"
#include "DbConnection.h"

#include <QDateTime>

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

} // namespace

QVariant CellDecoder::decode(FieldType type, const DbCell &cell) const
{
    switch (cell.type) {
    case DbCell::Null:
        return QVariant();
    case DbCell::Integer:
        switch (type) {
        case FieldType::Decimal:
        case FieldType::Money:
            return QVariant::fromValue(Currency::fromUnits(cell.integer));
        case FieldType::YesNo:
            return cell.integer != 0;
        default:
            return cell.integer;
        }
    case DbCell::Float:
        return cell.real;
    case DbCell::Text:
        if (type == FieldType::DateTime)
            return dateTime(cell.bytes);
        return QString::fromUtf8(cell.bytes);
    case DbCell::Blob:
        break;
    }
    return QByteArray(cell.bytes.data(), cell.bytes.size());
}

QVariant CellDecoder::dateTime(QByteArrayView t) const
{
    if (t.size() == 19 && t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' &&
        t[16] == ':') {
        const QDate date(digitsAt(t, 0, 4), digitsAt(t, 5, 2), digitsAt(t, 8, 2));
        const QTime time(digitsAt(t, 11, 2), digitsAt(t, 14, 2), digitsAt(t, 17, 2));
        if (date.isValid() && time.isValid()) {
            const int offset = dayOffset(date.toJulianDay());
            if (offset != ClockChanges)
                return QDateTime(date, time, Qt::OffsetFromUTC, offset);
            // A local time the clock skips (the hour when summer time starts)
            // has no QDateTime; as text it still shows and saves unchanged.
            const QDateTime local(date, time);
            if (local.isValid())
                return local;
        }
    }
    return QString::fromUtf8(t);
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
