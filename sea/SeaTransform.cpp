#include "sea/SeaTransformInternal.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

using Word = std::uint64_t;

std::int32_t stripFrequencies = 0;

// The frequencies down a column of `height` cells that its real transform
// keeps: 0 to height / 2.
std::size_t Frequencies(std::int32_t height) {
    return static_cast<std::size_t>(height) / 2 + 1;
}

// The columns transformed together down the sea in the strips.
constexpr std::int32_t Block = 8;

// The frequencies of a strip of a width x height sea: as many as
// TransformBudget holds, and no fewer than a MostStrips-th of them all.
std::int32_t StripWidth(std::int32_t width, std::int32_t height) {
    const std::uint64_t all = Frequencies(height);
    if (stripFrequencies > 0) {
        return static_cast<std::int32_t>(std::min<std::uint64_t>(stripFrequencies, all));
    }
    const std::uint64_t fit =
        TransformBudget / (static_cast<std::uint64_t>(width) * sizeof(fftw_complex));
    const std::uint64_t fewest = (all + MostStrips - 1) / MostStrips;
    return static_cast<std::int32_t>(std::min(std::max(fit, fewest), all));
}

std::uint64_t StripBytes(std::int32_t width, std::int32_t height) {
    // The strip, and a block of columns padded to their complex numbers.
    return static_cast<std::uint64_t>(width) *
               static_cast<std::uint64_t>(StripWidth(width, height)) * sizeof(fftw_complex) +
           static_cast<std::uint64_t>(Block) * Frequencies(height) * sizeof(fftw_complex);
}

// The eight cells of each byte of a column's word as 0 and 1.
constexpr auto ByteCells = [] {
    std::array<std::array<double, 8>, 256> cells{};
    for (int value = 0; value < 256; ++value) {
        for (int bit = 0; bit < 8; ++bit) {
            cells[static_cast<std::size_t>(value)][static_cast<std::size_t>(bit)] =
                (value >> bit) & 1;
        }
    }
    return cells;
}();

// Column x of the plane into `column` as 0 and 1, a byte at a time.
void ReadColumn(const SeaPlanes& sea, const Word* plane, std::int32_t x, double* column) {
    for (std::int32_t r = 0; r < sea.wordRows; ++r) {
        const Word word = plane[static_cast<std::size_t>(r) * static_cast<std::size_t>(sea.width) +
                                static_cast<std::size_t>(x)];
        const std::int32_t bits = std::min(64, sea.height - 64 * r);
        double* at = column + 64 * static_cast<std::ptrdiff_t>(r);
        std::int32_t b = 0;
        for (; b + 8 <= bits; b += 8) {
            std::memcpy(at + b, ByteCells[(word >> b) & 255].data(), sizeof(ByteCells[0]));
        }
        for (; b < bits; ++b) {
            at[b] = static_cast<double>((word >> b) & 1);
        }
    }
}

template <typename T> T* Allocate(std::size_t count) {
    auto* at = static_cast<T*>(fftw_malloc(count * sizeof(T)));
    if (at == nullptr) {
        throw std::bad_alloc();
    }
    return at;
}

} // namespace

std::int32_t UseStripFrequencies(std::int32_t frequencies) {
    const std::int32_t before = stripFrequencies;
    stripFrequencies = frequencies;
    return before;
}

// The sums of all displacements are the squared magnitudes of the sea's
// Fourier transform transformed back, over the cells. The transform is, down
// each column, a real transform to the frequencies 0 to height / 2, then,
// for each of those, a complex transform across; and back the other way
// round (the frequencies past height / 2 following from the values being
// real). Every step but the squares is linear and a square takes one
// frequency alone, so the frequencies down the columns may be taken a strip
// at a time: a strip transformed back down the columns from its frequencies
// alone (zeros for the rest) gives its part of each displacement's sum, and
// the parts of all strips add up to the sums. A strip costs the transforms
// down every column again; across, each frequency is transformed once.
struct PlaneTransform::Strips {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frequencies = 0; // in a strip
    // The strip: row k holds frequency first + k down the columns, for
    // every column x across.
    fftw_complex* strip = nullptr;
    // Block columns down the sea, each padded to its complex numbers.
    double* block = nullptr;
    fftw_plan intoColumns = nullptr; // down the block's columns
    fftw_plan intoRows = nullptr;    // across the strip's rows
    fftw_plan outOfRows = nullptr;
    fftw_plan outOfColumns = nullptr;

