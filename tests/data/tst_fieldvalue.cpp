/*
 * Checks how values turn into text and back, with no database or window. Most tests come in pairs:
 * the slot ending in _data fills a table of named rows, and Qt Test runs the slot of the same name
 * once for each row, which fetches its columns by name. Money passes through the tables as a
 * qint64 count of ten-thousandths, so 125000 is 12.5. The date tests take their expected text from
 * QLocale where a locale decides it, so they hold on different systems. The tests share no state
 * and need no order.
 */
#include "Currency.h"
#include "FieldValue.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>

// The default text forms of values, turning typed text into a column's
// value, and the exact money arithmetic under them.
class tst_FieldValue : public QObject
{
    Q_OBJECT

private slots:
    void displayText_data();
    void displayText();
    void datesShowTheTimeOnlyWhenNotMidnight();
    void dateFormsGiveWhatTheLocaleGives_data();
    void dateFormsGiveWhatTheLocaleGives();
    void shownDatesReadBack();
    void convertToField_data();
    void convertToField();
    void moneyText_data();
    void moneyText();
    void moneyProductRoundsAndRefusesOverflow_data();
    void moneyProductRoundsAndRefusesOverflow();
};

void tst_FieldValue::displayText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("null") << QVariant() << "";
    // 125000 / 10000 = 12.5: trailing zeros are dropped here, while toMoneyText() pads to two
    // decimals.
    QTest::newRow("money_fraction") << QVariant::fromValue(Currency::fromUnits(125000)) << "12.5";
    QTest::newRow("money_whole") << QVariant::fromValue(Currency::fromInteger(3)) << "3";
    QTest::newRow("money_negative") << QVariant::fromValue(Currency::fromUnits(-2500)) << "-0.25";
    // Digits come without separators, even where the system locale would group them by thousands.
    QTest::newRow("integer_no_grouping") << QVariant(qint64(1234567)) << "1234567";
    QTest::newRow("double") << QVariant(12.5) << "12.5";
    // The same word is accepted again by the yes_no_text row of convertToField_data().
    QTest::newRow("yes") << QVariant(true) << "True";
    QTest::newRow("text") << QVariant(QStringLiteral("原样")) << "原样";
}

void tst_FieldValue::displayText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(DisplayText(value), expected);
}

// At least two decimals are shown, and a third and fourth only when they are not zero: 361000 is
// 36.1 and gets a padding zero, 318750 is 31.8750 and loses one.
void tst_FieldValue::moneyText_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one_decimal") << qint64(361000) << "36.10";
    QTest::newRow("whole") << qint64(30000) << "3.00";
    QTest::newRow("zero") << qint64(0) << "0.00";
    QTest::newRow("three_decimals_kept") << qint64(318750) << "31.875";
    QTest::newRow("four_decimals_kept") << qint64(320625) << "32.0625";
    // The whole part of -0.25 is 0, which cannot carry a sign, so the minus has to be written on
    // its own account.
    QTest::newRow("negative") << qint64(-2500) << "-0.25";
    QTest::newRow("negative_one_decimal") << qint64(-5000) << "-0.50";
}

void tst_FieldValue::moneyText()
{
    QFETCH(qint64, units);
    QFETCH(QString, expected);
    QCOMPARE(Currency::fromUnits(units).toMoneyText(), expected);
}

void tst_FieldValue::datesShowTheTimeOnlyWhenNotMidnight()
{
    // DisplayText() takes no locale, so the expected text is built with the system's.
    const QLocale locale = QLocale::system();
    const QDate date(2024, 3, 5);
    QCOMPARE(DisplayText(QDateTime(date, QTime(0, 0))), locale.toString(date, ShortDateFormat()));
    const QString withTime = DisplayText(QDateTime(date, QTime(14, 30, 5)));
    QCOMPARE(withTime, locale.toString(date, ShortDateFormat()) + u' ' +
                           locale.toString(QTime(14, 30, 5), LongTimeFormat()));
    // Four year digits keep the century in the text; with two, 1999 could not be told from 2099
    // when the text is read back.
    QVERIFY(ShortDateFormat().contains(QStringLiteral("yyyy")));
    // In a Qt time format an unquoted t stands for the time zone, which a locale's long form may
    // carry.
    QVERIFY(!LongTimeFormat().contains(u't'));
}

