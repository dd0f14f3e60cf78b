#pragma once
// The animation as a GIF89a file, written with giflib. One global palette
// holds the three colours of the cells, and a fourth entry that frames use
// as transparent. The first frame is the whole sea; every later one is only
// the rectangle around the cells that changed since the frame before, drawn
// over it, in which the cells that did not change are transparent. A frame
// in which nothing changed is one transparent pixel, so that every frame
// keeps its place in time. Each frame is handed on as soon as it is
// encoded. A GIF counts delays in hundredths of a second, so the delay is
// rounded to the nearest.

#include "batch/run/SeaAnimation.h"

std::unique_ptr<SeaAnimation> MakeGifAnimation(const AnimationLook& look, AnimationBytes out);
