#pragma once

#include "DbError.h"
#include "Schema.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

// The default text form of a value, as grids, bound boxes, reports and
// look-ups show it: empty for null; numbers without grouping or trailing zeros
// (12.5, 3); dates in the program locale's short date form (QLocale(), set at
// start-up), followed by its long time form unless the time is exactly
// midnight; yes/no as YesNoText gives it.
QString DisplayText(const QVariant &value);
// The same for a value of a column of the given type: money with at least
// its two decimals (12.50, not 12.5), as every grid, bound box and list shows
// it to a person.
QString DisplayText(const QVariant &value, FieldType type);
// Yes or no for a person: "是" / "否" in Chinese, "True" / "False" otherwise.
QString YesNoText(bool yes);

// The program locale's short date form with the year always in four digits (a
// two-digit year would not come back as the same date), and its long time form
// without the time zone.
QString ShortDateFormat();
QString LongTimeFormat();

// A date or time form of a locale ("yyyy/M/d", "HH:mm:ss"), taken apart once:
// toString() gives what QLocale::toString gives for the same form, without
// reading the form again for every value. The parts it does not know (time
// zones, milliseconds, non-ASCII digits) are left to QLocale.
class DateTimeForm
{
public:
    DateTimeForm() = default;
    DateTimeForm(const QLocale &locale, const QString &form);
    QString form() const { return m_form; }
    // time is ignored by a date form, date by a time form.
    void append(QString *out, QDate date, QTime time) const;

private:
    enum Kind {
        Literal,
        Day,
        Day2,
        DayName,
        DayLongName,
        Month,
        Month2,
        MonthName,
        MonthLongName,
        Year2,
        Year4,
        Hour,
        Hour2,
        Minute,
        Minute2,
        Second,
        Second2
    };
    struct Part
    {
        Kind kind;
        QString text;
    };
    QLocale m_locale;
    QString m_form;
    QList<Part> m_parts;
    bool m_byLocale = false;
    QStringList m_names[4]; // day and month names, short and long
};

// The text without its leading and trailing blanks; other white space stays.
QString TrimSpaces(const QString &text);

// Parses a date as the program shows it or as typed in ISO form
// ("2024-03-05", "2024-03-05 14:30:00"); an invalid QDateTime when it is none.
QDateTime ParseDateTime(const QString &text);

// Turns a value into what a column of the given type holds (see RecordSet for
// the types). Text is parsed: "12.5" for money, "3" for an integer, a date as
// ParseDateTime reads it; full-width digits, signs and points ("１２.５") read as
// plain ones; an empty text is null for every type but text, and a text may
// not hold control or direction characters (see UnsafeCharacters; tabs and
// line breaks it may). When
// the value does not fit, false and *reason says why in the program's words.
bool ConvertToField(FieldType type, const QVariant &value, QVariant *result, QString *reason);
