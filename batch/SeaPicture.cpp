/*
 * Keeps the final sea of the latest finished run, or none if it held none, for drawing as PNG.
 */
#include "batch/SeaPicture.h"

#include "batch/Drawing.h"
#include "sea/SeaState.h"

void SeaPicture::RunFinished(const RunEnd& end) {
    if (end.hasFinalSea) {
        sea_.assign(end.finalSea.begin(), end.finalSea.end());
    } else {
        sea_.clear();
    }
}

std::string SeaPicture::Png() const {
    return Drawing().seaPicture(sea_, SeaSize, SeaSize);
}
