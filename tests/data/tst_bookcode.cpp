/*
 * Checks how BookCode reads codes, with no database involved: a typed or scanned text goes into
 * check() and comes back as an outcome, a kind, the form it is kept in and, for a wrong check
 * digit, the digit that belongs there. Two of the tests are table-driven: Qt Test calls the slot
 * ending in _data first, then runs its partner once per row, which fetches the columns by name.
 * The last test goes the other way, building in-store codes from numbers and feeding them back
 * through check(). The tests share no state.
 */
#include "BookCode.h"

#include <QTest>

// Makes the two enums known to Qt's meta-type system, so that they can be column types for
// addColumn and QFETCH. It has to stand at namespace scope, ahead of their use in the tables.
Q_DECLARE_METATYPE(BookCode::Checked::Outcome)
Q_DECLARE_METATYPE(BookCode::Kind)

// Codes as clerks type them, as they stand in catalogues and as scanners send
// them, read into the one form they are kept in. The ISBNs are real books'.
class tst_BookCode : public QObject
{
    Q_OBJECT

private slots:
    void readsCodes_data();
    void readsCodes();
    void tenAndThirteenFormsArePairs_data();
    void tenAndThirteenFormsArePairs();
    void inStoreCodesAreValidAndTheirOwn();
};

void tst_BookCode::readsCodes_data()
{
    using C = BookCode::Checked;
    using K = BookCode::Kind;
    // The values streamed into a row must follow these columns in order and type, and QFETCH in
    // readsCodes() looks them up by these names.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<C::Outcome>("outcome");
    QTest::addColumn<K>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected"); // the check digit it should have
    QTest::addColumn<QString>("inMessage");

    // ISBN-13, as printed and as scanned.
    QTest::newRow("isbn13_hyphens") << "978-0-306-40615-7" << C::Valid << K::Isbn << "9780306406157"
                                    << ""
                                    << "";
    QTest::newRow("isbn13_scanned") << "9787020002207" << C::Valid << K::Isbn << "9787020002207"
                                    << ""
                                    << "";
    QTest::newRow("isbn13_blanks")
        << " 978 0 201 89683 1 " << C::Valid << K::Isbn << "9780201896831"
        << ""
        << "";
    // Full-width digits and dashes, as a Chinese input method gives them, are read like their
    // ASCII counterparts.
    QTest::newRow("isbn13_full_width")
        << "９７８－７－５４４２－５３９９－４" << C::Valid << K::Isbn << "9787544253994"
        << ""
        << "";
    QTest::newRow("isbn979") << "979-10-90636-07-1" << C::Valid << K::Isbn << "9791090636071"
                             << ""
                             << "";
    // ISBN-10 becomes its 978 ISBN-13.
    QTest::newRow("isbn10") << "0-306-40615-2" << C::Valid << K::Isbn << "9780306406157"
                            << ""
                            << "";
    // X stands for 10. With weights 10 down to 2 the nine digits sum to 70 + 16 + 8 + 6 = 100, and
    // 100 + 10 is a multiple of 11. The kept form has a check digit of its own: with weights 1 and
    // 3 in turn 978702000220 sums to 73, so it ends in 7.
    QTest::newRow("isbn10_X") << "7-02-000220-X" << C::Valid << K::Isbn << "9787020002207"
                              << ""
                              << "";
    QTest::newRow("isbn10_lower_x") << "3-16-148410-x" << C::Valid << K::Isbn << "9783161484100"
                                    << ""
                                    << "";
    // Prefixes and qualifiers of catalogues.
    QTest::newRow("prefix_ISBN") << "ISBN 978-7-02-000220-7" << C::Valid << K::Isbn
                                 << "9787020002207"
                                 << ""
                                 << "";
    QTest::newRow("prefix_ISBN-10")
        << "ISBN-10: 0-13-110362-8" << C::Valid << K::Isbn << "9780131103627"
        << ""
        << "";
    QTest::newRow("prefix_lower_glued")
        << "isbn9780201633610" << C::Valid << K::Isbn << "9780201633610"
        << ""
        << "";
    QTest::newRow("qualifier_pbk") << "0201633612 (pbk.)" << C::Valid << K::Isbn << "9780201633610"
                                   << ""
                                   << "";
    QTest::newRow("qualifier_full_width")
        << "978-7-5442-5399-4（平装）" << C::Valid << K::Isbn << "9787544253994"
        << ""
        << "";
    // The digits of the price do not count: what follows the colon is dropped before the length is
    // judged.
    QTest::newRow("price_after_colon")
        << "ISBN 978-7-02-000220-7 : CNY59.70" << C::Valid << K::Isbn << "9787020002207"
        << ""
        << "";
    // The blank sets the five digits of the add-on apart from the code. Compare
    // add_on_behind_a_wrong_code below, where they run together.
    QTest::newRow("price_add_on") << "9780306406157 51995" << C::Valid << K::Isbn << "9780306406157"
                                  << ""
                                  << "";
    // Other product codes.
    QTest::newRow("ean13") << "4006381333931" << C::Valid << K::Ean << "4006381333931"
                           << ""
                           << "";
    // Twelve digits are kept as thirteen with a 0 in front. The leading zero adds nothing to the
    // weighted sum (58 here), so the check digit 2 stays right.
    QTest::newRow("upc_a") << "036000291452" << C::Valid << K::Upc << "0036000291452"
                           << ""
                           << "";
    QTest::newRow("in_store") << "2000000000015" << C::Valid << K::InStore << "2000000000015"
                              << ""
                              << "";

    // A wrong check digit names the right one; the code is kept in its form.
    QTest::newRow("isbn13_wrong_check")
        << "978-0-306-40615-8" << C::WrongCheckDigit << K::Isbn << "9780306406158"
        << "7"
        << "应该是 7,不是 8";
    // The expected digit belongs to the form that was typed, here ten digits. The kept code gets a
    // fresh thirteen-digit check digit, so it is the same as for the correct 0-306-40615-2, while
    // a mistyped ISBN-13 above keeps its wrong 8.
    QTest::newRow("isbn10_wrong_check")
        << "0-306-40615-3" << C::WrongCheckDigit << K::Isbn << "9780306406157"
        << "2"
        << "应该是 2,不是 3";
    QTest::newRow("isbn10_X_where_4")
        << "0-201-89683-X" << C::WrongCheckDigit << K::Isbn << "9780201896831"
        << "4"
        << "应该是 4,不是 X";
    // These are the last ten digits of 9787020002207, so the final 7 is the check digit of the
    // thirteen-digit form. The ten-digit form needs X.
    QTest::newRow("isbn10_digit_where_X")
        << "7020002207" << C::WrongCheckDigit << K::Isbn << "9787020002207"
        << "X"
        << "应该是 X,不是 7";
    QTest::newRow("upc_wrong_check")
        << "036000291453" << C::WrongCheckDigit << K::Upc << "0036000291453"
        << "2"
        << "应该是 2";

    // Nothing a book can be found by.
    QTest::newRow("empty") << "  " << C::Empty << K::None << ""
                           << ""
                           << "";
    // The message counts digits only, without the hyphens: 9780306 makes 7.
    QTest::newRow("too_short") << "978-0-306" << C::NotACode << K::None << ""
                               << ""
                               << "有 7 位数字";
    QTest::newRow("eleven_digits") << "03064061521" << C::NotACode << K::None << ""
                                   << ""
                                   << "有 11 位数字";
    // X can only be the tenth character of an ISBN-10, so neither this position nor the end of a
    // thirteen-digit code (next row) takes it.
    QTest::newRow("x_inside") << "97803064X6157" << C::NotACode << K::None << ""
                              << ""
                              << "X 只能是";
    QTest::newRow("x_in_thirteen") << "978030640615X" << C::NotACode << K::None << ""
                                   << ""
                                   << "X 只能是";
    // The fourth group holds a letter O, not a zero. The message repeats the text as typed so that
    // the clerk can find the slip.
    QTest::newRow("letters") << "978-0-306-4O615-7" << C::NotACode << K::None << ""
                             << ""
                             << "978-0-306-4O615-7";
    QTest::newRow("qualifier_alone") << "(pbk.)" << C::NotACode << K::None << ""
                                     << ""
                                     << "没有号码";
    // Thirteen digits with a wrong check digit (8, not 7) and a five-digit add-on, with no blank
    // between them: all 18 are counted and no code is cut out of them.
    QTest::newRow("add_on_behind_a_wrong_code")
        << "978030640615851995" << C::NotACode << K::None << ""
        << ""
        << "有 18 位数字";
    // These are digits to Unicode too, but unlike the full-width ones they are refused.
    QTest::newRow("arabic_indic_digits") << "٩٧٨٠٣٠٦٤٠٦١٥٧" << C::NotACode << K::None << ""
                                         << ""
                                         << "只能有数字";
}

