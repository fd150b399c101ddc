/*
 * Turns stored values into the text shown, and typed or foreign values into what a column takes.
 * DisplayText picks a form by the value's type and writes dates through DateTimeForm, which splits
 * a locale's pattern once so that each value needs just a walk over its parts. ConvertToField goes
 * the other way by column type, with toInteger, ParseDateTime and Currency::parse doing the
 * reading and a reason text filled in on refusal. Both directions share the per-thread forms of
 * displayForms, so a date is read with the same locale patterns it is shown in.
 */
#include "FieldValue.h"

#include "Currency.h"
#include "TextCharacters.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace {

// The program's locale's display forms (QLocale(), which the start-up sets
// whatever the machine's locale), made once per locale: building them (the
// time form through a regular expression) costs more than showing a value.
// Each thread keeps its own.
struct DisplayForms
{
    // The locale the other members were built from; displayForms compares it with the current
    // default to know when they are stale.
    QLocale locale;
    DateTimeForm date;
    DateTimeForm time;
    QString shortTime;
};

// The reference points into this thread's cache, and a later call after a change of default locale
// overwrites what it refers to, so use it at once and do not hand it to another thread.
const DisplayForms &displayForms()
{
    thread_local std::optional<DisplayForms> forms;
    const QLocale locale;
    if (!forms || forms->locale != locale) {
        // Matches a time zone mark standing as a word of its own, with the blank before it:
        // "HH:mm:ss t" becomes "HH:mm:ss". A mark at the front leaves a blank behind, which
        // trimmed() removes below.
        static const QRegularExpression zone(QStringLiteral("(^|\\s)t+(?=\\s|$)"));
        QString date = locale.dateFormat(QLocale::ShortFormat);
        // A two-digit year would lose the century when the shown text is read back, so "d/M/yy"
        // becomes "d/M/yyyy".
        if (!date.contains(QStringLiteral("yyyy")))
            date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
        QString time = locale.timeFormat(QLocale::LongFormat);
        time.replace(zone, QString());
        forms =
            DisplayForms{locale, DateTimeForm(locale, date), DateTimeForm(locale, time.trimmed()),
                         locale.timeFormat(QLocale::ShortFormat)};
    }
    return *forms;
}

} // namespace

// Splits the pattern into parts that append can write without parsing again: "yyyy/M/d" gives
// Year4, "/", Month, "/", Day. A pattern with something the parts cannot express sets m_byLocale,
// and append then leaves the whole pattern to QLocale.
DateTimeForm::DateTimeForm(const QLocale &locale, const QString &form)
    : m_locale(locale)
    , m_form(form)
{
    // Names are asked for once; the system locale asks the system each time.
    for (int i = 1; i <= 7; ++i) {
        m_names[0] << locale.dayName(i, QLocale::ShortFormat);
        m_names[1] << locale.dayName(i, QLocale::LongFormat);
    }
    for (int i = 1; i <= 12; ++i) {
        m_names[2] << locale.monthName(i, QLocale::ShortFormat);
        m_names[3] << locale.monthName(i, QLocale::LongFormat);
    }
    // append writes the digits 0 to 9 itself, so a locale with other digits goes to QLocale from
    // the start and the loop below does not run.
    m_byLocale = locale.zeroDigit() != u"0";
    // Neighbouring literals are joined into one part, so quoted text followed by a separator costs
    // a single append.
    const auto literal = [this](const QString &text) {
        if (!m_parts.isEmpty() && m_parts.last().kind == Literal)
            m_parts.last().text += text;
        else
            m_parts.append({Literal, text});
    };
    for (qsizetype i = 0; i < form.size() && !m_byLocale;) {
        const QChar c = form[i];
        if (c == u'\'') {
            // Quoted text; two quotes are one.
            qsizetype end = i + 1;
            QString text;
            while (end < form.size()) {
                if (form[end] == u'\'') {
                    if (end + 1 < form.size() && form[end + 1] == u'\'') {
                        text += u'\'';
                        end += 2;
                        continue;
                    }
                    break;
                }
                text += form[end++];
            }
            // An empty pair outside quoted text leaves end at i + 1 and stands for one quote sign.
            // An unclosed quote takes the rest of the pattern, and i then passes the end and stops
            // the loop.
            literal(end == i + 1 && end < form.size() ? QStringLiteral("'") : text);
            i = end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < form.size() && form[i + run] == c)
            ++run;
        // The run length picks the kind, so the lists must be ordered from one letter upwards:
        // "dd" has run 2 and takes the second entry, Day2, while "ddddd" is longer than its list
        // and goes to the locale. The letters are kept as the part's text for append to write when
        // the value is absent.
        const auto take = [&](std::initializer_list<Kind> kinds) {
            if (run > qsizetype(kinds.size()))
                m_byLocale = true;
            else
                m_parts.append({*(kinds.begin() + run - 1), QString(run, c)});
        };
        switch (c.unicode()) {
        case 'd':
            take({Day, Day2, DayName, DayLongName});
            break;
        case 'M':
            take({Month, Month2, MonthName, MonthLongName});
            break;
        case 'y':
            // Years have no one-letter or three-letter kind, so the list scheme of take does not
            // fit them.
            if (run == 2 || run == 4)
                m_parts.append({run == 2 ? Year2 : Year4, QString(run, c)});
            else
                m_byLocale = true;
            break;
        case 'H':
            take({Hour, Hour2});
            break;
        case 'm':
            take({Minute, Minute2});
            break;
        case 's':
            take({Second, Second2});
            break;
        case 'h': // 12-hour clocks and their AM/PM
        case 'a':
        case 'A':
        case 'z':
        case 't':
            m_byLocale = true;
            break;
        default:
            literal(QString(run, c));
            break;
        }
        i += run;
    }
}

