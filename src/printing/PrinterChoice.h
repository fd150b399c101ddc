#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;

// The printers this computer knows (CUPS on Linux, the system's on Windows),
// by name. Asking may take a moment where printers are looked for on the
// network: not on the window's thread where it can be helped.
QStringList PrinterNames();

// Points printer at the printer named name, or at the system's default one
// when name is empty. False, with the reason in the program's words, when
// there is no such printer: Qt would otherwise print quietly to another one.
bool ChoosePrinter(QPrinter &printer, const QString &name, QString *why);

// Writes a PDF file at path: paint draws the pages onto the printer it is
// given (set to PDF output, with the resolution and page size paint sets).
// The file is written under the name "….pdf.part" until it is whole, so that a
// kill or a full disk leaves no half file under the final name; an existing
// file at path is replaced. False, with the reason in the program's words,
// when it cannot be written or paint returns false.
bool WritePdfFile(const QString &path, const std::function<bool(QPrinter &)> &paint, QString *why);
