#include "vcl/ExtCtrls.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

// --- TPaintBox -------------------------------------------------------------

TPaintBox::TPaintBox(TComponent* owner)
    : TGraphicControl(owner),
      canvas_(&surface_, [this](const QRect& area) { SurfaceChanged(area); }) {
    SetBounds(0, 0, 105, 105);
}

std::vector<TEventSlot> TPaintBox::PublishedEvents() {
    return {{"OnMouseDown", nullptr, &onMouseDown_}};
}

void TPaintBox::BoundsChanged(const QRect& oldBounds) {
    const QSize size(std::max(0, Width()), std::max(0, Height()));
    if (size != surface_.size()) {
        QImage resized(size, QImage::Format_ARGB32_Premultiplied);
        resized.fill(Qt::transparent);
        if (!surface_.isNull() && !resized.isNull()) {
            QPainter painter(&resized);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, surface_);
        }
        // The canvas keeps pointing at surface_, which takes the new image.
        surface_ = resized;
        dirty_ &= surface_.rect();
    }
    TGraphicControl::BoundsChanged(oldBounds);
}

void TPaintBox::SurfaceChanged(const QRect& area) {
    // Thousands of small drawings may follow each other: their bounds are
    // gathered here and handed to the window once, when it repaints. Only
    // the first one asks the form for that repaint.
    dirty_ |= area;
    if (flushRequested_)
        return;
    if (Parent() && Visible() && Parent()->RequestRepaintFlush(this)) {
        flushRequested_ = true;
    } else {
        // No shown window: its first paint shows the whole surface anyway.
        dirty_ = QRect();
    }
}

void TPaintBox::FlushRepaint() {
    flushRequested_ = false;
    if (!dirty_.isEmpty() && Parent() && Visible())
        Parent()->Handle()->update(dirty_.translated(Left(), Top()));
    dirty_ = QRect();
}

void TPaintBox::WindowRefreshed() {
    surface_.fill(Qt::transparent);
    dirty_ = QRect();
}

void TPaintBox::Paint(QPainter& painter, const QRect& area) {
    painter.drawImage(area.topLeft(), surface_, area);
}

// --- TShape ----------------------------------------------------------------

TShape::TShape(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 65);
    brush_.OnChange = [this] { Invalidate(); };
    pen_.OnChange = [this] { Invalidate(); };
}

void TShape::SetShape(TShapeType shape) {
    if (shape == shape_)
        return;
    shape_ = shape;
    Invalidate();
}

std::vector<TEventSlot> TShape::PublishedEvents() {
    return {{"OnMouseDown", nullptr, &onMouseDown_}};
}

void TShape::Paint(QPainter& painter, const QRect&) {
    QRect figure(0, 0, Width(), Height());
    if (figure.width() <= 0 || figure.height() <= 0)
        return;
    if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
        const int side = std::min(figure.width(), figure.height());
        figure = QRect((figure.width() - side) / 2, (figure.height() - side) / 2, side, side);
    }
    const bool drawPen = pen_.Style() != psClear;
    const bool drawBrush = brush_.Style() != bsClear;
    const QColor penColor = ColorToQColor(pen_.Color());
    const QColor brushColor = ColorToQColor(brush_.Color());
    painter.setRenderHint(QPainter::Antialiasing, false);

    const int penWidth = std::max(1, pen_.Width());
    if (figure.width() <= 2 * penWidth || figure.height() <= 2 * penWidth) {
        // Too thin for an inside: every pixel lies on the outline.
        if (drawPen || drawBrush)
            painter.fillRect(figure, drawPen ? penColor : brushColor);
        return;
    }
    // The outline lies inside the figure's area: a rectangle of w-1 by h-1
    // with a one-pixel pen covers exactly w by h pixels.
    const QRect outline =
        figure.adjusted(penWidth / 2, penWidth / 2, -(penWidth + 1) / 2, -(penWidth + 1) / 2);
    painter.setPen(drawPen ? QPen(penColor, penWidth) : QPen(Qt::NoPen));
    painter.setBrush(drawBrush ? QBrush(brushColor) : QBrush(Qt::NoBrush));
    switch (shape_) {
    case stEllipse:
    case stCircle:
        painter.drawEllipse(outline);
        break;
    case stRoundRect:
    case stRoundSquare: {
        const qreal radius = std::min(figure.width(), figure.height()) / 8.0;
        painter.drawRoundedRect(outline, radius, radius);
        break;
    }
    case stRectangle:
    case stSquare:
        painter.drawRect(outline);
        break;
    }
}

// --- TPanel ----------------------------------------------------------------

namespace {

// One bevel: lit edges top and left, shaded edges bottom and right for a
// raised one, the other way round for a lowered one. Shrinks area by width.
void DrawBevel(QPainter& painter, QRect& area, TBevelCut cut, int width) {
    if (cut == bvNone)
        return;
    const QColor light = ColorToQColor(clBtnHighlight);
    const QColor dark = ColorToQColor(clBtnShadow);
    const QColor topLeft = cut == bvRaised ? light : dark;
    const QColor bottomRight = cut == bvRaised ? dark : light;
    for (int ring = 0; ring < width && area.isValid(); ++ring) {
        if (cut != bvSpace) {
            painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), topLeft);
            painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), topLeft);
            painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), bottomRight);
            painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), bottomRight);
        }
        area.adjust(1, 1, -1, -1);
    }
}

} // namespace

TPanel::TPanel(TComponent* owner) : QWidget(nullptr), TWinControl(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetAcceptsFocus(false);
    InitColor(clBtnFace);
    SetBounds(0, 0, 185, 41);
}

TPanel::~TPanel() {
    DestroyControls();
}

void TPanel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    update();
}

void TPanel::SetBevelOuter(TBevelCut cut) {
    bevelOuter_ = cut;
    update();
}

void TPanel::SetBevelInner(TBevelCut cut) {
    bevelInner_ = cut;
    update();
}

void TPanel::SetBevelWidth(int width) {
    bevelWidth_ = width;
    update();
}

void TPanel::SetBorderWidth(int width) {
    borderWidth_ = width;
    update();
}

void TPanel::FontChanged() {
    TWinControl::FontChanged();
    update();
}

void TPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), ColorToQColor(Color()));
    QRect inside = rect();
    DrawBevel(painter, inside, bevelOuter_, bevelWidth_);
    inside.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    DrawBevel(painter, inside, bevelInner_, bevelWidth_);
    if (!Caption().isEmpty() && inside.isValid()) {
        const Qt::Alignment horizontal = alignment_ == taLeftJustify    ? Qt::AlignLeft
                                         : alignment_ == taRightJustify ? Qt::AlignRight
                                                                        : Qt::AlignHCenter;
        painter.setFont(Font()->ToQFont());
        painter.setPen(ColorToQColor(Font()->Color()));
        painter.drawText(inside, horizontal | Qt::AlignVCenter | Qt::TextSingleLine, Caption());
    }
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