// Adds to *out without clearing it, so a date and a time can be written one after the other. When
// the locale does the work just one of the two is written, so callers pass the other as an invalid
// value.
void DateTimeForm::append(QString *out, QDate date, QTime time) const
{
    if (m_byLocale) {
        *out += date.isValid() && !time.isValid() ? m_locale.toString(date, m_form)
                                                  : m_locale.toString(time, m_form);
        return;
    }
    // Fills the buffer from its right end, then pads with zeros: 7 with width 2 gives "7", then
    // "07". The do loop runs at least once, so 0 still yields a digit.
    const auto number = [out](int n, int width) {
        char16_t digits[8];
        int count = 0;
        do {
            digits[7 - count++] = char16_t(u'0' + n % 10);
            n /= 10;
        } while (n > 0 && count < 8);
        while (count < width && count < 8)
            digits[7 - count++] = u'0';
        out->append(QStringView(digits + 8 - count, count));
    };
    // The comparison with Hour relies on the order of the Kind values: the date kinds must come
    // before Hour and the time kinds from Hour on.
    for (const Part &part : m_parts) {
        // As QLocale does: a date's letters stay letters in a time alone, and
        // a time's in a date alone.
        if (part.kind == Literal || (part.kind < Hour ? !date.isValid() : !time.isValid())) {
            *out += part.text;
            continue;
        }
        switch (part.kind) {
        case Literal:
            break;
        case Day:
        case Day2:
            number(date.day(), part.kind == Day2 ? 2 : 1);
            break;
        // dayOfWeek() runs from 1 for Monday to 7, and the names were stored in that order from
        // index 0, hence the minus one; months work the same way.
        case DayName:
        case DayLongName:
            *out += m_names[part.kind == DayName ? 0 : 1].value(date.dayOfWeek() - 1);
            break;
        case Month:
        case Month2:
            number(date.month(), part.kind == Month2 ? 2 : 1);
            break;
        case MonthName:
        case MonthLongName:
            *out += m_names[part.kind == MonthName ? 2 : 3].value(date.month() - 1);
            break;
        // The year 2005 gives 5, which the width of 2 turns into "05".
        case Year2:
            number(date.year() % 100, 2);
            break;
        case Year4:
            number(date.year(), 4);
            break;
        case Hour:
        case Hour2:
            number(time.hour(), part.kind == Hour2 ? 2 : 1);
            break;
        case Minute:
        case Minute2:
            number(time.minute(), part.kind == Minute2 ? 2 : 1);
            break;
        case Second:
        case Second2:
            number(time.second(), part.kind == Second2 ? 2 : 1);
            break;
        }
    }
}

