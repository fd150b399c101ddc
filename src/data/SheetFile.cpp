/*
 * Opens a sheet for import by picking the workbook or the CSV reader from the file's first bytes,
 * and drains readers into lists for callers that want all rows at once.
 */
#include "SheetFile.h"

#include <QFile>

bool SheetReader::fail(const QString &why)
{
    m_error = why;
    return false;
}

std::unique_ptr<SheetReader> OpenSheetFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("不能读取文件 %1:%2").arg(path, file.errorString());
        return nullptr;
    }
    // The signature that opens a ZIP archive, which an .xlsx is; a file shorter than four bytes
    // goes to the CSV reader.
    const bool workbook = file.read(4) == "PK\x03\x04";
    file.close();
    QString why;
    std::unique_ptr<SheetReader> reader =
        workbook ? OpenXlsxFile(path, &why) : OpenCsvFile(path, &why);
    // A reader's message that already starts this way is passed on unprefixed.
    if (!reader && error)
        *error = why.startsWith(QStringLiteral("不能读取文件"))
                     ? why
                     : QStringLiteral("文件 %1:").arg(path) + why;
    return reader;
}

bool ReadAllRows(SheetReader &reader, QList<SheetRow> *rows, QString *error)
{
    SheetRow row;
    while (reader.next(&row))
        rows->append(row);
    if (error && !reader.error().isEmpty())
        *error = reader.error();
    return reader.error().isEmpty();
}

bool ReadSheetFile(const QString &path, QList<SheetRow> *rows, QString *error)
{
    rows->clear();
    std::unique_ptr<SheetReader> reader = OpenSheetFile(path, error);
    // Reached with no reader, this returns false with OpenSheetFile()'s error, which already names
    // the file; with all rows read, true.
    if (!reader || ReadAllRows(*reader, rows, error))
        return reader != nullptr;
    if (error)
        error->prepend(QStringLiteral("文件 %1:").arg(path));
    return false;
}
