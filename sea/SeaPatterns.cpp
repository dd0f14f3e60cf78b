#include "sea/SeaPatterns.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

namespace {

using Word = std::uint64_t;
__extension__ using Wide = __int128;

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

// A run of set cells down a column, rows start to end, and its node in the
// union-find (-1 until it has one), with its place relative to the node's,
// unwrapped: a run that continues a run of the column before shares its node.
struct Run {
    std::int32_t start;
    std::int32_t end;
    std::int64_t node;
    std::int64_t dx;
    std::int64_t dy;
};

// Where cell y of column x lies in the planes.
std::size_t WordAt(const SeaPlanes& sea, std::int32_t row, std::int32_t x) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(sea.width) +
           static_cast<std::size_t>(x);
}

Word LastRowMask(std::int32_t height) {
    return height % 64 == 0 ? ~Word{0} : (Word{1} << (height % 64)) - 1;
}

// Column x of `plane` turned by one row: up[y] = column[y + 1] and
// down[y] = column[y - 1], round the torus.
void TurnColumn(const SeaPlanes& sea, const Word* plane, std::int32_t x, Word* up, Word* down) {
    const std::int32_t rows = sea.wordRows;
    const std::int32_t lastBit = (sea.height - 1) % 64;
    const Word first = plane[WordAt(sea, 0, x)];
    const Word last = plane[WordAt(sea, rows - 1, x)];
    for (std::int32_t r = 0; r < rows; ++r) {
        const Word word = plane[WordAt(sea, r, x)];
        const Word after = r + 1 < rows ? plane[WordAt(sea, r + 1, x)] & 1 : 0;
        const Word before = r > 0 ? plane[WordAt(sea, r - 1, x)] >> 63 : 0;
        up[r] = (word >> 1) | (after << 63);
        down[r] = (word << 1) | before;
    }
    up[rows - 1] |= (first & 1) << lastBit;
    down[0] |= (last >> lastBit) & 1;
    down[rows - 1] &= LastRowMask(sea.height);
}

std::int64_t Common(const Word* a, const Word* b, std::int32_t rows) {
    std::int64_t count = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        count += std::popcount(a[r] & b[r]);
    }
    return count;
}

// The census of the sea's cells on one plane.
std::int64_t CountSet(const SeaPlanes& sea, const Word* plane) {
    std::int64_t count = 0;
    const std::size_t words =
        static_cast<std::size_t>(sea.wordRows) * static_cast<std::size_t>(sea.width);
    for (std::size_t i = 0; i < words; ++i) {
        count += std::popcount(plane[i]);
    }
    return count;
}

} // namespace

std::int64_t ShellOf(std::int64_t squared) {
    auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(squared)));
    while (root * root > squared) {
        --root;
    }
    while ((root + 1) * (root + 1) <= squared) {
        ++root;
    }
    // Nearest: up when squared >= (root + 1/2)^2, that is 4 squared >= (2 root + 1)^2.
    return 4 * squared >= (2 * root + 1) * (2 * root + 1) ? root + 1 : root;
}

double MoranOf(std::int64_t cells, std::int64_t set, std::int64_t pairs) {
    if (set == 0 || set == cells) {
        return NotANumber;
    }
    // With weights 1 between neighbours, each cell having eight:
    // I = (N P - 8 n^2) / (8 n (N - n)).
    const Wide top = Wide{cells} * pairs - 8 * Wide{set} * set;
    const Wide bottom = 8 * Wide{set} * (cells - set);
    return static_cast<double>(static_cast<long double>(top) / static_cast<long double>(bottom));
}

double CorrelationLengthOf(const std::vector<double>& radial) {
    const double threshold = std::exp(-1.0);
    for (std::size_t k = 1; k < radial.size(); ++k) {
        if (radial[k] < threshold) {
            const double before = radial[k - 1];
            return static_cast<double>(k - 1) + (before - threshold) / (before - radial[k]);
        }
    }
    return NotANumber;
}

