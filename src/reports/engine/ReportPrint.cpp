/*
 * Prints a report onto a paged device, either as a table taken from an item model or as single
 * text lines, with an optional totals line at the end. PrintReport measures the columns, then asks
 * Pages for the height of each line before drawing it. Pages starts a new page when the line no
 * longer fits and draws its heading, period and page number; through onNewPage it calls back so
 * that the column headers are repeated there.
 */
#include "ReportPrint.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

// Rows looked at to size a column: enough for its usual widths, and a
// million-row list is not measured whole.
constexpr int MeasuredRows = 500;

class Pages
{
public:
    // The painter must already be active on device, since its font is copied and the first page is
    // drawn here. The report is held by reference and has to outlive this object.
    Pages(QPagedPaintDevice *device, QPainter &painter, const PrintedReport &report)
        : m_device(device)
        , m_painter(painter)
        , m_report(report)
        , m_body(painter.font())
        , m_bold(painter.font())
        , m_heading(painter.font())
    {
        m_body.setPointSizeF(9);
        m_bold.setPointSizeF(9);
        m_bold.setBold(true);
        m_heading.setPointSizeF(13);
        m_heading.setBold(true);
        m_page = QRect(0, 0, device->width(), device->height());
        // Adds a quarter of the font's height as spacing: a height of 40 gives lines of 50. It
        // must be set before startPage, which places the body by it.
        m_lineHeight = QFontMetrics(m_body, device).height() * 5 / 4;
        startPage();
    }

    // The next line of the body at the current height; a new page first when
    // the page is full.
    int nextLine()
    {
        // A line that ends exactly at m_bottom still fits. m_y is read only after startPage,
        // because headers drawn by onNewPage take a line of their own through a nested call: with
        // lines of 50 and a body starting at 200, they get 200 and the caller gets 250.
        if (m_y + m_lineHeight > m_bottom) {
            m_device->newPage();
            startPage();
        }
        const int y = m_y;
        m_y += m_lineHeight;
        return y;
    }

    int lineHeight() const { return m_lineHeight; }
    const QRect &page() const { return m_page; }
    const QFont &body() const { return m_body; }
    const QFont &bold() const { return m_bold; }
    // Called after each new page's heading, for the list's column headers.
    std::function<void()> onNewPage;

private:
    void startPage()
    {
        ++m_number;
        m_painter.setFont(m_heading);
        const int headingHeight = QFontMetrics(m_heading, m_device).height();
        m_painter.drawText(QRect(m_page.left(), m_page.top(), m_page.width(), headingHeight),
                           Qt::AlignLeft | Qt::AlignVCenter, m_report.title);
        m_painter.setFont(m_body);
        int y = m_page.top() + headingHeight;
        if (!m_report.period.isEmpty()) {
            m_painter.drawText(QRect(m_page.left(), y, m_page.width(), m_lineHeight),
                               Qt::AlignLeft | Qt::AlignVCenter, m_report.period);
            y += m_lineHeight;
        }
        m_painter.drawLine(m_page.left(), y + m_lineHeight / 4, m_page.right(),
                           y + m_lineHeight / 4);
        // m_y and m_bottom have to be set before onNewPage runs, as its nextLine call relies on
        // them; with the old m_y the new page would count as full again and the calls would
        // recurse.
        m_y = y + m_lineHeight / 2;
        // The page number at the foot.
        m_bottom = m_page.bottom() - 2 * m_lineHeight;
        m_painter.drawText(
            QRect(m_page.left(), m_page.bottom() - m_lineHeight, m_page.width(), m_lineHeight),
            Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("第 %1 页").arg(m_number));
        if (onNewPage)
            onNewPage();
    }

    QPagedPaintDevice *m_device;
    QPainter &m_painter;
    const PrintedReport &m_report;
    QFont m_body;
    QFont m_bold;
    QFont m_heading;
    QRect m_page;
    int m_lineHeight = 0;
    int m_y = 0;
    int m_bottom = 0;
    int m_number = 0;
};

// The widths of the list's columns on paper: each as wide as its header and
// its widest cell of the first rows, all together narrowed to the page.
QList<int> columnWidths(const QAbstractItemModel &table, const QFontMetrics &metrics, int width)
{
    const int gap = metrics.horizontalAdvance(QStringLiteral("  "));
    QList<int> widths;
    const int rows = std::min(table.rowCount(), MeasuredRows);
    for (int column = 0; column < table.columnCount(); ++column) {
        int widest = metrics.horizontalAdvance(
            table.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        for (int row = 0; row < rows; ++row)
            widest = std::max(
                widest, metrics.horizontalAdvance(table.index(row, column).data().toString()));
        widths << widest + gap;
    }
    int total = 0;
    for (const int w : widths)
        total += w;
    // Shrinks all columns in proportion: widths of 300 and 900 on a page of 800 become 200 and
    // 600. The division rounds down, so the sum stays within the page, and the product is taken in
    // 64 bits against overflow.
    if (total > width && total > 0) {
        for (int &w : widths)
            w = int(qint64(w) * width / total);
    }
    return widths;
}

// Text wider than its column is cut with an ellipsis, which covers rows beyond those measured and
// columns that were narrowed.
void drawRow(QPainter &painter, const QList<int> &widths, int left, int y, int height,
             const QStringList &cells)
{
    const QFontMetrics metrics = painter.fontMetrics();
    int x = left;
    for (int column = 0; column < widths.size() && column < cells.size(); ++column) {
        painter.drawText(QRect(x, y, widths[column], height), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(cells[column], Qt::ElideRight, widths[column]));
        x += widths[column];
    }
}

} // namespace

bool PrintReport(QPagedPaintDevice *device, const PrintedReport &report)
{
    QPainter painter;
    if (!device || !painter.begin(device))
        return false;
    Pages pages(device, painter, report);
    const QRect &page = pages.page();

    if (const QAbstractItemModel *table = report.table) {
        painter.setFont(pages.bold());
        const QList<int> widths =
            columnWidths(*table, QFontMetrics(pages.bold(), device), page.width());
        QStringList headers;
        for (int column = 0; column < table->columnCount(); ++column)
            headers << table->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        const auto drawHeaders = [&] {
            painter.setFont(pages.bold());
            drawRow(painter, widths, page.left(), pages.nextLine(), pages.lineHeight(), headers);
            painter.setFont(pages.body());
        };
        // The first page was started by the constructor, before a callback was set, so its headers
        // are drawn directly.
        drawHeaders();
        pages.onNewPage = drawHeaders;
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column)
                cells << table->index(row, column).data().toString();
            const int y = pages.nextLine();
            drawRow(painter, widths, page.left(), y, pages.lineHeight(), cells);
        }
        // Without this, totals that open a new page would stand under a repeated row of column
        // headers. The callback also refers to locals of this block, which end here.
        pages.onNewPage = nullptr;
    } else {
        painter.setFont(pages.body());
        const QFontMetrics metrics(pages.body(), device);
        for (qsizetype i = 0; i < report.lineCount; ++i) {
            const int y = pages.nextLine();
            painter.drawText(QRect(page.left(), y, page.width(), pages.lineHeight()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(report.line(i), Qt::ElideRight, page.width()));
        }
    }
    if (!report.totals.isEmpty()) {
        painter.setFont(pages.bold());
        const int y = pages.nextLine();
        painter.drawText(QRect(page.left(), y, page.width(), pages.lineHeight()),
                         Qt::AlignLeft | Qt::AlignVCenter, report.totals);
    }
    return painter.end();
}
