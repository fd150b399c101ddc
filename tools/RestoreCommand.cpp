// vellomar-db restore PATH SOURCE: a database file replaced by a checked backup,
// the file as it was kept beside it; where PATH is no file yet, the backup
// becomes it (a shop moving its file into the program folder).
#include "DbTool.h"

#include "Backup.h"

namespace DbTool {

int restoreCommand(const CommandLine &line)
{
    const QString &path = line.positional[0];
    const QString &source = line.positional[1];
    DbError error;
    QString safety;
    const Backup::Check check = line.flags.contains(QStringLiteral("--full-check"))
                                    ? Backup::Check::Full
                                    : Backup::Check::Verified;
    if (!Backup::restoreFile(path, source, &error, &safety, check)) {
        say(error.message);
        return 1;
    }
    if (safety.isEmpty())
        say(QStringLiteral("已用 %1 建立了 %2。").arg(source, path));
    else
        say(QStringLiteral("已用 %1 恢复了 %2。恢复前的数据库备份在 %3。")
                .arg(source, path, safety));
    return 0;
}

} // namespace DbTool