std::int64_t NeighbourPairs(const SeaPlanes& sea, const Word* plane) {
    const std::int32_t rows = sea.wordRows;
    std::vector<Word> turned(4 * static_cast<std::size_t>(rows));
    Word* up = turned.data();
    Word* down = up + rows;
    Word* nextUp = down + rows;
    Word* nextDown = nextUp + rows;
    std::vector<Word> column(rows);
    std::vector<Word> next(rows);
    std::int64_t half = 0;
    for (std::int32_t x = 0; x < sea.width; ++x) {
        const std::int32_t right = x + 1 == sea.width ? 0 : x + 1;
        for (std::int32_t r = 0; r < rows; ++r) {
            column[r] = plane[WordAt(sea, r, x)];
            next[r] = plane[WordAt(sea, r, right)];
        }
        TurnColumn(sea, plane, x, up, down);
        TurnColumn(sea, plane, right, nextUp, nextDown);
        // Below, right, right and below, right and above: each pair once.
        half += Common(column.data(), up, rows) + Common(column.data(), next.data(), rows) +
                Common(column.data(), nextUp, rows) + Common(column.data(), nextDown, rows);
    }
    return 2 * half;
}

std::int64_t FrontPairs(const SeaPlanes& sea) {
    const std::int32_t rows = sea.wordRows;
    const auto size = static_cast<std::size_t>(rows);
    // Per species: the column, the next, and each turned up and down.
    std::vector<Word> words(12 * size);
    Word* part[2][6];
    for (int s = 0; s < 2; ++s) {
        for (int p = 0; p < 6; ++p) {
            part[s][p] = words.data() + (6 * s + p) * size;
        }
    }
    const Word* planes[2] = {sea.sharks, sea.minnows};
    std::int64_t fronts = 0;
    for (std::int32_t x = 0; x < sea.width; ++x) {
        const std::int32_t right = x + 1 == sea.width ? 0 : x + 1;
        for (int s = 0; s < 2; ++s) {
            for (std::int32_t r = 0; r < rows; ++r) {
                part[s][0][r] = planes[s][WordAt(sea, r, x)];
                part[s][1][r] = planes[s][WordAt(sea, r, right)];
            }
            TurnColumn(sea, planes[s], x, part[s][2], part[s][3]);
            TurnColumn(sea, planes[s], right, part[s][4], part[s][5]);
        }
        // From each species' cells to the other's below, right, right and
        // below, right and above: all eight directions from the sharks.
        for (int s = 0; s < 2; ++s) {
            const Word* at = part[s][0];
            Word* const* other = part[1 - s];
            fronts += Common(at, other[2], rows) + Common(at, other[1], rows) +
                      Common(at, other[4], rows) + Common(at, other[5], rows);
        }
    }
    return fronts;
}

struct PatternMeter::Work {
    // The union-find of the runs: a root's parent is minus its cells; each
    // node's place relative to its parent's, unwrapped (dx, dy); a root's
    // wraps (1 across, 2 down).
    struct Node {
        std::int64_t parent;
        std::int64_t dx;
        std::int64_t dy;
    };
    std::vector<Node> nodes;
    std::vector<std::uint8_t> wraps;
    std::vector<Run> first;
    std::vector<Run> before;
    std::vector<Run> now;

    // The transform's array, in place: width x (height / 2 + 1) complex
    // numbers, and its plans, for the size last measured.
    double* field = nullptr;
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    std::int32_t fieldWidth = 0;
    std::int32_t fieldHeight = 0;

    ~Work() { DropField(); }

    void DropField() {
        if (forward != nullptr) {
            fftw_destroy_plan(forward);
            fftw_destroy_plan(backward);
        }
        if (field != nullptr) {
            fftw_free(field);
        }
        forward = backward = nullptr;
        field = nullptr;
        fieldWidth = fieldHeight = 0;
    }

    void MakeField(std::int32_t width, std::int32_t height) {
        if (fieldWidth == width && fieldHeight == height) {
            return;
        }
        DropField();
        const std::size_t doubles =
            static_cast<std::size_t>(width) * 2 * (static_cast<std::size_t>(height) / 2 + 1);
        field = static_cast<double*>(fftw_malloc(doubles * sizeof(double)));
        if (field == nullptr) {
            throw std::bad_alloc();
        }
        auto* spectrum = reinterpret_cast<fftw_complex*>(field);
        forward = fftw_plan_dft_r2c_2d(width, height, field, spectrum, FFTW_ESTIMATE);
        backward = fftw_plan_dft_c2r_2d(width, height, spectrum, field, FFTW_ESTIMATE);
        fieldWidth = width;
        fieldHeight = height;
    }

