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

// The i-th basket of the benchmarks: `lines` books in a row of the generated
// 5 000 (50 categories), one copy each, to one of the 1 000 members, paid in
// cash.
inline BasketEntry GeneratedBasket(int i, int lines)
{
    BasketEntry e;
    e.member = QStringLiteral("会员%1").arg(i % 1000 + 1);
    for (int k = 0; k < lines; ++k) {
        const int book = (i * lines + k) % 5000;
        e.lines.append({QStringLiteral("类别%1").arg(book % 50 + 1),
                        QStringLiteral("书名%1").arg(book + 1), 1, QString(), std::nullopt});
    }
    e.payment = {QStringLiteral("现金"), Currency::fromInteger(100000)};
    e.date = QDate(2024, 5, 6);
    e.user = QStringLiteral("admin");
    return e;
}

} // namespace Bench
