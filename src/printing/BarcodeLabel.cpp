/*
 * Turns 13-digit codes into EAN-13 symbols with zint and draws them on labels under two lines of
 * text. encode is the single gate: CheckLabelCode and PaintBarcodeLabel both go through it, so a
 * code that passes the check is judged by the same rules when drawn. Preview and printing check
 * the whole list before the first page, and the preview's callback then draws through
 * PrintBarcodeLabels, one label to a page.
 */
#include "BarcodeLabel.h"

#include "Desktop.h"
#include "Messages.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>

#include <zint.h>

#include <QRegularExpression>

#include <memory>

namespace {

// ZBarcode_Delete frees the symbol together with its vector, so a Symbol must outlive any drawing
// from that vector.
struct SymbolDeleter
{
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Draws the symbol's bars and digits into rect, as large as fits, centred.
void paintSymbol(QPainter &painter, const QRectF &rect, const zint_vector &vector)
{
    // The smaller ratio keeps the proportions and fits both ways. A 200 × 100 vector in a 460 ×
    // 200 rect has ratios 2.3 and 2; at 2 it covers 400 × 200, with 30 left free on each side.
    const double scale = qMin(rect.width() / vector.width, rect.height() / vector.height);
    const QPointF origin(rect.center().x() - vector.width * scale / 2,
                         rect.center().y() - vector.height * scale / 2);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const zint_vector_rect *bar = vector.rectangles; bar; bar = bar->next) {
        // Colour 8 is white: the space the symbol leaves clear around it.
        if (bar->colour == 8)
            continue;
        painter.drawRect(QRectF(origin.x() + bar->x * scale, origin.y() + bar->y * scale,
                                bar->width * scale, bar->height * scale));
    }
    painter.setPen(Qt::black);
    for (const zint_vector_string *text = vector.strings; text; text = text->next) {
        QFont font = painter.font();
        // Qt does not accept a pixel size of 0, which a very small scale would round to.
        font.setPixelSize(qMax(1, qRound(text->fsize * scale)));
        painter.setFont(font);
        const QString digits =
            QString::fromUtf8(reinterpret_cast<const char *>(text->text), text->length);
        const double width = QFontMetricsF(font, painter.device()).horizontalAdvance(digits);
        // Stands as it is for text that starts at x; halign 0 centres the text on x and 2 makes it
        // end there.
        double x = origin.x() + text->x * scale;
        if (text->halign == 0)
            x -= width / 2;
        else if (text->halign == 2)
            x -= width;
        // The string's y is its baseline.
        painter.drawText(QPointF(x, origin.y() + text->y * scale), digits);
    }
    painter.restore();
}

// The code's EAN-13 symbol, or null with the reason.
Symbol encode(const QString &code, QString *error)
{
    static const QRegularExpression thirteenDigits(QStringLiteral("^[0-9]{13}$"));
    // BARCODE_EANX also takes shorter codes, so the length is settled before zint sees the text.
    if (!thirteenDigits.match(code).hasMatch()) {
        *error = QStringLiteral("条码“%1”不是 13 位数字的 EAN-13 条码,无法打印").arg(code);
        return nullptr;
    }
    Symbol symbol(ZBarcode_Create());
    if (!symbol) {
        *error = QStringLiteral("无法生成条码 %1(内存不足)").arg(code);
        return nullptr;
    }
    symbol->symbology = BARCODE_EANX;
    // The clear space a reader needs beside the bars is part of the symbol.
    symbol->output_options |= BARCODE_QUIET_ZONES;
    const QByteArray digits = code.toLatin1();
    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char *>(digits.constData()),
        int(digits.size()), 0);
    // Statuses below ZINT_ERROR are warnings and still leave a usable symbol. The check digit
    // makes the weighted sum a multiple of 10: for 123456789012 the sum is 26 + 3 × 22 = 92, so
    // 1234567890128 is right and any other last digit is not.
    if (status >= ZINT_ERROR || !symbol->vector) {
        // zint's reason is in English; the check digit is what goes wrong in a shop.
        *error = QStringLiteral("条码 %1 的校验位不正确,无法打印(%2)")
                     .arg(code, QString::fromLatin1(symbol->errtxt));
        return nullptr;
    }
    return symbol;
}

} // namespace

