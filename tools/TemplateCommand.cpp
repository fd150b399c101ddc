// vellomar-db template TABLE FILE: a CSV file with a table's header row, to be
// filled in for an import.
#include "DbTool.h"

#include "SheetFile.h"
#include "TableImport.h"

#include <QFile>
#include <QFileInfo>

namespace DbTool {

int templateCommand(const CommandLine &line)
{
    const QString &table = line.positional[0];
    const QString &file = line.positional[1];
    const TableImport::Rules *rules = TableImport::rules(table);
    if (!rules) {
        say(TableImport::notImportable(table));
        return 1;
    }
    if (QFileInfo::exists(file)) {
        say(QStringLiteral("文件 %1 已经存在,不会覆盖它。").arg(file));
        return 1;
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(CsvText({TableImport::templateColumns(*rules)})) < 0 || !out.flush()) {
        say(QStringLiteral("不能写文件 %1:%2").arg(file, out.errorString()));
        return 1;
    }
    say(QStringLiteral("已写出 %1 的导入模板 %2。必需的列:%3。")
            .arg(rules->table, file, rules->required.join(QStringLiteral("、"))));
    return 0;
}

} // namespace DbTool