    Strips(std::int32_t w, std::int32_t h, std::int32_t k) : width(w), height(h), frequencies(k) {
        const auto column = static_cast<int>(Frequencies(h));
        strip = Allocate<fftw_complex>(static_cast<std::size_t>(w) * static_cast<std::size_t>(k));
        block = Allocate<double>(2 * static_cast<std::size_t>(Block) * Frequencies(h));
        // Cleared, as the strip's rows past the last strip's frequencies and
        // the block's columns past the sea's last are transformed unread.
        std::memset(strip, 0,
                    static_cast<std::size_t>(w) * static_cast<std::size_t>(k) *
                        sizeof(fftw_complex));
        std::memset(block, 0,
                    2 * static_cast<std::size_t>(Block) * Frequencies(h) * sizeof(double));
        auto* spectra = reinterpret_cast<fftw_complex*>(block);
        const int length[] = {h};
        const int side[] = {w};
        intoColumns = fftw_plan_many_dft_r2c(1, length, Block, block, nullptr, 1, 2 * column,
                                             spectra, nullptr, 1, column, FFTW_ESTIMATE);
        intoRows = fftw_plan_many_dft(1, side, k, strip, nullptr, 1, w, strip, nullptr, 1, w,
                                      FFTW_FORWARD, FFTW_ESTIMATE);
        outOfRows = fftw_plan_many_dft(1, side, k, strip, nullptr, 1, w, strip, nullptr, 1, w,
                                       FFTW_BACKWARD, FFTW_ESTIMATE);
        outOfColumns = fftw_plan_many_dft_c2r(1, length, Block, spectra, nullptr, 1, column, block,
                                              nullptr, 1, 2 * column, FFTW_ESTIMATE);
    }

    ~Strips() {
        for (fftw_plan plan : {intoColumns, intoRows, outOfRows, outOfColumns}) {
            fftw_destroy_plan(plan);
        }
        fftw_free(strip);
        fftw_free(block);
    }

    Strips(const Strips&) = delete;
    Strips& operator=(const Strips&) = delete;

    // Walks the displacements (across, down), down = 0 to height / 2, out
    // to `reach`: visit(down, shell) for each, in order of down and so of
    // shell.
    template <typename Visit>
    void Shells(std::int64_t across, std::int32_t reach, Visit&& visit) const {
        std::int64_t shell = across; // ShellOf(across * across)
        for (std::int64_t down = 0; 2 * down <= height; ++down) {
            // The shell of a whole number q is s where s^2 - s < q <= s^2 + s.
            const std::int64_t squared = across * across + down * down;
            while (squared > shell * shell + shell) {
                ++shell;
            }
            if (shell > reach) {
                return;
            }
            visit(down, shell);
        }
    }

    // A displacement (across, down) stands for the four (+-across, +-down),
    // of the same sum, less where the signs meet round the torus.
    std::int64_t Images(std::int64_t across, std::int64_t down) const {
        const std::int64_t sideways = across == 0 || 2 * across == width ? 1 : 2;
        return sideways * (down == 0 || 2 * down == height ? 1 : 2);
    }

    // Adds `times` the parts of column `across`, values[y] that of
    // (across, y), into their shells: (across, down) and (across, -down)
    // together, down = 0 to height / 2, out to `reach`, a shell at a time.
    void AddColumn(const double* values, std::int64_t across, std::int32_t reach, long double times,
                   std::vector<long double>& parts) const {
        std::int64_t shell = across; // ShellOf(across * across)
        long double part = 0;
        for (std::int64_t down = 0; 2 * down <= height; ++down) {
            const std::int64_t squared = across * across + down * down;
            if (squared > shell * shell + shell) {
                parts[static_cast<std::size_t>(shell)] += times * part;
                part = 0;
                while (squared > shell * shell + shell) {
                    ++shell;
                }
                if (shell > reach) {
                    return;
                }
            }
            // (across, -down) is (height - down) down the column.
            part += down == 0 || 2 * down == height
                        ? values[down]
                        : values[down] + values[static_cast<std::size_t>(height - down)];
        }
        parts[static_cast<std::size_t>(shell)] += times * part;
    }

