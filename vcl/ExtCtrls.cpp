#include "vcl/ExtCtrls.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The classes of this unit that form descriptions may create.
const TPublishedControl<TPaintBox> publishedPaintBox;
const TPublishedControl<TShape> publishedShape;
const TPublishedControl<TPanel> publishedPanel;

// --- TPaintBox -------------------------------------------------------------

namespace {

// Copies count pixels into a window's picture. The window system reads the
// picture next, as often as not from another processor: stores that bypass
// this processor's cache spare it fetching every line of the picture it
// writes to from there first.
inline void CopyToPicture(QRgb* to, const QRgb* from, int count) {
#if defined(__SSE2__)
    for (int i = 0; i < count; ++i) {
        _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(from[i]));
    }
#else
    std::memcpy(to, from, std::size_t(count) * sizeof(QRgb));
#endif
}

// Makes the copies above visible before anything that follows.
inline void PictureCopied() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

} // namespace

TPaintBox::TPaintBox(TComponent* owner)
    : TGraphicControl(owner), canvas_(&surface_, [this] { SurfaceChanged(); }) {
    SetBounds(0, 0, 100, 100);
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
        canvas_.SurfaceReset();
        pictureHoldsSurface_ = false;
    }
    TGraphicControl::BoundsChanged(oldBounds);
}

void TPaintBox::SurfaceChanged() {
    // Thousands of small drawings may follow each other: the canvas gathers
    // their bounds, which are handed to the window once, when it repaints.
    // Only the first one asks the form for that repaint.
    if (flushRequested_) {
        return;
    }
    if (Parent() && Visible() && Parent()->RequestRepaintFlush(this)) {
        flushRequested_ = true;
    } else {
        // No shown window: its first paint shows the whole surface anyway.
        canvas_.TakeChangedArea();
    }
}

void TPaintBox::FlushRepaint() {
    flushRequested_ = false;
    const QRect changed = canvas_.TakeChangedArea();
    if (!changed.isEmpty() && Parent() && Visible()) {
        Parent()->Handle()->update(changed.translated(Left(), Top()));
    }
}

void TPaintBox::WindowRefreshed() {
    surface_.fill(Qt::transparent);
    canvas_.SurfaceReset();
    canvas_.TakeChangedArea();
}

TPaintBox::PictureTarget TPaintBox::PictureTargetOf(QPainter& painter, const QRect& area) const {
    // Only a paint of the whole box that nothing else paints on, in opaque
    // pixels copied as they are into a plain image, one pixel for one.
    const QRect box(0, 0, Width(), Height());
    if (area != box || !canvas_.Covered() || !Parent() || Parent()->OverlapsOtherControl(this) ||
        painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return {};
    }
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || engine->type() != QPaintEngine::Raster ||
        device->devType() != QInternal::Image) {
        return {};
    }
    const auto* picture = static_cast<const QImage*>(device);
    const QImage::Format format = picture->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        return {};
    }
    if (picture->devicePixelRatio() != 1.0 ||
        painter.deviceTransform().type() > QTransform::TxTranslate) {
        return {};
    }
    const QPointF shift(painter.deviceTransform().dx(), painter.deviceTransform().dy());
    const QPoint offset = shift.toPoint();
    if (QPointF(offset) != shift) {
        return {};
    }
    // The whole box lies in the picture and in what this paint may change.
    const QRect placed = box.translated(offset);
    const QRegion clip = engine->systemClip();
    if (!picture->rect().contains(placed) ||
        (!clip.isEmpty() && !QRegion(placed).subtracted(clip).isEmpty())) {
        return {};
    }
    // The paint engine writes these very pixels; constBits does not detach.
    return {const_cast<uchar*>(picture->constBits()), picture->bytesPerLine(), picture->size(),
            offset};
}

void TPaintBox::Paint(QPainter& painter, const QRect& area) {
    const bool listed = canvas_.TakeDrawnRects(drawnRects_);
    const PictureTarget target = PictureTargetOf(painter, area);
    // The picture already holds the rest of the surface: the rectangles
    // drawn since the last paint are copied into it, and nothing else.
    if (pictureHoldsSurface_ && listed && target.bits && target == lastTarget_) {
        for (const QRect& rect : drawnRects_) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                const auto* from = reinterpret_cast<const QRgb*>(surface_.constScanLine(y));
                auto* to =
                    reinterpret_cast<QRgb*>(target.bits + (y + target.offset.y()) * target.stride);
                CopyToPicture(to + rect.left() + target.offset.x(), from + rect.left(),
                              rect.width());
            }
        }
        PictureCopied();
        return;
    }
    // A surface drawn all over has no transparent pixel left: seen as an
    // image without alpha (the same pixels, not a copy) it is copied as it
    // is, without blending it with what lies beneath, which its form then
    // does not paint.
    if (canvas_.Covered()) {
        const QImage opaque(surface_.constBits(), surface_.width(), surface_.height(),
                            surface_.bytesPerLine(), QImage::Format_RGB32);
        painter.drawImage(area.topLeft(), opaque, area);
    } else {
        painter.drawImage(area.topLeft(), surface_, area);
    }
    pictureHoldsSurface_ = target.bits != nullptr;
    lastTarget_ = target;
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
