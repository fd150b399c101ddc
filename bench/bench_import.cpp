// Importing books from a CSV file as the shop does it, `vellomar-db import
// PATH tblBook FILE` (reading the file, converting and checking every value,
// matching every key against the file's earlier lines and the stored books,
// writing in one transaction), against the engine's own shell loading the
// same file: `sqlite3 PATH ".import --csv --schema temp FILE staging"` and one
// INSERT … SELECT that turns the price into ten-thousandths, in one
// transaction. Both are whole processes on a new file of the same schema,
// run by turns; each run's wall time and the process's peak resident memory.
// At 1 000, 100 000 and 1 000 000 books by default.

#include "BenchSupport.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

extern char **environ;

namespace {

// A book list as a spreadsheet program writes it, written row by row so that
// the benchmark itself holds none of it.
bool writeBooks(const QString &path, qint64 n)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = "书籍类别,书籍名称,书籍数量,书籍单价,备注\r\n";
    for (qint64 i = 0; i < n; ++i) {
        const qint64 price = 100000 + 500 * (i % 2000);
        text += "类别" + QByteArray::number(i % 50 + 1) + ",\"书名, 第" +
                QByteArray::number(i + 1) + "册\"," + QByteArray::number(i % 200) + ',' +
                QByteArray::number(price / 10000) + '.' +
                QByteArray::number(price % 10000).rightJustified(4, '0') + ',' +
                (i % 10 == 0 ? QByteArray("\"备注 \"\"新到\"\"\"") : QByteArray()) + "\r\n";
        if (text.size() > (1 << 20)) {
            file.write(text);
            text.clear();
        }
    }
    return file.write(text) == text.size() && file.flush();
}

QString freshDatabase(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile::remove(path);
    DbError error;
    Schema::createDatabase(path, &error);
    return path;
}

struct Run
{
    bool ok = false;
    double seconds = 0;
    qint64 peakBytes = 0;
};

// The program run to its end, its output thrown away: the wall time and its
// peak resident memory.
Run runProcess(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString &a : arguments)
        words.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.seconds = clock.nsecsElapsed() / 1e9;
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.peakBytes = qint64(usage.ru_maxrss) * 1024;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 100000, 1000000});
    QString folder = qEnvironmentVariable("VELLOMAR_BENCH_DATA");
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/vellomar-bench");
    QDir().mkpath(folder);
    QTemporaryDir dir(folder + QStringLiteral("/import-XXXXXX"));
    const QString tool = Bench::ToolPath();
    const QString shell = QStringLiteral("/usr/bin/sqlite3");
    const QString load = QStringLiteral(
        "BEGIN IMMEDIATE; INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价, 备注) "
        "SELECT 书籍类别, 书籍名称, CAST(书籍数量 AS INTEGER), "
        "CAST(round(书籍单价 * 10000) AS INTEGER), NULLIF(备注, '') FROM temp.staging; COMMIT;");
    out << "Import of books from CSV (vellomar-db import) against sqlite3 .import and one "
           "INSERT ... SELECT; wall time min / median / max, peak resident memory\n";
    for (const qint64 n : sizes) {
        const QString file = dir.filePath(QStringLiteral("books.csv"));
        if (!writeBooks(file, n)) {
            out << "cannot write " << file << "\n";
            return 1;
        }
        const int runs = n >= 1000000 ? 3 : 5;
        std::vector<double> bare, mine;
        qint64 barePeak = 0, minePeak = 0;
        int failures = 0;
        for (int run = 0; run < runs; ++run) {
            const QString bareDb = freshDatabase(dir, QStringLiteral("bare.mdb"));
            const Run b = runProcess(shell, {bareDb,
                                             QStringLiteral(".import --csv --schema temp ") + file +
                                                 QStringLiteral(" staging"),
                                             load});
            const QString mineDb = freshDatabase(dir, QStringLiteral("mine.mdb"));
            const Run m = runProcess(
                tool, {QStringLiteral("import"), mineDb, QStringLiteral("tblBook"), file});
            if (!b.ok || !m.ok) {
                ++failures;
                continue;
            }
            bare.push_back(b.seconds);
            mine.push_back(m.seconds);
            barePeak = std::max(barePeak, b.peakBytes);
            minePeak = std::max(minePeak, m.peakBytes);
        }
        if (bare.empty()) {
            out << n << " books: every run failed\n";
            continue;
        }
        out << QStringLiteral("%1 books (%2 runs%3, file %4): sqlite3 %5, peak %6; "
                              "vellomar-db %7, peak %8; median ratio %9\n")
                   .arg(n)
                   .arg(bare.size())
                   .arg(failures ? QStringLiteral(", %1 failed").arg(failures) : QString())
                   .arg(Bench::Megabytes(QFileInfo(file).size()))
                   .arg(Bench::Spread(bare), Bench::Megabytes(barePeak), Bench::Spread(mine),
                        Bench::Megabytes(minePeak),
                        Bench::Ratio(Bench::Median(mine), Bench::Median(bare)));
        out.flush();
    }
    return 0;
}
