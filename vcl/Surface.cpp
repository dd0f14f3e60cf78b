#include "vcl/Surface.h"

#include "vcl/Controls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Sees the events of the window the surface is shown in: the update request
// before Qt repaints, and whatever may make the window's picture anew.
class TSurface::WindowWatch : public QObject {
public:
    explicit WindowWatch(TSurface& surface) : surface_(surface) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != surface_.watched_) {
            return false;
        }
        switch (event->type()) {
        case QEvent::UpdateRequest:
            surface_.Flush();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::WinIdChange:
        case QEvent::PlatformSurface:
            surface_.PictureLost();
            break;
        default:
            break;
        }
        return false;
    }

private:
    TSurface& surface_;
};

TSurface::TSurface(TGraphicControl* control) : control_(control) {
    Reset();
}

TSurface::~TSurface() {
    if (watched_) {
        watched_->removeEventFilter(watch_.get());
    }
}

void TSurface::Resize(QSize size) {
    size = size.expandedTo(QSize(0, 0));
    if (size == image_.size()) {
        return;
    }
    QImage resized(size, QImage::Format_ARGB32_Premultiplied);
    resized.fill(Qt::transparent);
    if (!image_.isNull() && !resized.isNull()) {
        QPainter painter(&resized);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image_);
    }
    image_ = resized;
    Reset();
    pictureHoldsSurface_ = false;
}

void TSurface::Blank() {
    image_.fill(Qt::transparent);
    Reset();
    TakeDamage();
}

void TSurface::Reset() {
    // The image is never shared (no copy of it is kept), so its pixels are
    // written in place.
    bits_ = image_.isNull() ? nullptr : image_.bits();
    stride_ = image_.bytesPerLine();
    width_ = image_.width();
    height_ = image_.height();
    blankPixels_ = 0;
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(bits_ + y * stride_);
        for (int x = 0; x < width_; ++x) {
            blankPixels_ += qAlpha(row[x]) == 0 ? 1 : 0;
        }
    }
    // Every pixel may differ from what the window's picture holds.
    drawnRects_.clear();
    drawnListGivenUp_ = true;
}

// Every drawing writes opaque pixels: the area's undrawn pixels are drawn now.
void TSurface::CountDrawn(int x1, int y1, int x2, int y2) {
    for (int y = y1; y < y2; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(bits_ + y * stride_);
        for (int x = x1; x < x2; ++x) {
            blankPixels_ -= qAlpha(row[x]) == 0 ? 1 : 0;
        }
    }
}

QRect TSurface::TakeDamage() {
    QRect area;
    if (damageX1_ < damageX2_) {
        area = QRect(damageX1_, damageY1_, damageX2_ - damageX1_, damageY2_ - damageY1_);
    }
    damageX1_ = damageX2_ = 0;
    return area & QRect(0, 0, width_, height_);
}

void TSurface::Watch(QWidget* window) {
    if (window == watched_) {
        return;
    }
    if (!watch_) {
        watch_ = std::make_unique<WindowWatch>(*this);
    }
    if (watched_) {
        watched_->removeEventFilter(watch_.get());
    }
    watched_ = window;
    window->installEventFilter(watch_.get());
}

void TSurface::RequestRepaint() {
    if (repaintRequested_) {
        return;
    }
    TWinControl* parent = control_->Parent();
    QWidget* window = parent && control_->Visible() ? parent->Handle()->window() : nullptr;
    if (!window || !window->isVisible()) {
        // No shown window: its first paint shows the whole surface anyway.
        TakeDamage();
        return;
    }
    Watch(window);
    QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    repaintRequested_ = true;
}

void TSurface::Flush() {
    repaintRequested_ = false;
    const QRect damage = TakeDamage();
    TWinControl* parent = control_->Parent();
    if (!damage.isEmpty() && parent && control_->Visible()) {
        parent->Handle()->update(damage.translated(control_->Left(), control_->Top()));
    }
}

TSurface::PictureTarget TSurface::PictureTargetOf(QPainter& painter, const QRect& area) const {
    // Only a paint of the whole surface that nothing else paints on, in
    // opaque pixels copied as they are into a plain image, one pixel for one.
    const QRect box(0, 0, control_->Width(), control_->Height());
    TWinControl* parent = control_->Parent();
    if (area != box || !Covered() || !parent || parent->OverlapsOtherControl(control_) ||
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
    // The whole surface lies in the picture and in what this paint may change.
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

void TSurface::Paint(QPainter& painter, const QRect& area) {
    // The rectangles drawn since the last paint, unless listing was given
    // up; listing starts afresh.
    copiedRects_.clear();
    copiedRects_.swap(drawnRects_);
    const bool listed = !drawnListGivenUp_;
    drawnListGivenUp_ = false;
    drawnPixels_ = 0;

    const PictureTarget target = PictureTargetOf(painter, area);
    // The picture already holds the rest of the surface: the rectangles
    // drawn since the last paint are copied into it, and nothing else.
    if (pictureHoldsSurface_ && listed && target.bits && target == lastTarget_) {
        for (const QRect& rect : copiedRects_) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                const auto* from = reinterpret_cast<const QRgb*>(bits_ + y * stride_);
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
    if (Covered()) {
        const QImage opaque(image_.constBits(), image_.width(), image_.height(),
                            image_.bytesPerLine(), QImage::Format_RGB32);
        painter.drawImage(area.topLeft(), opaque, area);
    } else {
        painter.drawImage(area.topLeft(), image_, area);
    }
    pictureHoldsSurface_ = target.bits != nullptr;
    lastTarget_ = target;
    if (pictureHoldsSurface_) {
        // From now on the window's picture is counted on: its events tell
        // when it may be made anew.
        Watch(control_->Parent()->Handle()->window());
    }
}
