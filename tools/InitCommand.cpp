// vellomar-db init PATH [--password-stdin]: a new database with its administrator.
#include "DbTool.h"

#include "PasswordHash.h"
#include "Schema.h"
#include "ServerRoles.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace DbTool {
namespace {

// Reads one line from standard input; with hidden, the terminal shows nothing typed.
bool readLine(bool hidden, std::string *line)
{
#ifdef Q_OS_WIN
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // Stays false when echo was not asked to be hidden or the input is no console, so mode is put
    // back below only if it was really read.
    const bool restore = hidden && GetConsoleMode(input, &mode);
    if (restore)
        SetConsoleMode(input, mode & ~ENABLE_ECHO_INPUT);
#else
    termios saved{};
    const bool restore = hidden && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        // Only the echo bit is cleared; the terminal still hands over whole lines, so backspace
        // works while typing.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
#endif
    const bool ok = bool(std::getline(std::cin, *line));
#ifdef Q_OS_WIN
    if (restore)
        SetConsoleMode(input, mode);
#else
    // Runs whether or not getline got a line; without it the user's shell would stay without echo
    // after the program ends.
    if (restore)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    // The Enter key was not echoed either, so the cursor is moved on here, on the stream the
    // prompts use.
    if (hidden)
        std::fputc('\n', stderr);
    // getline cuts only the "\n", so a line piped in with "\r\n" arrives as "abc\r" and would give
    // another password than "abc".
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return ok;
}

// Fills password only from a line that was read: one line when piped, two equal ones when typed.
// On false the reason has been said, except when reading a typed line fails.
bool askPassword(bool fromStdin, QString *password)
{
    std::string first;
    if (fromStdin) {
        if (!readLine(false, &first)) {
            say(QStringLiteral("标准输入上没有密码。"));
            return false;
        }
    } else {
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
        if (first != second) {
            say(QStringLiteral("两次输入的密码不一致,没有建立数据库。"));
            return false;
        }
    }
    *password = QString::fromUtf8(first.data(), qsizetype(first.size()));
    // Checked for both ways in, as an empty line counts as a successful read and two empty entries
    // are equal.
    if (password->isEmpty()) {
        say(QStringLiteral("密码不能为空,没有建立数据库。"));
        return false;
    }
    return true;
}

// Binds name, hash and UserID in that order; the level is fixed at 1. Used for files and servers
// alike.
const char AddAdministrator[] = "INSERT INTO tblUser (UserName, Password, UserID, UserLevel, "
                                "PurView) VALUES (?, ?, ?, 1, NULL)";

int initServer(const QString &target, const QString &hash, const QString &counters)
{
    DbError error;
    std::shared_ptr<DbConnection> db = DbConnection::openServer(target, &error);
    // The && chain stops at the first failure, and returning false undoes the transaction, so
    // tables never stay without their administrator. The emptiness test must come before the
    // tables are created. Without a connection, error holds what openServer reported.
    const bool ok =
        db && db->transaction(
                  [&](DbError *err) {
                      return serverIsEmpty(*db, err) && Schema::create(*db, err) &&
                             db->exec(QString::fromUtf8(AddAdministrator),
                                      {QStringLiteral("admin"), hash, QStringLiteral("1")}, err) &&
                             (counters.isEmpty() || GrantCountersRole(*db, counters, err));
                  },
                  &error);
    if (!ok) {
        say(error.message);
        return 1;
    }
    say(QStringLiteral("已在服务器上建立数据库 %1,管理员为 admin。").arg(db->path()));
    return 0;
}

int init(const QString &path, bool fromStdin, const QString &counters)
{
    const bool server = DbConnection::isServerTarget(path);
    if (!server && QFileInfo::exists(path)) {
        say(QStringLiteral("文件 %1 已经存在,不会覆盖它。").arg(path));
        return 1;
    }
    QString password;
    if (!askPassword(fromStdin, &password))
        return 1;
    const QString hash = HashPassword(password);
    password.fill(u' ');
    // Tested before any database is made, so a failed hash leaves nothing to clean up.
    if (!IsPasswordHash(hash)) {
        say(QStringLiteral("不能计算密码的散列值。"));
        return 1;
    }
    if (server)
        return initServer(path, hash, counters);
    DbError error;
    std::shared_ptr<DbConnection> db = Schema::createDatabase(path, &error);
    if (!db) {
        say(error.message);
        return 1;
    }
    if (!db->exec(QString::fromUtf8(AddAdministrator),
                  {QStringLiteral("admin"), hash, QStringLiteral("1")}, &error)) {
        say(error.message);
        // The connection must let go of the file first, as Windows does not delete an open one. If
        // the file stayed, the next init would refuse the path as existing.
        db.reset();
        QFile::remove(path);
        return 1;
    }
    say(QStringLiteral("已建立数据库 %1,管理员为 admin。").arg(path));
    return 0;
}

} // namespace

int initCommand(const CommandLine &line)
{
    const QString counters = line.values.value(QStringLiteral("--counters"));
    // An absent option and an empty value both read as an empty string here, and both mean no role
    // is granted.
    if (!counters.isEmpty() && !DbConnection::isServerTarget(line.positional[0])) {
        say(QStringLiteral("--counters 只用于服务器上的数据库。"));
        return 2;
    }
    return init(line.positional[0], line.flags.contains(QStringLiteral("--password-stdin")),
                counters);
}

} // namespace DbTool
