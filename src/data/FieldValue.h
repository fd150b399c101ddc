#pragma once

#include "DbError.h"
#include "Schema.h"

#include <QString>
#include <QVariant>

// The default text form of a value, as grids, bound boxes, reports and
// look-ups show it: empty for null; numbers without grouping or trailing zeros
// (12.5, 3); dates in the system's short date form, followed by the long time
// form unless the time is exactly midnight; yes/no as "True" / "False".
QString DisplayText(const QVariant &value);

// The system's short date form with the year always in four digits (a
// two-digit year would not come back as the same date), and its long time form
// without the time zone.
QString ShortDateFormat();
QString LongTimeFormat();

// Parses a date as the program shows it or as typed in ISO form
// ("2024-03-05", "2024-03-05 14:30:00"); an invalid QDateTime when it is none.
QDateTime ParseDateTime(const QString &text);

// Turns a value into what a column of the given type holds (see RecordSet for
// the types). Text is parsed: "12.5" for money, "3" for an integer, a date as
// ParseDateTime reads it; an empty text is null for every type but text. When
// the value does not fit, false and *reason says why in the program's words.
bool ConvertToField(FieldType type, const QVariant &value, QVariant *result, QString *reason);
