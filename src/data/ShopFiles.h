#pragma once

#include <QFileDevice>
#include <QString>

#include <memory>

class QLockFile;

// The database holds password hashes and the members' phone numbers and
// addresses, so it, its journal, its backups and the exported workbooks are
// made readable and writable by their owner and their group at most: the
// accounts of one shop share the files through that group, every other
// account is kept out. The process's file-creation mask may take more away
// (under umask 077 the files are the owner's alone); nothing gives it back.
inline constexpr QFileDevice::Permissions ShopFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup;

// Where the workbooks and the PDF files the program writes go: the folder
// "Vellomar 导出" in the person's documents, unless set otherwise (tests set
// their own).
QString ExportFolder();
void SetExportFolder(const QString &folder);

// Makes path as a new, empty file with ShopFilePermissions less what the
// file-creation mask withholds; false when it exists or cannot be made.
bool CreateShopFile(const QString &path);

// Takes from the file at path every permission the file at like lacks (a
// copy of the database is no more open than the database itself).
bool NoWiderThan(const QString &path, const QString &like);

// The owner, group and other bits of a file's permissions (without the bits
// Qt adds for the account asking).
inline QFileDevice::Permissions ModeBits(QFileDevice::Permissions permissions)
{
    return permissions & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// A file written under a name of its own until it is whole: a backup's
// "….part", an export's "….xlsx.part", with the engine's "-journal" beside
// it. While a copy of the program writes it, that copy holds a lock file
// beside it ("….part.lock"); a part file whose lock nobody holds was left by
// a copy that a kill or a power cut stopped, and RemoveLeftoverParts takes it
// away. The lock is released, and the part file removed unless it was given
// its final name, when this object goes.
class PartFile
{
public:
    // Takes the lock of the part file at path; the file itself is made by
    // the writer. isValid() is false when the lock cannot be had.
    explicit PartFile(const QString &path);
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    bool isValid() const { return m_lock != nullptr; }
    QString path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// Removes from folder the part files named like parts (a pattern such as
// "*.xlsx.part", so that another program's files are never touched), with
// their journals and locks, that no running copy of the program holds; the
// ones being written stay. Returns whether any of them is still being written.
bool RemoveLeftoverParts(const QString &folder, const QString &parts);
