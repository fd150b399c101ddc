#pragma once

#include "Desktop.h"

#include <QString>
#include <QStringList>

// The text of the pages that paint draws, as a PDF reader takes it out of
// the file: drawn onto an A4 PDF, read back with pdftotext (poppler-utils) in
// layout order, pages apart by a form feed. Empty, with the reason in *error,
// when it cannot be read; *pages gets the number of pages.
QString PrintedText(const Desktop::PaintPages &paint, QString *error, int *pages = nullptr);

// The text of the PDF file at path, read as PrintedText reads it, with the
// reader's options (such as "-layout") before the file.
QString PdfText(const QString &path, const QStringList &options, QString *error,
                int *pages = nullptr);

// Whether printed holds text, the blanks of both left aside: the reader puts
// its own spaces between the characters it finds, and drops some.
bool Printed(const QString &printed, const QString &text);