void tst_FieldValue::dateFormsGiveWhatTheLocaleGives_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("form"); // empty: the locale's short date and long time forms
    for (const char *name : {"zh_CN", "en_US", "de_DE", "ja_JP", "ru_RU", "ar_EG", "C"})
        QTest::newRow(name) << QString::fromLatin1(name) << QString();
    // Text in single quotes is literal, so the d in 'de' must not be taken for a day field.
    QTest::newRow("names_and_quotes")
        << QStringLiteral("es_ES") << QStringLiteral("dddd, d 'de' MMMM 'de' yyyy");
    // Two quotes in a row give one literal quote, and 'h' is a letter between two fields. The form
    // mixes date and time fields, and it is tried with a date alone and with a time alone.
    QTest::newRow("short_names_two_digits")
        << QStringLiteral("fr_FR") << QStringLiteral("ddd dd MMM yy''HH'h'mm");
    QTest::newRow("one_digit_fields") << QStringLiteral("zh_CN") << QStringLiteral("M/d H:m:s");
    QTest::newRow("milliseconds_left_to_the_locale")
        << QStringLiteral("zh_CN") << QStringLiteral("HH:mm:ss.zzz");
}

// DateTimeForm must write exactly what QLocale::toString() writes for the same locale and form. A
// given form serves as both the date and the time form.
void tst_FieldValue::dateFormsGiveWhatTheLocaleGives()
{
    QFETCH(QString, locale);
    QFETCH(QString, form);
    const QLocale l(locale);
    const QString dateForm = form.isEmpty() ? l.dateFormat(QLocale::ShortFormat) : form;
    const QString timeForm = form.isEmpty() ? l.timeFormat(QLocale::LongFormat) : form;
    const DateTimeForm date(l, dateForm);
    const DateTimeForm time(l, timeForm);
    // The dates cover one-digit days and months, two-digit ones, and a year below 1000, where
    // padding matters.
    for (const QDate &d : {QDate(2024, 3, 5), QDate(1999, 12, 31), QDate(987, 1, 9)}) {
        QString text;
        date.append(&text, d, QTime());
        QCOMPARE(text, l.toString(d, dateForm));
    }
    // Midnight and 23:59:59 are the ends of the day, where twelve-hour forms differ from the plain
    // hour; 9:05:07 has one digit in each field.
    for (const QTime &t : {QTime(0, 0), QTime(9, 5, 7), QTime(23, 59, 59)}) {
        QString text;
        time.append(&text, QDate(), t);
        QCOMPARE(text, l.toString(t, timeForm));
    }
}

// Text made by DisplayText() must give the same moment again through ParseDateTime(), both with
// the time left out at midnight and with it shown.
void tst_FieldValue::shownDatesReadBack()
{
    for (const QDateTime &dt : {QDateTime(QDate(2024, 3, 5), QTime(0, 0)),
                                QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))})
        QCOMPARE(ParseDateTime(DisplayText(dt)), dt);
    // Year-first text with dashes is read too, and a date without a time means midnight.
    QCOMPARE(ParseDateTime(QStringLiteral("2024-03-05 14:30:00")),
             QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
    QCOMPARE(ParseDateTime(QStringLiteral("2024-03-05")),
             QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // February 2024 has 29 days; the 30th is refused, not carried over into March.
    QVERIFY(!ParseDateTime(QStringLiteral("2024-02-30")).isValid());
    QVERIFY(!ParseDateTime(QStringLiteral("明天")).isValid());
}

void tst_FieldValue::convertToField_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("expected");
    const int integer = int(FieldType::Integer), money = int(FieldType::Money),
              date = int(FieldType::DateTime), yesNo = int(FieldType::YesNo),
              text = int(FieldType::Text);
    // Builds expected money from ten-thousandths: units(199000) is 19.90.
    auto units = [](qint64 u) { return QVariant::fromValue(Currency::fromUnits(u)); };
    QTest::newRow("integer_text") << integer << QVariant(" 42 ") << true << QVariant(qint64(42));
    QTest::newRow("integer_words") << integer << QVariant("十本") << false << QVariant();
    QTest::newRow("integer_fraction") << integer << QVariant("1.5") << false << QVariant();
    // One more than the largest signed 32-bit number: it would fit the qint64 that holds the
    // result, but not the column's range.
    QTest::newRow("integer_above_range")
        << integer << QVariant("2147483648") << false << QVariant();
    QTest::newRow("integer_beyond_64_bits")
        << integer << QVariant("99999999999999999999") << false << QVariant();
    // Empty text succeeds and clears a number column to null, while a text column keeps it as an
    // empty string (last row).
    QTest::newRow("integer_empty_is_null") << integer << QVariant("") << true << QVariant();
    QTest::newRow("money_text") << money << QVariant("19.90") << true << units(199000);
    QTest::newRow("money_one_decimal") << money << QVariant("12.5") << true << units(125000);
    // Full-width digits, point, sign and space, as East Asian input methods type them, count as
    // their plain forms.
    QTest::newRow("money_full_width")
        << money << QVariant(QStringLiteral("１２.５")) << true << units(125000);
    QTest::newRow("money_full_width_point_and_sign")
        << money << QVariant(QStringLiteral("－１２．５０")) << true << units(-125000);
    QTest::newRow("integer_full_width")
        << integer << QVariant(QStringLiteral("\u3000３２")) << true << QVariant(qint64(32));
    QTest::newRow("money_integer") << money << QVariant(3) << true << units(30000);
    // 0.85 has no exact binary form, yet the result must be exactly 8500 units.
    QTest::newRow("money_double") << money << QVariant(0.85) << true << units(8500);
    // 0.00005 is half a unit and rounds up to 1.
    QTest::newRow("money_rounds_fifth_decimal") << money << QVariant("0.00005") << true << units(1);
    QTest::newRow("money_words") << money << QVariant("很贵") << false << QVariant();
    // Times 10000 this is about 1e20, beyond the qint64 limit of about 9.2e18.
    QTest::newRow("money_beyond_range")
        << money << QVariant("9999999999999999") << false << QVariant();
    QTest::newRow("date_iso") << date << QVariant("2024-03-05") << true
                              << QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // Date columns hold whole seconds: the .456 is cut off and the conversion still succeeds.
    QTest::newRow("date_drops_milliseconds")
        << date << QVariant(QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3, 456))) << true
        << QVariant(QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3)));
    QTest::newRow("date_not_a_date") << date << QVariant("2024-13-01") << false << QVariant();
    QTest::newRow("yes_no_text") << yesNo << QVariant("True") << true << QVariant(true);
    QTest::newRow("yes_no_zero") << yesNo << QVariant(0) << true << QVariant(false);
    QTest::newRow("yes_no_words") << yesNo << QVariant("也许") << false << QVariant();
    // Spaces around text are part of the value, unlike those around a number.
    QTest::newRow("text_keeps_spaces") << text << QVariant("  a ") << true << QVariant("  a ");
    QTest::newRow("text_empty_stays_empty") << text << QVariant("") << true << QVariant("");
}

