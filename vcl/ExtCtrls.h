#pragma once
// The paint box, the shape and the panel.

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

#include <QImage>
#include <QWidget>

// A surface for the program to draw on through its Canvas. It draws nothing
// by itself: a pixel that nothing has drawn on shows what lies beneath (the
// form's colour). The drawing stays until the program has the form refreshed.
class TPaintBox : public TGraphicControl {
    Q_OBJECT

public:
    explicit TPaintBox(TComponent* owner);

    // Drawing goes into the surface at once; the window shows it at its next
    // repaint, which the first drawing call after a repaint asks for.
    TCanvas* Canvas() { return &canvas_; }

    std::vector<TEventSlot> PublishedEvents() override;
    void Paint(QPainter& painter, const QRect& area) override;
    // Once every pixel has been drawn on, until the next blanking.
    bool Opaque() const override { return canvas_.Covered(); }
    void WindowRefreshed() override;
    void WindowPictureLost() override { pictureHoldsSurface_ = false; }
    void FlushRepaint() override;

protected:
    void BoundsChanged(const QRect& oldBounds) override;

private:
    // Where a paint's pixels for the whole box go when the box may write
    // them itself: a plain 32-bit picture, the box at offset in it.
    struct PictureTarget {
        uchar* bits = nullptr;
        qsizetype stride = 0;
        QSize size;
        QPoint offset;
        bool operator==(const PictureTarget&) const = default;
    };
    PictureTarget PictureTargetOf(QPainter& painter, const QRect& area) const;
    void SurfaceChanged();

    // What has been drawn; transparent where nothing has.
    QImage surface_;
    TCanvas canvas_;
    bool flushRequested_ = false;
    // While true the window's picture under the whole box holds the surface
    // as it was at the last paint, at lastTarget_: a paint then copies only
    // the rectangles drawn since.
    bool pictureHoldsSurface_ = false;
    PictureTarget lastTarget_;
    std::vector<QRect> drawnRects_;
};

// A rectangle or an ellipse filling the control's area, filled with its
// brush and outlined in its pen's colour one pixel wide, redrawn from its
// settings whenever its area is repainted. Changing a setting only marks the
// area; nothing is drawn when the width or the height is 0 or less.
class TShape : public TGraphicControl {
    Q_OBJECT

public:
    enum TShapeType : int { stRectangle, stEllipse };
    Q_ENUM(TShapeType)

private:
    Q_PROPERTY(TShapeType Shape READ Shape WRITE SetShape)
    Q_PROPERTY(TBrush* Brush READ Brush)
    Q_PROPERTY(TPen* Pen READ Pen)

public:
    explicit TShape(TComponent* owner);

    TShapeType Shape() const { return shape_; }
    void SetShape(TShapeType shape);
    TBrush* Brush() { return &brush_; }
    TPen* Pen() { return &pen_; }

    std::vector<TEventSlot> PublishedEvents() override;
    void Paint(QPainter& painter, const QRect& area) override;

private:
    TShapeType shape_ = stRectangle;
    TBrush brush_;
    TPen pen_;
};

// The shapes by the names programs use.
using TShapeType = TShape::TShapeType;
using enum TShape::TShapeType;

// A box in its colour with a raised one-pixel bevel and a centred caption,
// holding other controls. It takes no keyboard focus.
class TPanel : public QWidget, public TWinControl {
    Q_OBJECT

public:
    explicit TPanel(TComponent* owner);

    QWidget* Handle() override { return this; }
    QObject* ComponentObject() override { return this; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    void ColorChanged() override { update(); }
    void CaptionChanged() override { update(); }
    void FontChanged() override;
};
