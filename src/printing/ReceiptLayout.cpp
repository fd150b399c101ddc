#include "ReceiptLayout.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>

namespace {

struct PaperFormat
{
    qreal widthMm;
    qreal sideMm; // margin left and right; thermal heads print narrower than the roll
    qreal topMm;
    qreal bottomMm; // a roll: room before the cutter
    qreal bodyPt;
    qreal headingPt;
    bool roll;
};

PaperFormat formatOf(ReceiptPaper paper)
{
    switch (paper) {
    case ReceiptPaper::Roll58:
        return {58, 4, 3, 10, 8, 11, true};
    case ReceiptPaper::Roll80:
        return {80, 4, 3, 10, 9, 12, true};
    case ReceiptPaper::A4:
        break;
    }
    return {210, 15, 15, 15, 10, 16, false};
}

// The smallest type the number columns narrow to before each figure takes a
// line of its own: below it a thermal print is no longer readable.
constexpr qreal SmallestPt = 6;
// A title shares its row with the figures when its column keeps this share
// of the width; otherwise it takes the whole width on rows of its own.
constexpr qreal TitleShare = 0.4;

QFont sized(qreal points, bool bold = false)
{
    QFont font;
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The lines text breaks into at width: at word boundaries, and anywhere in a
// word (or a run of Chinese) longer than the width, so that nothing is cut.
QStringList wrapped(const QString &text, const QFont &font, QPaintDevice *device, qreal width)
{
    QStringList lines;
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font, device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            QString part = paragraph.mid(line.textStart(), line.textLength());
            while (part.endsWith(u' '))
                part.chop(1);
            lines << part;
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            lines << QString();
    }
    return lines;
}

// The receipt drawn from the top down, or only measured when there is no
// painter (a roll's page is as long as what it holds).
class Sheet
{
public:
    Sheet(QPrinter &printer, QPainter *painter, bool paged)
        : m_printer(printer)
        , m_painter(painter)
        , m_paged(paged)
    {
        const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
        m_width = page.width();
        m_height = page.height();
    }

    QPaintDevice *device() const { return &m_printer; }
    qreal width() const { return m_width; }
    qreal used() const { return m_y; }
    qreal advance(const QFont &font, const QString &text) const
    {
        return QFontMetricsF(font, device()).horizontalAdvance(text);
    }
    qreal lineHeight(const QFont &font) const
    {
        return QFontMetricsF(font, device()).lineSpacing();
    }

    // Text over the whole width, broken into lines.
    void text(const QString &text, const QFont &font, Qt::Alignment align)
    {
        for (const QString &line : wrapped(text, font, device(), m_width))
            cells(font, {{0, m_width, align, line}});
    }

    // A label at the left and its value at the right of one line; when both
    // do not fit, the value goes on the lines below, on the side align says.
    void pair(const QString &label, const QString &value, const QFont &font,
              Qt::Alignment overflow = Qt::AlignRight)
    {
        const qreal gap = advance(font, QStringLiteral("  "));
        if (advance(font, label) + gap + advance(font, value) <= m_width) {
            cells(font, {{0, m_width, Qt::AlignLeft, label}, {0, m_width, Qt::AlignRight, value}});
            return;
        }
        cells(font, {{0, m_width, Qt::AlignLeft, label}});
        text(value, font, overflow);
    }

    struct Cell
    {
        qreal x;
        qreal width;
        Qt::Alignment align;
        QString text;
    };
    // One line of cells side by side.
    void cells(const QFont &font, const QList<Cell> &cells)
    {
        const qreal height = lineHeight(font);
        room(height);
        cellsAt(m_y, font, cells);
        m_y += height;
    }

