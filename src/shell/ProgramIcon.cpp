/*
 * Paints the mark with plain painter calls, placing each part as a fraction of the given
 * rectangle, so the same routine serves any size. The icon is that routine run on three
 * transparent pixmaps.
 */
#include "ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

void DrawShopMark(QPainter &painter, const QRectF &cover)
{
    const qreal w = cover.width();
    const qreal h = cover.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is a forty-eighth of the width but at least 1: for the 16 pixel icon w is 11.52,
    // which gives 0.24 and so 1.
    painter.setPen(QPen(QColor(120, 92, 60), qMax(1.0, w / 48)));
    painter.setBrush(QColor(128, 40, 36));
    painter.drawRoundedRect(cover, w * 0.0625, w * 0.0625);
    painter.setBrush(QColor(245, 238, 220));
    painter.drawRect(
        QRectF(cover.right() - w * 0.104, cover.top() + h * 0.048, w * 0.083, h * 0.904));
    painter.setPen(QPen(QColor(230, 200, 120), qMax(1.0, w / 48)));
    painter.drawLine(QPointF(cover.left() + w * 0.167, cover.top() + h * 0.242),
                     QPointF(cover.right() - w * 0.27, cover.top() + h * 0.242));
    painter.drawLine(QPointF(cover.left() + w * 0.167, cover.top() + h * 0.339),
                     QPointF(cover.right() - w * 0.375, cover.top() + h * 0.339));
    painter.restore();
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const qreal width = size * 0.72;
        // Size 64 gives a cover 46.08 wide starting at 8.96, centred across.
        DrawShopMark(painter, QRectF((size - width) / 2, size * 0.04, width, size * 0.92));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
