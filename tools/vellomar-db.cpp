// vellomar-db: makes the program's database files.
//
//   vellomar-db init PATH [--password-stdin]
//   vellomar-db demo PATH
//   vellomar-db generate PATH --sales N [--members N] [--books N] [--categories N] [--units N]
//   [--levels N] [--today YYYY-MM-DD]
//   vellomar-db backup PATH DEST
//   vellomar-db restore PATH SOURCE
//   vellomar-db import PATH TABLE FILE [--update|--skip] [--create-missing]
//   [--without-refused] [--preview]
//   vellomar-db template TABLE FILE
//   vellomar-db copy FROM TO
//
// Where a PATH stands, a PostgreSQL connection string (host=… dbname=…) or
// postgresql:// address names a database on a server instead of a file.
//
// Options may stand anywhere after the command. Exit status: 0 done, 1 failed
// (the reason on standard error; a failed backup or restore changed nothing),
// 2 wrong use.

#include "Backup.h"
#include "Currency.h"
#include "DbConnection.h"
#include "PasswordHash.h"
#include "Schema.h"
#include "SchemaVersion.h"
#include "SheetFile.h"
#include "TableImport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Prompts, results and errors alike go to standard error, converted to the local encoding so that
// a terminal can show the Chinese text. Nothing in this tool writes to standard output.
void say(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// Returns the exit status for wrong use, so that a caller can end with "return usage()" and need
// not know the number.
int usage()
{
    say(QStringLiteral(
        "用法:\n"
        "  vellomar-db init PATH [--password-stdin]\n"
        "      新建数据库文件和管理员 admin;密码输入两次,不回显\n"
        "      (--password-stdin: 从标准输入读一行)。已有的文件不会被覆盖。\n"
        "  vellomar-db demo PATH\n"
        "      在 init 刚建好、除管理员外还没有数据的数据库里加入一个小书店的示例数据。\n"
        "  vellomar-db generate PATH --sales N [--members N] [--books N] [--categories N]\n"
        "                       [--units N] [--levels N] [--today YYYY-MM-DD]\n"
        "      新建一个供性能测试用的大数据库(同样的参数得到同样的数据)。\n"
        "      数据先写入 PATH.partial,完成后才改名为 PATH。\n"
        "  vellomar-db backup PATH DEST\n"
        "      把数据库备份到 DEST(其他副本可以同时使用数据库),并检查备份。\n"
        "  vellomar-db restore PATH SOURCE\n"
        "      用备份 SOURCE 恢复数据库;先检查备份,并把现在的数据库备份到旁边的“备份”文件夹。\n"
        "  vellomar-db import PATH TABLE FILE [--update|--skip] [--create-missing]\n"
        "                     [--without-refused] [--preview]\n"
        "      把 CSV 文件或 .xlsx 工作簿(第一个工作表)的行导入到表 TABLE,全部导入或什么都不写。\n"
        "      标题行写表的列名。已有的行:--update 更新,--skip 保留;表里没有的类别、单位、\n"
        "      等级只在加上 --create-missing 时新建;有错的行只在加上 --without-refused 时跳过;\n"
        "      --preview 只显示将会做什么。\n"
        "  vellomar-db template TABLE FILE\n"
        "      写出表 TABLE 的导入模板(只有标题行的 CSV 文件)。\n"
        "  vellomar-db copy FROM TO\n"
        "      把整个书店的数据从 FROM 复制到 TO(新的数据库文件,或服务器上的空数据库),\n"
        "      复制后核对每个表的行数和合计;核对不符时 TO 里什么都不写。\n"
        "PATH、FROM、TO 也可以是 PostgreSQL 服务器的连接串(例如 \"host=server dbname=shop\"\n"
        "或 postgresql://server/shop);密码放在 PostgreSQL 的口令文件里,不写在命令行上。\n"
        "选项可以写在命令后面的任何位置。退出码:0 成功,1 失败(没有改动),2 用法不对。"));
    return 2;
}

// Asked about standard input before a password is typed, and about standard error before import
// draws its progress line.
bool isTerminal(FILE *stream = stdin)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

// Reads one line from standard input; with hidden, the terminal shows nothing typed.
bool readLine(bool hidden, std::string *line)
{
#ifdef Q_OS_WIN
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails when the input is a pipe or a file. Then restore stays false and no
    // console mode is touched, neither here nor after the read.
    const bool restore = hidden && GetConsoleMode(input, &mode);
    if (restore)
        SetConsoleMode(input, mode & ~ENABLE_ECHO_INPUT);
#else
    termios saved{};
    // As on Windows, true only when there are settings to put back: tcgetattr fails if the input
    // is no terminal.
    const bool restore = hidden && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        // Only the echo is switched off, so line editing such as backspace still works while the
        // password is typed. TCSAFLUSH also drops input that was typed but not yet read.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
#endif
    // The result is kept and not returned at once, because the terminal must get its old mode back
    // even when the input has ended.
    const bool ok = bool(std::getline(std::cin, *line));
#ifdef Q_OS_WIN
    if (restore)
        SetConsoleMode(input, mode);
#else
    if (restore)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    // With the echo off, the user's Enter does not move the cursor either; without this the next
    // prompt would stand on the same line.
    if (hidden)
        std::fputc('\n', stderr);
    // Input with Windows line ends leaves a carriage return after getline: "abc\r\n" arrives as
    // "abc\r". Left in, it would become part of the password.
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return ok;
}

// Gets the administrator's password either as one line of piped input or typed twice without echo.
// The caller may use *password only when this returns true; the empty password is refused on both
// ways.
bool askPassword(bool fromStdin, QString *password)
{
    std::string first;
    if (fromStdin) {
        if (!readLine(false, &first)) {
            say(QStringLiteral("标准输入上没有密码。"));
            return false;
        }
    } else {
        // Without a terminal the hidden prompts make no sense, so a script has to ask for piped
        // input explicitly.
        if (!isTerminal()) {
            say(QStringLiteral("标准输入不是终端;请用 --password-stdin 提供密码。"));
            return false;
        }
        std::string second;
        std::fputs(QStringLiteral("管理员 admin 的密码: ").toLocal8Bit().constData(), stderr);
        if (!readLine(true, &first))
            return false;
        std::fputs(QStringLiteral("再输入一次: ").toLocal8Bit().constData(), stderr);
        if (!readLine(true, &second))
            return false;
        // The typed bytes are compared before any conversion. A slip in hidden typing would
        // otherwise create an administrator whose password nobody knows.
        if (first != second) {
            say(QStringLiteral("两次输入的密码不一致,没有建立数据库。"));
            return false;
        }
    }
    *password = QString::fromUtf8(first.data(), qsizetype(first.size()));
    if (password->isEmpty()) {
        say(QStringLiteral("密码不能为空,没有建立数据库。"));
        return false;
    }
    return true;
}

// Gives the text under which a date and time stands in the database. The format comes from the
// schema, so rows written here match what that format's other users expect.
QString stored(const QDateTime &dt)
{
    return dt.toString(QString::fromLatin1(Schema::DateTimeStorageFormat));
}

// Takes the fixed-point units of Currency, 10000 to the whole: a book at 598000 units costs 59.80,
// and a discount rate of 8500 units is 0.85.
QVariant money(qint64 units)
{
    return QVariant::fromValue(Currency::fromUnits(units));
}

// Runs statements of one prepared text many times, all inside the caller's transaction.
struct Inserter
{
    DbConnection &db;
    DbStatement statement;
    DbError *error;

    // A constructor cannot return failure, so a statement that does not prepare is only remembered
    // as invalid, with the reason in *err. The first call of the object then returns false, which
    // is why callers check the calls and not the construction.
    Inserter(DbConnection &connection, const QString &sql, DbError *err)
        : db(connection)
        , statement(connection.prepare(sql, err))
        , error(err)
    {}
    // Binds one row in the order of the question marks and runs it. The validity test comes first,
    // so a failed prepare keeps its own error message.
    bool operator()(const QVariantList &values)
    {
        return statement.isValid() && statement.bind(values, error) && statement.run(error);
    }
};

// A database on a server that holds none of this program's tables, or why not.
bool serverIsEmpty(DbConnection &db, DbError *error)
{
    SchemaVersion::FileVersion version;
    if (!SchemaVersion::read(db, &version, error))
        return false;
    // Only a database that reads as Foreign with version 0 goes on. Any other kind or a version
    // number means that something has already been stamped there.
    if (version.kind != SchemaVersion::FileKind::Foreign || version.version != 0)
        return SetDbError(
            error, DbError::Refused,
            QStringLiteral("服务器上的数据库 %1 里已经有本程序的数据,不会覆盖它。").arg(db.path()));
    // The stamp alone is not enough: a table of the same name could stand there without one. Names
    // are compared in lower case, as PostgreSQL folds unquoted names. pg_class also lists views
    // and indexes, so these block a name too.
    for (const Schema::Table &table : Schema::tables()) {
        DbStatement present =
            db.prepare(QStringLiteral("SELECT 1 FROM pg_class WHERE relname = ? AND "
                                      "relnamespace = 'public'::regnamespace"),
                       error);
        if (!present.isValid() || !present.bind({table.name.toLower()}, error))
            return false;
        // Three results matter: Failed is a database error, Row means that the name is taken, and
        // Done means that it is free and the loop goes on.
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
    // Serves demo, import and copy, which work on either kind of target. Backup and restore open
    // their path directly as a file.
    return DbConnection::isServerTarget(target)
               ? DbConnection::openServer(target, error)
               : DbConnection::open(target, DbConnection::OpenMode::Existing, error);
}

// The three parameters are name, password hash and user ID, in that order. The level is fixed at
// 1; tst_Permission expects that level to be granted its codes even with a null list, so PurView
// can stay NULL.
const char AddAdministrator[] = "INSERT INTO tblUser (UserName, Password, UserID, UserLevel, "
                                "PurView) VALUES (?, ?, ?, 1, NULL)";

// Makes the tables and the administrator in an existing server database. The emptiness check, the
// schema and the user row share one transaction, and PostgreSQL can roll back created tables too,
// so a failure at any step leaves the database as it was.
int initServer(const QString &target, const QString &hash)
{
    DbError error;
    std::shared_ptr<DbConnection> db = DbConnection::openServer(target, &error);
    const bool ok =
        db && db->transaction(
                  [&](DbError *err) {
                      return serverIsEmpty(*db, err) && Schema::create(*db, err) &&
                             db->exec(QString::fromUtf8(AddAdministrator),
                                      {QStringLiteral("admin"), hash, QStringLiteral("1")}, err);
                  },
                  &error);
    if (!ok) {
        say(error.message);
        return 1;
    }
    say(QStringLiteral("已在服务器上建立数据库 %1,管理员为 admin。").arg(db->path()));
    return 0;
}

int init(const QString &path, bool fromStdin)
{
    const bool server = DbConnection::isServerTarget(path);
    // Asked before the password, so that nobody types it twice only to be refused. For a server
    // the matching check is serverIsEmpty, inside the transaction of initServer.
    if (!server && QFileInfo::exists(path)) {
        say(QStringLiteral("文件 %1 已经存在,不会覆盖它。").arg(path));
        return 1;
    }
    QString password;
    if (!askPassword(fromStdin, &password))
        return 1;
    const QString hash = HashPassword(password);
    password.fill(u' ');
    // A failure in hashing shows as text that is not a hash. Stopping here keeps such text out of
    // the Password column, and no file has been created yet.
    if (!IsPasswordHash(hash)) {
        say(QStringLiteral("不能计算密码的散列值。"));
        return 1;
    }
    if (server)
        return initServer(path, hash);
    DbError error;
    std::shared_ptr<DbConnection> db = Schema::createDatabase(path, &error);
    if (!db) {
        say(error.message);
        return 1;
    }
    if (!db->exec(QString::fromUtf8(AddAdministrator),
                  {QStringLiteral("admin"), hash, QStringLiteral("1")}, &error)) {
        say(error.message);
        // The connection is closed before the file is removed, because Windows does not delete an
        // open database file. If the file stayed, it would have no administrator, and the next
        // init would refuse the path as already existing.
        db.reset();
        QFile::remove(path);
        return 1;
    }
    say(QStringLiteral("已建立数据库 %1,管理员为 admin。").arg(path));
    return 0;
}

// True when the file holds nothing but the administrator that init made: the
// only kind of database the demo shop may be added to.
bool holdsOnlyTheAdministrator(DbConnection &db, bool *empty, DbError *error)
{
    *empty = false;
    // Two answers leave this loop: the return value tells whether the counting worked, and *empty
    // tells what was found. A caller must look at both, since a database with data also returns
    // true.
    for (const Schema::Table &table : Schema::tables()) {
        DbStatement count =
            db.prepare(QStringLiteral("SELECT count(*) FROM [%1]").arg(table.name), error);
        if (!count.isValid() || count.step(error) != DbStatement::Row)
            return false;
        const qint64 rows = count.cell(0).integer;
        // One row is allowed in tblUser and none elsewhere. A second user or a single book ends
        // the search with *empty still false.
        if (rows > (table.name == u"tblUser" ? 1 : 0))
            return true;
    }
    *empty = true;
    return true;
}

// Adds the sample shop in one transaction: first the lists that others refer to by name, then
// members, books and reminders, and last 300 sales. When the function inside returns false,
// everything is rolled back.
int demo(const QString &path)
{
    DbError error;
    std::shared_ptr<DbConnection> db = openExisting(path, &error);
    if (!db) {
        say(error.message + QStringLiteral(" 请先用 init 建立数据库。"));
        return 1;
    }
    // The fixed seed makes the same random picks on each run. The dates still move, because they
    // are counted back from the current day.
    QRandomGenerator random(20070101);
    const QDate today = QDate::currentDate();
    // Declared outside the transaction so that the code after it can tell a refusal because of
    // existing data from a database error.
    bool empty = false;
    const bool ok = db->transaction(
        [&](DbError *err) {
            // Checked inside the transaction, so that no copy can start a shop meanwhile.
            if (!holdsOnlyTheAdministrator(*db, &empty, err) || !empty)
                return false;
            const QStringList kinds = {QStringLiteral("小说"), QStringLiteral("诗歌"),
                                       QStringLiteral("历史"), QStringLiteral("少儿"),
                                       QStringLiteral("计算机")};
            Inserter kind(*db, QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"),
                          err);
            for (const QString &k : kinds) {
                if (!kind({k}))
                    return false;
            }
            Inserter step(
                *db,
                QStringLiteral("INSERT INTO tblStep (备注, 等级打折率, 等级名称) VALUES (?, ?, ?)"),
                err);
            // These rates and their order are repeated in levels and in rates further down. A
            // change here needs the same change there, or the sales would be priced with another
            // discount than the member's level gives.
            if (!step({QStringLiteral("不打折"), money(10000), QStringLiteral("普通会员")}) ||
                !step({QString(), money(9500), QStringLiteral("银卡会员")}) ||
                !step({QStringLiteral("八五折"), money(8500), QStringLiteral("金卡会员")}))
                return false;
            const QStringList units = {QStringLiteral("星光中学"), QStringLiteral("长河图书馆"),
                                       QStringLiteral("东城区少年宫")};
            const QStringList heads = {QStringLiteral("王建国"), QStringLiteral("刘芳"),
                                       QStringLiteral("陈志强")};
            Inserter unit(
                *db,
                QStringLiteral("INSERT INTO tblUnit (单位法人, 单位名称, 地址, 电话, 法人电话) "
                               "VALUES (?, ?, ?, ?, ?)"),
                err);
            // heads and units are read with the same index and must stay equally long. The address
            // numbers become 10, 17 and 24.
            for (int i = 0; i < units.size(); ++i) {
                if (!unit({heads[i], units[i], QStringLiteral("城南路 %1 号").arg(10 + i * 7),
                           QStringLiteral("010-6655%1").arg(1200 + i),
                           QStringLiteral("1390000%1").arg(1000 + i)}))
                    return false;
            }
            const QStringList members = {QStringLiteral("张伟"), QStringLiteral("李娜"),
                                         QStringLiteral("王磊"), QStringLiteral("赵敏"),
                                         QStringLiteral("孙丽"), QStringLiteral("周杰"),
                                         QStringLiteral("吴婷"), QStringLiteral("郑浩")};
            const QStringList levels = {QStringLiteral("普通会员"), QStringLiteral("银卡会员"),
                                        QStringLiteral("金卡会员")};
            Inserter member(
                *db,
                QStringLiteral(
                    "INSERT INTO tblMember (备注, 会员单位, 会员等级, 会员名称, 年龄, 手机, "
                    "邮箱, 宅电, 职务, 住址) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                err);
            // Units and levels are dealt out in turn. Both lists have three entries, so the member
            // at index 4 gets the second unit and the second level. The sales below work out both
            // again from the index and do not read them back.
            for (int i = 0; i < members.size(); ++i) {
                if (!member({QString(), units[i % units.size()], levels[i % levels.size()],
                             members[i], QString::number(25 + i * 3),
                             QStringLiteral("1380000%1").arg(2000 + i),
                             QStringLiteral("member%1@example.com").arg(i + 1), QString(),
                             i % 2 ? QStringLiteral("教师") : QStringLiteral("职员"),
                             QStringLiteral("花园小区 %1 栋").arg(i + 1)}))
                    return false;
            }
            struct Book
            {
                const char16_t *kind;
                const char16_t *title;
                // In Currency units, so 598000 stands for 59.80.
                qint64 price;
            };
            const Book books[] = {
                {u"小说", u"红楼梦", 598000},     {u"小说", u"围城", 290000},
                {u"小说", u"平凡的世界", 798000}, {u"诗歌", u"唐诗三百首", 250000},
                {u"诗歌", u"宋词选", 225000},     {u"历史", u"史记", 1280000},
                {u"历史", u"万历十五年", 360000}, {u"少儿", u"小王子", 185000},
                {u"少儿", u"安徒生童话", 320000}, {u"计算机", u"C++ 程序设计", 890000},
            };
            Inserter book(
                *db,
                QStringLiteral("INSERT INTO tblBook (备注, 书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                               "VALUES (?, ?, ?, ?, ?)"),
                err);
            for (const Book &b : books) {
                // Each title starts with 200 copies. The 300 sales take two copies on average,
                // which over ten titles is about 60 of each.
                if (!book({QString(), QString::fromUtf16(b.kind), QString::fromUtf16(b.title), 200,
                           money(b.price)}))
                    return false;
            }
            Inserter note(
                *db,
                QStringLiteral(
                    "INSERT INTO tblMemberNote (会员名, 全部会员提醒, 提醒内容, 提醒日期) "
                    "VALUES (?, ?, ?, ?)"),
                err);
            // Days counted from today: two reminders lie in the past, two fall on today and four
            // lie ahead, so a list of due reminders has something on both sides.
            const int offsets[] = {-10, -3, 0, 0, 2, 5, 12, 30};
            for (int i = 0; i < int(std::size(offsets)); ++i) {
                // The second reminder for today, at index 3, is addressed to all members instead
                // of one, and so gets its own name and text.
                const bool all = i == 3;
                if (!note({all ? QStringLiteral("全部会员") : members[i % members.size()], all,
                           all ? QStringLiteral("店庆打折活动") : QStringLiteral("会员卡续期"),
                           stored(today.addDays(offsets[i]).startOfDay())}))
                    return false;
            }
            Inserter sale(
                *db,
                QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, "
                               "书籍数量, 收入价格, 备注, CurrentUser) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, 'admin')"),
                err);
            Inserter count(*db,
                           QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) "
                                          "VALUES (?, ?, ?)"),
                           err);
            // The stock is lowered by category and title together, the same pair that the sale row
            // names.
            Inserter stock(*db,
                           QStringLiteral("UPDATE tblBook SET 书籍数量 = 书籍数量 - ? "
                                          "WHERE 书籍类别 = ? AND 书籍名称 = ?"),
                           err);
            // Indexed by m % 3, the same rule that gave member m the level, so each sale uses its
            // buyer's discount.
            const qint64 rates[] = {10000, 9500, 8500};
            for (int i = 0; i < 300; ++i) {
                const int m = int(random.bounded(members.size()));
                const Book &b = books[random.bounded(int(std::size(books)))];
                const int quantity = 1 + int(random.bounded(3));
                // Two copies of a book at 290000 units make 580000; for a member at index 1 the
                // rate 9500 gives 551000, or 55.10. The multiplication goes through Currency
                // because both factors carry the scale of 10000.
                const qint64 amount = Currency::fromUnits(b.price * quantity)
                                          .multipliedBy(Currency::fromUnits(rates[m % 3]))
                                          ->units();
                // bounded(60) gives 0 to 59, so the sales cover today and the 59 days before it.
                const QDate day = today.addDays(-int(random.bounded(60)));
                // A sale is three changes: the sale itself, the row for the sales statistics and
                // the lowered stock. They succeed or fail together, so the figures agree with one
                // another. The remark asking for an invoice goes to each seventh sale, 43 of the
                // 300.
                if (!sale({members[m], stored(day.startOfDay()), QString::fromUtf16(b.kind),
                           QString::fromUtf16(b.title), quantity, money(amount),
                           i % 7 == 0 ? QStringLiteral("开发票") : QString()}) ||
                    !count({members[m], QString::fromUtf16(b.kind), units[m % units.size()]}) ||
                    !stock({quantity, QString::fromUtf16(b.kind), QString::fromUtf16(b.title)}))
                    return false;
            }
            return true;
        },
        &error);
    // False without an error means that the function inside stopped by itself because the database
    // already had rows. A count that failed also leaves empty false, but it sets an error and is
    // reported below.
    if (!ok && !error.isError() && !empty) {
        say(QStringLiteral("数据库 %1 里已经有数据,不只是管理员:示例数据只加入 init 刚建立的数据库,"
                           "以免混进真实的书店数据。文件没有改动。")
                .arg(path));
        return 1;
    }
    if (!ok) {
        say(error.message);
        return 1;
    }
    say(QStringLiteral("已在 %1 中加入示例数据。").arg(path));
    return 0;
}

// Builds a large database from counts alone. The order is fixed: options, the .partial file,
// tables, rows, indexes, the version stamp, then closing and renaming. For the same data in a
// later run, --today must be given as well, since the sale dates count back from it.
int generate(const QString &path, const QHash<QString, QString> &options)
{
    // The impossible start value makes --sales compulsory: if the option is missing, the range
    // check below still sees -1 and shows the usage. The other counts have usable defaults.
    qint64 sales = -1;
    qint64 members = 1000;
    qint64 books = 5000;
    qint64 categories = 50;
    qint64 units = 20;
    qint64 levels = 2;
    QDate today = QDate::currentDate();
    // The order in which a QHash gives its entries is not fixed, which does no harm here, since
    // each option sets a variable of its own.
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const QString &name = it.key();
        const QString &value = it.value();
        bool ok = true;
        if (name == u"--sales")
            sales = value.toLongLong(&ok);
        else if (name == u"--members")
            members = value.toLongLong(&ok);
        else if (name == u"--books")
            books = value.toLongLong(&ok);
        else if (name == u"--categories")
            categories = value.toLongLong(&ok);
        else if (name == u"--units")
            units = value.toLongLong(&ok);
        else if (name == u"--levels")
            levels = value.toLongLong(&ok);
        else if (name == u"--today")
            ok = (today = QDate::fromString(value, Qt::ISODate)).isValid();
        else
            return usage();
        if (!ok)
            return usage();
    }
    // At least two levels, because the ordinary and the gold level are inserted in any case. Zero
    // sales are allowed, but the other counts must be positive, as they serve as divisors or as
    // limits for random numbers.
    if (sales < 0 || members < 1 || books < 1 || categories < 1 || units < 1 || levels < 2)
        return usage();

    if (QFileInfo::exists(path)) {
        say(QStringLiteral("文件 %1 已经存在,不会覆盖它。").arg(path));
        return 1;
    }
    // The rows go into a file beside the target that takes its name only when
    // it is complete, so an interrupted run never leaves a partial database
    // under the name. A file of that name is the leftover of such a run.
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    DbError error;
    std::shared_ptr<DbConnection> db =
        DbConnection::open(partial, DbConnection::OpenMode::Create, &error);
    if (!db) {
        say(error.message);
        return 1;
    }
    // A new file that is removed again when anything fails: no journal is needed
    // while it fills, and a large cache keeps the indexes in memory.
    for (const char *pragma :
         {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA cache_size=-1000000"})
        db->exec(QString::fromLatin1(pragma), {}, &error);
    // The same counts always give the same rows.
    QRandomGenerator random(42);
    const bool ok = db->transaction(
        [&](DbError *err) {
            // The indexes are built once the rows are in: much faster than row by row.
            for (const QString &statement : Schema::tableStatements()) {
                if (!db->exec(statement, {}, err))
                    return false;
            }
            Inserter kind(*db, QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"),
                          err);
            for (qint64 k = 0; k < categories; ++k) {
                if (!kind({QStringLiteral("类别%1").arg(k + 1)}))
                    return false;
            }
            Inserter step(
                *db, QStringLiteral("INSERT INTO tblStep (等级打折率, 等级名称) VALUES (?, ?)"),
                err);
            if (!step({money(10000), QStringLiteral("普通会员")}) ||
                !step({money(8500), QStringLiteral("金卡会员")}))
                return false;
            // Further levels that no member has, for the level lists.
            for (qint64 l = 2; l < levels; ++l) {
                // The rates fall by 10 units a level: l = 2 gives the name ending in 3 and the
                // rate 9880, or 0.988.
                if (!step({money(9900 - l * 10), QStringLiteral("等级%1").arg(l + 1)}))
                    return false;
            }
            Inserter unit(*db, QStringLiteral("INSERT INTO tblUnit (单位名称) VALUES (?)"), err);
            for (qint64 u = 0; u < units; ++u) {
                if (!unit({QStringLiteral("单位%1").arg(u + 1)}))
                    return false;
            }
            Inserter member(
                *db,
                QStringLiteral("INSERT INTO tblMember (会员单位, 会员等级, 会员名称, 手机) "
                               "VALUES (?, ?, ?, ?)"),
                err);
            for (qint64 m = 0; m < members; ++m) {
                // The unit number follows from m % units + 1, and the sales below repeat that
                // formula. With 20 units, the member at index 25 belongs to unit 6. Each third
                // member, beginning with the first, is at the gold level.
                if (!member({QStringLiteral("单位%1").arg(m % units + 1),
                             m % 3 ? QStringLiteral("普通会员") : QStringLiteral("金卡会员"),
                             QStringLiteral("会员%1").arg(m + 1),
                             QStringLiteral("138%1").arg(10000000 + m)}))
                    return false;
            }
            Inserter book(
                *db,
                QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                               "VALUES (?, ?, ?, ?)"),
                err);
            for (qint64 b = 0; b < books; ++b) {
                // Prices run from 100000 to 1099500 units in steps of 500, that is from 10.00 to
                // 109.95.
                if (!book({QStringLiteral("类别%1").arg(b % categories + 1),
                           QStringLiteral("书名%1").arg(b + 1), 1000,
                           money(100000 + 500 * random.bounded(2000))}))
                    return false;
            }
            Inserter sale(
                *db,
                QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, "
                               "书籍数量, 收入价格, 备注, CurrentUser) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                err);
            Inserter count(*db,
                           QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) "
                                          "VALUES (?, ?, ?)"),
                           err);
            // The random numbers are drawn in a fixed order within each round. An added, removed
            // or moved draw changes the rows from there on, and with them the data that the same
            // options produce.
            for (qint64 s = 0; s < sales; ++s) {
                const qint64 m = random.bounded(int(members));
                const qint64 b = random.bounded(int(books));
                const QString memberName = QStringLiteral("会员%1").arg(m + 1);
                // Must use the formula of the book rows above; otherwise a sale would name a
                // category in which its book does not stand.
                const QString kindName = QStringLiteral("类别%1").arg(b % categories + 1);
                // Spread over the last two years, with one sale in twenty on the day itself.
                const int daysBack = random.bounded(20) == 0 ? 0 : int(random.bounded(730));
                // A second of the day from 0 to 86399, split up below: 45296 becomes 12:34:56.
                // Each part is padded to two digits, so that the texts sort in the order of time.
                const int second = int(random.bounded(86400));
                const QString when = today.addDays(-daysBack).toString(Qt::ISODate) +
                                     QStringLiteral(" %1:%2:%3")
                                         .arg(second / 3600, 2, 10, QChar(u'0'))
                                         .arg(second / 60 % 60, 2, 10, QChar(u'0'))
                                         .arg(second % 60, 2, 10, QChar(u'0'));
                // The amount is drawn on its own, between 10.00 and 209.95, and does not follow
                // from the book's price and quantity. The values in the braces are evaluated from
                // left to right, so the quantity is always drawn before the amount.
                if (!sale({memberName, when, kindName, QStringLiteral("书名%1").arg(b + 1),
                           1 + int(random.bounded(5)), money(100000 + 500 * random.bounded(4000)),
                           s % 10 == 0 ? QStringLiteral("备注%1").arg(s) : QString(),
                           QStringLiteral("admin")}) ||
                    !count({memberName, kindName, QStringLiteral("单位%1").arg(m % units + 1)}))
                    return false;
            }
            for (const QString &statement : Schema::indexStatements()) {
                if (!db->exec(statement, {}, err))
                    return false;
            }
            // The stamp comes last, in the same transaction, so that only a database with its rows
            // and indexes complete is marked as this program's.
            return SchemaVersion::stampNew(*db, err);
        },
        &error);
    // Closes the file on success and on failure alike: Windows neither removes nor renames a
    // database that is still open.
    db.reset();
    if (!ok) {
        say(error.message);
        QFile::remove(partial);
        return 1;
    }
    // QFile::rename does not overwrite. If a file has taken the name since the check at the start,
    // it is kept and the new one is given up.
    if (!QFile::rename(partial, path)) {
        say(QStringLiteral("不能把 %1 改名为 %2,没有建立数据库。").arg(partial, path));
        QFile::remove(partial);
        return 1;
    }
    say(QStringLiteral("已建立 %1: %2 条销售, %3 个会员, %4 种书, %5 个类别。")
            .arg(path)
            .arg(sales)
            .arg(members)
            .arg(books)
            .arg(categories));
    return 0;
}

int backup(const QString &path, const QString &destination)
{
    DbError error;
    std::shared_ptr<DbConnection> db =
        DbConnection::open(path, DbConnection::OpenMode::Existing, &error);
    // A failed open and a failed backup both leave their reason in the same error, so one message
    // serves for both.
    if (!db || !Backup::backup(*db, destination, &error)) {
        say(error.message);
        return 1;
    }
    say(QStringLiteral("已把 %1 备份到 %2,备份完整。").arg(path, destination));
    return 0;
}

int restore(const QString &path, const QString &source)
{
    DbError error;
    // Filled by the restore with the place of the copy made of the present database, so that the
    // user learns where the former state can be found.
    QString safety;
    std::shared_ptr<DbConnection> db =
        DbConnection::open(path, DbConnection::OpenMode::Existing, &error);
    if (!db || !Backup::restore(*db, source, &error, &safety)) {
        say(error.message);
        return 1;
    }
    say(QStringLiteral("已用 %1 恢复了 %2。恢复前的数据库备份在 %3。").arg(source, path, safety));
    return 0;
}

// Reads and checks the sheet before the database is opened, then previews, reports, and writes
// only if no question is left open. Each return before apply leaves the table as it was.
int importRows(const QString &path, const QString &table, const QString &file,
               const QSet<QString> &flags)
{
    const bool update = flags.contains(QStringLiteral("--update"));
    const bool skip = flags.contains(QStringLiteral("--skip"));
    if (update && skip)
        return usage();
    QList<SheetRow> sheet;
    QString reason;
    TableImport::Data data;
    // The order matters: prepare works on the rows just read. HashPassword is handed to it as a
    // function, so the import code need not choose the hashing itself.
    if (!ReadSheetFile(file, &sheet, &reason) ||
        !TableImport::prepare(table, sheet, HashPassword, &data, &reason)) {
        say(reason);
        return 1;
    }
    DbError error;
    std::shared_ptr<DbConnection> db = openExisting(path, &error);
    TableImport::Options options;
    // Without either flag the choice stays at Ask. Nobody can be asked here, so the check of
    // counts.existing below turns the open question into a refusal that names both flags.
    options.existing = update ? TableImport::Existing::Update
                       : skip ? TableImport::Existing::Skip
                              : TableImport::Existing::Ask;
    options.createMissing = flags.contains(QStringLiteral("--create-missing"));
    options.dropRefused = flags.contains(QStringLiteral("--without-refused"));
    TableImport::Counts counts;
    // Fills counts without importing; the report and the checks that follow rest on these figures.
    if (!db || !TableImport::preview(*db, data, options.existing, &counts, &error)) {
        say(error.message);
        return 1;
    }
    say(TableImport::describe(data, counts));
    // Refusals come from two stages: those found in the sheet alone and those that only the
    // comparison with the database showed. They are listed together.
    for (const TableImport::Refusal &refusal : data.refusals + counts.refusals)
        say(TableImport::describe(refusal));
    if (!counts.missing.isEmpty() && !options.createMissing)
        say(QStringLiteral("这些名称不会新建(要新建它们,请加上 --create-missing)。"));
    // Stands after the report but before the checks, so a preview ends with status 0 even when the
    // real import would be refused.
    if (flags.contains(QStringLiteral("--preview")))
        return 0;
    const qint64 refused = TableImport::refusedLines(data, counts);
    // Refused rows stop the whole import unless the user has agreed to leave them out. Otherwise a
    // few rows could be missing without anyone noticing.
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
    // The progress line rewrites itself with a carriage return. In a log file this would only pile
    // up, so it is shown on a terminal alone.
    const bool terminal = isTerminal(stderr);
    if (terminal) {
        options.progress = [](qint64 done, qint64 total) {
            std::fprintf(stderr, "\r%lld / %lld", static_cast<long long>(done),
                         static_cast<long long>(total));
            return true;
        };
    }
    // counts is passed in again, and the closing message reads its added, updated and skipped
    // figures after this call.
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

int writeTemplate(const QString &table, const QString &file)
{
    const TableImport::Rules *rules = TableImport::rules(table);
    // No rules means that the table cannot be imported. prepare is then called with empty input
    // just for its wording of the reason, so that import and template give the same message.
    if (!rules) {
        QString reason;
        TableImport::Data data;
        TableImport::prepare(table, {}, {}, &data, &reason);
        say(reason);
        return 1;
    }
    if (QFileInfo::exists(file)) {
        say(QStringLiteral("文件 %1 已经存在,不会覆盖它。").arg(file));
        return 1;
    }
    QFile out(file);
    // QFile buffers what is written, so a full disk may show only at flush. Without that call the
    // success message could appear for an incomplete file.
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(CsvText({TableImport::templateColumns(*rules)})) < 0 || !out.flush()) {
        say(QStringLiteral("不能写文件 %1:%2").arg(file, out.errorString()));
        return 1;
    }
    say(QStringLiteral("已写出 %1 的导入模板 %2。必需的列:%3。")
            .arg(rules->table, file, rules->required.join(QStringLiteral("、"))));
    return 0;
}

// The words of a command line split into the positional ones and the options,
// in any order. flags take no value, valued options the word after them.
struct CommandLine
{
    // The order counts: for import these are the database, the table and the file.
    QStringList positional;
    QSet<QString> flags;
    QHash<QString, QString> values;
    // Turns false at an unknown option, at a valued option given twice, or at one with no word
    // after it. main then shows the usage before any command starts.
    bool ok = true;
};

// What a table holds in figures that both engines compute alike: its rows, the
// sum of every number column, the total length of every text and the earliest
// and latest of every date; one text per table.
QStringList tableFigures(DbConnection &db, DbError *error)
{
    // An empty list stands for failure, with the reason in *error. copy relies on this when it
    // tests before.isEmpty().
    QStringList figures;
    for (const Schema::Table &table : Schema::tables()) {
        QStringList parts{QStringLiteral("count(*)")};
        for (const Schema::Column &c : table.columns) {
            const QString name = u'[' + c.name + u']';
            switch (c.type) {
            case FieldType::Key:
            case FieldType::Integer:
            case FieldType::Decimal:
            case FieldType::Money:
            case FieldType::YesNo:
                // Over no rows a sum is NULL and not 0; it is written as a dash further down.
                parts << QStringLiteral("sum(%1)").arg(name);
                break;
            case FieldType::Text:
            case FieldType::LongText:
                parts << QStringLiteral("sum(length(%1))").arg(name);
                break;
            case FieldType::DateTime:
                // Joining with an empty text turns the date into text within the query, so what is
                // compared does not depend on a date type of the engine.
                parts << QStringLiteral("min(%1) || ''").arg(name)
                      << QStringLiteral("max(%1) || ''").arg(name);
                break;
            default:
                parts << QStringLiteral("count(%1)").arg(name);
                break;
            }
        }
        DbStatement sums = db.prepare(
            QStringLiteral("SELECT %1 FROM [%2]").arg(parts.join(QStringLiteral(", ")), table.name),
            error);
        // A query of aggregates without grouping gives one row even for an empty table, so
        // anything but Row is a failure.
        if (!sums.isValid() || sums.step(error) != DbStatement::Row)
            return {};
        QStringList row;
        for (int c = 0; c < sums.columnCount(); ++c) {
            const QVariant v = sums.rawValue(c);
            // The dash keeps NULL apart from 0 and from empty text. An empty table with a single
            // number column gives its name followed by ":0,-".
            row << (v.isNull() ? QStringLiteral("-") : v.toString());
        }
        figures << table.name + u':' + row.join(u',');
    }
    return figures;
}

// Every row of every table from one database into the other, the keys kept.
// A server takes each table's rows in one stream: one statement for each row,
// a round trip each, would take minutes for a large shop. A file takes them
// one statement at a time, which is as fast there as statements of many rows.
bool copyRows(DbConnection &from, DbConnection &to, DbError *error)
{
    for (const Schema::Table &table : Schema::tables()) {
        // The column names are needed twice: plain for the stream into a server, and in brackets
        // for the SQL text. The three lists grow together, so names, marks and values keep the
        // same order.
        QStringList plain;
        QStringList names;
        QStringList marks;
        bool keyed = false;
        for (const Schema::Column &c : table.columns) {
            plain << c.name;
            names << u'[' + c.name + u']';
            marks << QStringLiteral("?");
            // Decides the reading order and whether the server's counter is moved on at the end.
            // With a highest copied ID of 57 the next new row gets 58; for an empty table it gets
            // 1.
            keyed = keyed || c.type == FieldType::Key;
        }
        const QString columns = names.join(QStringLiteral(", "));
        // The key is written as it is, so that a return still names its sale;
        // the rows of a table without one go in the order they were added.
        DbStatement read = from.prepare(
            QStringLiteral("SELECT %1 FROM [%2]%3")
                .arg(columns, table.name,
                     keyed ? QStringLiteral(" ORDER BY ID") : QStringLiteral(" ORDER BY rowid")),
            error);
        if (!read.isValid())
            return false;
        // Hands out one row at a time, so a large table is never held in memory as a whole. The
        // result is 1 for a row, 0 at the end and -1 on failure. The row is cleared first because
        // the caller may pass the same list again.
        const auto next = [&](QVariantList *row) {
            row->clear();
            switch (read.step(error)) {
            case DbStatement::Failed:
                return -1;
            case DbStatement::Done:
                return 0;
            case DbStatement::Row:
                break;
            }
            for (int c = 0; c < read.columnCount(); ++c)
                *row << read.rawValue(c);
            return 1;
        };
        if (to.isServer()) {
            // The server pulls the rows itself by calling next until it reports the end.
            if (!to.copyIntoServer(table.name, plain, next, error))
                return false;
        } else {
            const QString insert = QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)")
                                       .arg(table.name, columns, marks.join(QStringLiteral(", ")));
            QVariantList values;
            int given = 0;
            // Both the end and a failure leave the loop; the test after it tells them apart, so a
            // broken read is not taken for a complete table.
            while ((given = next(&values)) > 0) {
                if (!to.exec(insert, values, error))
                    return false;
            }
            if (given < 0)
                return false;
        }
        // New rows on a server take keys after the copied ones.
        if (keyed && to.isServer() &&
            !to.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), "
                                    "coalesce(max(id), 0) + 1, false) FROM %1")
                         .arg(table.name.toLower()),
                     {}, error))
            return false;
    }
    return true;
}