    // Lines of text in a column at the left beside one line of cells at the
    // right of the first, kept together. The column is drawn first, so that
    // a reader of the file finds its lines one after the other.
    void beside(const QFont &font, const QStringList &column, qreal columnWidth,
                const QFont &cellFont, const QList<Cell> &right)
    {
        room(lineHeight(font) * std::max<qsizetype>(column.size(), 1));
        const qreal first = m_y;
        for (const QString &line : column)
            cells(font, {{0, columnWidth, Qt::AlignLeft, line}});
        cellsAt(first, cellFont, right);
        m_y = std::max(m_y, first + lineHeight(cellFont));
    }

    void rule(const QFont &font)
    {
        const qreal height = lineHeight(font) * 0.6;
        room(height);
        if (m_painter) {
            QPen pen(Qt::black, std::max(1.0, m_printer.resolution() / 200.0), Qt::DashLine);
            m_painter->setPen(pen);
            m_painter->drawLine(QPointF(0, m_y + height / 2), QPointF(m_width, m_y + height / 2));
        }
        m_y += height;
    }

    // Keeps a block of this height on one sheet of A4.
    void room(qreal height)
    {
        if (m_paged && m_painter && m_y > 0 && m_y + height > m_height) {
            m_printer.newPage();
            m_y = 0;
        }
    }

private:
    void cellsAt(qreal y, const QFont &font, const QList<Cell> &cells)
    {
        if (!m_painter)
            return;
        const qreal height = lineHeight(font);
        m_painter->setFont(font);
        for (const Cell &cell : cells)
            m_painter->drawText(QRectF(cell.x, y, cell.width, height),
                                int(cell.align | Qt::AlignVCenter | Qt::TextSingleLine), cell.text);
    }

    QPrinter &m_printer;
    QPainter *m_painter;
    bool m_paged;
    qreal m_width = 0;
    qreal m_height = 0;
    qreal m_y = 0;
};

// The figures of the lines, in columns at the right.
struct Figures
{
    QStringList headers;
    QList<QStringList> rows; // one per receipt line
    QList<qreal> widths;     // each column's, its gap included
    QFont font;
    bool stacked = false; // too narrow even in the smallest type: a line for each figure

