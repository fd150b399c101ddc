#pragma once

#include <QString>

#include <functional>

class QAbstractItemModel;
class QPagedPaintDevice;

// A report as it goes to paper: its title and period (or chosen entry) at the
// head of every page, then the rows of a list under its column headers or
// the lines of a text, then its totals line; the page number at the foot.
struct PrintedReport
{
    QString title;
    QString period;
    // The list as shown: its columns and rows, each cell's display text.
    const QAbstractItemModel *table = nullptr;
    // Or a text, line by line.
    qsizetype lineCount = 0;
    std::function<QString(qsizetype)> line;
    QString totals;
};

// Draws report onto device (a printer, a PDF file) page by page; false when
// the device cannot be drawn on. Needs the GUI application for its fonts.
bool PrintReport(QPagedPaintDevice *device, const PrintedReport &report);
