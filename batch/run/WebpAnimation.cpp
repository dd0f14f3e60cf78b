/*
 * Paints a sea's cells as coloured squares into one picture that lasts from frame to frame, and
 * hands it to libwebp with a running time in milliseconds. The constructor sets up the encoder and
 * the picture or throws; then AddFrame is called for each frame in order, and Finish once after
 * the last. The picture and previous_ must show the same sea between calls, since AddFrame paints
 * only the cells that differ from previous_.
 */
#include "batch/run/WebpAnimation.h"

#include "sea/SeaState.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// How hard the lossless encoder tries, 0 to 9: a little effort already
// finds nearly all of what three colours in squares can save.
constexpr int LosslessEffort = 1;

struct EncoderDeleter {
    void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};

class WebpAnimation : public SeaAnimation {
public:
    WebpAnimation(const AnimationLook& look, AnimationBytes out)
        : out_(std::move(out)), width_(look.width), height_(look.height), cellSize_(look.cellSize),
          delay_(look.frameDelayMs) {
        for (std::size_t kind = 0; kind < look.colours.size(); ++kind) {
            // The top byte is the alpha, so each colour is made opaque: 0x102030 becomes
            // 0xFF102030. argb_ has room for three kinds.
            argb_[kind] = 0xFF000000u | look.colours[kind];
        }
        const int across = width_ * cellSize_;
        const int down = height_ * cellSize_;
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config_) ||
            !WebPConfigLosslessPreset(&config_, LosslessEffort)) {
            throw std::runtime_error(
                "cannot set up the WebP encoder (a libwebp of another version)");
        }
        options.anim_params.loop_count = 0; // forever
        options.anim_params.bgcolor = argb_[Empty];
        options.allow_mixed = 0; // lossless only: the pixels are exact
        config_.exact = 1;
        encoder_.reset(WebPAnimEncoderNew(across, down, &options));
        if (!encoder_) {
            throw std::runtime_error("cannot start the WebP encoder");
        }
        if (!WebPPictureInit(&picture_)) {
            throw std::runtime_error("cannot set up a WebP picture");
        }
        // The size and use_argb must be set before WebPPictureAlloc, which goes by them: with
        // use_argb it makes the argb pixels that Paint writes to.
        picture_.width = across;
        picture_.height = down;
        picture_.use_argb = 1;
        if (!WebPPictureAlloc(&picture_)) {
            throw std::runtime_error("cannot make a WebP picture of " + std::to_string(across) +
                                     " x " + std::to_string(down) + " pixels");
        }
    }

    ~WebpAnimation() override { WebPPictureFree(&picture_); }

    void AddFrame(const std::uint8_t* sea) override {
        // The picture is the last frame: only the cells that changed are
        // painted again.
        const bool first = previous_.empty();
        // The sea lies column by column, so a step in x skips a whole height: in a sea 80 high,
        // the cell x = 2, y = 5 is at 2 * 80 + 5 = 165.
        const auto column = static_cast<std::size_t>(height_);
        for (int x = 0; x < width_; ++x) {
            for (int y = 0; y < height_; ++y) {
                const std::size_t cell =
                    static_cast<std::size_t>(x) * column + static_cast<std::size_t>(y);
                // The new picture has no painted cells yet, so the first frame paints them all.
                if (first || sea[cell] != previous_[cell]) {
                    Paint(x, y, sea[cell]);
                }
            }
        }
        previous_.assign(sea, sea + static_cast<std::size_t>(width_) * column);
        // Compared by subtraction, as timestamp_ + delay_ could itself overflow an int.
        if (timestamp_ > INT_MAX - delay_) {
            throw std::runtime_error("the animation is longer than a WebP file can time (" +
                                     std::to_string(INT_MAX) + " ms)");
        }
        // libwebp takes the time at which a frame starts, and learns how long it lasts from the
        // next call. With a delay of 40, three frames start at 0, 40 and 80, and Finish ends the
        // last at 120.
        if (!WebPAnimEncoderAdd(encoder_.get(), &picture_, timestamp_, &config_)) {
            Fail("add a frame");
        }
        timestamp_ += delay_;
    }

    void Finish() override {
        // The end of the last frame's time.
        if (!WebPAnimEncoderAdd(encoder_.get(), nullptr, timestamp_, nullptr)) {
            Fail("end the last frame");
        }
        WebPData data;
        WebPDataInit(&data);
        if (!WebPAnimEncoderAssemble(encoder_.get(), &data)) {
            Fail("assemble the file");
        }
        try {
            // The bytes belong to libwebp and are released right after this call, whether it
            // returns or throws, so out_ must be done with them by then.
            out_(data.bytes, data.size);
        } catch (...) {
            WebPDataClear(&data);
            throw;
        }
        WebPDataClear(&data);
    }

private:
    void Paint(int x, int y, std::uint8_t kind) {
        // A kind outside the three colours is painted as Empty, which keeps the index within
        // argb_.
        const std::uint32_t colour = argb_[kind < 3 ? kind : std::uint8_t{Empty}];
        for (int row = 0; row < cellSize_; ++row) {
            // argb_stride counts pixels, not bytes, and may be more than the picture's width. With
            // cells of 4 pixels, the cell x = 2, y = 1 covers the pixel rows 4 to 7 and the
            // columns 8 to 11.
            std::uint32_t* pixel = picture_.argb +
                                   static_cast<std::size_t>(y * cellSize_ + row) *
                                       static_cast<std::size_t>(picture_.argb_stride) +
                                   static_cast<std::size_t>(x * cellSize_);
            for (int column = 0; column < cellSize_; ++column) {
                pixel[column] = colour;
            }
        }
    }

    [[noreturn]] void Fail(const char* doing) {
        const char* why = WebPAnimEncoderGetError(encoder_.get());
        throw std::runtime_error(std::string("cannot ") + doing + " in the WebP file" +
                                 (why != nullptr && *why != '\0' ? std::string(": ") + why : ""));
    }

    AnimationBytes out_;
    int width_; // in cells
    int height_;
    int cellSize_;
    int delay_; // milliseconds
    std::uint32_t argb_[3]{};
    WebPConfig config_{};
    WebPPicture picture_{};
    int timestamp_ = 0;
    std::vector<std::uint8_t> previous_; // the sea of the last frame; empty before the first
    std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder_;
};

} // namespace

std::unique_ptr<SeaAnimation> MakeWebpAnimation(const AnimationLook& look, AnimationBytes out) {
    return std::make_unique<WebpAnimation>(look, std::move(out));
}
