// What a scan's look-up costs: BooksOfCode (the code read by BookCode::check,
// then the books it names with their category and title) against a bare
// prepared statement of the same join, on shops of 1 000 and 1 000 000 books
// with a code each. A scan at the counter must not get slower as the shop's
// list of books grows.
//
//   bench_bookcode [BOOKS...]

#include "BenchSupport.h"
#include "BookCode.h"
#include "BookCodes.h"
#include "DbConnection.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// The code of book n: an ISBN-13 under 978 with its check digit.
QString codeOf(qint64 n)
{
    // The number is padded to nine digits so that the code has twelve before its check digit: book
    // 42 gives 978000000042, then the check digit 2. This holds for numbers up to 999999999, and
    // different books get different codes.
    const QString twelve = QStringLiteral("978%1").arg(n, 9, 10, QChar(u'0'));
    return twelve + BookCode::ean13CheckDigit(twelve);
}

// A database of books books, each with its code; kept between runs.
QString codedShop(qint64 books, QTextStream &out)
{
    const QString folder =
        qEnvironmentVariable("VELLOMAR_BENCH_DATA", QStringLiteral("/tmp/vellomar-bench"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("codes-%1.mdb").arg(books));
    // The file gets this name only after it is complete, so its existence is enough to reuse it.
    // After a change to the rows made below, the kept file must be deleted by hand to be made
    // anew.
    if (QFileInfo::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".partial");
    // An interrupted run may have left a half-filled file under this name.
    QFile::remove(partial);
    DbError error;
    std::shared_ptr<DbConnection> db = Schema::createDatabase(partial, &error);
    const bool ok =
        db &&
        db->transaction(
            [&](DbError *err) {
                // Both statements are prepared once for all rows and live inside the lambda, so
                // they are gone before the transaction is ended.
                DbStatement book = db->prepare(
                    QStringLiteral("INSERT INTO tblBook (ID, 书籍类别, 书籍名称, 书籍数量, "
                                   "书籍单价) VALUES (?, ?, ?, 10, 250000)"),
                    err);
                DbStatement code = db->prepare(
                    QStringLiteral("INSERT INTO tblBookCode (书籍ID, 条码, 未校验) VALUES (?, "
                                   "?, 0)"),
                    err);
                // Book n goes in before the code that refers to it. The categories repeat every
                // fifty books (49 gives 类别50, 50 gives 类别1), while each title is unique. The first
                // bind or insert that fails returns false to the transaction.
                for (qint64 n = 1; n <= books; ++n) {
                    if (!book.bind({n, QStringLiteral("类别%1").arg(n % 50 + 1),
                                    QStringLiteral("书名%1").arg(n)},
                                   err) ||
                        !book.run(err) || !code.bind({n, codeOf(n)}, err) || !code.run(err))
                        return false;
                }
                return true;
            },
            &error);
    // Closed before the rename, so that the file is moved with no connection on it.
    db.reset();
    if (!ok || !QFile::rename(partial, path)) {
        out << "cannot make " << path << ": " << error.message << "\n";
        return QString();
    }
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int calls = 100000;
    for (const qint64 books : Bench::Sizes(app.arguments().mid(1), {1000, 1000000})) {
        const QString path = codedShop(books, out);
        if (path.isEmpty())
            return 1;
        // The same codes for both, of random books, as a scanner sends them.
        QRandomGenerator random(29);
        // The fixed seed gives the same scans in each run of the program for a given size. bounded
        // yields 0 to books - 1, so adding 1 keeps to existing books and each scan has a match.
        QStringList scans;
        for (int i = 0; i < calls; ++i)
            scans << codeOf(1 + qint64(random.bounded(quint64(books))));

        DbError error;
        std::shared_ptr<DbConnection> db =
            DbConnection::open(path, DbConnection::OpenMode::Existing, &error);
        if (!db) {
            out << error.message << "\n";
            return 1;
        }
        // Set to zero at the start of each round, so the printed figure is that of the last round
        // alone. With one book to a code, it and rawFound should both equal calls.
        qint64 found = 0;
        QList<CodedBook> named;
        const auto ours = [&] {
            found = 0;
            for (const QString &scan : std::as_const(scans)) {
                BooksOfCode(*db, scan, &named, &error);
                found += named.size();
            }
        };

        sqlite3 *raw = nullptr;
        // A second, read-only connection to the same file; opening it and preparing the statement
        // stay outside the timing.
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(
            raw,
            "SELECT b.ID, b.书籍类别, b.书籍名称, c.未校验, b.书籍单价 FROM tblBookCode c JOIN "
            "tblBook b ON b.ID = c.书籍ID WHERE c.条码 = ? ORDER BY b.书籍类别, "
            "b.书籍名称, b.ID",
            -1, &stmt, nullptr);
        // Converted ahead of the timing, so the baseline does not pay for turning UTF-16 into
        // UTF-8.
        std::vector<std::string> utf8;
        for (const QString &scan : std::as_const(scans))
            utf8.push_back(scan.toStdString());
        qint64 rawFound = 0;
        const auto bare = [&] {
            rawFound = 0;
            for (const std::string &scan : utf8) {
                // SQLITE_STATIC makes SQLite use the string in place without a copy. That holds
                // because utf8 is not changed after it is filled and outlives the statement.
                sqlite3_bind_text(stmt, 1, scan.data(), int(scan.size()), SQLITE_STATIC);
                while (sqlite3_step(stmt) == SQLITE_ROW) {
                    // The cells the look-up hands out: the key, two texts, the mark, the price.
                    const std::string kind(
                        reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
                    // Copied, because SQLite's pointer is valid only until the next step or reset.
                    // The text must not be NULL, which the generated rows ensure.
                    const std::string title(
                        reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)));
                    // Each cell takes part in the sum, so that none of the reads can be dropped as
                    // unused; a row adds 1 when all its cells are as expected.
                    rawFound += sqlite3_column_int64(stmt, 0) > 0 && !kind.empty() &&
                                !title.empty() && sqlite3_column_int(stmt, 3) >= 0 &&
                                sqlite3_column_int64(stmt, 4) >= 0;
                }
                // Without the reset the next bind would be refused, as the statement would still
                // be in use.
                sqlite3_reset(stmt);
            }
        };
        // The times come back in the order of the list: times[0] is ours, times[1] the bare
        // statement.
        const std::vector<double> times = Bench::BestInTurns(5, {ours, bare});
        // The statement goes first, since sqlite3_close refuses a connection that still has one.
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
        // The times are in seconds for all the calls: 0.5 s would print as 200000 scans/s and 5.0
        // µs a scan.
        out << "BooksOfCode on " << books << " books with a code each, " << calls
            << " scans of random books; best of 5 runs, taken by turns.\n"
            << "  ours, BooksOfCode (check, then the join): " << Bench::Milliseconds(times[0])
            << ", " << qint64(calls / times[0]) << " scans/s (found " << found << ")\n"
            << "  baseline, one bare prepared statement:    " << Bench::Milliseconds(times[1])
            << ", " << qint64(calls / times[1]) << " scans/s (found " << rawFound << ")\n"
            << "  ratio ours / baseline (time): " << Bench::Ratio(times[0], times[1]) << "\n"
            << "  one scan: " << QString::number(times[0] / calls * 1e6, 'f', 1) << " µs\n";
    }
    // Read once after all sizes, so it is the peak of the whole process, including the making of
    // any database in this run.
    out << "  peak memory of the process: " << Bench::Megabytes(Bench::PeakBytes()) << "\n";
    return 0;
}