    qreal total() const
    {
        qreal sum = 0;
        for (const qreal w : widths)
            sum += w;
        return sum;
    }
};

Figures figuresOf(const PrintedReceipt &receipt, const Sheet &sheet, qreal bodyPt)
{
    Figures figures;
    if (receipt.kind == PrintedReceipt::Sale)
        figures.headers = {QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("折率"),
                           QStringLiteral("金额")};
    else
        figures.headers = {QStringLiteral("数量"), QStringLiteral("退款")};
    for (const PrintedLine &line : receipt.lines) {
        if (receipt.kind == PrintedReceipt::Sale)
            figures.rows << QStringList{QString::number(line.quantity),
                                        line.unitPrice.toMoneyText(), line.rate,
                                        line.amount.toMoneyText()};
        else
            figures.rows << QStringList{QString::number(line.quantity), line.amount.toMoneyText()};
    }
    for (qreal points = bodyPt; points >= SmallestPt; points -= 0.5) {
        figures.font = sized(points);
        const qreal gap = sheet.advance(figures.font, QStringLiteral("  "));
        figures.widths.clear();
        for (qsizetype column = 0; column < figures.headers.size(); ++column) {
            qreal widest = sheet.advance(figures.font, figures.headers[column]);
            for (const QStringList &row : figures.rows)
                widest = std::max(widest, sheet.advance(figures.font, row[column]));
            figures.widths << widest + gap;
        }
        if (figures.total() <= sheet.width())
            return figures;
    }
    // Each figure on a line of its own has the width to itself.
    figures.font = sized(bodyPt);
    figures.stacked = true;
    return figures;
}

// The cells of one row of figures, at the right edge of the sheet.
QList<Sheet::Cell> figureCells(const Figures &figures, const QStringList &row, qreal width)
{
    QList<Sheet::Cell> cells;
    qreal x = width - figures.total();
    for (qsizetype column = 0; column < row.size(); ++column) {
        cells << Sheet::Cell{x, figures.widths[column], Qt::AlignRight, row[column]};
        x += figures.widths[column];
    }
    return cells;
}

void drawLines(Sheet &sheet, const PrintedReceipt &receipt, const PaperFormat &format)
{
    const Figures figures = figuresOf(receipt, sheet, format.bodyPt);
    const QFont body = sized(format.bodyPt);
    const QFont bold = sized(format.bodyPt, true);
    const QString bookHeader = QStringLiteral("书名");

    if (figures.stacked) {
        sheet.cells(bold, {{0, sheet.width(), Qt::AlignLeft, bookHeader}});
        for (qsizetype i = 0; i < receipt.lines.size(); ++i) {
            sheet.text(receipt.lines[i].book, body, Qt::AlignLeft);
            for (qsizetype column = 0; column < figures.headers.size(); ++column)
                sheet.pair(figures.headers[column], figures.rows[i][column], figures.font);
        }
        return;
    }

    const qreal titleWidth = sheet.width() - figures.total();
    const bool sharesRow = titleWidth >= sheet.width() * TitleShare;
    QList<Sheet::Cell> header = figureCells(figures, figures.headers, sheet.width());
    if (sheet.advance(bold, bookHeader) <= titleWidth)
        header.prepend({0, titleWidth, Qt::AlignLeft, bookHeader});
    else
        sheet.cells(bold, {{0, sheet.width(), Qt::AlignLeft, bookHeader}});
    QFont boldFigures = figures.font;
    boldFigures.setBold(true);
    sheet.cells(boldFigures, header);

    for (qsizetype i = 0; i < receipt.lines.size(); ++i) {
        const QList<Sheet::Cell> row = figureCells(figures, figures.rows[i], sheet.width());
        if (!sharesRow) {
            sheet.text(receipt.lines[i].book, body, Qt::AlignLeft);
            sheet.cells(figures.font, row);
            continue;
        }
        const qreal titleRoom = titleWidth - sheet.advance(body, QStringLiteral(" "));
        sheet.beside(body, wrapped(receipt.lines[i].book, body, sheet.device(), titleRoom),
                     titleRoom, figures.font, row);
    }
}

QString kindTitle(const PrintedReceipt &receipt)
{
    if (receipt.kind == PrintedReceipt::Sale)
        return QStringLiteral("销售小票");
    return receipt.isVoid ? QStringLiteral("作废单") : QStringLiteral("退货单");
}

void drawReceipt(Sheet &sheet, const PrintedReceipt &receipt, const PaperFormat &format)
{
    const QFont body = sized(format.bodyPt);
    const QFont bold = sized(format.bodyPt, true);
    const QFont heading = sized(format.headingPt, true);
    const bool sale = receipt.kind == PrintedReceipt::Sale;
    const bool offline = sale && !receipt.offlineIdentity.isEmpty();

    if (!receipt.shopName.isEmpty())
        sheet.text(receipt.shopName, heading, Qt::AlignHCenter);
    if (!receipt.shopAddress.isEmpty())
        sheet.text(QStringLiteral("地址: ") + receipt.shopAddress, body, Qt::AlignHCenter);
    if (!receipt.shopPhone.isEmpty())
        sheet.text(QStringLiteral("电话: ") + receipt.shopPhone, body, Qt::AlignHCenter);
    sheet.text(kindTitle(receipt), bold, Qt::AlignHCenter);
    if (offline) {
        sheet.text(OfflineReceiptText(), bold, Qt::AlignHCenter);
        sheet.pair(QStringLiteral("交易标识:"), OfflineReceiptTag(receipt.offlineIdentity), body);
    }
    sheet.rule(body);

    sheet.pair(offline ? QStringLiteral("本地小票号:")
               : sale  ? QStringLiteral("小票号:")
                       : QStringLiteral("退货号:"),
               receipt.number, body);
    if (!sale && !receipt.saleNumber.isEmpty())
        sheet.pair(QStringLiteral("原小票:"), receipt.saleNumber, body);
    sheet.pair(QStringLiteral("时间:"), receipt.time.toString(u"yyyy-MM-dd HH:mm:ss"), body);
    sheet.pair(QStringLiteral("收银员:"), receipt.clerk, body);
    sheet.pair(QStringLiteral("会员:"), receipt.member, body);
    if (!receipt.level.isEmpty())
        sheet.pair(QStringLiteral("会员类型:"), receipt.level, body);
    sheet.rule(body);

    drawLines(sheet, receipt, format);
    sheet.rule(body);

    sheet.pair(sale ? QStringLiteral("合计:") : QStringLiteral("退款合计:"),
               receipt.total.toMoneyText(), bold);
    if (!receipt.payment.isEmpty())
        sheet.pair(sale ? QStringLiteral("付款方式:") : QStringLiteral("退款方式:"),
                   receipt.payment, body);
    if (receipt.given)
        sheet.pair(QStringLiteral("实收:"), receipt.given->toMoneyText(), body);
    if (receipt.change)
        sheet.pair(QStringLiteral("找零:"), receipt.change->toMoneyText(), bold);
    if (!receipt.reason.isEmpty())
        sheet.pair(QStringLiteral("原因:"), receipt.reason, body, Qt::AlignLeft);
    if (!receipt.thanks.isEmpty()) {
        sheet.rule(body);
        sheet.text(receipt.thanks, body, Qt::AlignHCenter);
    }
}

QPageLayout layoutOf(const PaperFormat &format, qreal heightMm)
{
    const QPageSize size =
        format.roll ? QPageSize(QSizeF(format.widthMm, heightMm), QPageSize::Millimeter,
                                QStringLiteral("%1 mm").arg(format.widthMm), QPageSize::ExactMatch)
                    : QPageSize(QPageSize::A4);
    return QPageLayout(size, QPageLayout::Portrait,
                       QMarginsF(format.sideMm, format.topMm, format.sideMm, format.bottomMm),
                       QPageLayout::Millimeter);
}

} // namespace

