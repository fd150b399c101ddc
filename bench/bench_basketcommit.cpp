// A basket of ten lines (CommitBasket: the member and every line checked inside
// the transaction, each line's tally row, sale row, stock and its movement,
// the receipt and its ten lines) against a bare BEGIN IMMEDIATE of the same 51
// writes through
// statements prepared once, on a copy of the same generated file; at 1 000
// and 1 000 000 recorded sales. Runs by turns, so that the machine's load
// falls on both alike; min / median / max of each.

#include "BenchSupport.h"
#include "SaleCommit.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int Rounds = 150;
constexpr int Lines = 10;

// The i-th basket: ten books in a row of the generated 5 000 (50 categories),
// one copy each, to one of the 1 000 members, paid in cash.
BasketEntry GeneratedBasket(int i)
{
    BasketEntry e;
    e.member = QStringLiteral("会员%1").arg(i % 1000 + 1);
    for (int k = 0; k < Lines; ++k) {
        const int book = (i * Lines + k) % 5000;
        e.lines.append({QStringLiteral("类别%1").arg(book % 50 + 1),
                        QStringLiteral("书名%1").arg(book + 1), 1, QString(), std::nullopt});
    }
    e.payment = {QStringLiteral("现金"), Currency::fromInteger(100000)};
    e.date = QDate(2024, 5, 6);
    e.user = QStringLiteral("admin");
    return e;
}

// The baseline: the writes alone, prepared once, in one transaction.
struct BareBasket
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *count = nullptr;
    sqlite3_stmt *sale = nullptr;
    sqlite3_stmt *stock = nullptr;
    sqlite3_stmt *receipt = nullptr;
    sqlite3_stmt *line = nullptr;
    sqlite3_stmt *move = nullptr;

    explicit BareBasket(const QString &path)
        : db(Bench::OpenBareWriter(path))
    {
        sqlite3_prepare_v2(
            db, "INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) VALUES (?, ?, ?)", -1,
            &count, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO tblBookSell (书籍类别, 会员名称, 书籍名称, 书籍数量, "
                           "卖书时间, 备注, 收入价格, CurrentUser) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &sale, nullptr);
        sqlite3_prepare_v2(
            db, "UPDATE tblBook SET 书籍数量 = 书籍数量 - ? WHERE 书籍类别 = ? AND 书籍名称 = ?",
            -1, &stock, nullptr);
        sqlite3_prepare_v2(
            db,
            "INSERT INTO tblReceipt (卖书时间, 会员名称, 会员等级, CurrentUser, "
            "合计金额, 付款方式, 实收金额, 找零金额) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            -1, &receipt, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO tblReceiptLine (小票ID, 销售ID, 书籍单价, 等级打折率) "
                           "VALUES (?, ?, ?, ?)",
                           -1, &line, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO tblStockMove (书籍ID, 变动数量, 变动后库存, 变动类型, "
                           "销售ID, 变动时间, CurrentUser) VALUES (1, ?, 0, '销售', ?, "
                           "'2024-05-06 00:00:00', 'admin')",
                           -1, &move, nullptr);
    }
    ~BareBasket()
    {
        for (sqlite3_stmt *s : {count, sale, stock, receipt, line, move})
            sqlite3_finalize(s);
        sqlite3_close_v2(db);
    }
    static void text(sqlite3_stmt *s, int i, const QByteArray &t)
    {
        sqlite3_bind_text(s, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    bool step(sqlite3_stmt *s)
    {
        const bool ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
        return ok;
    }
    bool run(const BasketEntry &e)
    {
        const QByteArray member = e.member.toUtf8();
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        bool ok = true;
        std::vector<sqlite3_int64> sales;
        for (const BasketLine &l : e.lines) {
            const QByteArray category = l.category.toUtf8(), book = l.book.toUtf8();
            text(count, 1, member);
            text(count, 2, category);
            text(count, 3, "单位1");
            text(sale, 1, category);
            text(sale, 2, member);
            text(sale, 3, book);
            sqlite3_bind_int(sale, 4, l.quantity);
            text(sale, 5, "2024-05-06 00:00:00");
            text(sale, 6, "");
            sqlite3_bind_int64(sale, 7, 85000);
            text(sale, 8, "admin");
            sqlite3_bind_int(stock, 1, l.quantity);
            text(stock, 2, category);
            text(stock, 3, book);
            ok = ok && step(count) && step(sale);
            sales.push_back(sqlite3_last_insert_rowid(db));
            sqlite3_bind_int(move, 1, -l.quantity);
            sqlite3_bind_int64(move, 2, sales.back());
            ok = ok && step(stock) && step(move);
        }
        text(receipt, 1, "2024-05-06 00:00:00");
        text(receipt, 2, member);
        text(receipt, 3, "普通");
        text(receipt, 4, "admin");
        sqlite3_bind_int64(receipt, 5, 850000);
        text(receipt, 6, "现金");
        sqlite3_bind_int64(receipt, 7, 1000000000);
        sqlite3_bind_int64(receipt, 8, 999150000);
        ok = ok && step(receipt);
        const sqlite3_int64 number = sqlite3_last_insert_rowid(db);
        for (const sqlite3_int64 id : sales) {
            sqlite3_bind_int64(line, 1, number);
            sqlite3_bind_int64(line, 2, id);
            sqlite3_bind_int64(line, 3, 100000);
            sqlite3_bind_int64(line, 4, 8500);
            ok = ok && step(line);
        }
        sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }
};

QString spread(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return QStringLiteral("%1 / %2 / %3 ms")
        .arg(ms.front(), 0, 'f', 2)
        .arg(Bench::Median(ms), 0, 'f', 2)
        .arg(ms.back(), 0, 'f', 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});
    out << "A basket of " << Lines << " lines: CommitBasket against a bare BEGIN IMMEDIATE of "
        << "the same " << Lines * 4 + 1 + Lines << " prepared writes,\non a copy of the "
        << "generated file (rollback journal, synchronous=FULL); " << Rounds
        << " runs of each by turns, min / median / max.\n\n";
    for (const qint64 sales : sizes) {
        const QString path = Bench::WritableSalesCopy(sales, QStringLiteral(".basket-bench"), out);
        if (path.isEmpty())
            return 1;
        const std::unique_ptr<clsCurrentDb> db = Bench::OpenDatabase(path, out);
        if (!db)
            return 1;
        BareBasket bare(path);
        std::vector<double> mine, base;
        int failures = 0;
        QElapsedTimer clock;
        for (int i = 0; i < Rounds; ++i) {
            clock.start();
            const BasketOutcome outcome = CommitBasket(*db, GeneratedBasket(i));
            mine.push_back(clock.nsecsElapsed() / 1e6);
            if (outcome.status != BasketOutcome::Recorded) {
                if (++failures == 1)
                    out << "  CommitBasket: " << outcome.message << "\n";
            }
            clock.start();
            failures += bare.run(GeneratedBasket(i + Rounds)) ? 0 : 1;
            base.push_back(clock.nsecsElapsed() / 1e6);
        }
        out << "sales " << sales
            << (failures ? QStringLiteral("  (%1 FAILED)").arg(failures) : QString()) << "\n"
            << "  bare transaction: " << spread(base) << "\n"
            << "  CommitBasket:     " << spread(mine) << "   (median x"
            << QString::number(Bench::Median(mine) / Bench::Median(base), 'f', 2)
            << " the bare transaction)\n\n";
        out.flush();
        QFile::remove(path);
    }
    return 0;
}
