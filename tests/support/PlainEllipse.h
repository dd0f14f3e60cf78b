#pragma once
// The pixels of an ellipse written out plainly, pixel by pixel: the
// independent reference that the tests hold the shape's ellipse to, offscreen
// and on the screen.

#include <cmath>

// Whether pixel (x, y) of a width x height area belongs to the ellipse
// inscribed in the whole area: its centre lies inside the ellipse, or it lies
// in the row or the column through the middle (two of them for an even side),
// which reach the four sides however flat or thin the ellipse is. No pixel
// centre lies exactly on the ellipse (in half pixels its equation has no
// solution in whole numbers), so the comparison needs no tolerance. False
// outside the area.
inline bool PlainInEllipse(int width, int height, int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return false;
    }
    const double a = width / 2.0;
    const double b = height / 2.0;
    const double dx = x + 0.5 - a;
    const double dy = y + 0.5 - b;
    if (std::abs(dx) <= 0.5 || std::abs(dy) <= 0.5) {
        return true;
    }
    return (dx / a) * (dx / a) + (dy / b) * (dy / b) <= 1.0;
}

enum class EllipsePixel { Outside, Outline, Fill };

// What pixel (x, y) of the area shows: nothing of the ellipse, its outline
// (a pixel of the ellipse beside one that is not, or beside the area's edge),
// or its fill.
inline EllipsePixel PlainEllipsePixel(int width, int height, int x, int y) {
    if (!PlainInEllipse(width, height, x, y)) {
        return EllipsePixel::Outside;
    }
    const bool inner =
        PlainInEllipse(width, height, x - 1, y) && PlainInEllipse(width, height, x + 1, y) &&
        PlainInEllipse(width, height, x, y - 1) && PlainInEllipse(width, height, x, y + 1);
    return inner ? EllipsePixel::Fill : EllipsePixel::Outline;
}

// The colour pixel (x, y) of the area shows: `outline`, `fill`, or what lies
// behind the ellipse.
template <typename Colour>
Colour PlainEllipseColour(int width, int height, int x, int y, Colour outline, Colour fill,
                          Colour behind) {
    switch (PlainEllipsePixel(width, height, x, y)) {
    case EllipsePixel::Outline:
        return outline;
    case EllipsePixel::Fill:
        return fill;
    case EllipsePixel::Outside:
        break;
    }
    return behind;
}
