// vellomar-db backup PATH DEST: a checked copy of a database file, taken while
// other copies of the program go on using it.
#include "DbTool.h"

#include "Backup.h"

namespace DbTool {

int backupCommand(const CommandLine &line)
{
    const QString &path = line.positional[0];
    const QString &destination = line.positional[1];
    DbError error;
    std::shared_ptr<DbConnection> db =
        DbConnection::open(path, DbConnection::OpenMode::Existing, &error);
    const Backup::Check check = line.flags.contains(QStringLiteral("--full-check"))
                                    ? Backup::Check::Full
                                    : Backup::Check::Verified;
    if (!db || !Backup::backup(*db, destination, &error, check)) {
        say(error.message);
        return 1;
    }
    say(QStringLiteral("已把 %1 备份到 %2,备份完整。").arg(path, destination));
    return 0;
}

} // namespace DbTool
