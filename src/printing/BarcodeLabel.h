#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QPagedPaintDevice;
class QPainter;

// One barcode label: an EAN-13 symbol with its digits under it, and above it
// the name of what it marks (a book's title, a member's name) with a second
// line (the price, the member's level).
struct BarcodeLabel
{
    QString code; // 13 digits, the check digit included
    QString title;
    QString detail;
};

// The size of one label, in millimetres: the common 50 × 30 mm roll of a
// label printer.
constexpr double LabelWidthMm = 50;
constexpr double LabelHeightMm = 30;

// True when code can be printed as an EAN-13 symbol; else false, with the reason.
bool CheckLabelCode(const QString &code, QString *error);

// Draws label into rect (in the painter's device units). False, with the
// reason, when the code cannot be drawn as an EAN-13 symbol.
bool PaintBarcodeLabel(QPainter &painter, const QRectF &rect, const BarcodeLabel &label,
                       QString *error);

// Shows the labels in a print preview (through the desktop), from which the
// person prints them or saves them as a PDF file. A code that cannot be
// printed, or a desktop that cannot print, is told; false then.
bool PreviewBarcodeLabels(const QString &title, const QList<BarcodeLabel> &labels);

// Prints the labels, one to a label-sized page of device; nothing at all
// when one of the codes cannot be printed.
bool PrintBarcodeLabels(QPagedPaintDevice *device, const QList<BarcodeLabel> &labels,
                        QString *error);
