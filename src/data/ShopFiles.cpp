#include "ShopFiles.h"

#include <QFile>

bool CreateShopFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ShopFilePermissions))
        return false;
    file.close();
    // The mask may have taken the group's write permission away; setting the
    // permissions of the file itself is not masked.
    return QFile::setPermissions(path, ShopFilePermissions);
}
