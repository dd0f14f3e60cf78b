#include "batch/SeaPicture.h"

#include "batch/SeaPalette.h"
#include "sea/SeaState.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <stdexcept>

namespace {

QColor CellColour(std::uint8_t kind) {
    return QColor::fromRgb(
        CellRgb(kind == Shark || kind == Minnow ? static_cast<CellKind>(kind) : Empty));
}

} // namespace

void SeaPicture::RunFinished(const RunEnd& end) {
    if (end.hasFinalSea) {
        sea_.assign(end.finalSea.begin(), end.finalSea.end());
    } else {
        sea_.clear();
    }
}

std::string SeaPicture::Png() const {
    if (sea_.size() != static_cast<std::size_t>(SeaSize) * SeaSize) {
        throw std::logic_error("no final sea to picture");
    }
    constexpr int Side = SeaSize * SeaCellPixels;
    QImage image(Side, Side, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            painter.fillRect(x * SeaCellPixels, y * SeaCellPixels, SeaCellPixels, SeaCellPixels,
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
