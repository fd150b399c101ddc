#pragma once

#include "SaleCommit.h"

#include <QDate>

namespace Bench {

// The i-th sale of the benchmarks: one copy of a book of a generated database,
// to one of its members, as vellomar-db generate lays them out (1 000 members,
// 5 000 books over 50 categories).
inline SaleEntry GeneratedSale(int i)
{
    SaleEntry e;
    e.member = QStringLiteral("会员%1").arg(i % 1000 + 1);
    const int book = i % 5000;
    e.category = QStringLiteral("类别%1").arg(book % 50 + 1);
    e.book = QStringLiteral("书名%1").arg(book + 1);
    e.quantity = 1;
    e.date = QDate(2024, 5, 6);
    e.user = QStringLiteral("admin");
    return e;
}

} // namespace Bench
