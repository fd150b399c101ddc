#pragma once

#include "Schema.h"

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

    // Writes a stored text as UTF-16 at out, which has room for
    // textSpace(utf8.size()) units, and returns its end: the one conversion of
    // stored texts, for decode() and for callers that keep many texts in one
    // block alike.
    static QChar *appendText(QChar *out, QByteArrayView utf8);
    static qsizetype textSpace(qsizetype bytes);

private:
    static QString text(QByteArrayView utf8);
    QVariant dateTime(QByteArrayView text) const;
    // The local clock's offset from UTC all through the day, or ClockChanges.
    int dayOffset(qint64 julianDay) const;
    static constexpr int ClockChanges = std::numeric_limits<int>::min();

    // The days last asked for, by julianDay % RecentDays, in front of all
    // days seen: a hash look-up per date would cost a third of its decoding.
    // Made on the first date, as most decoders serve a single cell.
    struct RecentDay
    {
        qint64 julianDay = -1;
        int offset = 0;
    };
    static constexpr int RecentDays = 512;
    mutable std::unique_ptr<RecentDay[]> m_recentDays;
    mutable QHash<qint64, int> m_dayOffsets;
};
