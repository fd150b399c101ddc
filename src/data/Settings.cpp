#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringEncoder>

#include <utility>

namespace {

QString g_folderOverride;

const QString Section = QStringLiteral("UserDefault");

QString settingsPath()
{
    return AppFolder() + QStringLiteral("UserDefault.ini");
}

// The file holds two short settings; one far larger is not ours, and reading
// it on every start would stall the program.
constexpr qint64 MaxSettingsBytes = 1 << 20;

// One line of the file: its bytes as they are in the file, without the line
// break, and its text. A line that is in none of the file's encodings is not
// readable: its value is never used, and a rewrite keeps its bytes as they are.
struct Line
{
    QByteArray raw;
    QString text;
    bool readable = true;
};

struct SettingsFile
{
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    QByteArray byteOrderMark;
    QList<Line> lines;
    bool tooLarge = false;
};

// Each line by itself: a line that is valid UTF-8 is UTF-8, any other is taken
// to be in the older program's Chinese code page (GB18030 holds it). So one
// line in the code page does not garble the UTF-8 lines beside it.
void decodeUtf8Lines(QByteArrayView bytes, SettingsFile *file)
{
    for (QByteArrayView raw : bytes.toByteArray().split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        Line line;
        line.raw = raw.toByteArray();
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        line.text = utf8.decode(raw);
        if (utf8.hasError()) {
            QStringDecoder gb18030("GB18030", QStringConverter::Flag::Stateless);
            line.text = gb18030.isValid() ? QString(gb18030.decode(raw)) : QString::fromLatin1(raw);
            line.readable = gb18030.isValid() && !gb18030.hasError();
        }
        file->lines << line;
    }
}

// A file saved as "Unicode" by a Windows editor: UTF-16 after its byte-order mark.
void decodeUtf16Lines(QByteArrayView bytes, SettingsFile *file)
{
    const bool little = file->encoding == QStringConverter::Utf16LE;
    const QByteArray newline = little ? QByteArray("\n\0", 2) : QByteArray("\0\n", 2);
    const QByteArray carriage = little ? QByteArray("\r\0", 2) : QByteArray("\0\r", 2);
    const auto add = [&](QByteArrayView raw) {
        if (raw.endsWith(carriage))
            raw.chop(2);
        Line line;
        line.raw = raw.toByteArray();
        QStringDecoder utf16(file->encoding, QStringConverter::Flag::Stateless);
        line.text = utf16.decode(raw);
        line.readable = raw.size() % 2 == 0 && !utf16.hasError() && line.text.isValidUtf16();
        file->lines << line;
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes.sliced(i, 2) == newline) {
            add(bytes.sliced(start, i - start));
            start = i + 2;
        }
    }
    add(bytes.sliced(start));
}

QStringList &pendingNotices()
{
    static QStringList notices;
    return notices;
}

// Keeps, once per file, the notice that it is too large to be read.
void tellTooLarge(const QString &path, qint64 size)
{
    static QStringList told;
    const QString key = path + u'|' + QString::number(size);
    if (told.contains(key))
        return;
    told << key;
    pendingNotices() << QStringLiteral(
                            "设置文件 %1 有 %2 MB,远远超过本程序设置文件的大小,不能读取。"
                            "本次使用默认设置;这个文件不会被改动。")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(double(size) / (1 << 20), 0, 'f', 1);
}

SettingsFile readFile()
{
    SettingsFile file;
    const QString path = settingsPath();
    const QFileInfo info(path);
    if (info.size() > MaxSettingsBytes) {
        file.tooLarge = true;
        tellTooLarge(path, info.size());
        return file;
    }
    QFile device(path);
    if (!device.open(QIODevice::ReadOnly))
        return file;
    const QByteArray bytes = device.read(MaxSettingsBytes + 1);
    if (bytes.size() > MaxSettingsBytes) {
        file.tooLarge = true;
        tellTooLarge(path, bytes.size());
        return file;
    }
    QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF")) {
        file.encoding =
            view.startsWith("\xFF") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        file.byteOrderMark = view.first(2).toByteArray();
        decodeUtf16Lines(view.sliced(2), &file);
    } else {
        if (view.startsWith("\xEF\xBB\xBF")) {
            file.byteOrderMark = view.first(3).toByteArray();
            view = view.sliced(3);
        }
        decodeUtf8Lines(view, &file);
    }
    if (!file.lines.isEmpty() && file.lines.last().raw.isEmpty())
        file.lines.removeLast();
    return file;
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
int findKey(const QList<Line> &lines, const QString &key, int *sectionStart, int *sectionEnd)
{
    *sectionStart = -1;
    *sectionEnd = -1;
    bool inSection = false;
    int found = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        const QString &text = lines[i].text;
        if (isSectionHeader(text, &name)) {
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
        const qsizetype eq = text.indexOf(u'=');
        if (eq > 0 && text.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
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
    const SettingsFile file = readFile();
    int start = 0;
    int end = 0;
    const int index = findKey(file.lines, key, &start, &end);
    // A value that could not be read counts as absent rather than as the garble.
    if (index < 0 || !file.lines[index].readable)
        return defaultValue;
    const QString &text = file.lines[index].text;
    return text.mid(text.indexOf(u'=') + 1).trimmed();
}

void WriteIni(const QString &key, const QString &value)
{
    SettingsFile file = readFile();
    if (file.tooLarge)
        return;
    int start = 0;
    int end = 0;
    const int index = findKey(file.lines, key, &start, &end);
    Line line;
    line.text = key + u'=' + value;
    if (index >= 0) {
        file.lines[index] = line;
    } else if (start >= 0) {
        // After the section's last setting, before any blank lines that part it
        // from the next section.
        int at = end;
        while (at > start + 1 && file.lines[at - 1].text.trimmed().isEmpty())
            --at;
        file.lines.insert(at, line);
    } else {
        Line header;
        header.text = u'[' + Section + u']';
        file.lines << header << line;
    }

    // The lines that were read are written in the file's encoding (UTF-8, or
    // UTF-16 for a file that was UTF-16); a line that could not be read is
    // written back byte for byte, never as the garble it decoded to.
    QStringEncoder encoder(file.encoding);
    const QByteArray lineBreak = encoder.encode(QStringLiteral("\r\n"));
    QByteArray bytes = file.byteOrderMark;
    for (const Line &l : std::as_const(file.lines)) {
        bytes += l.readable ? QByteArray(encoder.encode(l.text)) : l.raw;
        bytes += lineBreak;
    }

    QSaveFile out(settingsPath());
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(bytes);
    out.commit();
}

QStringList TakeSettingsNotices()
{
    return std::exchange(pendingNotices(), QStringList());
}
