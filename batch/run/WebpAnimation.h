#pragma once
// The animation as a lossless animated WebP file, made with libwebp's
// animation encoder, which finds for every frame the rectangle that changed
// since the frame before and encodes only that. The encoder keeps the
// encoded frames until the end, when the whole file is handed on; a frame
// that shows exactly the frame before lengthens that frame instead of being
// kept as a frame of its own.

#include "batch/run/SeaAnimation.h"

std::unique_ptr<SeaAnimation> MakeWebpAnimation(const AnimationLook& look, AnimationBytes out);
