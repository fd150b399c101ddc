#pragma once

#include <QRect>
#include <QtGlobal>

// Twips, the unit of every position and size of the program's windows: 15 to
// the pixel at normal density (Qt scales pixels for denser screens itself).
inline constexpr int TwipsPerPixel = 15;

inline int Pixels(int twips)
{
    return qRound(twips / double(TwipsPerPixel));
}

inline QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
}

// A control's place on a form in twips, as the forms are drawn; a type of its
// own, so that a rectangle in pixels cannot be passed where twips are meant.
struct TwipsPlace
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    QRect pixels() const { return TwipsRect(left, top, width, height); }
};