// Copies a whole shop into a new file or an empty server database and commits only if both sides
// give the same figures. The work runs in a transaction on the target with one on the source
// inside it, so a false from the inner one undoes the target too.
int copy(const QString &source, const QString &destination)
{
    DbError error;
    std::shared_ptr<DbConnection> from = openExisting(source, &error);
    SchemaVersion::FileVersion version;
    // Only a source of the current version is copied, as the queries name the columns of the
    // present schema. An older one gets advice to open it in the program first, and other kinds
    // get the general refusal text.
    if (from && SchemaVersion::read(*from, &version, &error) &&
        version.kind != SchemaVersion::FileKind::Current)
        SetDbError(&error, DbError::Refused,
                   version.kind == SchemaVersion::FileKind::Older
                       ? QStringLiteral("%1 是旧版本的数据库,请先用本程序打开它一次(会自动升级),"
                                        "然后再复制。")
                             .arg(from->path())
                       : SchemaVersion::refusal(version, from->path()));
    // Catches three cases at once: the source did not open, its version could not be read, or the
    // version was refused just above.
    if (!from || error.isError()) {
        say(error.message);
        return 1;
    }
    const bool toServer = DbConnection::isServerTarget(destination);
    // A new file comes with its schema already made. A server is only connected here, and its
    // tables follow inside the transaction once it has proved to be empty.
    std::shared_ptr<DbConnection> to = toServer ? DbConnection::openServer(destination, &error)
                                                : Schema::createDatabase(destination, &error);
    if (!to) {
        say(error.message);
        return 1;
    }
    QStringList before;
    QStringList after;
    bool checked = true;
    // The source is read in one transaction, so that the figures compared are
    // those of the rows copied even while a counter sells meanwhile.
    const bool ok = to->transaction(
        [&](DbError *err) {
            // A server gets its indexes once the rows are in.
            if (toServer && (!serverIsEmpty(*to, err) || !Schema::createTables(*to, err)))
                return false;
            return from->transaction(
                [&](DbError *readErr) {
                    // Taken before the copying but in the same read transaction, so figures and
                    // rows describe one state of the source.
                    before = tableFigures(*from, readErr);
                    if (before.isEmpty() || !copyRows(*from, *to, err) ||
                        (toServer && !Schema::createIndexes(*to, err)))
                        return false;
                    // Read back from the target while its transaction is still open. A difference
                    // can therefore still undo everything that was written.
                    after = tableFigures(*to, err);
                    checked = after == before;
                    return checked;
                },
                err);
        },
        &error);
    if (!ok && !toServer) {
        // Rolling back would leave a new file with empty tables, so the file itself goes, after
        // its connection is closed. On a server the rollback is enough.
        to.reset();
        QFile::remove(destination);
    }
    // False only if the figures were compared and differed. Other failures leave it true and are
    // reported with their own error below.
    if (!checked) {
        for (qsizetype i = 0; i < before.size(); ++i) {
            // value(i) gives an empty text beyond the end of the list, so a shorter second list is
            // reported as well and not read out of range.
            if (before[i] != after.value(i))
                say(QStringLiteral("核对不符:%1 与 %2").arg(before[i], after.value(i)));
        }
        say(QStringLiteral("复制后的行数或合计与原来的不同,%1 里什么都没有写。").arg(destination));
        return 1;
    }
    if (!ok) {
        say(error.message + QStringLiteral(" %1 里什么都没有写。").arg(destination));
        return 1;
    }
    say(QStringLiteral("已把 %1 复制到 %2,各表的行数和合计都相同。").arg(from->path(), to->path()));
    return 0;
}