void tst_BookCode::readsCodes()
{
    QFETCH(QString, typed);
    QFETCH(BookCode::Checked::Outcome, outcome);
    QFETCH(BookCode::Kind, kind);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QFETCH(QString, inMessage);
    const BookCode::Checked c = BookCode::check(typed);
    QCOMPARE(c.outcome, outcome);
    QCOMPARE(c.kind, kind);
    QCOMPARE(c.code, code);
    // A null QChar means that there is no expected digit. Turned into a QString directly it would
    // be a string of one NUL character, which does not equal the empty text in the table.
    QCOMPARE(QString(c.expected.isNull() ? QString() : QString(c.expected)), expected);
    // An empty inMessage is a demand of its own: the outcome must carry no message at all.
    // Otherwise a fragment is enough, so the wording around it may change.
    if (inMessage.isEmpty())
        QCOMPARE(c.message, QString());
    else
        QVERIFY2(c.message.contains(inMessage), qPrintable(c.message));
}

void tst_BookCode::tenAndThirteenFormsArePairs_data()
{
    QTest::addColumn<QString>("ten");
    QTest::addColumn<QString>("thirteen");
    QTest::newRow("0306406152") << "0306406152"
                                << "9780306406157";
    QTest::newRow("316148410X") << "316148410X"
                                << "9783161484100";
    QTest::newRow("702000220X") << "702000220X"
                                << "9787020002207";
    QTest::newRow("0131103628") << "0131103628"
                                << "9780131103627";
    QTest::newRow("0201633612") << "0201633612"
                                << "9780201633610";
    // Only the 978 range has ten-digit forms. For a 979 ISBN or another product's code isbn10()
    // gives an empty text, and the way back is not tried.
    QTest::newRow("979_has_none") << ""
                                  << "9791090636071";
    QTest::newRow("ean_has_none") << ""
                                  << "4006381333931";
}

