#include "WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

QList<QStringList> ReadWorkbooks(const QStringList &paths, QString *error)
{
    QList<QStringList> books;
    QTemporaryDir work;
    // A profile of its own, so that tests running side by side do not share one.
    const QString profile =
        QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString();
    const QString out = work.filePath(QStringLiteral("out"));
    QStringList arguments = {
        QStringLiteral("-env:UserInstallation=") + profile,
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("--convert-to"),
        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false"),
        QStringLiteral("--outdir"),
        out,
    };
    // Each file in a folder of its own: two workbooks may share a name.
    QStringList copies;
    for (int i = 0; i < paths.size(); ++i) {
        const QString folder = work.filePath(QString::number(i));
        QDir().mkpath(folder);
        const QString copy = QDir(folder).filePath(QStringLiteral("book%1.xlsx").arg(i));
        QFile::copy(paths.at(i), copy);
        copies << copy;
    }
    arguments << copies;
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(QStringLiteral("soffice"), arguments);
    if (!soffice.waitForFinished(120000)) {
        soffice.kill();
        soffice.waitForFinished();
        *error = QStringLiteral("soffice did not finish: ") + soffice.errorString();
    }
    const QString log = QString::fromUtf8(soffice.readAll());
    for (int i = 0; i < copies.size(); ++i) {
        QFile csv(QDir(out).filePath(QStringLiteral("book%1.csv").arg(i)));
        QStringList lines;
        if (csv.open(QIODevice::ReadOnly)) {
            lines = QString::fromUtf8(csv.readAll()).split(u'\n');
            while (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
        } else if (error->isEmpty()) {
            *error = QStringLiteral("no CSV for %1: %2").arg(paths.at(i), log);
        }
        books << lines;
    }
    return books;
}
