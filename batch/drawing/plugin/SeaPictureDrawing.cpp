/*
 * Turns a sea of cell kinds into the bytes of a PNG: the cells are painted as squares on an image
 * in memory, which is then encoded into a byte array and copied to a string.
 */
#include "batch/drawing/plugin/Drawings.h"
#include "batch/run/SeaPalette.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <stdexcept>

namespace {

// A value other than Shark or Minnow takes the colour of Empty, so no unexpected byte reaches
// CellRgb.
QColor CellColour(std::uint8_t kind) {
    return QColor::fromRgb(
        CellRgb(kind == Shark || kind == Minnow ? static_cast<CellKind>(kind) : Empty));
}

} // namespace

std::string DrawSeaPicture(const std::vector<std::uint8_t>& sea, int width, int height) {
    if (width <= 0 || height <= 0 ||
        sea.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::logic_error("no final sea to picture");
    }
    // A new QImage starts with uninitialised pixels; the squares below tile it completely, so none
    // is left unset.
    QImage image(width * SeaCellPixels, height * SeaCellPixels, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            painter.fillRect(x * SeaCellPixels, y * SeaCellPixels, SeaCellPixels, SeaCellPixels,
                             CellColour(sea[static_cast<std::size_t>(x) * height + y]));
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
