/*
 * Draws pages into a temporary PDF and reads text back from PDF files with pdftotext, so that
 * tests can compare what was printed. PrintedText hands its file to PdfText, which does the
 * reading; Printed compares without regard to blanks.
 */
#include "PrintedText.h"

#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

QString PrintedText(const Desktop::PaintPages &paint, QString *error, int *pages)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("printed.pdf"));
    {
        // The inner block ends the writer, which completes the file; read any earlier, it would
        // lack its end.
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(300);
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        paint(&pdf);
    }
    return PdfText(path, {QStringLiteral("-layout")}, error, pages);
}

QString PdfText(const QString &path, const QStringList &options, QString *error, int *pages)
{
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), QStringList(options) << QStringLiteral("-enc")
                                                                   << QStringLiteral("UTF-8")
                                                                   << path << QStringLiteral("-"));
    // Also true when pdftotext is not installed. error must not be null, while pages may be.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        *error = QStringLiteral("pdftotext: ") + reader.errorString() +
                 QString::fromLocal8Bit(reader.readAllStandardError());
        return QString();
    }
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    // pdftotext ends each page with a form feed, the last one too, so their count is the number of
    // pages.
    if (pages)
        *pages = int(text.count(u'\f'));
    return text;
}

// Removes plain spaces only: "合 计" matches "合计", but a text broken over two lines does not.
bool Printed(const QString &printed, const QString &text)
{
    const auto squeezed = [](QString s) {
        s.remove(u' ');
        return s;
    };
    return squeezed(printed).contains(squeezed(text));
}
