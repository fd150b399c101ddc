// vellomar-db import PATH TABLE FILE [...]: the rows of a CSV file or a workbook
// into one table, all of them or none.
#include "DbTool.h"

#include "PasswordHash.h"
#include "SheetFile.h"
#include "TableImport.h"

#include <cstdio>

namespace DbTool {

int importCommand(const CommandLine &line)
{
    const QString &path = line.positional[0];
    const QString &table = line.positional[1];
    const QString &file = line.positional[2];
    const QSet<QString> &flags = line.flags;
    const bool update = flags.contains(QStringLiteral("--update"));
    const bool skip = flags.contains(QStringLiteral("--skip"));
    if (update && skip)
        return usage();
    QList<SheetRow> sheet;
    QString reason;
    TableImport::Data data;
    if (!ReadSheetFile(file, &sheet, &reason) ||
        !TableImport::prepare(table, sheet, HashPassword, &data, &reason)) {
        say(reason);
        return 1;
    }
    DbError error;
    std::shared_ptr<DbConnection> db = openExisting(path, &error);
    TableImport::Options options;
    options.existing = update ? TableImport::Existing::Update
                       : skip ? TableImport::Existing::Skip
                              : TableImport::Existing::Ask;
    options.createMissing = flags.contains(QStringLiteral("--create-missing"));
    options.dropRefused = flags.contains(QStringLiteral("--without-refused"));
    TableImport::Counts counts;
    if (!db || !TableImport::preview(*db, data, options.existing, &counts, &error)) {
        say(error.message);
        return 1;
    }
    say(TableImport::describe(data, counts));
    for (const TableImport::Refusal &refusal : data.refusals + counts.refusals)
        say(TableImport::describe(refusal));
    if (!counts.missing.isEmpty() && !options.createMissing)
        say(QStringLiteral("这些名称不会新建(要新建它们,请加上 --create-missing)。"));
    if (flags.contains(QStringLiteral("--preview")))
        return 0;
    const qint64 refused = TableImport::refusedLines(data, counts);
    if (refused > 0 && !options.dropRefused) {
        say(QStringLiteral("有 %1 行不能导入,没有写入任何数据。改正这些行,"
                           "或者加上 --without-refused 只导入其余的行。")
                .arg(refused));
        return 1;
    }
    if (counts.existing > 0) {
        say(QStringLiteral("有 %1 行在表里已经存在,没有写入任何数据:请加上 --update(更新这些行)"
                           "或 --skip(保留表里的行)。")
                .arg(counts.existing));
        return 1;
    }
    const bool terminal = isTerminal(stderr);
    if (terminal) {
        options.progress = [](qint64 done, qint64 total) {
            std::fprintf(stderr, "\r%lld / %lld", static_cast<long long>(done),
                         static_cast<long long>(total));
            return true;
        };
    }
    const bool ok = TableImport::apply(*db, data, options, &counts, &error);
    if (terminal)
        std::fputc('\n', stderr);
    if (!ok) {
        say(error.message);
        return 1;
    }
    say(QStringLiteral("已导入到 %1:新增 %2 行,更新 %3 行,跳过 %4 行,有错没有导入的 %5 行。")
            .arg(data.rules->table)
            .arg(counts.added)
            .arg(counts.updated)
            .arg(counts.skipped)
            .arg(TableImport::refusedLines(data, counts)));
    return 0;
}

} // namespace DbTool
