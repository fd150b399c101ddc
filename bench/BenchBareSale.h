#pragma once

#include "BenchSupport.h"
#include "SaleCommit.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <vector>

namespace Bench {

// The baseline of a sale: its six writes (the tally row, the sale row, the
// stock and its movement, the receipt and its line) through statements prepared once, in one
// BEGIN IMMEDIATE, with nothing around them; on the same file, opened as the
// program opens its own.
struct BareSale
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *count = nullptr;
    sqlite3_stmt *sale = nullptr;
    sqlite3_stmt *stock = nullptr;
    sqlite3_stmt *receipt = nullptr;
    sqlite3_stmt *line = nullptr;
    sqlite3_stmt *move = nullptr;

    explicit BareSale(const QString &path)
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
    ~BareSale()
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
    // The four writes of one line, inside the caller's transaction: the tally
    // row, the sale row, the stock and its movement; *saleId is the new sale.
    bool writeLine(const QByteArray &member, const QByteArray &category, const QByteArray &book,
                   int quantity, sqlite3_int64 *saleId)
    {
        text(count, 1, member);
        text(count, 2, category);
        text(count, 3, "单位1");
        text(sale, 1, category);
        text(sale, 2, member);
        text(sale, 3, book);
        sqlite3_bind_int(sale, 4, quantity);
        text(sale, 5, "2024-05-06 00:00:00");
        text(sale, 6, "");
        sqlite3_bind_int64(sale, 7, 85000);
        text(sale, 8, "admin");
        sqlite3_bind_int(stock, 1, quantity);
        text(stock, 2, category);
        text(stock, 3, book);
        if (!step(count) || !step(sale))
            return false;
        *saleId = sqlite3_last_insert_rowid(db);
        sqlite3_bind_int(move, 1, -quantity);
        sqlite3_bind_int64(move, 2, *saleId);
        return step(stock) && step(move);
    }
    // The receipt of the sales and one receipt line for each; payKind null
    // leaves the payment empty, as a sale whose payment was not touched.
    bool writeReceipt(const QByteArray &member, qint64 total, const char *payKind, qint64 given,
                      qint64 change, const std::vector<sqlite3_int64> &sales)
    {
        text(receipt, 1, "2024-05-06 00:00:00");
        text(receipt, 2, member);
        text(receipt, 3, "普通");
        text(receipt, 4, "admin");
        sqlite3_bind_int64(receipt, 5, total);
        if (payKind) {
            text(receipt, 6, payKind);
            sqlite3_bind_int64(receipt, 7, given);
            sqlite3_bind_int64(receipt, 8, change);
        } else {
            for (int i = 6; i <= 8; ++i)
                sqlite3_bind_null(receipt, i);
        }
        if (!step(receipt))
            return false;
        const sqlite3_int64 number = sqlite3_last_insert_rowid(db);
        for (const sqlite3_int64 id : sales) {
            sqlite3_bind_int64(line, 1, number);
            sqlite3_bind_int64(line, 2, id);
            sqlite3_bind_int64(line, 3, 100000);
            sqlite3_bind_int64(line, 4, 8500);
            if (!step(line))
                return false;
        }
        return true;
    }
    bool run(const SaleEntry &e)
    {
        const QByteArray member = e.member.toUtf8();
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        sqlite3_int64 saleId = 0;
        const bool ok =
            writeLine(member, e.category.toUtf8(), e.book.toUtf8(), e.quantity, &saleId) &&
            writeReceipt(member, 85000, nullptr, 0, 0, {saleId});
        sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }
};

} // namespace Bench
