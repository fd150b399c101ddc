#pragma once

#include "Currency.h"
#include "Schema.h"

#include <QDateTime>
#include <QHash>
#include <QVariant>

#include <limits>
#include <memory>

struct DbCell;

// Turns a cell as the engine holds it into the program's value for a column
// of the given type (see RecordSet for the types): the one place where stored
// cells become values, for the record set, the look-up and the wrapper alike.
// With FieldType::Unknown a cell comes back as stored: null, qint64, double,
// QString or QByteArray.
//
// A date is read from its stored text 'YYYY-MM-DD HH:MM:SS' as that wall time
// of the local clock. Asking the system for the clock's offset costs more than
// everything else a cell costs, so a decoder asks once per day and keeps the
// answer; a day on which the clock changes is read with the full local-time
// rules, and a time that the clock skips stays its text. One decoder serves
// one result; it is not shared between threads.
class CellDecoder
{
public:
    QVariant decode(FieldType type, const DbCell &cell) const;
    // An integer cell; decode() gives the same. Here for callers that keep
    // integers apart and read many.
    static QVariant integer(FieldType type, qint64 value)
    {
        switch (type) {
        case FieldType::Decimal:
        case FieldType::Money:
            return QVariant::fromValue(Currency::fromUnits(value));
        case FieldType::YesNo:
            return value != 0;
        default:
            return value;
        }
    }

    // Writes a stored text as UTF-16 at out, which has room for
    // textSpace(utf8.size()) units, and returns its end: the one conversion of
    // stored texts, for decode() and for callers that keep many texts in one
    // block alike.
    static QChar *appendText(QChar *out, QByteArrayView utf8)
    {
        // Valid UTF-8 is decoded here; a text with anything else in it, or
        // with a leading byte order mark (which QString::fromUtf8 drops), is
        // decoded whole by Qt's decoder as QString::fromUtf8 decodes it.
        // Either way the text reads as QString::fromUtf8 reads it.
        const auto *in = reinterpret_cast<const uchar *>(utf8.data());
        const auto *const end = in + utf8.size();
        char16_t *to = reinterpret_cast<char16_t *>(out);
        const auto continues = [](uchar b) { return (b & 0xC0) == 0x80; };
        if (utf8.size() >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF)
            return appendTextAsQtDoes(out, utf8);
        while (in < end) {
            const uint b = *in;
            if (b < 0x80) {
                *to++ = char16_t(b);
                ++in;
            } else if (b >= 0xC2 && b < 0xE0 && end - in >= 2 && continues(in[1])) {
                *to++ = char16_t((b & 0x1F) << 6 | (in[1] & 0x3F));
                in += 2;
            } else if (b >= 0xE0 && b < 0xF0 && end - in >= 3 && continues(in[1]) &&
                       continues(in[2])) {
                const uint c = (b & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F);
                if (c < 0x800 || QChar::isSurrogate(c))
                    return appendTextAsQtDoes(out, utf8);
                *to++ = char16_t(c);
                in += 3;
            } else if (b >= 0xF0 && b < 0xF5 && end - in >= 4 && continues(in[1]) &&
                       continues(in[2]) && continues(in[3])) {
                const uint c =
                    (b & 0x07) << 18 | (in[1] & 0x3F) << 12 | (in[2] & 0x3F) << 6 | (in[3] & 0x3F);
                if (c < 0x10000 || c > 0x10FFFF)
                    return appendTextAsQtDoes(out, utf8);
                *to++ = QChar::highSurrogate(c);
                *to++ = QChar::lowSurrogate(c);
                in += 4;
            } else {
                return appendTextAsQtDoes(out, utf8);
            }
        }
        return reinterpret_cast<QChar *>(to);
    }
    // No byte of UTF-8 makes more than one unit of UTF-16 (four make two);
    // Qt's decoder asks for one unit more.
    static constexpr qsizetype textSpace(qsizetype bytes) { return bytes + 1; }

private:
    static QChar *appendTextAsQtDoes(QChar *out, QByteArrayView utf8);
    static QString text(QByteArrayView utf8);
    QVariant dateTime(QByteArrayView text) const;
    // The local clock's offset from UTC all through the day, or ClockChanges.
    int dayOffset(qint64 julianDay) const;
    static constexpr int ClockChanges = std::numeric_limits<int>::min();

    // A date as a day: its offset (or ClockChanges, or NotADate for a day
    // no calendar has) and the instant its midnight falls on, in seconds
    // since 1970 UTC.
    struct Day
    {
        int key = -1; // yyyymmdd as the text has it
        int offset = 0;
        qint64 midnight = 0;
    };
    static constexpr int NotADate = ClockChanges + 1;
    const Day &day(int year, int month, int day) const;
    // The days last read, in front of all the days seen: working out a day
    // once more, or looking it up in a hash, would cost a third of a date's
    // decoding. Made on the first date, as most decoders serve a single cell.
    static constexpr int RecentDays = 4096;
    mutable std::unique_ptr<Day[]> m_recentDays;
    mutable QHash<qint64, int> m_dayOffsets;
    // A date with the offset last used: a copy given a new instant costs
    // less than a date made anew.
    mutable QDateTime m_dated;
    mutable int m_datedOffset = ClockChanges;
};
