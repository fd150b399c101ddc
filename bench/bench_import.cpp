// Importing books from a CSV file in one transaction (reading the file,
// converting every value as the editors do, matching against the stored
// books, writing) against a bare prepared insert of the same rows, already
// converted, in one transaction on a new file of the same schema; at 1 000 and
// 100 000 books by default.

#include "BenchSupport.h"
#include "DbConnection.h"
#include "Schema.h"
#include "SheetFile.h"
#include "TableImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Each side gets this many runs, and each run gets a new database file.
constexpr int Runs = 3;

// The price is a whole number of ten-thousandths, so 100000 stands for 10.0000. The texts are kept
// as UTF-8 bytes, which both the CSV writer and the SQLite binding take without converting.
struct Book
{
    QByteArray kind, title, remark;
    int quantity;
    qint64 priceUnits;
};

// The books depend only on their index, so each call with the same n gives the same list.
// Categories repeat every 50 books and prices every 2000, from 10.0000 to 109.9500. Each title
// holds a comma and every tenth book has a remark with quotation marks, so the CSV reader has to
// deal with both.
QList<Book> books(qint64 n)
{
    QList<Book> list;
    list.reserve(n);
    for (qint64 i = 0; i < n; ++i)
        list << Book{"类别" + QByteArray::number(i % 50 + 1),
                     "书名, 第" + QByteArray::number(i + 1) + "册",
                     i % 10 == 0 ? QByteArray("备注 \"新到\"") : QByteArray(), int(i % 200),
                     100000 + 500 * (i % 2000)};
    return list;
}

QByteArray csvOf(const QList<Book> &list)
{
    // The text starts with the UTF-8 byte order mark, followed by the column names.
    QByteArray text = "\xEF\xBB\xBF书籍类别,书籍名称,书籍数量,书籍单价,备注\r\n";
    for (const Book &b : list) {
        // A price of 100500 gives whole 10 and fraction 500. The padding to four digits makes it
        // 10.0500; without it the file would say 10.500.
        const qint64 whole = b.priceUnits / 10000, fraction = b.priceUnits % 10000;
        // Titles are quoted because of their comma, and quotation marks inside a remark are
        // doubled as CSV requires. The remark is copied first, since replace changes the array it
        // is called on and the book is const.
        text += b.kind + ",\"" + b.title + "\"," + QByteArray::number(b.quantity) + ',' +
                QByteArray::number(whole) + '.' +
                QByteArray::number(fraction).rightJustified(4, '0') + ",\"" +
                QByteArray(b.remark).replace("\"", "\"\"") + "\"\r\n";
    }
    return text;
}

// Any file left under this name is deleted first, so a run meets an empty book table and has no
// rows of an earlier run to match.
QString freshDatabase(const QTemporaryDir &dir, int run)
{
    const QString path = dir.filePath(QStringLiteral("import%1.mdb").arg(run));
    QFile::remove(path);
    DbError error;
    Schema::createDatabase(path, &error);
    return path;
}

