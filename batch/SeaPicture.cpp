#include "batch/SeaPicture.h"

#include "sea/SeaState.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <stdexcept>

namespace {

QColor CellColour(std::uint8_t kind) {
    switch (kind) {
    case Shark:
        return QColor(255, 0, 0);
    case Minnow:
        return QColor(0, 255, 255);
    default:
        return QColor(0, 0, 128);
    }
}

} // namespace

void SeaPicture::RunFinished(const RunEnd& end) {
    sea_ = end.finalSea;
}

std::string SeaPicture::Png() const {
    if (sea_.size() != static_cast<std::size_t>(SeaSize) * SeaSize) {
        throw std::logic_error("no final sea to picture");
    }
    constexpr int Side = SeaSize * PictureCellPixels;
    QImage image(Side, Side, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            painter.fillRect(x * PictureCellPixels, y * PictureCellPixels, PictureCellPixels,
                             PictureCellPixels,
                             CellColour(sea_[static_cast<std::size_t>(x) * SeaSize + y]));
        }
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw std::runtime_error("cannot encode the picture as PNG");
    }
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
