#pragma once

#include "Currency.h"

#include <QList>
#include <QString>

#include <optional>

class RecordSet;
class clsCurrentDb;
struct PeriodCondition;

// The totals of a list of lines, summed exactly: their count, their
// quantities and their amounts (an empty quantity or amount counts as nothing).
struct SalesTotals
{
    qint64 lines = 0;
    qint64 quantity = 0;
    Currency amount;
};

// The totals of the rows of a result, from its quantity and amount columns:
// those of tblBookSell unless named.
SalesTotals SumSales(const RecordSet &rows,
                     const QString &quantityField = QStringLiteral("书籍数量"),
                     const QString &amountField = QStringLiteral("收入价格"));
// The copies and the refunds of the returns made in a period (by the day of
// the return; an empty condition for every return); nullopt when they cannot
// be read.
std::optional<SalesTotals> SumReturns(clsCurrentDb &db, const PeriodCondition &period);

// What the receipts of a period were paid, by payment kind in the order of the
// shop's list (a kind no longer listed after them, a receipt without a kind as
// an empty name); nullopt when they cannot be read.
struct PaymentTotal
{
    QString kind;
    Currency amount;
};
std::optional<QList<PaymentTotal>> SumPayments(clsCurrentDb &db, const PeriodCondition &period);
// "    付款: 现金 36.55, 微信 8.50" after the totals of the sales; empty when
// the period has no receipts.
QString PaymentTotalsText(const std::optional<QList<PaymentTotal>> &paid);

// The line under the sales by period: what was sold, what was returned and
// the net; without the returns when they could not be read.
QString SalesTotalsText(const SalesTotals &sold, const std::optional<SalesTotals> &returned);
// The line under the list of returns.
QString ReturnTotalsText(const SalesTotals &returned);
