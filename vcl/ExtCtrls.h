#pragma once
// The paint box, the shape and the panel.

#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/Surface.h"

#include <QWidget>

// A surface for the program to draw on through its Canvas. It draws nothing
// by itself: a pixel that nothing has drawn on shows what lies beneath (the
// form's colour). The drawing stays until the program has the form refreshed.
class TPaintBox : public TGraphicControl {
    Q_OBJECT

public:
    explicit TPaintBox(TComponent* owner);

    // Drawing goes into the surface at once; the window shows it at its next
    // repaint, which the first drawing call after a repaint asks for (see
    // Surface.h).
    TCanvas* Canvas() { return &canvas_; }

    std::vector<TEventSlot> PublishedEvents() override;
    void Paint(QPainter& painter, const QRect& area) override { surface_.Paint(painter, area); }
    // Once every pixel has been drawn on, until the next blanking.
    bool Opaque() const override { return surface_.Covered(); }
    void WindowRefreshed() override { surface_.Blank(); }

protected:
    void BoundsChanged(const QRect& oldBounds) override;

private:
    TSurface surface_;
    TCanvas canvas_;
};

// A rectangle or an ellipse filling the control's area, filled with its
// brush and outlined in its pen's colour one pixel wide, redrawn from its
// settings whenever its area is repainted. The ellipse is inscribed in the
// whole area, its outline a closed ring at any size. Changing a setting only
// marks the area; nothing is drawn when the width or the height is 0 or less.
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
