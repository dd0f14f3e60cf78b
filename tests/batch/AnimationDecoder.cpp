/*
 * Turns the bytes of a GIF or WebP file into whole canvases of 0xRRGGBB values with delays in
 * milliseconds, so that both formats can be checked in the same way. For a GIF, giflib first reads
 * the entire file, then the frames are composed here: pixels are drawn over a running canvas, a
 * copy is stored, and the disposal mode decides what the next frame starts from. For a WebP,
 * libwebp composes the canvases and the code repacks them. Library failures are told in the
 * problem text, which a caller has to look at before trusting the frames.
 */
#include "AnimationDecoder.h"

#include <gif_lib.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>

namespace {

// giflib's input from a string in memory.
struct GifSource {
    // A reference, not a copy: the string has to outlive the giflib handle that reads through this
    // struct.
    const std::string& bytes;
    std::size_t at = 0;
};

// Hands giflib at most what is left: with 10 bytes, at = 8 and size = 4 it copies 2 and returns 2.
// At the end it returns 0, and giflib takes such a short count as a read error.
int ReadGif(GifFileType* gif, GifByteType* into, int size) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    const std::size_t count =
        std::min(static_cast<std::size_t>(size), source->bytes.size() - source->at);
    std::memcpy(into, source->bytes.data() + source->at, count);
    source->at += count;
    return static_cast<int>(count);
}

std::uint32_t Rgb(const GifColorType& colour) {
    return static_cast<std::uint32_t>(colour.Red) << 16 |
           static_cast<std::uint32_t>(colour.Green) << 8 | colour.Blue;
}

// The loop count of a NETSCAPE2.0 application extension among the blocks.
int LoopCount(const SavedImage& image) {
    // The name and the count lie in two neighbouring blocks, so the loop ends one block early to
    // keep i + 1 in range. The count is stored low byte first: bytes 1, 44, 1 give 44 | 1 << 8 =
    // 300.
    for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        const ExtensionBlock& next = image.ExtensionBlocks[i + 1];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 &&
            next.Function == CONTINUE_EXT_FUNC_CODE && next.ByteCount == 3 && next.Bytes[0] == 1) {
            return next.Bytes[1] | next.Bytes[2] << 8;
        }
    }
    return -1;
}

} // namespace

DecodedAnimation DecodeGif(const std::string& bytes) {
    DecodedAnimation decoded;
    GifSource source{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadGif, &error);
    if (gif == nullptr) {
        decoded.problem = std::string("DGifOpen: ") + GifErrorString(error);
        return decoded;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        decoded.problem = std::string("DGifSlurp: ") + GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return decoded;
    }
    decoded.width = gif->SWidth;
    decoded.height = gif->SHeight;
    if (gif->SColorMap != nullptr) {
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            decoded.palette.push_back(Rgb(gif->SColorMap->Colors[i]));
        }
    }
    // Without a global palette there is no entry to look up, so the canvas starts black.
    const std::uint32_t background =
        decoded.palette.empty() ? 0 : decoded.palette.at(gif->SBackGroundColor);
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(gif->SWidth) * gif->SHeight,
                                      background);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        if (i == 0) {
            decoded.loopCount = LoopCount(image);
        }
        GraphicsControlBlock control{};
        // Has to be set before the next call, which leaves the block untouched for a frame without
        // a graphics control extension. The zero from the initialiser would make palette index 0
        // transparent.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const ColorMapObject* map = image.ImageDesc.ColorMap;
        if (map != nullptr) {
            ++decoded.localPalettes;
        } else {
            map = gif->SColorMap;
        }
        const GifImageDesc& desc = image.ImageDesc;
        // Copied before drawing, because DISPOSE_PREVIOUS has to bring back the canvas as it was
        // without this frame.
        const std::vector<std::uint32_t> before = canvas;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int index = image.RasterBits[y * desc.Width + x];
                const int cx = desc.Left + x;
                const int cy = desc.Top + y;
                // A transparent pixel keeps what earlier frames left there, and parts of a frame
                // beyond the canvas are cut off.
                if (index == control.TransparentColor || cx >= gif->SWidth || cy >= gif->SHeight) {
                    continue;
                }
                canvas[static_cast<std::size_t>(cy) * gif->SWidth + cx] =
                    index < map->ColorCount ? Rgb(map->Colors[index]) : 0xDEAD00;
            }
        }
        // Stored before disposal, which changes what the next frame is drawn on and not what this
        // one shows.
        decoded.frames.push_back(canvas);
        // GIF counts delays in hundredths of a second: 4 becomes 40 ms.
        decoded.delaysMs.push_back(control.DelayTime * 10);
        if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        } else if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = desc.Top; y < std::min(desc.Top + desc.Height, gif->SHeight); ++y) {
                for (int x = desc.Left; x < std::min(desc.Left + desc.Width, gif->SWidth); ++x) {
                    canvas[static_cast<std::size_t>(y) * gif->SWidth + x] = background;
                }
            }
        }
    }
    DGifCloseFile(gif, &error);
    return decoded;
}

DecodedAnimation DecodeWebp(const std::string& bytes) {
    DecodedAnimation decoded;
    WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        decoded.problem = "WebPAnimDecoderOptionsInit failed";
        return decoded;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        decoded.problem = "WebPAnimDecoderNew: not an animated WebP file";
        return decoded;
    }
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder, &info)) {
        decoded.problem = "WebPAnimDecoderGetInfo failed";
        WebPAnimDecoderDelete(decoder);
        return decoded;
    }
    decoded.width = static_cast<int>(info.canvas_width);
    decoded.height = static_cast<int>(info.canvas_height);
    decoded.loopCount = static_cast<int>(info.loop_count);
    int shownUntil = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        // The decoder owns this buffer and reuses it for the next frame, hence the copy into
        // canvas.
        std::uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
            decoded.problem =
                "WebPAnimDecoderGetNext failed at frame " + std::to_string(decoded.frames.size());
            // Leaves the loop instead of returning, so that the decoder is still deleted; the
            // frames decoded so far stay in the result.
            break;
        }
        std::vector<std::uint32_t> canvas(static_cast<std::size_t>(decoded.width) * decoded.height);
        for (std::size_t i = 0; i < canvas.size(); ++i) {
            const std::uint8_t* pixel = rgba + 4 * i;
            canvas[i] = static_cast<std::uint32_t>(pixel[0]) << 16 |
                        static_cast<std::uint32_t>(pixel[1]) << 8 | pixel[2];
        }
        decoded.frames.push_back(std::move(canvas));
        // libwebp gives the time at which a frame ends, counted from the start: ends at 40 and 80
        // mean two delays of 40.
        decoded.delaysMs.push_back(timestamp - shownUntil);
        shownUntil = timestamp;
    }
    WebPAnimDecoderDelete(decoder);
    return decoded;
}
