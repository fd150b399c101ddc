#include "ShopFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace {

const QString JournalSuffix = QStringLiteral("-journal");
const QString LockSuffix = QStringLiteral(".lock");

// A lock that counts as left behind only when the copy that took it is no
// longer running (on this computer), never because of its age: a large
// backup may take minutes.
std::unique_ptr<QLockFile> takeLock(const QString &part)
{
    auto lock = std::make_unique<QLockFile>(part + LockSuffix);
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

QString g_exportFolder;

} // namespace

QString ExportFolder()
{
    if (!g_exportFolder.isEmpty())
        return g_exportFolder;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("Vellomar 导出"));
}

void SetExportFolder(const QString &folder)
{
    g_exportFolder = folder;
}

bool CreateShopFile(const QString &path)
{
    // The file-creation mask applies to the permissions asked for here, and
    // is not overridden afterwards.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ShopFilePermissions))
        return false;
    file.close();
    return true;
}

bool NoWiderThan(const QString &path, const QString &like)
{
    const QFileDevice::Permissions mine = ModeBits(QFileInfo(path).permissions());
    const QFileDevice::Permissions narrowed = mine & ModeBits(QFileInfo(like).permissions());
    return narrowed == mine || QFile::setPermissions(path, narrowed);
}

PartFile::PartFile(const QString &path)
    : m_path(path)
    , m_lock(takeLock(path))
{}

PartFile::~PartFile()
{
    if (!m_lock)
        return;
    QFile::remove(m_path);
    QFile::remove(m_path + JournalSuffix);
    m_lock.reset(); // unlocking removes the lock file
}

bool RemoveLeftoverParts(const QString &folder, const QString &pattern)
{
    const QDir dir(folder);
    QStringList parts;
    for (const QString &name :
         dir.entryList({pattern, pattern + JournalSuffix, pattern + LockSuffix},
                       QDir::Files | QDir::Hidden)) {
        QString part = name;
        if (part.endsWith(JournalSuffix))
            part.chop(JournalSuffix.size());
        else if (part.endsWith(LockSuffix))
            part.chop(LockSuffix.size());
        if (!parts.contains(part))
            parts << part;
    }
    bool held = false;
    for (const QString &part : parts) {
        const QString path = dir.filePath(part);
        std::unique_ptr<QLockFile> lock = takeLock(path);
        if (!lock) {
            held = true;
            continue;
        }
        QFile::remove(path);
        QFile::remove(path + JournalSuffix);
    }
    return held;
}