void tst_FieldValue::convertToField()
{
    QFETCH(int, type);
    QFETCH(QVariant, input);
    QFETCH(bool, ok);
    QFETCH(QVariant, expected);
    QVariant result;
    QString reason;
    QCOMPARE(ConvertToField(FieldType(type), input, &result, &reason), ok);
    // A refused value must come with a reason; the result is not looked at then.
    if (!ok) {
        QVERIFY(!reason.isEmpty());
        return;
    }
    // Null is compared first because the checks below pass over a null expectation. This also
    // tells an empty string from null.
    QCOMPARE(result.isNull(), expected.isNull());
    if (expected.metaType() == QMetaType::fromType<Currency>())
        QCOMPARE(result.value<Currency>(), expected.value<Currency>());
    else if (!expected.isNull())
        QCOMPARE(result, expected);
}

// The product of two unit counts is divided by 10000 to get units again: 125000 * 8500 / 10000 =
// 106250, which is 12.5 * 0.85 = 10.625. Halves round away from zero.
void tst_FieldValue::moneyProductRoundsAndRefusesOverflow_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<qint64>("product");
    QTest::newRow("price_times_rate") << qint64(125000) << qint64(8500) << true << qint64(106250);
    QTest::newRow("rounds_half_up") << qint64(1) << qint64(5000) << true << qint64(1);
    QTest::newRow("rounds_half_away_negative") << qint64(-1) << qint64(5000) << true << qint64(-1);
    QTest::newRow("rounds_down") << qint64(1) << qint64(4999) << true << qint64(0);
    // The raw product, 9223372036854770000, lies just below the qint64 limit.
    QTest::newRow("large_exact") << qint64(922337203685477) << qint64(10000) << true
                                 << qint64(922337203685477);
    QTest::newRow("overflow") << std::numeric_limits<qint64>::max() << qint64(20000) << false
                              << qint64(0);
    // Multiplying by 1 must give the lowest value back, though the raw product needs more than 64
    // bits and the value has no positive counterpart in qint64.
    QTest::newRow("largest_negative") << std::numeric_limits<qint64>::min() << qint64(10000) << true
                                      << std::numeric_limits<qint64>::min();
}

void tst_FieldValue::moneyProductRoundsAndRefusesOverflow()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(bool, fits);
    QFETCH(qint64, product);
    const std::optional<Currency> result =
        Currency::fromUnits(a).multipliedBy(Currency::fromUnits(b));
    // An empty optional means the product does not fit, so units() is read only when one is
    // expected.
    QCOMPARE(result.has_value(), fits);
    if (fits)
        QCOMPARE(result->units(), product);
}

QTEST_GUILESS_MAIN(tst_FieldValue)
#include "tst_fieldvalue.moc"