    std::int64_t NewNode(std::int32_t cells, std::uint8_t wrap) {
        const auto node = static_cast<std::int64_t>(nodes.size());
        nodes.push_back({-std::int64_t{cells}, 0, 0});
        wraps.push_back(wrap);
        return node;
    }

    // The node's root and its place relative to the root's, halving the way
    // there: each node on it is hung from its grandparent.
    struct Found {
        std::int64_t root;
        std::int64_t dx;
        std::int64_t dy;
    };
    Found Find(std::int64_t node) {
        Found found{node, 0, 0};
        while (nodes[found.root].parent >= 0) {
            Node& at = nodes[found.root];
            const Node& up = nodes[at.parent];
            if (up.parent >= 0) {
                at.dx += up.dx;
                at.dy += up.dy;
                at.parent = up.parent;
            }
            found.dx += at.dx;
            found.dy += at.dy;
            found.root = at.parent;
        }
        return found;
    }

    // Runs a and b touch, b lying (stepX, stepY) from a once unwrapped.
    void Join(std::int64_t a, std::int64_t b, std::int64_t stepX, std::int64_t stepY) {
        const Found foundA = Find(a);
        const Found foundB = Find(b);
        if (foundA.root == foundB.root) {
            // Two ways between them that differ by a turn round the torus.
            if (foundB.dx - foundA.dx != stepX) {
                wraps[foundA.root] |= 1;
            }
            if (foundB.dy - foundA.dy != stepY) {
                wraps[foundA.root] |= 2;
            }
            return;
        }
        // The smaller under the larger: b's root's place relative to a's is
        // (a's place + step) - b's place.
        std::int64_t top = foundA.root;
        std::int64_t hung = foundB.root;
        std::int64_t placeX = foundA.dx + stepX - foundB.dx;
        std::int64_t placeY = foundA.dy + stepY - foundB.dy;
        if (nodes[top].parent > nodes[hung].parent) {
            std::swap(top, hung);
            placeX = -placeX;
            placeY = -placeY;
        }
        nodes[top].parent += nodes[hung].parent;
        nodes[hung] = {top, placeX, placeY};
        wraps[top] |= wraps[hung];
    }

    // Runs a and b touch, b lying (stepX, stepY) from a once unwrapped.
    void JoinRuns(const Run& a, const Run& b, std::int64_t stepX, std::int64_t stepY) {
        Join(a.node, b.node, stepX + a.dx - b.dx, stepY + a.dy - b.dy);
    }

    // Run b, one without a node yet, touches run a: it joins a's cluster,
    // lying (stepX, stepY) from a.
    void Continue(const Run& a, Run& b, std::int64_t stepX, std::int64_t stepY,
                  std::int32_t height) {
        b.node = a.node;
        b.dx = a.dx + stepX;
        b.dy = a.dy + stepY;
        const std::int64_t root = Find(a.node).root;
        const std::int32_t cells = b.end - b.start + 1;
        nodes[root].parent -= cells;
        if (cells == height) {
            wraps[root] |= 2; // a whole column goes round the torus down it by itself
        }
    }

    void Touch(const Run& a, Run& b, std::int64_t stepX, std::int64_t stepY, std::int32_t height) {
        if (b.node < 0) {
            Continue(a, b, stepX, stepY, height);
        } else {
            JoinRuns(a, b, stepX, stepY);
        }
    }

    // The runs of `right`, a column one step right of `left`'s, that touch
    // its runs; those of `right` without a node yet take one of theirs.
    void JoinColumns(const std::vector<Run>& left, std::vector<Run>& right, std::int32_t height) {
        if (left.empty() || right.empty()) {
            return;
        }
        std::size_t i = 0;
        std::size_t j = 0;
        // The run that ends first touches nothing after the other: it is
        // passed, whether the two touch or not.
        while (i < left.size() && j < right.size()) {
            const Run& a = left[i];
            Run& b = right[j];
            if (a.end >= b.start - 1 && b.end >= a.start - 1) {
                Touch(a, b, 1, b.start - a.start, height);
            }
            const bool leftFirst = a.end < b.end;
            i += leftFirst ? 1 : 0;
            j += leftFirst ? 0 : 1;
        }
        // Across the top and bottom edge.
        if (left.back().end == height - 1 && right.front().start == 0) {
            Touch(left.back(), right.front(), 1, height - left.back().start, height);
        }
        if (left.front().start == 0 && right.back().end == height - 1) {
            Touch(left.front(), right.back(), 1, right.back().start - height, height);
        }
    }

