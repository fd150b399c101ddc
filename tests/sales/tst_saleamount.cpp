/*
 * Checks three functions with tables of data: SaleAmount for the total of a sale, RatePercentText
 * for a rate shown as a percentage, and ParseQuantity for a typed quantity. Qt Test calls each
 * _data() slot first to fill the rows, then the slot of the same name once per row, where QFETCH
 * reads the columns by name. Money passes through the tables as decimal text, so results are
 * compared exactly and not as floating point. The two roundings differ: amounts go half away from
 * zero, percentages half to even.
 */
#include "SaleAmount.h"

#include <QTest>

// The arithmetic of a sale: the amount, the rate as a percentage, the quantity.
class tst_SaleAmount : public QObject
{
    Q_OBJECT

private slots:
    void amount_data();
    void amount();
    void ratePercent_data();
    void ratePercent();
    void quantity_data();
    void quantity();
};

void tst_SaleAmount::amount_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("amount");
    // 12.5 × 0.85 = 10.625 fits in four decimals, so nothing is rounded and three of them make
    // 31.875.
    QTest::newRow("three_at_12.5_rate_0.85") << 3 << "12.5"
                                             << "0.85"
                                             << "31.875";
    QTest::newRow("two_at_10_full_price") << 2 << "10"
                                          << "1"
                                          << "20";
    // A quantity of zero still gives an amount here; CommitSale is where it is refused.
    QTest::newRow("zero_quantity") << 0 << "12.5"
                                   << "0.85"
                                   << "0";
    QTest::newRow("zero_rate") << 5 << "12.5"
                               << "0"
                               << "0";
    // 12.3456 × 0.55 = 6.79008 → 6.7901 before the quantity multiplies it.
    QTest::newRow("each_rounded_before_the_quantity") << 3 << "12.3456"
                                                      << "0.55"
                                                      << "20.3703";
    // 0.0001 × 0.5 = 0.00005, exactly half way: away from zero.
    QTest::newRow("half_way_goes_up") << 1 << "0.0001"
                                      << "0.5"
                                      << "0.0001";
    // Rounding first gives 0.0001 × 32767 = 3.2767; rounding only the total would give 1.6384.
    QTest::newRow("half_way_times_many") << 32767 << "0.0001"
                                         << "0.5"
                                         << "3.2767";
    // 12.3457 × 0.85 = 10.493845 → 10.4938 (below half).
    QTest::newRow("below_half_goes_down") << 1 << "12.3457"
                                          << "0.85"
                                          << "10.4938";
    // 849.9915 × 32767 is 278516714805 ten-thousandths, far past 32 bits.
    QTest::newRow("largest_quantity") << 32767 << "999.99"
                                      << "0.85"
                                      << "27851671.4805";
}

void tst_SaleAmount::amount()
{
    QFETCH(int, quantity);
    QFETCH(QString, price);
    QFETCH(QString, rate);
    QFETCH(QString, amount);
    const std::optional<Currency> result =
        SaleAmount(quantity, *Currency::parse(price), *Currency::parse(rate));
    // Must come before the next line, which dereferences the result; a failed QVERIFY leaves the
    // slot.
    QVERIFY(result);
    QCOMPARE(result->toString(), amount);
}

void tst_SaleAmount::ratePercent_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("percent");
    QTest::newRow("0.85") << "0.85"
                          << "85";
    QTest::newRow("1") << "1"
                       << "100";
    // 85.5 and 84.5 both lie half way and go to the even neighbour, 86 and 84. Rounding half up
    // would turn the second into 85.
    QTest::newRow("0.855_half_to_even_up") << "0.855"
                                           << "86";
    QTest::newRow("0.845_half_to_even_down") << "0.845"
                                             << "84";
    QTest::newRow("0.8451_above_half") << "0.8451"
                                       << "85";
    QTest::newRow("0") << "0"
                       << "0";
    QTest::newRow("0.005_half_to_zero") << "0.005"
                                        << "0";
}

void tst_SaleAmount::ratePercent()
{
    QFETCH(QString, rate);
    QFETCH(QString, percent);
    QCOMPARE(RatePercentText(*Currency::parse(rate)), percent);
}

void tst_SaleAmount::quantity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // -1: not a quantity
    QTest::newRow("12") << "12" << 12;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("blanks_around") << " 7 " << 7;
    QTest::newRow("largest") << "32767" << 32767;
    // Six characters, yet accepted: the limit is on the value and not on the length.
    QTest::newRow("leading_zeros") << "000012" << 12;
    QTest::newRow("past_16_bits") << "32768" << -1;
    QTest::newRow("40000") << "40000" << -1;
    // Too large even for 64 bits, so the parser has to refuse overflow and not wrap round.
    QTest::newRow("many_digits") << "99999999999999999999" << -1;
    QTest::newRow("letters_after") << "12a" << -1;
    QTest::newRow("fraction") << "1.5" << -1;
    // The text is -3 and not -1, because a parser that let -1 through would look like a refusal.
    QTest::newRow("negative") << "-3" << -1;
    QTest::newRow("full_width_digits") << "１２" << -1;
    QTest::newRow("empty") << "" << -1;
}

void tst_SaleAmount::quantity()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    const std::optional<int> parsed = ParseQuantity(text);
    // An empty optional becomes -1, the mark for a refusal in the table.
    QCOMPARE(parsed.value_or(-1), value);
}

QTEST_GUILESS_MAIN(tst_SaleAmount)
#include "tst_saleamount.moc"