// Sorts the words by what they are and not by where they stand. "shop.db --sales 500" gives one
// positional word and the value 500 under --sales.
CommandLine parse(const QStringList &words, const QStringList &flags, const QStringList &valued)
{
    CommandLine line;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words[i];
        if (!word.startsWith(QStringLiteral("--"))) {
            line.positional << word;
        } else if (flags.contains(word)) {
            // A flag given twice counts once, since the flags form a set; a valued option given
            // twice is an error, because it would be unclear which value holds.
            line.flags.insert(word);
        } else if (valued.contains(word) && i + 1 < words.size() && !line.values.contains(word)) {
            // Steps over the word just taken, so the value is not read again as a positional word.
            line.values.insert(word, words[++i]);
        } else {
            line.ok = false;
        }
    }
    return line;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    // Options are recognised here for the tool as a whole, whatever the command. Whether an option
    // fits the command is decided by the conditions below, so a new option must be listed here and
    // allowed there.
    const CommandLine line =
        parse(args,
              {QStringLiteral("--password-stdin"), QStringLiteral("--update"),
               QStringLiteral("--skip"), QStringLiteral("--create-missing"),
               QStringLiteral("--without-refused"), QStringLiteral("--preview")},
              {QStringLiteral("--sales"), QStringLiteral("--members"), QStringLiteral("--books"),
               QStringLiteral("--categories"), QStringLiteral("--units"),
               QStringLiteral("--levels"), QStringLiteral("--today")});
    if (!line.ok)
        return usage();
    const QStringList &p = line.positional;
    const bool noOptions = line.flags.isEmpty() && line.values.isEmpty();
    // Import takes flags but no valued options, and of the flags it refuses the one that belongs
    // to init.
    if (command == u"import" && p.size() == 3 && line.values.isEmpty() &&
        !line.flags.contains(QStringLiteral("--password-stdin")))
        return importRows(p[0], p[1], p[2], line.flags);
    if (command == u"template" && p.size() == 2 && noOptions)
        return writeTemplate(p[0], p[1]);
    // The comparison treats contains as 0 or 1. No flags give 0 == 0 and --password-stdin alone
    // gives 1 == 1, while --update alone gives 1 == 0 and falls through to the usage.
    if (command == u"init" && p.size() == 1 && line.values.isEmpty() &&
        line.flags.size() == line.flags.contains(QStringLiteral("--password-stdin")))
        return init(p[0], line.flags.contains(QStringLiteral("--password-stdin")));
    if (command == u"demo" && p.size() == 1 && noOptions)
        return demo(p[0]);
    // The valued options are passed on unchecked; generate reads the numbers and shows the usage
    // itself for a bad one.
    if (command == u"generate" && p.size() == 1 && line.flags.isEmpty())
        return generate(p[0], line.values);
    if (command == u"backup" && p.size() == 2 && noOptions)
        return backup(p[0], p[1]);
    if (command == u"restore" && p.size() == 2 && noOptions)
        return restore(p[0], p[1]);
    if (command == u"copy" && p.size() == 2 && noOptions)
        return copy(p[0], p[1]);
    // Reached by an unknown command, by a wrong number of words and by options that do not fit,
    // since none of the conditions above holds then.
    return usage();
}