    // The runs of column x, none with a node yet.
    void ColumnRuns(const SeaPlanes& sea, const Word* plane, std::int32_t x) {
        now.clear();
        std::int32_t open = 0;
        Word carry = 0;
        for (std::int32_t r = 0; r < sea.wordRows; ++r) {
            const Word word = plane[WordAt(sea, r, x)];
            if (word == 0) {
                carry = 0;
                continue;
            }
            const Word after = r + 1 < sea.wordRows ? plane[WordAt(sea, r + 1, x)] & 1 : 0;
            const Word starts = word & ~((word << 1) | carry);
            const Word ends = word & ~((word >> 1) | (after << 63));
            carry = word >> 63;
            for (Word marks = starts | ends; marks != 0; marks &= marks - 1) {
                const int bit = std::countr_zero(marks);
                const std::int32_t y = 64 * r + bit;
                if ((starts >> bit) & 1) {
                    open = y;
                }
                if ((ends >> bit) & 1) {
                    now.push_back({open, y, -1, 0, 0});
                }
            }
        }
    }

    // The runs of the column just joined with the one before that touched
    // none of its runs start clusters of their own; its bottom run touches
    // its top one across the edge.
    void FinishColumn(std::int32_t height) {
        for (Run& run : now) {
            if (run.node < 0) {
                const std::int32_t cells = run.end - run.start + 1;
                run.node = NewNode(cells, cells == height ? 2 : 0);
            }
        }
        if (now.size() > 1 && now.front().start == 0 && now.back().end == height - 1) {
            JoinRuns(now.back(), now.front(), 0, height - now.back().start);
        }
    }
};

PatternMeter::PatternMeter() : work_(std::make_unique<Work>()) {}

PatternMeter::~PatternMeter() = default;

std::uint64_t PatternMeter::Bytes(std::int32_t width, std::int32_t height) {
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    // The transform's array; at most a run for every two cells of a column,
    // each a node of 25 bytes; and three columns of runs.
    const std::uint64_t field = w * 2 * (h / 2 + 1) * sizeof(double);
    const std::uint64_t runs = w * ((h + 1) / 2);
    return field + 25 * runs + 3 * ((h + 1) / 2) * sizeof(Run);
}

ClusterCensus PatternMeter::Clusters(const SeaPlanes& sea, const Word* plane) {
    Work& work = *work_;
    work.nodes.clear();
    work.wraps.clear();
    // Room for every run at once: a run starts at each set cell whose cell
    // above is clear.
    std::size_t runs = 0;
    for (std::int32_t x = 0; x < sea.width; ++x) {
        Word carry = 0;
        for (std::int32_t r = 0; r < sea.wordRows; ++r) {
            const Word word = plane[WordAt(sea, r, x)];
            runs += static_cast<std::size_t>(std::popcount(word & ~((word << 1) | carry)));
            carry = word >> 63;
        }
    }
    work.nodes.reserve(runs);
    work.wraps.reserve(runs);
    for (std::int32_t x = 0; x < sea.width; ++x) {
        work.ColumnRuns(sea, plane, x);
        if (x > 0) {
            work.JoinColumns(work.before, work.now, sea.height);
        }
        work.FinishColumn(sea.height);
        if (x == 0) {
            work.first = work.now;
        }
        std::swap(work.before, work.now);
    }
    // The last column touches the first round the torus.
    work.JoinColumns(work.before, work.first, sea.height);

    ClusterCensus census;
    Wide squares = 0;
    std::int64_t cells = 0;
    for (std::size_t node = 0; node < work.nodes.size(); ++node) {
        if (work.nodes[node].parent >= 0) {
            continue;
        }
        const std::int64_t size = -work.nodes[node].parent;
        ++census.clusters;
        census.largest = std::max(census.largest, size);
        squares += Wide{size} * size;
        cells += size;
        census.spansAcross = census.spansAcross || (work.wraps[node] & 1) != 0;
        census.spansDown = census.spansDown || (work.wraps[node] & 2) != 0;
        const auto bin =
            static_cast<std::size_t>(std::bit_width(static_cast<std::uint64_t>(size)) - 1);
        if (census.sizeBins.size() <= bin) {
            census.sizeBins.resize(bin + 1, 0);
        }
        ++census.sizeBins[bin];
    }
    census.spans = census.spansAcross || census.spansDown;
    if (cells > 0) {
        census.meanCluster = static_cast<double>(static_cast<long double>(squares) /
                                                 static_cast<long double>(cells));
    }
    return census;
}

