#include "vcl/ExtCtrls.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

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

namespace {

// The ellipse inscribed in a width x height area, as whole pixels: a pixel is
// covered when its centre lies inside the ellipse, and so is every pixel of
// the row and of the column through the middle (two of each for an even
// side), which reach the four sides of the area however flat or thin the
// ellipse is. Each row covers its columns first..width-1-first; rows nearer
// the middle cover more. The outline is every covered pixel beside one that
// is not covered, or beside the area's edge: a closed ring one pixel wide
// around the fill.
void PaintEllipse(QPainter& painter, int width, int height, const QColor& penColor,
                  const QColor& brushColor) {
    // In half pixels from the middle the centre of pixel (x, y) lies at
    // (2x + 1 - width, 2y + 1 - height) and the semi-axes are width and
    // height; these products are exact in doubles for any side up to 4096,
    // and no pixel centre lies on the ellipse itself.
    const double w = width;
    const double h = height;
    auto inside = [&](int x, double dy) {
        const double dx = 2.0 * x + 1 - width;
        return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
    };
    // The first covered column of each row, found from the middle rows out.
    std::vector<int> first(static_cast<std::size_t>(height));
    const int middleColumn = (width - 1) / 2;
    int column = 0;
    for (int y = (height - 1) / 2; y >= 0; --y) {
        const double dy = 2.0 * y + 1 - height;
        if (dy < -1) {
            while (column < middleColumn && !inside(column, dy)) {
                ++column;
            }
        }
        first[static_cast<std::size_t>(y)] = column;
        first[static_cast<std::size_t>(height - 1 - y)] = column;
    }

    for (int y = 0; y < height; ++y) {
        const int left = first[static_cast<std::size_t>(y)];
        const int right = width - 1 - left;
        // The fill: what the rows above and below also cover, inside the
        // row's own ends; the first and the last row are all outline.
        int fillLeft = width;
        if (y > 0 && y < height - 1) {
            fillLeft = std::max({left + 1, first[static_cast<std::size_t>(y - 1)],
                                 first[static_cast<std::size_t>(y + 1)]});
        }
        const int fillRight = width - 1 - fillLeft;
        if (fillLeft > fillRight) {
            painter.fillRect(QRect(left, y, right - left + 1, 1), penColor);
            continue;
        }
        painter.fillRect(QRect(left, y, fillLeft - left, 1), penColor);
        painter.fillRect(QRect(fillLeft, y, fillRight - fillLeft + 1, 1), brushColor);
        painter.fillRect(QRect(fillRight + 1, y, right - fillRight, 1), penColor);
    }
}

} // namespace

void TShape::Paint(QPainter& painter, const QRect&) {
    const QRect figure(0, 0, Width(), Height());
    if (figure.width() <= 0 || figure.height() <= 0) {
        return;
    }
    const QColor penColor = ColorToQColor(pen_.Color());
    if (shape_ == stEllipse) {
        PaintEllipse(painter, figure.width(), figure.height(), penColor,
                     ColorToQColor(brush_.Color()));
        return;
    }
    if (figure.width() <= 2 || figure.height() <= 2) {
        // Too thin for an inside: every pixel lies on the outline.
        painter.fillRect(figure, penColor);
        return;
    }
    // A rectangle of w-1 by h-1 outlined with a one-pixel pen covers exactly
    // w by h pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(penColor, 1));
    painter.setBrush(QBrush(ColorToQColor(brush_.Color())));
    painter.drawRect(figure.adjusted(0, 0, -1, -1));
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