double bare(const QString &path, const QList<Book> &list)
{
    sqlite3 *db = nullptr;
    // NOMUTEX drops SQLite's own locking on the connection, which requires that only one thread
    // uses it at a time; here there is just one.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    // FULL makes the commit wait for the disk. It is set before the transaction, because SQLite
    // does not change this setting inside one.
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    QElapsedTimer clock;
    clock.start();
    sqlite3_stmt *insert = nullptr;
    // IMMEDIATE takes the write lock at once. With a single transaction the wait for the disk
    // comes at the commit and not after each row.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价, 备注) "
                       "VALUES (?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (const Book &b : list) {
        // SQLITE_STATIC means SQLite does not copy the bytes, so they must stay unchanged until
        // the step is done; the list outlives the statement.
        sqlite3_bind_text(insert, 1, b.kind.constData(), int(b.kind.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, b.title.constData(), int(b.title.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 3, b.quantity);
        sqlite3_bind_int64(insert, 4, b.priceUnits);
        // Resetting a statement keeps its bindings, so a book without a remark has to bind null
        // explicitly or it would take over the remark of the book before.
        if (b.remark.isEmpty())
            sqlite3_bind_null(insert, 5);
        else
            sqlite3_bind_text(insert, 5, b.remark.constData(), int(b.remark.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // The time is read after the commit and before the close, so closing is not counted.
    const double seconds = clock.nsecsElapsed() / 1e9;
    sqlite3_close_v2(db);
    return seconds;
}

// The whole import as vellomar-db runs it; *readSeconds gets the part before
// the transaction (reading and converting the file).
double import(const QString &path, const QString &file, double *readSeconds, qint64 *added)
{
    DbError error;
    // The connection is opened before the clock starts, as in the bare insert.
    std::shared_ptr<DbConnection> db =
        DbConnection::open(path, DbConnection::OpenMode::Existing, &error);
    QElapsedTimer clock;
    clock.start();
    QList<SheetRow> rows;
    QString reason;
    TableImport::Data data;
    // The file becomes rows, prepare turns the rows into data for tblBook, and apply below writes
    // that data to the database.
    ReadSheetFile(file, &rows, &reason);
    TableImport::prepare(QStringLiteral("tblBook"), rows, {}, &data, &reason);
    // The rows are no longer needed once converted, so they are released before the transaction
    // starts.
    rows.clear();
    *readSeconds = clock.nsecsElapsed() / 1e9;
    TableImport::Counts counts;
    TableImport::apply(*db, data, {}, &counts, &error);
    *added = counts.added;
    // The clock was not restarted, so this total includes the reading part: 0.4 s of reading in a
    // total of 1.0 s leaves 0.6 s for apply.
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 100000});
    QString folder = qEnvironmentVariable("VELLOMAR_BENCH_DATA");
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/vellomar-bench");
    QDir().mkpath(folder);
    // The working files lie under the benchmark data folder, so the environment variable also
    // decides which disk is measured. They are removed at the end.
    QTemporaryDir dir(folder + QStringLiteral("/import-XXXXXX"));
    out << "Import of books from CSV in one transaction against a bare prepared insert "
           "(best of "
        << Runs << ")\n";
    for (const qint64 n : sizes) {
        const QList<Book> list = books(n);
        const QString file = dir.filePath(QStringLiteral("books.csv"));
        QFile csv(file);
        csv.open(QIODevice::WriteOnly);
        csv.write(csvOf(list));
        // The file is closed so that buffered text is on disk before the import opens it by name.
        csv.close();
        double bestBare = 1e9, bestImport = 1e9, bestRead = 1e9;
        qint64 added = 0;
        // The peak is reset once per size, so the printed figure covers the bare inserts and the
        // imports together.
        Bench::ResetPeak();
        for (int run = 0; run < Runs; ++run) {
            // Bare runs use the even file numbers and imports the odd ones: run 0 takes 0 and 1,
            // run 2 takes 4 and 5.
            bestBare = std::min(bestBare, bare(freshDatabase(dir, 2 * run), list));
            double read = 0;
            bestImport =
                std::min(bestImport, import(freshDatabase(dir, 2 * run + 1), file, &read, &added));
            // The best reading time is kept apart from the best total, so the two may come from
            // different runs.
            bestRead = std::min(bestRead, read);
        }
        out << QStringLiteral("%1 books (%2 imported): bare insert %3 s, import %4 s "
                              "(reading and converting %5 s), ratio %6, peak memory %7\n")
                   .arg(n)
                   .arg(added)
                   .arg(bestBare, 0, 'f', 3)
                   .arg(bestImport, 0, 'f', 3)
                   .arg(bestRead, 0, 'f', 3)
                   .arg(bestImport / bestBare, 0, 'f', 2)
                   .arg(Bench::Megabytes(Bench::PeakBytes()));
        out.flush();
    }
    return 0;
}