// The pattern with the year already widened to four digits, the same one DisplayText writes dates
// with.
QString ShortDateFormat()
{
    return displayForms().date.form();
}

// The locale's long time pattern without its time zone mark.
QString LongTimeFormat()
{
    return displayForms().time.form();
}

// ConvertToField accepts each of these words, ignoring case, so a shown value can be read back
// under either language.
QString YesNoText(bool yes)
{
    if (QLocale().language() == QLocale::Chinese)
        return yes ? QStringLiteral("是") : QStringLiteral("否");
    return yes ? QStringLiteral("True") : QStringLiteral("False");
}

QString DisplayText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    // A type registered at run time has no constant id for a case label, so Currency is compared
    // before the switch.
    if (value.metaType() == QMetaType::fromType<Currency>())
        return value.value<Currency>().toString();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return YesNoText(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3, not
        // 0.30000000000000004.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        const DisplayForms &forms = displayForms();
        QString text;
        text.reserve(24);
        forms.date.append(&text, dt.date(), QTime());
        // Midnight counts as "no time given", so a value at exactly 00:00 shows its date alone.
        if (dt.time() != QTime(0, 0)) {
            text += u' ';
            forms.time.append(&text, QDate(), dt.time());
        }
        return text;
    }
    case QMetaType::QDate: {
        QString text;
        displayForms().date.append(&text, value.toDate(), QTime());
        return text;
    }
    default:
        return value.toString();
    }
}

// The column type matters just for a Currency in a Money column; the same amount in another column
// keeps its plain form.
QString DisplayText(const QVariant &value, FieldType type)
{
    if (type == FieldType::Money && value.metaType() == QMetaType::fromType<Currency>())
        return value.value<Currency>().toMoneyText();
    return DisplayText(value);
}

// Returns an invalid QDateTime for blank text and for text that fits no pattern. Forms with a time
// are tried first, then dates alone: "2024.3.5" fails down to "yyyy.M.d" and becomes the start of
// that day.
QDateTime ParseDateTime(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    const DisplayForms &forms = displayForms();
    const QLocale &locale = forms.locale;
    const QString date = forms.date.form();
    const QString time = forms.time.form();
    const QString &shortTime = forms.shortTime;
    // The first pattern that fits wins, so the order decides how ambiguous text is read; the
    // year-first forms with dashes come before the locale's own.
    const QStringList dateTimeForms = {
        QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
        QStringLiteral("yyyy-MM-dd HH:mm"),
        date + u' ' + time,
        date + u' ' + shortTime,
        QStringLiteral("yyyy/M/d H:mm:ss"),
        QStringLiteral("yyyy/M/d H:mm"),
    };
    for (const QString &form : dateTimeForms) {
        const QDateTime dt = locale.toDateTime(text, form);
        if (dt.isValid())
            return dt;
    }
    const QStringList dateForms = {QStringLiteral("yyyy-MM-dd"), date, QStringLiteral("yyyy/M/d"),
                                   QStringLiteral("yyyy.M.d")};
    for (const QString &form : dateForms) {
        const QDate d = locale.toDate(text, form);
        // startOfDay() rather than a fixed 00:00, since some time zones skip midnight on the day
        // the clocks change.
        if (d.isValid())
            return d.startOfDay();
    }
    return {};
}