    ShellSums Sums(const SeaPlanes& sea, const Word* plane, std::int32_t reach) {
        const auto column = Frequencies(height);
        const auto w = static_cast<std::size_t>(width);
        auto* spectra = reinterpret_cast<fftw_complex*>(block);
        // The displacements across that have shells within reach, 0 to
        // reach, and of them those to width / 2: the sum of (-x, y) is that
        // of (x, -y), in the same shell.
        const std::int32_t columns = std::min(width / 2, reach) + 1;

        ShellSums shells;
        shells.sums.assign(static_cast<std::size_t>(reach) + 1, 0);
        shells.counts.assign(shells.sums.size(), 0);
        for (std::int32_t x = 0; x < columns; ++x) {
            Shells(x, reach, [&](std::int64_t down, std::int64_t shell) {
                shells.counts[static_cast<std::size_t>(shell)] += Images(x, down);
            });
        }

        // Each shell's sum over the strips, rounded once at the end. A
        // displacement's parts from the strips add up to its sum, a whole
        // number, and so a shell's parts add up to a whole number too, but
        // for the transforms' rounding. That is small beside a half even
        // over all the displacements of a shell (no more than the cells
        // round its circle) and all strips: in a 10000 x 10000 sea in six
        // strips the parts of every shell, added up in long double, came
        // within 3e-5 of its whole number in bands, 4e-6 in a random sea.
        // Rounding each displacement's sum alone would need them all kept,
        // 8 bytes a cell.
        std::vector<long double> parts(shells.sums.size(), 0);
        for (std::size_t first = 0; first < column;
             first += static_cast<std::size_t>(frequencies)) {
            const std::size_t taken =
                std::min(static_cast<std::size_t>(frequencies), column - first);
            // Down every column, keeping the strip's frequencies.
            for (std::int32_t x0 = 0; x0 < width; x0 += Block) {
                const std::int32_t count = std::min(Block, width - x0);
                for (std::int32_t j = 0; j < count; ++j) {
                    ReadColumn(sea, plane, x0 + j,
                               block + 2 * column * static_cast<std::size_t>(j));
                }
                fftw_execute(intoColumns);
                for (std::size_t k = 0; k < taken; ++k) {
                    fftw_complex* row = strip + k * w + static_cast<std::size_t>(x0);
                    const fftw_complex* from = spectra + first + k;
                    for (std::int32_t j = 0; j < count; ++j) {
                        row[j][0] = from[column * static_cast<std::size_t>(j)][0];
                        row[j][1] = from[column * static_cast<std::size_t>(j)][1];
                    }
                }
            }
            // Across, the squared magnitudes, and back.
            fftw_execute(intoRows);
            for (std::size_t i = 0; i < taken * w; ++i) {
                strip[i][0] = strip[i][0] * strip[i][0] + strip[i][1] * strip[i][1];
                strip[i][1] = 0;
            }
            fftw_execute(outOfRows);
            // Back down the columns within reach from the strip's frequencies.
            for (std::int32_t x0 = 0; x0 < columns; x0 += Block) {
                const std::int32_t count = std::min(Block, columns - x0);
                std::memset(block, 0,
                            2 * column * static_cast<std::size_t>(Block) * sizeof(double));
                for (std::int32_t j = 0; j < count; ++j) {
                    fftw_complex* to = spectra + column * static_cast<std::size_t>(j) + first;
                    for (std::size_t k = 0; k < taken; ++k) {
                        const fftw_complex& from = strip[k * w + static_cast<std::size_t>(x0 + j)];
                        to[k][0] = from[0];
                        to[k][1] = from[1];
                    }
                }
                fftw_execute(outOfColumns);
                for (std::int32_t j = 0; j < count; ++j) {
                    const std::int32_t x = x0 + j;
                    AddColumn(block + 2 * column * static_cast<std::size_t>(j), x, reach,
                              x == 0 || 2 * x == width ? 1 : 2, parts);
                }
            }
        }
        const long double scale = static_cast<long double>(std::int64_t{width} * height);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            shells.sums[k] = std::llround(parts[k] / scale);
        }
        return shells;
    }
};

PlaneTransform::PlaneTransform() = default;

PlaneTransform::~PlaneTransform() = default;

ShellSums PlaneTransform::Sums(const SeaPlanes& sea, const Word* plane, std::int32_t reach) {
    const std::int32_t frequencies = StripWidth(sea.width, sea.height);
    if (strips_ == nullptr || strips_->width != sea.width || strips_->height != sea.height ||
        strips_->frequencies != frequencies) {
        strips_.reset();
        strips_ = std::make_unique<Strips>(sea.width, sea.height, frequencies);
    }
    return strips_->Sums(sea, plane, reach);
}

std::uint64_t PlaneTransform::Bytes(std::int32_t width, std::int32_t height) {
    return StripBytes(width, height);
}
