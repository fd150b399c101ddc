#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One row of a sheet as the file holds it: the line of a CSV file on which the
// row starts (a quoted field may span lines), or the row number of a
// workbook's sheet, and its cells as text.
struct SheetRow
{
    int line = 0;
    QStringList cells;
};

// Reads the rows of a file to import: a CSV file as spreadsheet programs write
// it, or the first sheet of an .xlsx workbook (told apart by content, not by
// name). Rows whose cells are all empty are left out. False, with the reason
// in the program's words, when the file cannot be read.
bool ReadSheetFile(const QString &path, QList<SheetRow> *rows, QString *error);

// CSV text: UTF-8 with or without a byte-order mark, UTF-16 with one, or
// GB18030; fields parted by commas, tabs or semicolons (whichever the first
// line holds most of); quoted fields with doubled quotes, commas and line
// breaks inside; CRLF, LF or CR line ends.
bool ParseCsv(const QByteArray &bytes, QList<SheetRow> *rows, QString *error);
// The first sheet of a workbook's bytes (dates become "yyyy-MM-dd HH:mm:ss").
bool ParseXlsx(const QByteArray &bytes, QList<SheetRow> *rows, QString *error);

// A CSV file whose first line is the header: UTF-8 with a byte-order mark, so
// that spreadsheet programs show Chinese names right; fields quoted where
// needed.
QByteArray CsvText(const QList<QStringList> &rows);
