// vellomar-db restore PATH SOURCE: a database file replaced by a checked backup,
// the file as it was kept beside it.
#include "DbTool.h"

#include "Backup.h"

namespace DbTool {

int restoreCommand(const CommandLine &line)
{
    const QString &path = line.positional[0];
    const QString &source = line.positional[1];
    DbError error;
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

} // namespace DbTool
