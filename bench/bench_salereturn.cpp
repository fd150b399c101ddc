// One return (CommitReturn: the sale line and its earlier returns read and
// checked, the refund computed, the book found, then the return inserted and
// the stock raised, in one transaction) against a bare transaction of the
// same two writes through statements prepared once, on a copy of the same
// generated file; at 1 000 and 1 000 000 recorded sales.

#include "BenchSupport.h"
#include "DbConnection.h"
#include "SaleReturn.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <sqlite3.h>

#include <vector>

namespace {

constexpr int Rounds = 200;

ReturnEntry returnOf(qint64 saleId)
{
    ReturnEntry e;
    e.saleId = saleId;
    e.quantity = 1;
    e.reason = QStringLiteral("破损");
    e.user = QStringLiteral("admin");
    return e;
}

// The same two writes with nothing around them: the book of each sale is
// looked up before the clock starts.
struct BareReturn
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *stock = nullptr;
    sqlite3_stmt *book = nullptr;

    explicit BareReturn(const QString &path)
        : db(Bench::OpenBareWriter(path))
    {
        sqlite3_prepare_v2(db,
                           "INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, 退货时间, "
                           "退货原因, 作废, CurrentUser) VALUES (?, 1, ?, ?, ?, 0, 'admin')",
                           -1, &insert, nullptr);
        sqlite3_prepare_v2(db, "UPDATE tblBook SET 书籍数量 = 书籍数量 + 1 WHERE ID = ?", -1,
                           &stock, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT b.ID FROM tblBookSell s JOIN tblBook b ON b.书籍类别 = "
                           "s.书籍类别 AND b.书籍名称 = s.书籍名称 WHERE s.ID = ?",
                           -1, &book, nullptr);
    }
    ~BareReturn()
    {
        for (sqlite3_stmt *s : {insert, stock, book})
            sqlite3_finalize(s);
        sqlite3_close_v2(db);
    }
    qint64 bookOf(qint64 saleId)
    {
        sqlite3_bind_int64(book, 1, saleId);
        const qint64 id = sqlite3_step(book) == SQLITE_ROW ? sqlite3_column_int64(book, 0) : 0;
        sqlite3_reset(book);
        return id;
    }
    bool run(qint64 saleId, qint64 bookId)
    {
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_int64(insert, 1, saleId);
        sqlite3_bind_int64(insert, 2, 125000);
        sqlite3_bind_text(insert, 3, "2024-05-06 12:00:00", -1, SQLITE_STATIC);
        const QByteArray reason = QStringLiteral("破损").toUtf8();
        sqlite3_bind_text(insert, 4, reason.constData(), int(reason.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stock, 1, bookId);
        bool ok = true;
        for (sqlite3_stmt *s : {insert, stock}) {
            ok = ok && sqlite3_step(s) == SQLITE_DONE;
            sqlite3_reset(s);
        }
        ok = ok && sqlite3_changes(db) == 1;
        sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});
    out << "One return of one copy: CommitReturn against a bare BEGIN IMMEDIATE with the two\n"
           "prepared writes, on a copy of the generated file (rollback journal); median of "
        << Rounds
        << "\nalternating runs each, each on a sale line of its own. With synchronous=FULL, "
           "as the\nprogram runs, and with synchronous=OFF on both connections, which leaves out "
           "the disk's\nflushes and so shows what the checks inside the transaction cost.\n\n";
    for (const char *sync : {"FULL", "OFF"})
        for (const qint64 sales : sizes) {
            const QString path =
                Bench::WritableSalesCopy(sales, QStringLiteral(".return-bench"), out);
            if (path.isEmpty())
                return 1;
            const std::unique_ptr<clsCurrentDb> db = Bench::OpenDatabase(path, out);
            if (!db)
                return 1;
            BareReturn bare(path);
            const QString pragma = QStringLiteral("PRAGMA synchronous=%1").arg(QLatin1String(sync));
            DbError error;
            db->connection()->exec(pragma, {}, &error);
            sqlite3_exec(bare.db, pragma.toUtf8().constData(), nullptr, nullptr, nullptr);
            out << "synchronous=" << sync << ", ";
            // The latest sales, spread over the whole file's lines: round i
            // returns `first + 2i` through CommitReturn and the next through
            // the bare writes.
            const qint64 first = qMax<qint64>(1, sales - 2 * Rounds + 1);
            std::vector<qint64> books;
            for (int i = 0; i < Rounds; ++i)
                books.push_back(bare.bookOf(first + 2 * i + 1));
            Bench::CompareAgainstBare(
                out, sales, Rounds, QStringLiteral("bare transaction of two writes"),
                QStringLiteral("CommitReturn"),
                [&](int i) { return bare.run(first + 2 * i + 1, books[size_t(i)]); },
                [&](int i) {
                    return CommitReturn(*db, returnOf(first + 2 * i)).status ==
                           ReturnOutcome::Recorded;
                });
            QFile::remove(path);
        }
    return 0;
}
