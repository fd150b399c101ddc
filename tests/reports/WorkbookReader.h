#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reads workbooks back with a real spreadsheet program: LibreOffice, headless,
// converts each to CSV in UTF-8 with every text cell quoted and numbers as
// stored (not as shown), so that a text, a number and an empty cell each look
// different: `1,"=1+1",31.875,,TRUE`. One list of lines per workbook, in the
// order given; an empty list for a workbook it could not convert, with the
// reason in *error.
QList<QStringList> ReadWorkbooks(const QStringList &paths, QString *error);

// The type of every cell as LibreOffice reads it ("string", "float", "date",
// "boolean", or empty for an empty cell), comma-joined, one line per row
// (trailing empty cells and rows left off); one list per workbook, in the
// order given, empty for one it could not convert, with the reason in *error.
QList<QStringList> ReadCellTypes(const QStringList &paths, QString *error);

// Converts files with LibreOffice, headless: filter is its --convert-to
// argument ("xlsx:Calc MS Excel 2007 XML"), extension the new files' one.
// The converted files' paths, in the order given, in outdir; an empty path for
// a file it could not convert, with the reason in *error.
QStringList ConvertWithLibreOffice(const QStringList &paths, const QString &filter,
                                   const QString &extension, const QString &outdir, QString *error);
