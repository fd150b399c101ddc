/*
 * Selects a system printer by name and writes PDF files through a caller's paint function. A PDF
 * is painted into a part file, read back to see that it is complete, and only then moved to its
 * final name, so a failed painting leaves an existing file in place.
 */
#include "PrinterChoice.h"

#include "ShopFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

QStringList PrinterNames()
{
    return QPrinterInfo::availablePrinterNames();
}

bool ChoosePrinter(QPrinter &printer, const QString &name, QString *why)
{
    const QPrinterInfo info =
        name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
        *why = name.isEmpty() ? QStringLiteral("这台电脑没有默认打印机")
                              : QStringLiteral("找不到打印机“%1”").arg(name);
        return false;
    }
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(info.printerName());
    // The name was found above, but the printer may still be unusable once selected.
    if (!printer.isValid()) {
        *why = QStringLiteral("打印机“%1”不能使用").arg(info.printerName());
        return false;
    }
    return true;
}

bool WritePdfFile(const QString &path, const std::function<bool(QPrinter &)> &paint, QString *why)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        *why = QStringLiteral("无法建立文件夹 %1")
                   .arg(QDir::toNativeSeparators(target.absolutePath()));
        return false;
    }
    RemoveLeftoverParts(target.absolutePath(), QStringLiteral("*.pdf.part"));
    const PartFile part(path + QStringLiteral(".part"));
    if (!part.isValid() || !CreateShopFile(part.path())) {
        *why = QStringLiteral("无法写入文件 %1").arg(shown);
        return false;
    }
    bool painted = false;
    {
        // The block ends the printer's life before the file is read back below, so that its output
        // is finished by then.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(part.path());
        painted = paint(printer);
    }
    // The PDF writer says nothing of a disk that filled up: a file that ends
    // without the PDF's end marker is no whole file.
    QFile written(part.path());
    bool whole = false;
    if (painted && written.open(QIODevice::ReadOnly) && written.size() > 32) {
        // Only the tail is searched: a file of 1000 bytes is read from 968 on. One of 32 bytes or
        // fewer counts as incomplete.
        written.seek(written.size() - 32);
        whole = written.read(32).contains("%%EOF");
    }
    written.close();
    if (!whole) {
        *why = QStringLiteral("无法写入文件 %1").arg(shown);
        return false;
    }
    // QFile::rename does not overwrite, so an existing file has to go first.
    QFile::remove(path);
    if (!QFile::rename(part.path(), path)) {
        *why = QStringLiteral("无法写入文件 %1").arg(shown);
        return false;
    }
    return true;
}
