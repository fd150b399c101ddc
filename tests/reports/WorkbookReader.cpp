/*
 * Turns workbooks into text that tests can compare, by way of LibreOffice. ReadWorkbooks and
 * ReadCellTypes both pass through ConvertWithLibreOffice, which works on numbered copies and gives
 * one result per input, an empty path where a file failed. Both keep that place in their own
 * lists, so the result at index i belongs to the path at index i. The callers pass an empty
 * *error, as the reason for a single file is recorded only then.
 */
#include "WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

QStringList ConvertWithLibreOffice(const QStringList &paths, const QString &filter,
                                   const QString &extension, const QString &outdir, QString *error)
{
    QTemporaryDir work;
    // A profile of its own, so that tests running side by side do not share one.
    const QString profile =
        QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString();
    QStringList arguments = {
        QStringLiteral("-env:UserInstallation=") + profile,
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("--convert-to"),
        filter,
        QStringLiteral("--outdir"),
        outdir,
    };
    // Each file in a folder of its own under a name of its own: two files may
    // share a name.
    QStringList copies;
    // Output names come from the copy's name, so the number in it ties a result to its input: the
    // second path, sales.xlsx, becomes 1/book1.xlsx and comes out as book1.csv.
    for (int i = 0; i < paths.size(); ++i) {
        const QString folder = work.filePath(QString::number(i));
        QDir().mkpath(folder);
        const QString copy = QDir(folder).filePath(QStringLiteral("book%1.").arg(i) +
                                                   QFileInfo(paths.at(i)).suffix());
        QFile::copy(paths.at(i), copy);
        copies << copy;
    }
    arguments << copies;
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(QStringLiteral("soffice"), arguments);
    // Reached after two minutes, or at once when soffice cannot be started. The second wait lets a
    // killed process end before the work folder is removed. The loop below still runs, so the
    // result keeps one entry per input.
    if (!soffice.waitForFinished(120000)) {
        soffice.kill();
        soffice.waitForFinished();
        *error = QStringLiteral("soffice did not finish: ") + soffice.errorString();
    }
    const QString log = QString::fromUtf8(soffice.readAll());
    QStringList converted;
    for (int i = 0; i < copies.size(); ++i) {
        const QString out = QDir(outdir).filePath(QStringLiteral("book%1.").arg(i) + extension);
        // The file's being there is the one sign of success, so outdir must not hold book files of
        // an earlier call.
        if (QFileInfo::exists(out)) {
            converted << out;
        } else {
            converted << QString();
            // The first reason is kept; later ones do not replace it.
            if (error->isEmpty())
                *error = QStringLiteral("no %1 for %2: %3").arg(extension, paths.at(i), log);
        }
    }
    return converted;
}

QList<QStringList> ReadWorkbooks(const QStringList &paths, QString *error)
{
    QList<QStringList> books;
    QTemporaryDir out;
    const QStringList csvs = ConvertWithLibreOffice(
        paths, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false"),
        QStringLiteral("csv"), out.path(), error);
    for (const QString &path : csvs) {
        QFile csv(path);
        QStringList lines;
        if (!path.isEmpty() && csv.open(QIODevice::ReadOnly)) {
            // The split is by line, not by CSV row: a line break inside a quoted cell makes two
            // entries. The line break at the end leaves an empty last entry, which is trimmed.
            lines = QString::fromUtf8(csv.readAll()).split(u'\n');
            while (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
        }
        books << lines;
    }
    return books;
}

namespace {

// The cell types of the first sheet of a flat OpenDocument spreadsheet.
QStringList cellTypes(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    QStringList row;
    QXmlStreamReader xml(&file);
    // Ends a row: the empty cells at its end are dropped and the rest is added as often as the row
    // repeats. A row with nothing left adds a single empty line however often it repeats, since a
    // sheet may end in a million empty rows.
    const auto endRow = [&](int repeated) {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
        for (int i = 0; i < repeated && !row.isEmpty(); ++i)
            lines << row.join(u',');
        if (row.isEmpty())
            lines << QString(); // trimmed at the end when nothing follows
        row.clear();
    };
    int rowRepeat = 1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"table-row") {
            // The count is read at the start tag, where the attributes are, and used at the end
            // tag. A missing attribute gives 0 from toInt(), which qMax turns into 1.
            rowRepeat = qMax(
                1, xml.attributes().value(QStringLiteral("table:number-rows-repeated")).toInt());
        } else if (xml.isStartElement() &&
                   (xml.name() == u"table-cell" || xml.name() == u"covered-table-cell")) {
            const int repeat = qMax(
                1, xml.attributes().value(QStringLiteral("table:number-columns-repeated")).toInt());
            const QString type =
                xml.attributes().value(QStringLiteral("office:value-type")).toString();
            // A run of empty cells may reach to the sheet's last column, so at most 1024 are added
            // per run; those at the end of the row are trimmed anyway.
            for (int i = 0; i < repeat && i < 1024; ++i)
                row << type;
        } else if (xml.isEndElement() && xml.name() == u"table-row") {
            endRow(rowRepeat);
        } else if (xml.isEndElement() && xml.name() == u"table") {
            break; // the first sheet only
        }
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QList<QStringList> ReadCellTypes(const QStringList &paths, QString *error)
{
    QTemporaryDir out;
    const QStringList flat =
        ConvertWithLibreOffice(paths, QStringLiteral("fods:OpenDocument Spreadsheet Flat XML"),
                               QStringLiteral("fods"), out.path(), error);
    QList<QStringList> books;
    for (const QString &path : flat)
        books << cellTypes(path);
    return books;
}
