/*
 * Encodes seas as the frames of a GIF and streams the bytes out as they are made. giflib writes
 * through a callback into a buffer, which goes to the caller's function after the header, after
 * each frame and at the end. Each sea is compared with the one before it, so frames must come in
 * order of time. Finish comes last and only once, as it gives up the encoder. An exception in the
 * callback is kept and thrown again once giflib has returned.
 */
#include "batch/run/GifAnimation.h"

#include "sea/SeaState.h"

#include <gif_lib.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Cell values must stay below this: a changed cell holding 3 would vanish in any frame after the
// first.
constexpr GifPixelType Transparent = 3;

// Closes a GIF that was not finished; what it writes is dropped with the rest.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

// The cells a frame covers, inclusive.
struct CellRect {
    int left, top, right, bottom;
};

class GifAnimation : public SeaAnimation {
public:
    // The delay is rounded by adding 5 before the division: 44 ms gives 4 hundredths, 45 ms gives
    // 5.
    GifAnimation(const AnimationLook& look, AnimationBytes out)
        : out_(std::move(out)), width_(look.width), height_(look.height), cellSize_(look.cellSize),
          delay_((look.frameDelayMs + 5) / 10) {
        int error = 0;
        // giflib keeps this pointer for Take, so the object must stay at its address. Once gif_
        // holds the encoder, a throw further down still closes it.
        gif_.reset(EGifOpen(this, &GifAnimation::Take, &error));
        if (gif_ == nullptr) {
            throw std::runtime_error(std::string("cannot start the GIF encoder: ") +
                                     GifErrorString(error));
        }
        // A cell's value is its palette index, so AddFrame can write sea bytes as pixels
        // unconverted. The fourth entry stays black.
        GifColorType colours[4] = {};
        for (std::size_t kind = 0; kind < look.colours.size(); ++kind) {
            const std::uint32_t rgb = look.colours[kind];
            colours[kind] = {static_cast<GifByteType>(rgb >> 16),
                             static_cast<GifByteType>(rgb >> 8), static_cast<GifByteType>(rgb)};
        }
        ColorMapObject* palette = GifMakeMapObject(4, colours);
        if (palette == nullptr) {
            throw std::runtime_error("cannot make the GIF palette");
        }
        // Must precede the screen description, which writes the version into the header.
        EGifSetGifVersion(gif_.get(), true);
        const int described = EGifPutScreenDesc(gif_.get(), width_ * cellSize_, height_ * cellSize_,
                                                8, Empty, palette);
        // giflib has made its own copy of the palette. Freeing ours before the check keeps it from
        // leaking when the check throws.
        GifFreeMapObject(palette);
        Check(described, "describe the picture");
        // The application extension that makes viewers loop: 0 times more
        // means forever.
        static const GifByteType Netscape[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                               'P', 'E', '2', '.', '0'};
        static const GifByteType LoopForever[] = {1, 0, 0};
        Check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE), "mark the loop");
        Check(EGifPutExtensionBlock(gif_.get(), sizeof Netscape, Netscape), "mark the loop");
        Check(EGifPutExtensionBlock(gif_.get(), sizeof LoopForever, LoopForever), "mark the loop");
        Check(EGifPutExtensionTrailer(gif_.get()), "mark the loop");
        // The header reaches the caller's function while the constructor is still running.
        HandOn();
    }

    void AddFrame(const std::uint8_t* sea) override {
        const bool first = previous_.empty();
        CellRect rect{0, 0, width_ - 1, height_ - 1};
        if (!first) {
            rect = Changed(sea);
        }
        GraphicsControlBlock control{};
        // Each frame stays on screen under the next, which is what lets transparent pixels show
        // the older cells.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = delay_;
        control.TransparentColor = first ? NO_TRANSPARENT_COLOR : Transparent;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        Check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                               extension),
              "add a frame");

        if (rect.left > rect.right) {
            // Nothing changed: one transparent pixel.
            Check(EGifPutImageDesc(gif_.get(), 0, 0, 1, 1, false, nullptr), "add a frame");
            GifPixelType pixel = Transparent;
            Check(EGifPutLine(gif_.get(), &pixel, 1), "add a frame");
        } else {
            const int width = (rect.right - rect.left + 1) * cellSize_;
            Check(EGifPutImageDesc(gif_.get(), rect.left * cellSize_, rect.top * cellSize_, width,
                                   (rect.bottom - rect.top + 1) * cellSize_, false, nullptr),
                  "add a frame");
            line_.resize(static_cast<std::size_t>(width));
            for (int y = rect.top; y <= rect.bottom; ++y) {
                GifPixelType* pixel = line_.data();
                for (int x = rect.left; x <= rect.right; ++x) {
                    // The sea lies column by column while GIF lines run across it, so a step in x
                    // skips a whole column: with height 5, cell (2, 3) is at 13.
                    const std::size_t cell =
                        static_cast<std::size_t>(x) * static_cast<std::size_t>(height_) +
                        static_cast<std::size_t>(y);
                    const GifPixelType index =
                        first || sea[cell] != previous_[cell] ? sea[cell] : Transparent;
                    for (int i = 0; i < cellSize_; ++i) {
                        *pixel++ = index;
                    }
                }
                for (int row = 0; row < cellSize_; ++row) {
                    Check(EGifPutLine(gif_.get(), line_.data(), width), "add a frame");
                }
            }
        }
        // A copy, as the caller may refill its buffer for the next frame; RunExperiment does.
        previous_.assign(sea, sea + static_cast<std::size_t>(width_) *
                                        static_cast<std::size_t>(height_));
        HandOn();
    }

    void Finish() override {
        int error = 0;
        // Closing still writes through Take, so failure_ is looked at afterwards and the last
        // bytes are handed on at the very end. The release keeps the destructor from closing the
        // encoder again.
        const int closed = EGifCloseFile(gif_.release(), &error);
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (closed != GIF_OK) {
            throw std::runtime_error(std::string("cannot finish the GIF: ") +
                                     GifErrorString(error));
        }
        HandOn();
    }

