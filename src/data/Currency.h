#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

// An exact amount with four decimal places, kept as a 64-bit count of
// ten-thousandths like the older engine's currency type. Prices, rates and
// amounts are stored this way so that they round-trip and sum exactly.
class Currency
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromUnits(qint64 units)
    {
        Currency c;
        c.m_units = units;
        return c;
    }
    static constexpr Currency fromInteger(qint64 whole) { return fromUnits(whole * Scale); }
    // Parses "12", "12.5", "-0.0001", " 3.25 " (surrounding blanks allowed). More
    // than four decimals are rounded half away from zero; anything else, or an
    // amount beyond the 64-bit range, gives nullopt.
    static std::optional<Currency> parse(QStringView text);

    constexpr qint64 units() const { return m_units; }
    double toDouble() const { return double(m_units) / Scale; }
    // The default text form: no grouping, no trailing zeros ("12.5", "3", "-0.25").
    QString toString() const;
    // As money is shown to a person: at least two decimals, all four when the
    // amount has them ("12.50", "3.00", "31.875", "-0.25").
    QString toMoneyText() const;

    // Product of two amounts (price × rate), rounded half away from zero to four
    // decimals; nullopt on overflow.
    std::optional<Currency> multipliedBy(Currency other) const;
    std::optional<Currency> multipliedBy(qint64 factor) const;

    friend constexpr Currency operator+(Currency a, Currency b)
    {
        return fromUnits(a.m_units + b.m_units);
    }
    friend constexpr Currency operator-(Currency a, Currency b)
    {
        return fromUnits(a.m_units - b.m_units);
    }
    friend constexpr bool operator==(Currency a, Currency b) = default;
    friend constexpr auto operator<=>(Currency a, Currency b) = default;

private:
    qint64 m_units = 0;
};

Q_DECLARE_METATYPE(Currency)
