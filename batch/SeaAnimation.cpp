/*
 * Picks the animation format from a path's extension and makes the matching writer, handing it the
 * byte consumer; a format other than Webp gets the GIF writer.
 */
#include "batch/SeaAnimation.h"

#include "batch/GifAnimation.h"
#include "batch/WebpAnimation.h"

#include <cctype>

std::optional<AnimationFormat> AnimationFormatOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "runs.v2/out" has no extension, while
    // "out/a.GIF" gives "gif" once lowered.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::nullopt;
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == "gif") {
        return AnimationFormat::Gif;
    }
    if (extension == "webp") {
        return AnimationFormat::Webp;
    }
    return std::nullopt;
}

std::unique_ptr<SeaAnimation> MakeSeaAnimation(const AnimationLook& look, AnimationBytes out) {
    if (look.format == AnimationFormat::Webp) {
        return MakeWebpAnimation(look, std::move(out));
    }
    return MakeGifAnimation(look, std::move(out));
}
