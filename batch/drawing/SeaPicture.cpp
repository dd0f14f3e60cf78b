/*
 * Copies a finished run's final sea, which Png() later hands to Drawing.
 */
#include "batch/drawing/SeaPicture.h"

#include "batch/drawing/Drawing.h"

void SeaPicture::RunFinished(const RunEnd& end) {
    if (end.hasFinalSea) {
        sea_.assign(end.finalSea.begin(), end.finalSea.end());
        width_ = end.setting.width;
        height_ = end.setting.height;
    } else {
        // Width and height keep their old values; HasSea() reads only sea_.
        sea_.clear();
    }
}

std::string SeaPicture::Png() const {
    return Drawing().seaPicture(sea_, width_, height_);
}
