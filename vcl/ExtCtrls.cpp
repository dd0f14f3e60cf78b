#include "vcl/ExtCtrls.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

// The classes of this unit that form descriptions may create.
const TPublishedControl<TPaintBox> publishedPaintBox;
const TPublishedControl<TShape> publishedShape;
const TPublishedControl<TPanel> publishedPanel;

// --- TPaintBox -------------------------------------------------------------

TPaintBox::TPaintBox(TComponent* owner)
    : TGraphicControl(owner), surface_(this), canvas_(&surface_) {
    SetBounds(0, 0, 100, 100);
}

std::vector<TEventSlot> TPaintBox::PublishedEvents() {
    return {{"OnMouseDown", nullptr, &onMouseDown_}};
}

void TPaintBox::BoundsChanged(const QRect& oldBounds) {
    surface_.Resize(QSize(Width(), Height()));
    TGraphicControl::BoundsChanged(oldBounds);
}

// --- TShape ----------------------------------------------------------------

TShape::TShape(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 100, 100);
    brush_.OnChange = [this] { Invalidate(); };
    pen_.OnChange = [this] { Invalidate(); };
}

void TShape::SetShape(TShapeType shape) {
    if (shape == shape_) {
        return;
    }
    shape_ = shape;
    Invalidate();
}

std::vector<TEventSlot> TShape::PublishedEvents() {
    return {{"OnMouseDown", nullptr, &onMouseDown_}};
}

void TShape::Paint(QPainter& painter, const QRect&) {
    const QRect figure(0, 0, Width(), Height());
    if (figure.width() <= 0 || figure.height() <= 0) {
        return;
    }
    const QColor penColor = ColorToQColor(pen_.Color());
    if (figure.width() <= 2 || figure.height() <= 2) {
        // Too thin for an inside: every pixel lies on the outline.
        painter.fillRect(figure, penColor);
        return;
    }
    // A figure of w-1 by h-1 outlined with a one-pixel pen covers exactly
    // w by h pixels.
    const QRect outline = figure.adjusted(0, 0, -1, -1);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(penColor, 1));
    painter.setBrush(QBrush(ColorToQColor(brush_.Color())));
    if (shape_ == stEllipse) {
        painter.drawEllipse(outline);
    } else {
        painter.drawRect(outline);
    }
}

// --- TPanel ----------------------------------------------------------------

TPanel::TPanel(TComponent* owner) : QWidget(nullptr), TWinControl(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetAcceptsFocus(false);
    SetBounds(0, 0, 100, 30);
}

void TPanel::FontChanged() {
    TWinControl::FontChanged();
    update();
}

void TPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Nothing of the panel's own goes beneath a control that paints every
    // pixel of its area itself.
    painter.save();
    painter.setClipRegion(UncoveredByControls(event->region()));
    painter.fillRect(event->rect(), ColorToQColor(Color()));
    // The raised bevel: lit edges top and left, shaded edges bottom and right.
    const QRect area = rect();
    const QColor light = ColorToQColor(clBtnHighlight);
    const QColor dark = ColorToQColor(clBtnShadow);
    painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), light);
    painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), light);
    painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), dark);
    painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), dark);
    const QRect inside = area.adjusted(1, 1, -1, -1);
    if (!Caption().isEmpty() && inside.isValid()) {
        painter.setFont(Font()->ToQFont());
        painter.setPen(ColorToQColor(Font()->Color()));
        painter.drawText(inside, Qt::AlignCenter | Qt::TextSingleLine, Caption());
    }
    painter.restore();
    PaintControls(painter, event->rect());
}

// Presses on a panel stay with it (and its graphic controls); they never go
// on to what lies beneath.
void TPanel::mousePressEvent(QMouseEvent* event) {
    RouteMouseDown(event, false);
    event->accept();
}

void TPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    RouteMouseDown(event, true);
    event->accept();
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    RouteMouseUp(event);
    event->accept();
}