namespace {

// Lets a refusal be a single return statement; reason may be null when the caller does not want
// the text.
bool fail(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return false;
}

// Bool is not counted here, so callers that accept it test for it separately.
bool isIntegerType(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatType(const QVariant &v)
{
    return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float;
}

// Accepts a value only when it is a whole number that fits qint64, and tells "not whole" from "too
// large" in the reason. *out is written on success alone.
bool toInteger(const QVariant &value, qint64 *out, QString *reason)
{
    if (value.metaType().id() == QMetaType::Bool) {
        *out = value.toBool() ? 1 : 0;
        return true;
    }
    if (isIntegerType(value)) {
        if (value.metaType().id() == QMetaType::ULongLong ||
            value.metaType().id() == QMetaType::ULong) {
            // An unsigned value above the signed maximum would turn negative in the conversion
            // below.
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return fail(reason, QStringLiteral("数字太大"));
        }
        *out = value.toLongLong();
        return true;
    }
    if (value.metaType() == QMetaType::fromType<Currency>()) {
        const Currency c = value.value<Currency>();
        // Amounts are held as whole units, Scale of them to one, so a remainder means a fraction.
        if (c.units() % Currency::Scale != 0)
            return fail(reason, QStringLiteral("需要一个整数"));
        *out = c.units() / Currency::Scale;
        return true;
    }
    if (isFloatType(value)) {
        const double d = value.toDouble();
        // Infinity equals its own floor, so the comparison alone would let it through.
        if (!std::isfinite(d) || d != std::floor(d))
            return fail(reason, QStringLiteral("需要一个整数"));
        // The limit lies just under 2^53, about 9.007e15, up to which a double holds each whole
        // number exactly.
        if (std::fabs(d) > 9.0e15)
            return fail(reason, QStringLiteral("数字太大"));
        *out = qint64(d);
        return true;
    }
    // Text is stricter than a number: the double 12.0 passes above, but the text "12.0" is refused
    // here, as is "1,000".
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (ok) {
        *out = n;
        return true;
    }
    // Digits beyond the 64-bit range are still a number, only too large.
    static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
    if (digits.match(text).hasMatch())
        return fail(reason, QStringLiteral("数字太大"));
    return fail(reason, QStringLiteral("需要一个整数"));
}

// Digits, signs and points typed with a Chinese input method in full-width
// form ("１２.５", "－３") read as their plain forms; the ideographic space
// counts as a blank.
QString halfWidth(const QString &text)
{
    QString plain = text;
    for (QChar &c : plain) {
        const char16_t u = c.unicode();
        // The full-width forms lie 0xFEE0 above their ASCII twins: 0xFF11 minus 0xFEE0 is 0x31,
        // the digit 1. The colon and slash are included for times and dates; other full-width
        // characters stay and fail in the later parse.
        if ((u >= 0xFF10 && u <= 0xFF19) || u == 0xFF0B || u == 0xFF0D || u == 0xFF0E ||
            u == 0xFF1A || u == 0xFF0F)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            c = u' ';
    }
    return plain;
}

} // namespace

// Returns true with *result in the column's own type, or false with *reason filled. After false,
// *result must not be used, since the text branch writes it before its check. result must not be
// null, but reason may be.
bool ConvertToField(FieldType type, const QVariant &input, QVariant *result, QString *reason)
{
    const bool isText = input.metaType().id() == QMetaType::QString;
    // Text columns keep full-width characters as typed; just the other column types have them made
    // plain.
    const QVariant value = isText && type != FieldType::Text && type != FieldType::LongText
                               ? QVariant(halfWidth(input.toString()))
                               : input;
    // An emptied box means "no value" for a number, date or yes/no column. In a text column, blank
    // text goes on to the text branch and stays text.
    if (value.isNull() || (isText && type != FieldType::Text && type != FieldType::LongText &&
                           value.toString().trimmed().isEmpty())) {
        *result = QVariant();
        return true;
    }
    switch (type) {
    case FieldType::Text:
    case FieldType::LongText: {
        // These types go through DisplayText so that the stored text reads as the program shows
        // it, not in QVariant's own form.
        if (value.metaType() == QMetaType::fromType<Currency>() || isFloatType(value) ||
            value.metaType().id() == QMetaType::QDateTime)
            *result = DisplayText(value);
        else
            *result = value.toString();
        // The one-line boxes take no line breaks anyway; a row written by a
        // program may hold them in any text column.
        const QString unsafe = UnsafeCharacters(result->toString(), TextLines::Multi);
        if (!unsafe.isEmpty())
            return fail(reason, unsafe);
        return true;
    }
    case FieldType::Key:
    case FieldType::Integer: {
        qint64 n = 0;
        if (!toInteger(value, &n, reason))
            return false;
        // A Key may use the whole 64-bit range; an Integer column is held to the Schema limits,
        // both ends included.
        if (type == FieldType::Integer && (n < Schema::IntegerMin || n > Schema::IntegerMax))
            return fail(reason, QStringLiteral("超出了整数的范围(%1 到 %2)")
                                    .arg(Schema::IntegerMin)
                                    .arg(Schema::IntegerMax));
        *result = n;
        return true;
    }
    case FieldType::Decimal:
    case FieldType::Money: {
        if (value.metaType() == QMetaType::fromType<Currency>()) {
            *result = value;
            return true;
        }
        if (isIntegerType(value)) {
            const qint64 n = value.toLongLong();
            // Checked by division before fromInteger, because multiplying n by Scale first could
            // already overflow.
            if (n > std::numeric_limits<qint64>::max() / Currency::Scale ||
                n < std::numeric_limits<qint64>::min() / Currency::Scale)
                return fail(reason, QStringLiteral("数字太大"));
            *result = QVariant::fromValue(Currency::fromInteger(n));
            return true;
        }
        if (isFloatType(value)) {
            const double d = value.toDouble();
            // The bound is tested before scaling, as llround has no defined result for NaN or for
            // a product beyond 64 bits. Within it, the amount is rounded to the nearest unit,
            // halves away from zero.
            if (!std::isfinite(d) || std::fabs(d) > 9.0e14)
                return fail(reason, QStringLiteral("数字太大"));
            *result =
                QVariant::fromValue(Currency::fromUnits(qint64(std::llround(d * Currency::Scale))));
            return true;
        }
        const QString text = value.toString().trimmed();
        const std::optional<Currency> c = Currency::parse(text);
        if (!c) {
            // Used just to choose the message: text shaped like a number, such as "-12." or ".5",
            // that parse refused is reported as too large, and "12a" as not a number.
            static const QRegularExpression number(
                QStringLiteral("^[+-]?\\d*\\.?\\d+$|^[+-]?\\d+\\.$"));
            return fail(reason, number.match(text).hasMatch() ? QStringLiteral("数字太大")
                                                              : QStringLiteral("需要一个数字"));
        }
        *result = QVariant::fromValue(*c);
        return true;
    }
    // The result is rebuilt from the date and the clock reading alone: 10:15:30.750 becomes
    // 10:15:30, cut and not rounded, and a time zone carried by the input is dropped without
    // shifting the hour.
    case FieldType::DateTime: {
        QDateTime dt;
        if (value.metaType().id() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (value.metaType().id() == QMetaType::QDate)
            dt = value.toDate().startOfDay();
        else
            dt = ParseDateTime(value.toString());
        if (!dt.isValid() || dt.date().year() < 1 || dt.date().year() > 9999)
            return fail(reason, QStringLiteral("需要一个日期"));
        // The file keeps whole seconds.
        const QTime t = dt.time();
        *result = QDateTime(dt.date(), QTime(t.hour(), t.minute(), t.second()));
        return true;
    }
    case FieldType::YesNo: {
        if (value.metaType().id() == QMetaType::Bool) {
            *result = value.toBool();
            return true;
        }
        // Any number except zero means yes, so both 1 and -1 do.
        if (isIntegerType(value) || isFloatType(value)) {
            *result = value.toDouble() != 0;
            return true;
        }
        // Text must match a listed word as a whole: "YES" passes, while "2" is refused although
        // the number 2 is accepted above.
        const QString text = value.toString().trimmed();
        static const QStringList yes = {QStringLiteral("true"), QStringLiteral("1"),
                                        QStringLiteral("-1"), QStringLiteral("是"),
                                        QStringLiteral("yes")};
        static const QStringList no = {QStringLiteral("false"), QStringLiteral("0"),
                                       QStringLiteral("否"), QStringLiteral("no")};
        if (yes.contains(text, Qt::CaseInsensitive)) {
            *result = true;
            return true;
        }
        if (no.contains(text, Qt::CaseInsensitive)) {
            *result = false;
            return true;
        }
        return fail(reason, QStringLiteral("需要“是”或“否”"));
    }
    // Stays a double and is not rounded to Currency units, so a text such as "1e5", which the
    // Decimal pattern does not know, is accepted here.
    case FieldType::Real: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return fail(reason, QStringLiteral("需要一个数字"));
        *result = d;
        return true;
    }
    // With no known type nothing is checked, though text has by now been made half-width and blank
    // text has already become null.
    case FieldType::Unknown:
        break;
    }
    *result = value;
    return true;
}

// Strips the plain space and nothing else, unlike trimmed(), so tabs, line breaks and the
// ideographic space stay. For "  a b " start stops at 2 and end at 5, giving "a b"; text of spaces
// alone gives an empty string, as start meets end.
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
