/*
 * Gives the commands their common helpers: messages on standard error, the usage text, the stored
 * form of dates and amounts, and the opening and checking of databases. The database helpers
 * report a failure through DbError and print nothing, so the command decides when to pass the
 * message to say.
 */
#include "DbTool.h"

#include "Currency.h"
#include "Schema.h"
#include "SchemaVersion.h"
#include "SecretText.h"
#include "VisibleText.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace DbTool {

// Adds the line end itself, so callers pass the text without one. The text is converted to the
// local 8-bit encoding, and characters that encoding lacks are lost.
void say(const QString &text)
{
    // A value from a file or the database may hold what a terminal acts on; a
    // password in a connection string never shows.
    std::fputs(VisibleText(MaskPasswords(text)).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// Returns the exit status, so that a caller can show the help and leave with one return statement.
int usage()
{
    say(QStringLiteral(
        "用法:\n"
        "  vellomar-db init PATH [--password-stdin] [--counters ROLE]\n"
        "      新建数据库文件和管理员 admin;密码输入两次,不回显\n"
        "      (--password-stdin: 从标准输入读一行)。已有的文件不会被覆盖。\n"
        "      --counters ROLE:在服务器上,以所有者的登录建表,柜台的登录 ROLE 只能读写数据。\n"
        "  vellomar-db demo PATH\n"
        "      在 init 刚建好、除管理员外还没有数据的数据库里加入一个小书店的示例数据。\n"
        "  vellomar-db generate PATH --sales N [--members N] [--books N] [--categories N]\n"
        "                       [--units N] [--levels N] [--today YYYY-MM-DD]\n"
        "      新建一个供性能测试用的大数据库(同样的参数得到同样的数据)。\n"
        "      数据先写入 PATH.partial,完成后才改名为 PATH。\n"
        "  vellomar-db backup PATH DEST [--full-check]\n"
        "      把数据库备份到 DEST(其他副本可以同时使用数据库),并检查备份。\n"
        "      --full-check:另外把每个索引和它的表逐条对照(大文件要多花很多时间)。\n"
        "  vellomar-db restore PATH SOURCE [--full-check]\n"
        "      用备份 SOURCE 恢复数据库;先检查备份,并把现在的数据库备份到旁边的“备份”文件夹。\n"
        "      PATH 还不存在时用 SOURCE 建立它(把数据库搬到程序文件夹里就用这个)。\n"
        "  vellomar-db import PATH TABLE FILE [--update|--skip] [--create-missing]\n"
        "                     [--without-refused] [--preview]\n"
        "      把 CSV 文件或 .xlsx 工作簿(第一个工作表)的行导入到表 TABLE,全部导入或什么都不写。\n"
        "      标题行写表的列名。已有的行:--update 更新,--skip 保留;表里没有的类别、单位、\n"
        "      等级只在加上 --create-missing 时新建;有错的行只在加上 --without-refused 时跳过;\n"
        "      --preview 只显示将会做什么。\n"
        "  vellomar-db template TABLE FILE\n"
        "      写出表 TABLE 的导入模板(只有标题行的 CSV 文件)。\n"
        "  vellomar-db export PATH TABLE FILE.xlsx\n"
        "      把表 TABLE 的行按导入的列写成 Excel 工作簿(书籍带 ISBN 列),改好后可以再导入。\n"
        "  vellomar-db copy FROM TO [--counters ROLE]\n"
        "      把整个书店的数据从 FROM 复制到 TO(新的数据库文件,或服务器上的空数据库),\n"
        "      复制后核对每个表的行数和合计;核对不符时 TO 里什么都不写。\n"
        "  vellomar-db check PATH\n"
        "      核对每本书的库存是否等于它的库存变动合计,列出不相等的书(退出码 1)。\n"
        "PATH、FROM、TO 也可以是 PostgreSQL 服务器的连接串(例如 \"host=server dbname=shop\"\n"
        "或 postgresql://server/shop);密码放在 PostgreSQL 的口令文件里,不写在命令行上。\n"
        "选项可以写在命令后面的任何位置。退出码:0 成功,1 失败(没有改动),2 用法不对。"));
    // Differs from the 1 that commands return on failure, so a script can tell a wrong command
    // line from a failed run.
    return 2;
}

bool isTerminal(FILE *stream)
{
#ifdef Q_OS_WIN
    // On Windows this is also true for character devices such as NUL.
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

// Writes the date in its own time zone without converting it; an invalid date gives an empty
// string.
QString stored(const QDateTime &dt)
{
    return dt.toString(QString::fromLatin1(Schema::DateTimeStorageFormat));
}

// The units are ten-thousandths: money(9500) is 0.95.
QVariant money(qint64 units)
{
    return QVariant::fromValue(Currency::fromUnits(units));
}

// Returns false with the error set both when a query fails and when the database is in use; the
// error's kind tells them apart.
bool serverIsEmpty(DbConnection &db, DbError *error)
{
    SchemaVersion::FileVersion version;
    if (!SchemaVersion::read(db, &version, error))
        return false;
    // Only a database without a version mark, read as Foreign with version 0, goes on to the table
    // check.
    if (version.kind != SchemaVersion::FileKind::Foreign || version.version != 0)
        return SetDbError(
            error, DbError::Refused,
            QStringLiteral("服务器上的数据库 %1 里已经有本程序的数据,不会覆盖它。").arg(db.path()));
    // A missing version mark does not rule out tables of the same names, so each name is looked up
    // as well.
    for (const Schema::Table &table : Schema::tables()) {
        DbStatement present =
            db.prepare(QStringLiteral("SELECT 1 FROM pg_class WHERE relname = ? AND "
                                      "relnamespace = 'public'::regnamespace"),
                       error);
        // The comparison with relname is exact and the tables carry lower-case names on a server,
        // so the name is lowered first. Since pg_class also lists views, indexes and sequences,
        // one of those under the same name in the public schema refuses the database too.
        if (!present.isValid() || !present.bind({table.name.toLower()}, error))
            return false;
        const DbStatement::StepResult step = present.step(error);
        if (step == DbStatement::Failed)
            return false;
        if (step == DbStatement::Row)
            return SetDbError(error, DbError::Refused,
                              QStringLiteral("服务器上的数据库 %1 里已经有表 %2,不会覆盖它。")
                                  .arg(db.path(), table.name));
    }
    return true;
}

// An existing database: a file, or one on a server.
std::shared_ptr<DbConnection> openExisting(const QString &target, DbError *error)
{
    // A null result means failure, with the reason in error.
    return DbConnection::isServerTarget(target)
               ? DbConnection::openServer(target, error)
               : DbConnection::open(target, DbConnection::OpenMode::Existing, error);
}

} // namespace DbTool
