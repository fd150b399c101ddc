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