private:
    // giflib's output: kept until the frame is whole.
    static int Take(GifFileType* gif, const GifByteType* bytes, int size) {
        auto* self = static_cast<GifAnimation*>(gif->UserData);
        try {
            self->pending_.insert(self->pending_.end(), bytes, bytes + size);
        } catch (...) {
            // An exception must not pass through giflib's C code. Returning 0 reports a failed
            // write instead, and Check or Finish throws the kept exception.
            self->failure_ = std::current_exception();
            return 0;
        }
        return size;
    }

    void Check(int result, const char* doing) {
        // Looked at before the result, since it holds the real cause where giflib knows only that
        // a write failed.
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (result != GIF_OK) {
            throw std::runtime_error(std::string("cannot ") + doing +
                                     " in the GIF: " + GifErrorString(gif_->Error));
        }
    }

    void HandOn() {
        if (!pending_.empty()) {
            // The bytes are valid only during this call, as the buffer is cleared and reused after
            // it.
            out_(pending_.data(), pending_.size());
            pending_.clear();
        }
    }

    // The smallest rectangle holding every cell that differs from the last
    // frame; an empty one (left > right) when none does.
    CellRect Changed(const std::uint8_t* sea) const {
        // Starts inside out, so it stays empty if no column differs. In a sea 4 wide and 3 high
        // with changes at (1, 2) and (2, 0), it becomes columns 1 to 2, rows 0 to 2.
        CellRect rect{width_, height_, -1, -1};
        const auto column = static_cast<std::size_t>(height_);
        for (int x = 0; x < width_; ++x) {
            const std::uint8_t* now = sea + static_cast<std::size_t>(x) * column;
            const std::uint8_t* before = previous_.data() + static_cast<std::size_t>(x) * column;
            int top = 0;
            while (top < height_ && now[top] == before[top]) {
                ++top;
            }
            if (top == height_) {
                continue;
            }
            int bottom = height_ - 1;
            // Needs no bound: the cell at top differs, so the search stops there at the latest.
            while (now[bottom] == before[bottom]) {
                --bottom;
            }
            rect.left = std::min(rect.left, x);
            rect.right = x;
            rect.top = std::min(rect.top, top);
            rect.bottom = std::max(rect.bottom, bottom);
        }
        return rect;
    }

    AnimationBytes out_;
    int width_; // in cells
    int height_;
    int cellSize_;
    int delay_;                          // hundredths of a second
    std::vector<GifByteType> pending_;   // encoded, not yet handed on
    std::vector<std::uint8_t> previous_; // the sea of the last frame; empty before the first
    std::vector<GifPixelType> line_;
    std::exception_ptr failure_;
    // Last, so that an animation given up is closed while the rest is whole.
    std::unique_ptr<GifFileType, GifCloser> gif_;
};

} // namespace

std::unique_ptr<SeaAnimation> MakeGifAnimation(const AnimationLook& look, AnimationBytes out) {
    return std::make_unique<GifAnimation>(look, std::move(out));
}
