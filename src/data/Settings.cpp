#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringDecoder>

namespace {

QString g_folderOverride;

const QString Section = QStringLiteral("UserDefault");

QString settingsPath()
{
    return AppFolder() + QStringLiteral("UserDefault.ini");
}

// Files of the older program are in the Chinese code page; anything that is not
// valid UTF-8 is taken to be GB18030, of which that code page is a subset.
QString decode(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb18030("GB18030");
    if (gb18030.isValid())
        return gb18030.decode(view);
    return QString::fromLatin1(view);
}

QStringList readLines()
{
    QFile file(settingsPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = decode(file.readAll()).split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isSectionHeader(const QString &line, QString *name)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'[') || !trimmed.endsWith(u']'))
        return false;
    *name = trimmed.mid(1, trimmed.size() - 2).trimmed();
    return true;
}

// The index of the key's line inside the section, or -1; *sectionEnd is the
// line after the section's last line (-1 when there is no such section).
int findKey(const QStringList &lines, const QString &key, int *sectionStart, int *sectionEnd)
{
    *sectionStart = -1;
    *sectionEnd = -1;
    bool inSection = false;
    int found = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (isSectionHeader(lines[i], &name)) {
            if (inSection)
                *sectionEnd = i;
            inSection = name.compare(Section, Qt::CaseInsensitive) == 0 && *sectionStart < 0;
            if (inSection)
                *sectionStart = i;
            if (*sectionEnd >= 0)
                break;
            continue;
        }
        if (!inSection || found >= 0)
            continue;
        const qsizetype eq = lines[i].indexOf(u'=');
        if (eq > 0 && lines[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            found = i;
    }
    if (*sectionStart >= 0 && *sectionEnd < 0)
        *sectionEnd = int(lines.size());
    return found;
}

} // namespace

QString AppFolder()
{
    QString folder = g_folderOverride.isEmpty() ? QCoreApplication::applicationDirPath()
                                                : QDir::fromNativeSeparators(g_folderOverride);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void SetAppFolderForTesting(const QString &folder)
{
    g_folderOverride = folder;
}

QString ReadIni(const QString &key, const QString &defaultValue)
{
    const QStringList lines = readLines();
    int start = 0;
    int end = 0;
    const int index = findKey(lines, key, &start, &end);
    if (index < 0)
        return defaultValue;
    return lines[index].mid(lines[index].indexOf(u'=') + 1).trimmed();
}

void WriteIni(const QString &key, const QString &value)
{
    QStringList lines = readLines();
    int start = 0;
    int end = 0;
    const int index = findKey(lines, key, &start, &end);
    const QString line = key + u'=' + value;
    if (index >= 0) {
        lines[index] = line;
    } else if (start >= 0) {
        // After the section's last setting, before any blank lines that part it
        // from the next section.
        int at = end;
        while (at > start + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, line);
    } else {
        lines << u'[' + Section + u']' << line;
    }

    QSaveFile file(settingsPath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    file.commit();
}
