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