QString OfflineReceiptText()
{
    return QStringLiteral("离线销售,待上传服务器");
}

QString OfflineReceiptTag(const QString &identity)
{
    return identity.trimmed().left(8);
}

QString PaperKey(ReceiptPaper paper)
{
    switch (paper) {
    case ReceiptPaper::Roll58:
        return QStringLiteral("58");
    case ReceiptPaper::Roll80:
        return QStringLiteral("80");
    case ReceiptPaper::A4:
        break;
    }
    return QStringLiteral("A4");
}

std::optional<ReceiptPaper> PaperFromKey(const QString &key)
{
    for (const ReceiptPaper paper :
         {ReceiptPaper::Roll58, ReceiptPaper::Roll80, ReceiptPaper::A4}) {
        if (key.trimmed().compare(PaperKey(paper), Qt::CaseInsensitive) == 0)
            return paper;
    }
    return std::nullopt;
}

bool PaintReceipt(QPrinter &printer, const PrintedReceipt &receipt, ReceiptPaper paper)
{
    const PaperFormat format = formatOf(paper);
    printer.setFullPage(false);
    printer.setDocName(QStringLiteral("%1 %2").arg(kindTitle(receipt), receipt.number));
    if (format.roll) {
        // Measured on a page long enough for any receipt, then cut to its length.
        printer.setPageLayout(layoutOf(format, 5000));
        Sheet measured(printer, nullptr, false);
        drawReceipt(measured, receipt, format);
        const qreal heightMm =
            measured.used() * 25.4 / printer.resolution() + format.topMm + format.bottomMm + 1;
        printer.setPageLayout(layoutOf(format, heightMm));
    } else {
        printer.setPageLayout(layoutOf(format, 0));
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    Sheet sheet(printer, &painter, !format.roll);
    drawReceipt(sheet, receipt, format);
    return painter.end();
}
