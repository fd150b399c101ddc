#pragma once

#include "ShopFiles.h"

#include <QDateTime>
#include <QString>

#include <functional>

class RecordSet;

// A worksheet's own limits: rows including the header, and characters in a cell.
inline constexpr qint64 SheetMaxRows = 1048576;
inline constexpr qint64 SheetMaxCellText = 32767;

// Called now and then while a workbook is written, with the rows done so far
// and the rows in all; returning false cancels the export.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

struct WorkbookResult
{
    enum Status { Written, Cancelled, Failed } status = Failed;
    QString message; // why it failed, in the program's words
};

// Writes every row of records into a new workbook at path: sheet row 1 the
// columns' names, then each row in result order, column for column. Date-times
// are date cells shown "yyyy-mm-dd hh:mm:ss" (one a sheet cannot hold as a
// date, before 1900, that text), numbers and money numbers, yes/no a truth
// value, everything else text (never a formula, whatever it starts with); an
// empty value leaves its cell empty. The rows are streamed to the file, so
// memory does not grow with them; the file is read back before it takes its
// name, and one that does not hold every row and cell fails the export. A
// workbook that is cancelled or fails leaves no file at path, nor any part of
// one. Shows nothing.
WorkbookResult WriteWorkbook(const RecordSet &records, const QString &path,
                             const ExportProgress &progress = {});

// Removes from the export folder what exports that a kill or a power cut
// stopped left there: part files no running copy holds and, once none is
// being written, the library's folders of temporary rows.
void RemoveLeftoverExports();
// A path in folder for a new workbook named after the screen's caption (its
// year tag left off) and the time, that no file has yet.
QString NewWorkbookPath(const QString &folder, const QString &caption, const QDateTime &time);
// The same for a file of another kind: suffix without its dot ("png", "pdf").
QString NewExportPath(const QString &folder, const QString &caption, const QDateTime &time,
                      const QString &suffix);
