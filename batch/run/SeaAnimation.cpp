/*
 * Tells an animation's format from a file's extension, and makes the encoder for that format,
 * moving the consumer of its bytes into it.
 */
#include "batch/run/SeaAnimation.h"

#include "batch/base/FileExtension.h"
#include "batch/run/GifAnimation.h"
#include "batch/run/WebpAnimation.h"

std::optional<AnimationFormat> AnimationFormatOf(const std::string& path) {
    const std::string extension = LowerCaseExtension(path);
    if (extension == "gif") {
        return AnimationFormat::Gif;
    }
    if (extension == "webp") {
        return AnimationFormat::Webp;
    }
    return std::nullopt;
}

std::unique_ptr<SeaAnimation> MakeSeaAnimation(const AnimationLook& look, AnimationBytes out) {
    // Whatever is not Webp goes to the GIF encoder, so a further format needs its own test here.
    if (look.format == AnimationFormat::Webp) {
        return MakeWebpAnimation(look, std::move(out));
    }
    return MakeGifAnimation(look, std::move(out));
}
