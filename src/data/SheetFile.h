#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// What a workbook's cell was, where it matters to an import: a number shown
// as a date, or a formula the program that wrote the file saved no value for.
enum class CellKind : quint8 { Value, Date, FormulaWithoutValue };

// One row of a sheet as the file holds it: the line of a CSV file on which the
// row starts (a quoted field may span lines), or the row number of a
// workbook's sheet, and its cells as text.
struct SheetRow
{
    int line = 0;
    QStringList cells;
    QList<CellKind> kinds; // for a workbook's cells; empty: every cell a value
    CellKind kind(qsizetype cell) const
    {
        return cell < kinds.size() ? kinds[cell] : CellKind::Value;
    }
};

// The most characters of a cell a reader keeps: a spreadsheet cell holds no
// more, and no column of the shop's tables takes more. A longer cell is kept
// as its first SheetCellLimit + 1 characters, so that it is refused as too
// long without the whole of it ever being held.
inline constexpr qsizetype SheetCellLimit = 32767;

// The rows of a file to import, read one at a time so that a file of any size
// is never held whole. Rows whose cells are all empty are left out.
class SheetReader
{
public:
    virtual ~SheetReader() = default;
    // The next row; false at the end of the sheet or when the file cannot be
    // read further (error() is then not empty).
    virtual bool next(SheetRow *row) = 0;
    QString error() const { return m_error; }

protected:
    bool fail(const QString &why);
    QString m_error;
};

// A CSV file as spreadsheet programs write it, or the first sheet of an .xlsx
// workbook (told apart by content, not by name); nullptr with *error when the
// file cannot be opened. The error names the file.
std::unique_ptr<SheetReader> OpenSheetFile(const QString &path, QString *error);

// CSV text: UTF-8 with or without a byte-order mark, UTF-16 with one, or
// GB18030 (see TextDecoding); fields parted by commas, tabs or semicolons
// (whichever the first line holds most of); quoted fields with doubled quotes,
// commas and line breaks inside; CRLF, LF or CR line ends.
std::unique_ptr<SheetReader> OpenCsvFile(const QString &path, QString *error);
std::unique_ptr<SheetReader> CsvReaderOf(const QByteArray &bytes);
// The first sheet of a workbook (dates become "yyyy-MM-dd HH:mm:ss"). Its
// parts are unpacked as they are read, each within a bound of its size and of
// its ratio to the packed size, so that a small file that unpacks to
// gigabytes is refused instead of filling the memory.
std::unique_ptr<SheetReader> OpenXlsxFile(const QString &path, QString *error);
std::unique_ptr<SheetReader> XlsxReaderOf(const QByteArray &bytes, QString *error);

// The whole of a sheet, for small files and tests.
bool ReadAllRows(SheetReader &reader, QList<SheetRow> *rows, QString *error);
bool ReadSheetFile(const QString &path, QList<SheetRow> *rows, QString *error);
bool ParseCsv(const QByteArray &bytes, QList<SheetRow> *rows, QString *error);
bool ParseXlsx(const QByteArray &bytes, QList<SheetRow> *rows, QString *error);

// A CSV file whose first line is the header: UTF-8 with a byte-order mark, so
// that spreadsheet programs show Chinese names right; fields quoted where
// needed.
QByteArray CsvText(const QList<QStringList> &rows);