void tst_BookCode::tenAndThirteenFormsArePairs()
{
    QFETCH(QString, ten);
    QFETCH(QString, thirteen);
    QCOMPARE(BookCode::isbn10(thirteen), ten);
    if (!ten.isEmpty())
        QCOMPARE(BookCode::check(ten).code, thirteen);
}

void tst_BookCode::inStoreCodesAreValidAndTheirOwn()
{
    // Both ends of the range are tried; the largest number that fits is InStoreNumbers - 1.
    for (qint64 n : {qint64(0), qint64(1), qint64(4711), BookCode::InStoreNumbers - 1}) {
        const QString code = BookCode::inStoreCode(n);
        const BookCode::Checked c = BookCode::check(code);
        QCOMPARE(c.outcome, BookCode::Checked::Valid);
        QCOMPARE(c.kind, BookCode::Kind::InStore);
        QVERIFY2(code.startsWith(u"20"), qPrintable(code));
        // The number fills ten digits after the 20, with zeros in front, and the check digit comes
        // last: 4711 gives 20 0000004711 9, from the sum 2 + 4 + 21 + 1 + 3 = 31.
        QCOMPARE(code.mid(2, 10).toLongLong(), n);
    }
    // A product's own code from the range of another shop's in-store use (20-29)
    // is in-store too.
    QVERIFY(BookCode::isInStore(u"2912345678906"));
    QVERIFY(!BookCode::isInStore(u"9780306406157"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(tst_BookCode)
#include "tst_bookcode.moc"
