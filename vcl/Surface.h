#pragma once
// A graphic control's surface, and how what is drawn on it reaches the
// screen. The repaint protocol, in full:
//
// 1. Drawing. A canvas writes opaque pixels straight into the surface, its
//    pixel target (Bits, Stride), announcing each rectangle with Drawing just
//    before. The surface counts down the pixels never drawn on since it was
//    blanked (Covered: it then hides whatever lies beneath it), widens its
//    damaged area to the rectangle and lists the rectangle while listing
//    pays: while the listed pixels add up to at most half the surface's, and
//    there are not too many rectangles.
// 2. Asking. The first drawing after a flush asks the window the control is
//    shown in for one repaint, with a low-priority update request; while no
//    shown window holds the control the damage is dropped instead, since the
//    window's first paint shows the whole surface anyway. Thousands of
//    drawings between two repaints thus make one.
// 3. Flushing. The surface watches that window's events. When the update
//    request comes, before Qt repaints, it marks its damaged area on the
//    control's parent (which Qt would not have done for an area outside the
//    window, dropping every later drawing's chance to be shown).
// 4. Painting. The control's paint hands its painter to Paint. While the
//    window's picture still holds the whole surface as the last paint left
//    it, at the same place, and the rectangles drawn since were listed, only
//    those are copied into the picture. Otherwise the part asked for is drawn
//    in full, as an image without alpha once the surface is covered.
// 5. Losing the picture. When the window is shown, hidden, resized or given a
//    new native window or platform surface, its picture may be made anew:
//    the surface counts on no pixel of it until a full paint again.
// 6. Blanking. Blank (the program had the window refreshed) and Resize clear
//    or replace the pixels; the damage goes with them, and counting starts
//    afresh.

#include "vcl/Graphics.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <memory>
#include <vector>

class QObject;
class QPainter;
class QWidget;
class TGraphicControl;

class TSurface final : public TPixelTarget {
public:
    // The surface of control, empty until Resize.
    explicit TSurface(TGraphicControl* control);
    ~TSurface();
    TSurface(const TSurface&) = delete;
    TSurface& operator=(const TSurface&) = delete;

    // --- For the canvas (TPixelTarget) -----------------------------------
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Null while empty.
    uchar* Bits() override { return bits_; }
    qsizetype Stride() const override { return stride_; }
    void Drawing(int x1, int y1, int x2, int y2) override;

    // --- For the control --------------------------------------------------
    // Whether every pixel has been drawn on since the surface was last
    // blanked or replaced.
    bool Covered() const { return blankPixels_ == 0; }
    // Takes a new size (negative sides count as 0), keeping the pixels that
    // still fit; those beyond are blank.
    void Resize(QSize size);
    // Makes every pixel blank (transparent).
    void Blank();
    // Draws the part area (control coordinates) of the surface; the painter's
    // origin is the control's top-left corner and it is clipped to area.
    void Paint(QPainter& painter, const QRect& area);

    // What has been drawn; transparent where nothing has.
    const QImage& Image() const { return image_; }

private:
    // Where a paint's pixels for the whole surface go when the surface may
    // write them itself: a plain 32-bit picture, the surface at offset in it.
    struct PictureTarget {
        uchar* bits = nullptr;
        qsizetype stride = 0;
        QSize size;
        QPoint offset;
        bool operator==(const PictureTarget&) const = default;
    };
    class WindowWatch;

    void Reset();
    void CountDrawn(int x1, int y1, int x2, int y2);
    void ListDrawn(int x1, int y1, int x2, int y2);
    void RequestRepaint();
    void Flush();
    void PictureLost() { pictureHoldsSurface_ = false; }
    void Watch(QWidget* window);
    QRect TakeDamage();
    PictureTarget PictureTargetOf(QPainter& painter, const QRect& area) const;

    TGraphicControl* control_;
    QImage image_;
    // The image as Reset found it.
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    int width_ = 0;
    int height_ = 0;
    // Undrawn pixels. Counted down by each drawing until none is left; no
    // drawing looks at them after that.
    qsizetype blankPixels_ = 0;
    // The damaged area since the last flush, x1..x2-1 by y1..y2-1; empty
    // while x1 >= x2.
    int damageX1_ = 0;
    int damageY1_ = 0;
    int damageX2_ = 0;
    int damageY2_ = 0;
    // The rectangles drawn since the last paint, while listing them pays.
    std::vector<QRect> drawnRects_;
    qsizetype drawnPixels_ = 0;
    bool drawnListGivenUp_ = true;
    // The list being copied by a paint; its storage is kept for the next.
    std::vector<QRect> copiedRects_;
    bool repaintRequested_ = false;
    // While true the window's picture under the whole surface holds it as it
    // was at the last paint, at lastTarget_.
    bool pictureHoldsSurface_ = false;
    PictureTarget lastTarget_;
    // The window whose events are watched.
    std::unique_ptr<QObject> watch_;
    QPointer<QWidget> watched_;
};

inline void TSurface::ListDrawn(int x1, int y1, int x2, int y2) {
    if (drawnListGivenUp_) {
        return;
    }
    constexpr std::size_t kMostRects = 16384;
    drawnPixels_ += qsizetype(x2 - x1) * (y2 - y1);
    if (drawnRects_.size() >= kMostRects || drawnPixels_ > qsizetype(width_) * height_ / 2) {
        drawnRects_.clear();
        drawnListGivenUp_ = true;
        return;
    }
    drawnRects_.emplace_back(x1, y1, x2 - x1, y2 - y1);
}

inline void TSurface::Drawing(int x1, int y1, int x2, int y2) {
    if (blankPixels_ > 0) {
        CountDrawn(x1, y1, x2, y2);
    }
    ListDrawn(x1, y1, x2, y2);
    if (damageX1_ < damageX2_) {
        damageX1_ = std::min(damageX1_, x1);
        damageY1_ = std::min(damageY1_, y1);
        damageX2_ = std::max(damageX2_, x2);
        damageY2_ = std::max(damageY2_, y2);
        return;
    }
    damageX1_ = x1;
    damageY1_ = y1;
    damageX2_ = x2;
    damageY2_ = y2;
    RequestRepaint();
}
