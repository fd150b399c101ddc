// LookupField calls per second against a bare prepared statement, on a table
// of 100 000 books: the sale screen's price look-up by category and title.

#include "BenchSupport.h"
#include "DbConnection.h"
#include "LookupField.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>

#include <sqlite3.h>

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // Both sides make the same number of calls, and the rates at the end are computed from it.
    const qint64 books = 100000;
    const int calls = 200000;
    const QString path = Bench::SalesDatabase(0, books);
    if (path.isEmpty())
        return 1;
    // The same keys for both: category and title of random existing books.
    QRandomGenerator random(7);
    std::vector<std::pair<QString, QString>> keys;
    for (int i = 0; i < calls; ++i) {
        // The upper bound is excluded, so b runs from 0 to 99999. 0 gives category 1 and title 1,
        // 99999 gives category 50 and title 100000. The fixed seed repeats the same keys from one
        // start to the next.
        const qint64 b = random.bounded(int(books));
        keys.emplace_back(QStringLiteral("类别%1").arg(b % 50 + 1),
                          QStringLiteral("书名%1").arg(b + 1));
    }

    const std::unique_ptr<clsCurrentDb> openedDb = Bench::OpenDatabase(path, out);
    if (!openedDb)
        return 1;
    clsCurrentDb &db = *openedDb;
    const QString column = QStringLiteral("书籍单价");
    const QString table = QStringLiteral("tblBook");
    // The two placeholders are filled in order, first the category and then the title, as the
    // pairs are stored.
    const QString condition = QStringLiteral("书籍类别=? and 书籍名称=?");
    qint64 found = 0;
    const double ours = Bench::BestOf(3, [&] {
        // The count restarts with each run, so it reports one pass; it reaches 200000 only if
        // every key was found.
        found = 0;
        for (const auto &[kind, title] : keys)
            found += !LookupField(db, column, table, condition, {kind, title}).isEmpty();
    });

    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(raw, "Select [书籍单价] From [tblBook] Where 书籍类别=? and 书籍名称=?", -1,
                       &stmt, nullptr);
    // The keys are converted to UTF-8 before the clock starts, so the baseline does not pay for
    // it, while LookupField gets the QStrings.
    std::vector<std::pair<std::string, std::string>> utf8;
    for (const auto &[kind, title] : keys)
        utf8.emplace_back(kind.toStdString(), title.toStdString());
    qint64 rawFound = 0;
    const double bare = Bench::BestOf(3, [&] {
        rawFound = 0;
        for (const auto &[kind, title] : utf8) {
            // SQLite only points at these bytes, which stay valid because utf8 is not changed and
            // outlives the statement.
            sqlite3_bind_text(stmt, 1, kind.data(), int(kind.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, title.data(), int(title.size()), SQLITE_STATIC);
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                // The price is turned into text because the other side is also judged by a text
                // result.
                const std::string text =
                    std::to_string(sqlite3_column_int64(stmt, 0)); // read the cell as a number
                rawFound += !text.empty();
            }
            // The reset is needed before the next round, as SQLite refuses new bindings on a
            // statement that is still being stepped.
            sqlite3_reset(stmt);
        }
    });
    // The statement goes first, because sqlite3_close fails with SQLITE_BUSY while one is left.
    sqlite3_finalize(stmt);
    sqlite3_close(raw);

    // 200000 calls in 0.5 s print as 400000 calls/s. The ratio compares times, not rates, so above
    // 1 means that LookupField is slower.
    out << "LookupField(" << column << ", " << table << ", \"" << condition << "\") on " << books
        << " books, " << calls << " look-ups of random existing books; best of 3 runs.\n"
        << "  ours, LookupField through clsCurrentDb: " << qint64(calls / ours)
        << " calls/s (found " << found << ")\n"
        << "  baseline, one bare prepared statement:   " << qint64(calls / bare)
        << " calls/s (found " << rawFound << ")\n"
        << "  ratio ours / baseline (time): " << QString::number(ours / bare, 'f', 2) << "\n"
        << "  peak memory of the process: " << Bench::Megabytes(Bench::PeakBytes()) << "\n";
    return 0;
}