bool CheckLabelCode(const QString &code, QString *error)
{
    // The symbol is really encoded and then discarded, so the check digit is tested too, not just
    // the form of the code.
    return encode(code, error) != nullptr;
}

bool PaintBarcodeLabel(QPainter &painter, const QRectF &rect, const BarcodeLabel &label,
                       QString *error)
{
    // Encoding comes before any drawing, so a refused code leaves the painter untouched.
    const Symbol symbol = encode(label.code, error);
    if (!symbol)
        return false;

    // Millimetres of the label in the device's units.
    const double mm = rect.width() / LabelWidthMm;
    const QRectF inner = rect.adjusted(2 * mm, 1.5 * mm, -2 * mm, -1.5 * mm);
    painter.save();
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(qRound(3.2 * mm));
    painter.setFont(font);
    const QFontMetricsF titleMetrics(font, painter.device());
    QRectF line(inner.left(), inner.top(), inner.width(), titleMetrics.height());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                     titleMetrics.elidedText(label.title, Qt::ElideRight, inner.width()));
    font.setBold(false);
    font.setPixelSize(qRound(2.8 * mm));
    painter.setFont(font);
    const QFontMetricsF detailMetrics(font, painter.device());
    line = QRectF(inner.left(), line.bottom(), inner.width(), detailMetrics.height());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                     detailMetrics.elidedText(label.detail, Qt::ElideRight, inner.width()));
    // The symbol gets the height left under both text lines, less a gap of half a millimetre.
    paintSymbol(painter,
                QRectF(inner.left(), line.bottom() + 0.5 * mm, inner.width(),
                       inner.bottom() - line.bottom() - 0.5 * mm),
                *symbol->vector);
    painter.restore();
    return true;
}

bool PrintBarcodeLabels(QPagedPaintDevice *device, const QList<BarcodeLabel> &labels,
                        QString *error)
{
    // Nothing is printed unless every label can be.
    for (const BarcodeLabel &label : labels) {
        if (!CheckLabelCode(label.code, error))
            return false;
    }
    // Must come before the painter starts: the first page takes its size from the layout then, and
    // the width and height read below depend on it.
    device->setPageLayout(
        QPageLayout(QPageSize(QSizeF(LabelWidthMm, LabelHeightMm), QPageSize::Millimeter,
                              QStringLiteral("标签 50×30 mm"), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(device);
    if (!painter.isActive()) {
        *error = QStringLiteral("无法打印标签:打印机没有准备好");
        return false;
    }
    const QRectF page(0, 0, device->width(), device->height());
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // The first page is already there once the painter has begun, so three labels ask for two
        // new pages.
        if (i > 0 && !device->newPage()) {
            *error = QStringLiteral("无法打印标签:打印机没有接受新的一页");
            return false;
        }
        if (!PaintBarcodeLabel(painter, page, labels.at(i), error))
            return false;
    }
    return true;
}

bool PreviewBarcodeLabels(const QString &title, const QList<BarcodeLabel> &labels)
{
    QString error;
    for (const BarcodeLabel &label : labels) {
        if (!CheckLabelCode(label.code, &error)) {
            ShowMessage(error, Desktop::Information);
            return false;
        }
    }
    // The labels are captured by value, so the callback does not depend on the caller's list.
    const bool shown = Desktop::instance().previewPrint(title, [labels](QPagedPaintDevice *device) {
        // Every code was checked above: nothing is left to fail here.
        QString unused;
        PrintBarcodeLabels(device, labels, &unused);
    });
    if (!shown)
        ShowMessage(QStringLiteral("这台电脑不能打印,没有打开打印预览。"), Desktop::Information);
    return shown;
}
