#pragma once

#include "Currency.h"

#include <QString>

class RecordSet;

// The totals of a list of sale lines (rows of tblBookSell), summed exactly: an
// empty quantity or amount counts as nothing.
struct SalesTotals
{
    qint64 sales = 0;
    qint64 quantity = 0;
    Currency amount;
};

SalesTotals SumSales(const RecordSet &sales);
// The line under the sales list.
QString SalesTotalsText(const SalesTotals &totals);
