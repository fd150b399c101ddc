// vellomar-db export PATH TABLE FILE: the rows of one table as a workbook in
// the import's columns, to be changed in a spreadsheet program and imported
// again (the books with their codes in the column ISBN).
#include "DbTool.h"

#include "RecordSet.h"
#include "Schema.h"
#include "TableImport.h"
#include "WriteWorkbook.h"

#include <QFileInfo>

namespace DbTool {

namespace {

// A book's codes in the order they were given, parted by ";" as the import
// reads them. The engines join texts with functions of their own.
QString codesOfBook(const DbConnection &db)
{
    if (db.dialect() == SqlDialect::Postgres)
        return QStringLiteral("(SELECT string_agg(c.条码, ';' ORDER BY c.ID) FROM tblBookCode c "
                              "WHERE c.书籍ID = tblBook.ID)");
    return QStringLiteral("(SELECT group_concat(条码, ';') FROM (SELECT c.条码 FROM tblBookCode c "
                          "WHERE c.书籍ID = tblBook.ID ORDER BY c.ID))");
}

} // namespace

int exportCommand(const CommandLine &line)
{
    const QString &path = line.positional[0];
    const QString &table = line.positional[1];
    const QString &file = line.positional[2];
    const TableImport::Rules *rules = TableImport::rules(table);
    if (!rules) {
        say(TableImport::notImportable(table));
        return 1;
    }
    if (rules->table == u"tblUser") {
        say(QStringLiteral("用户表不能导出:它存着密码的散列,导出的文件再导入也不能用。"));
        return 1;
    }
    if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        say(QStringLiteral("导出的文件是 Excel 工作簿,文件名要以 .xlsx 结尾:%1").arg(file));
        return 2;
    }
    if (QFileInfo::exists(file)) {
        say(QStringLiteral("文件 %1 已经存在,不会覆盖它。").arg(file));
        return 1;
    }
    DbError error;
    std::shared_ptr<DbConnection> db = openExisting(path, &error);
    if (!db) {
        say(error.message);
        return 1;
    }
    QStringList columns;
    for (const QString &column : TableImport::templateColumns(*rules)) {
        if (column == QStringView(TableImport::BookCodesColumn))
            columns << codesOfBook(*db) + QStringLiteral(" AS ") + column;
        else
            columns << db->quotedName(column);
    }
    const Schema::Table *schema = Schema::table(rules->table);
    const std::unique_ptr<RecordSet> rows = RecordSet::open(
        *db,
        QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
            .arg(columns.join(QStringLiteral(", ")), rules->table,
                 Schema::hasKey(*schema) ? QStringLiteral("ID") : QStringLiteral("rowid")),
        {}, &error);
    if (!rows) {
        say(error.message);
        return 1;
    }
    const WorkbookResult written = WriteWorkbook(*rows, file);
    if (written.status != WorkbookResult::Written) {
        say(written.message);
        return 1;
    }
    say(QStringLiteral("已把 %1 的 %2 行导出到 %3。")
            .arg(rules->table)
            .arg(rows->recordCount())
            .arg(file));
    return 0;
}

} // namespace DbTool
