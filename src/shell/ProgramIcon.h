#pragma once

#include <QIcon>
#include <QRectF>

class QPainter;

// The shop's mark, a closed book, drawn into cover: on the splash and as the
// icon of every window.
void DrawShopMark(QPainter &painter, const QRectF &cover);
QIcon ProgramIcon();
