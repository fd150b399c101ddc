// vellomar-db import PATH TABLE FILE [...]: the rows of a CSV file or a workbook
// into one table, all of them or none.
#include "DbTool.h"

#include "PasswordHash.h"
#include "TableImport.h"

#include <cstdio>
#include <new>

namespace DbTool {

namespace {

void sayReport(const TableImport::Report &report, const TableImport::Options &options)
{
    say(TableImport::describe(report));
    for (const TableImport::Refusal &refusal : report.refusals)
        say(TableImport::describe(refusal));
    for (const TableImport::Refusal &warning : report.warnings)
        say(QStringLiteral("提醒:") + TableImport::describe(warning));
    if (!report.missing.isEmpty() && !options.createMissing)
        say(QStringLiteral("这些名称不会新建(要新建它们,请加上 --create-missing)。"));
}

} // namespace

int importRows(const CommandLine &line);

int importCommand(const CommandLine &line)
{
    // The readers bound what a file may make them hold; should the memory
    // still run out, the import ends with a message, never an abort, and
    // the engine rolls back what the transaction wrote.
    try {
        return importRows(line);
    } catch (const std::bad_alloc &) {
        say(QStringLiteral("内存不够,导入没有完成,没有写入任何数据。"));
        return 1;
    }
}

int importRows(const CommandLine &line)
{
    const QString &path = line.positional[0];
    const QString &table = line.positional[1];
    const QString &file = line.positional[2];
    const QSet<QString> &flags = line.flags;
    const bool update = flags.contains(QStringLiteral("--update"));
    const bool skip = flags.contains(QStringLiteral("--skip"));
    if (update && skip)
        return usage();
    DbError error;
    std::shared_ptr<DbConnection> db = openExisting(path, &error);
    if (!db) {
        say(error.message);
        return 1;
    }
    TableImport::Options options;
    options.existing = update ? TableImport::Existing::Update
                       : skip ? TableImport::Existing::Skip
                              : TableImport::Existing::Ask;
    options.createMissing = flags.contains(QStringLiteral("--create-missing"));
    options.dropRefused = flags.contains(QStringLiteral("--without-refused"));
    options.hashPassword = HashPassword;
    const TableImport::SheetSource source = TableImport::fileSource(file);
    TableImport::Report report;
    if (flags.contains(QStringLiteral("--preview"))) {
        if (!TableImport::preview(*db, table, source, options, &report, &error)) {
            say(error.message);
            return 1;
        }
        sayReport(report, options);
        return 0;
    }
    // One pass that writes as it reads; what it finds is told as the preview
    // tells it, and a refusal rolls everything back.
    const bool terminal = isTerminal(stderr);
    if (terminal) {
        options.progress = [](qint64 done, qint64) {
            std::fprintf(stderr, "\r%lld", static_cast<long long>(done));
            return true;
        };
    }
    const bool ok = TableImport::apply(*db, table, source, options, &report, &error);
    if (terminal)
        std::fputc('\n', stderr);
    if (report.rules)
        sayReport(report, options);
    if (!ok) {
        if (error.kind == DbError::Refused && report.refusedLines > 0 && !options.dropRefused)
            say(QStringLiteral("有 %1 行不能导入,没有写入任何数据。改正这些行,"
                               "或者加上 --without-refused 只导入其余的行。")
                    .arg(report.refusedLines));
        else if (error.kind == DbError::Refused && report.existing > 0)
            say(QStringLiteral("有 %1 行在表里已经存在,没有写入任何数据:请加上 --update"
                               "(更新这些行)或 --skip(保留表里的行)。")
                    .arg(report.existing));
        else
            say(error.message);
        return 1;
    }
    say(QStringLiteral("已导入到 %1:新增 %2 行,更新 %3 行,跳过 %4 行,有错没有导入的 %5 行。")
            .arg(report.rules->table)
            .arg(report.added)
            .arg(report.updated)
            .arg(report.skipped)
            .arg(report.refusedLines));
    return 0;
}

} // namespace DbTool