std::vector<double> PatternMeter::RadialAutocorrelation(const SeaPlanes& sea, const Word* plane) {
    const std::int64_t cells = std::int64_t{sea.width} * sea.height;
    const std::int64_t set = CountSet(sea, plane);
    if (set == 0 || set == cells) {
        return {};
    }
    Work& work = *work_;
    work.MakeField(sea.width, sea.height);
    // The cells into the transform's input, row x of it holding column x,
    // padded to the complex numbers' length.
    const auto height = static_cast<std::size_t>(sea.height);
    const std::size_t stride = 2 * (height / 2 + 1);
    double* field = work.field;
    for (std::int32_t x = 0; x < sea.width; ++x) {
        double* column = field + static_cast<std::size_t>(x) * stride;
        for (std::int32_t r = 0; r < sea.wordRows; ++r) {
            const Word word = plane[WordAt(sea, r, x)];
            const std::int32_t bits = std::min(64, sea.height - 64 * r);
            for (std::int32_t b = 0; b < bits; ++b) {
                column[64 * r + b] = static_cast<double>((word >> b) & 1);
            }
        }
    }
    // The sums over all cells of z(c) z(c + d), for every displacement d:
    // the transform's squared magnitudes transformed back, over the cells.
    fftw_execute(work.forward);
    auto* spectrum = reinterpret_cast<fftw_complex*>(field);
    const std::size_t numbers = static_cast<std::size_t>(sea.width) * (height / 2 + 1);
    for (std::size_t i = 0; i < numbers; ++i) {
        spectrum[i][0] = spectrum[i][0] * spectrum[i][0] + spectrum[i][1] * spectrum[i][1];
        spectrum[i][1] = 0;
    }
    fftw_execute(work.backward);

    const std::int32_t reach = std::min(sea.width, sea.height) / 2;
    std::vector<std::int64_t> sums(static_cast<std::size_t>(reach) + 1, 0);
    std::vector<std::int64_t> counts(sums.size(), 0);
    const double scale = static_cast<double>(cells);
    for (std::int32_t x = 0; x < sea.width; ++x) {
        const std::int64_t across = std::min(x, sea.width - x);
        const double* column = field + static_cast<std::size_t>(x) * stride;
        for (std::int32_t y = 0; y < sea.height; ++y) {
            const std::int64_t down = std::min(y, sea.height - y);
            const std::int64_t shell = ShellOf(across * across + down * down);
            if (shell > reach) {
                continue;
            }
            // Each sum is a whole number.
            sums[static_cast<std::size_t>(shell)] += std::llround(column[y] / scale);
            ++counts[static_cast<std::size_t>(shell)];
        }
    }
    // The covariance of cells a displacement d apart is S(d) / N - (n / N)^2
    // and the variance n / N - (n / N)^2: their ratio, averaged over a shell,
    // is (N sum S - count n^2) / (count (N n - n^2)).
    std::vector<double> radial(sums.size());
    for (std::size_t k = 0; k < sums.size(); ++k) {
        const Wide top = Wide{cells} * sums[k] - Wide{counts[k]} * set * set;
        const Wide bottom = Wide{counts[k]} * (Wide{cells} * set - Wide{set} * set);
        radial[k] =
            static_cast<double>(static_cast<long double>(top) / static_cast<long double>(bottom));
    }
    return radial;
}

SeaPatterns PatternMeter::Measure(const SeaPlanes& sea) {
    SeaPatterns patterns;
    const std::int64_t cells = std::int64_t{sea.width} * sea.height;
    SpeciesPatterns* species[2] = {&patterns.sharks, &patterns.minnows};
    const Word* planes[2] = {sea.sharks, sea.minnows};
    for (int s = 0; s < 2; ++s) {
        species[s]->clusters = Clusters(sea, planes[s]);
        species[s]->moran =
            MoranOf(cells, CountSet(sea, planes[s]), NeighbourPairs(sea, planes[s]));
        const std::vector<double> radial = RadialAutocorrelation(sea, planes[s]);
        species[s]->correlationLength = CorrelationLengthOf(radial);
    }
    patterns.fronts = FrontPairs(sea);
    return patterns;
}
