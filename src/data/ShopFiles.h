#pragma once

#include <QFileDevice>
#include <QString>

// The database holds password hashes and the members' phone numbers and
// addresses, so it, its journal, its backups and the exported workbooks are
// readable and writable by their owner and their group only: the accounts of
// one shop share the files through that group, every other account is kept out.
inline constexpr QFileDevice::Permissions ShopFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup;

// Makes path as a new, empty file with ShopFilePermissions, whatever the
// process's file-creation mask; false when it exists or cannot be made.
bool CreateShopFile(const QString &path);

// The owner, group and other bits of a file's permissions (without the bits
// Qt adds for the account asking).
inline QFileDevice::Permissions ModeBits(QFileDevice::Permissions permissions)
{
    return permissions & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}
