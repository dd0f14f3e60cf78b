#include "sea/SeaPatterns.h"
#include "sea/SeaTransformInternal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

// The loops that count bits run in a copy of their own with the processor's
// population count where it has one, chosen when the program starts.
// QUORRIN_NO_WIDE_VARIANTS builds the plain one only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(QUORRIN_NO_WIDE_VARIANTS)
#define QUORRIN_COUNT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QUORRIN_COUNT_CLONES
#endif

namespace {

using Word = std::uint64_t;
__extension__ using Wide = __int128;

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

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

QUORRIN_COUNT_CLONES std::int64_t Common(const Word* a, const Word* b, std::int32_t rows) {
    std::int64_t count = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        count += std::popcount(a[r] & b[r]);
    }
    return count;
}

// The census of the sea's cells on one plane.
QUORRIN_COUNT_CLONES std::int64_t CountSet(const SeaPlanes& sea, const Word* plane) {
    std::int64_t count = 0;
    const std::size_t words =
        static_cast<std::size_t>(sea.wordRows) * static_cast<std::size_t>(sea.width);
    for (std::size_t i = 0; i < words; ++i) {
        count += std::popcount(plane[i]);
    }
    return count;
}

// Room for every run at once: a run starts at each set cell whose cell above
// is clear.
QUORRIN_COUNT_CLONES std::size_t RunsOf(const SeaPlanes& sea, const Word* plane) {
    std::size_t runs = 0;
    for (std::int32_t x = 0; x < sea.width; ++x) {
        Word carry = 0;
        for (std::int32_t r = 0; r < sea.wordRows; ++r) {
            const Word word = plane[WordAt(sea, r, x)];
            runs += static_cast<std::size_t>(std::popcount(word & ~((word << 1) | carry)));
            carry = word >> 63;
        }
    }
    return runs;
}

// The labelling of one plane's clusters, in numbers of type I: 32 bits while
// they hold every run and twice the sea's cells and a side (a cluster's cells
// lie within its count of each other once unwrapped), 64 beyond, so that a sea of the
// usual sizes keeps its union-find half the size and more of it in cache.
template <typename I> struct Labels {
    // A run of set cells down a column, rows start to end, and its node in
    // the union-find (-1 until it has one), with its place relative to the
    // node's, unwrapped: a run that continues a run of the column before
    // shares its node.
    struct Run {
        std::int32_t start;
        std::int32_t end;
        I node;
        I dx;
        I dy;
    };

    // The union-find of the runs, by index: a node hangs from one made
    // before it (parent <= its own index, a root its own), with its place
    // relative to its parent's, unwrapped (dx, dy), and the cells of its
    // runs, added up into the roots only at the end, all four together so
    // that a step towards the root is one load; a root's wraps (1 across, 2
    // down). Room for a node a run, of which only those made are written:
    // the pages of the others are never touched.
    struct Node {
        I parent;
        I dx;
        I dy;
        I cells;
    };
    std::unique_ptr<Node[]> tree;
    std::unique_ptr<std::uint8_t[]> wraps;
    std::size_t room = 0;

    std::vector<Run> first;
    std::vector<Run> before;
    std::vector<Run> now;
    // The pairs of runs of two columns that touch, found before any is
    // joined: whether two runs touch is as good as random in a busy sea, and
    // finding them without a branch leaves the joining its own loop.
    std::vector<std::uint32_t> touching;
    std::vector<std::int32_t> startRows; // of the column's runs, on the way

    // A column's rows where its runs start and where they end, a word of
    // them at a time, with the runs that start and end in the words before.
    struct Marks {
        std::vector<Word> starts;
        std::vector<Word> ends;
        std::vector<std::uint32_t> startsBefore;
        std::vector<std::uint32_t> endsBefore;

        // The runs that start at row y or before.
        std::uint32_t StartsUpTo(std::int32_t y) const {
            const auto r = static_cast<std::size_t>(y / 64);
            const Word upTo = ~Word{0} >> (63 - y % 64);
            return startsBefore[r] + static_cast<std::uint32_t>(std::popcount(starts[r] & upTo));
        }
        // The runs that end at row y or before.
        std::uint32_t EndsUpTo(std::int32_t y) const {
            const auto r = static_cast<std::size_t>(y / 64);
            const Word upTo = ~Word{0} >> (63 - y % 64);
            return endsBefore[r] + static_cast<std::uint32_t>(std::popcount(ends[r] & upTo));
        }
    };
    Marks marksNow;
    Marks marksBefore;

    void Clear(std::size_t runs) {
        if (runs <= room) {
            return;
        }
        tree.reset();
        wraps.reset();
        room = 0;
        tree = std::make_unique_for_overwrite<Node[]>(runs);
        wraps = std::make_unique_for_overwrite<std::uint8_t[]>(runs);
        room = runs;
    }

    // The node's root and its place relative to the root's, halving the way
    // there: each node on it is hung from its grandparent.
    struct Found {
        I root;
        I dx;
        I dy;
    };
    Found Find(I node) {
        Found found{node, 0, 0};
        Node* const n = tree.get();
        while (n[found.root].parent != found.root) {
            Node& at = n[found.root];
            const Node& above = n[at.parent];
            if (above.parent != at.parent) {
                at.dx += above.dx;
                at.dy += above.dy;
                at.parent = above.parent;
            }
            found.dx += at.dx;
            found.dy += at.dy;
            found.root = at.parent;
        }
        return found;
    }

    // Nodes a and b touch, b lying (stepX, stepY) from a once unwrapped.
    void Join(I a, I b, I stepX, I stepY) {
        const Found foundA = Find(a);
        const Found foundB = a == b ? foundA : Find(b);
        if (foundA.root == foundB.root) {
            // Two ways between them that differ by a turn round the torus.
            if (foundB.dx - foundA.dx != stepX) {
                wraps[static_cast<std::size_t>(foundA.root)] |= 1;
            }
            if (foundB.dy - foundA.dy != stepY) {
                wraps[static_cast<std::size_t>(foundA.root)] |= 2;
            }
            return;
        }
        // The later root under the earlier: b's root's place relative to a's
        // is (a's place + step) - b's place.
        I top = foundA.root;
        I hung = foundB.root;
        I placeX = foundA.dx + stepX - foundB.dx;
        I placeY = foundA.dy + stepY - foundB.dy;
        if (top > hung) {
            std::swap(top, hung);
            placeX = -placeX;
            placeY = -placeY;
        }
        const auto at = static_cast<std::size_t>(hung);
        tree[at] = {top, placeX, placeY, tree[at].cells};
        wraps[static_cast<std::size_t>(top)] |= wraps[at];
    }

    // Runs a and b touch, b lying (stepX, stepY) from a once unwrapped; b
    // without a node yet joins a's, lying (stepX, stepY) from a.
    void Touch(const Run& a, Run& b, I stepX, I stepY) {
        if (b.node < 0) {
            b.node = a.node;
            b.dx = a.dx + stepX;
            b.dy = a.dy + stepY;
        } else {
            Join(a.node, b.node, stepX + a.dx - b.dx, stepY + a.dy - b.dy);
        }
    }

    // The runs of `right`, a column one step right of `left`'s, that touch
    // its runs; those of `right` without a node yet take one of theirs.
    // `marks` are left's run starts and ends: the runs of `left` that touch
    // run b are those from the first that ends at b.start - 1 or after to
    // the last that starts at b.end + 1 or before, each found by counting
    // marks, so that no run's search waits for the one before.
    QUORRIN_COUNT_CLONES
    void JoinColumns(const std::vector<Run>& left, const Marks& marks, std::vector<Run>& right,
                     std::int32_t height) {
        if (left.empty() || right.empty()) {
            return;
        }
        // Two pairs a run are written before they are counted.
        touching.resize(std::max(touching.size(), 2 * (left.size() + right.size()) + 4));
        const auto all = static_cast<std::uint32_t>(left.size());
        std::size_t pairs = 0;
        for (std::size_t j = 0; j < right.size(); ++j) {
            const Run& b = right[j];
            const std::uint32_t low = b.start >= 2 ? marks.EndsUpTo(b.start - 2) : 0;
            const std::uint32_t high = b.end + 1 < height ? marks.StartsUpTo(b.end + 1) : all;
            touching[2 * pairs] = low;
            touching[2 * pairs + 1] = static_cast<std::uint32_t>(j);
            pairs += static_cast<std::size_t>(high > low);
            touching[2 * pairs] = low + 1;
            touching[2 * pairs + 1] = static_cast<std::uint32_t>(j);
            pairs += static_cast<std::size_t>(high > low + 1);
            for (std::uint32_t i = low + 2; i < high; ++i) {
                touching[2 * pairs] = i;
                touching[2 * pairs + 1] = static_cast<std::uint32_t>(j);
                ++pairs;
            }
        }
        for (std::size_t p = 0; p < pairs; ++p) {
            const Run& a = left[touching[2 * p]];
            Run& b = right[touching[2 * p + 1]];
            Touch(a, b, 1, static_cast<I>(b.start - a.start));
        }
        // Across the top and bottom edge.
        if (left.back().end == height - 1 && right.front().start == 0) {
            Touch(left.back(), right.front(), 1, static_cast<I>(height - left.back().start));
        }
        if (left.front().start == 0 && right.back().end == height - 1) {
            Touch(left.front(), right.back(), 1, static_cast<I>(right.back().start - height));
        }
    }

    // The runs of column x, none with a node yet, and their marks: the rows
    // where runs start and those where they end, each taken a word at a
    // time, the k-th end being the k-th start's.
    QUORRIN_COUNT_CLONES
    void ColumnRuns(const SeaPlanes& sea, const Word* plane, std::int32_t x) {
        // At most a run for every two cells, and one more for a word's worth.
        const auto most = static_cast<std::size_t>(32 * sea.wordRows + 1);
        if (startRows.size() < most) {
            startRows.resize(most);
        }
        const auto rows = static_cast<std::size_t>(sea.wordRows);
        if (marksNow.starts.size() < rows) {
            for (Marks* marks : {&marksNow, &marksBefore}) {
                marks->starts.resize(rows);
                marks->ends.resize(rows);
                marks->startsBefore.resize(rows);
                marks->endsBefore.resize(rows);
            }
        }
        now.clear();
        std::size_t starts = 0;
        Word carry = 0;
        for (std::int32_t r = 0; r < sea.wordRows; ++r) {
            const Word word = plane[WordAt(sea, r, x)];
            const Word after = r + 1 < sea.wordRows ? plane[WordAt(sea, r + 1, x)] & 1 : 0;
            const std::int32_t top = 64 * r;
            const Word startMarks = word & ~((word << 1) | carry);
            const Word endMarks = word & ~((word >> 1) | (after << 63));
            const auto at = static_cast<std::size_t>(r);
            marksNow.starts[at] = startMarks;
            marksNow.ends[at] = endMarks;
            marksNow.startsBefore[at] = static_cast<std::uint32_t>(starts);
            marksNow.endsBefore[at] = static_cast<std::uint32_t>(now.size());
            for (Word marks = startMarks; marks != 0; marks &= marks - 1) {
                startRows[starts++] = top + std::countr_zero(marks);
            }
            for (Word marks = endMarks; marks != 0; marks &= marks - 1) {
                now.push_back({startRows[now.size()], top + std::countr_zero(marks), -1, 0, 0});
            }
            carry = word >> 63;
        }
    }

    // The runs of the column just joined with the one before that touched
    // none of its runs start clusters of their own, `nodes` being the nodes
    // made so far; each run's cells go to its node; its bottom run touches
    // its top one across the edge.
    void FinishColumn(std::int32_t height, I& nodes) {
        for (Run& run : now) {
            const I length = run.end - run.start + 1;
            if (run.node < 0) {
                const auto at = static_cast<std::size_t>(nodes);
                tree[at] = {nodes, 0, 0, length};
                wraps[at] = 0;
                run.node = nodes++;
            } else {
                tree[static_cast<std::size_t>(run.node)].cells += length;
            }
            if (length == height) {
                // A whole column goes round the torus down it by itself.
                wraps[static_cast<std::size_t>(Find(run.node).root)] |= 2;
            }
        }
        if (now.size() > 1 && now.front().start == 0 && now.back().end == height - 1) {
            const Run& a = now.back();
            const Run& b = now.front();
            Join(a.node, b.node, static_cast<I>(a.dx - b.dx),
                 static_cast<I>(height - a.start + a.dy - b.dy));
        }
    }

    ClusterCensus Census(const SeaPlanes& sea, const Word* plane) {
        Clear(RunsOf(sea, plane));
        I nodes = 0;
        for (std::int32_t x = 0; x < sea.width; ++x) {
            ColumnRuns(sea, plane, x);
            if (x > 0) {
                JoinColumns(before, marksBefore, now, sea.height);
            }
            FinishColumn(sea.height, nodes);
            if (x == 0) {
                first = now;
            }
            std::swap(before, now);
            std::swap(marksBefore, marksNow);
        }
        // The last column touches the first round the torus.
        JoinColumns(before, marksBefore, first, sea.height);

        // Each node hangs from an earlier one, so in order of making every
        // parent already hangs from its root: the cells go there in one pass.
        const auto made = static_cast<std::size_t>(nodes);
        for (std::size_t node = 0; node < made; ++node) {
            const auto up = static_cast<std::size_t>(tree[node].parent);
            if (up != node) {
                const I root = tree[up].parent;
                tree[node].parent = root;
                tree[static_cast<std::size_t>(root)].cells += tree[node].cells;
            }
        }
        ClusterCensus census;
        Wide squares = 0;
        std::int64_t all = 0;
        for (std::size_t node = 0; node < made; ++node) {
            if (static_cast<std::size_t>(tree[node].parent) != node) {
                continue;
            }
            const auto size = static_cast<std::int64_t>(tree[node].cells);
            ++census.clusters;
            census.largest = std::max(census.largest, size);
            squares += Wide{size} * size;
            all += size;
            census.spansAcross = census.spansAcross || (wraps[node] & 1) != 0;
            census.spansDown = census.spansDown || (wraps[node] & 2) != 0;
            const auto bin =
                static_cast<std::size_t>(std::bit_width(static_cast<std::uint64_t>(size)) - 1);
            if (census.sizeBins.size() <= bin) {
                census.sizeBins.resize(bin + 1, 0);
            }
            ++census.sizeBins[bin];
        }
        census.spans = census.spansAcross || census.spansDown;
        if (all > 0) {
            census.meanCluster = static_cast<double>(static_cast<long double>(squares) /
                                                     static_cast<long double>(all));
        }
        return census;
    }
};

// Whether the labelling of a width x height sea needs 64-bit numbers.
bool WideLabels(std::int32_t width, std::int32_t height) {
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >= (1U << 29);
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
    Labels<std::int32_t> narrow;
    Labels<std::int64_t> wide;

    // A plane turned round the torus by some rows, laid out as the planes,
    // and a column of it on its way.
    std::vector<Word> turned;
    std::vector<Word> column;
    std::vector<Word> turnedColumn;

    // The autocorrelation's transforms.
    PlaneTransform transform;
};

PatternMeter::PatternMeter() : work_(std::make_unique<Work>()) {}

PatternMeter::~PatternMeter() = default;

std::uint64_t PatternMeter::Bytes(std::int32_t width, std::int32_t height) {
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    // The transform's arrays; at most a run for every two cells of a column,
    // each a node of four numbers and its wraps; and three columns of runs.
    const std::uint64_t field = PlaneTransform::Bytes(width, height);
    const std::uint64_t runs = w * ((h + 1) / 2);
    if (WideLabels(width, height)) {
        return field + 33 * runs + 3 * ((h + 1) / 2) * sizeof(Labels<std::int64_t>::Run);
    }
    return field + 17 * runs + 3 * ((h + 1) / 2) * sizeof(Labels<std::int32_t>::Run);
}

ClusterCensus PatternMeter::Clusters(const SeaPlanes& sea, const Word* plane) {
    if (WideLabels(sea.width, sea.height)) {
        return work_->wide.Census(sea, plane);
    }
    return work_->narrow.Census(sea, plane);
}

namespace {

// out (rows words) holds the h-bit column `in` turned up by `shift` rows,
// 0 <= shift < h: out bit y is in bit (y + shift) mod h.
void TurnUp(const Word* in, std::int32_t rows, std::int32_t height, std::int32_t shift, Word* out) {
    if (shift == 0) {
        std::copy(in, in + rows, out);
        return;
    }
    const auto at = [&](std::int32_t r) { return r >= 0 && r < rows ? in[r] : Word{0}; };
    // Bits y < h - shift come from y + shift; the rest from the column's
    // start, y + shift - h.
    const std::int32_t down = shift / 64;
    const int downBits = shift % 64;
    const std::int32_t back = height - shift;
    const std::int32_t up = back / 64;
    const int upBits = back % 64;
    for (std::int32_t r = 0; r < rows; ++r) {
        Word word = downBits == 0
                        ? at(r + down)
                        : (at(r + down) >> downBits) | (at(r + down + 1) << (64 - downBits));
        word |=
            upBits == 0 ? at(r - up) : (at(r - up) << upBits) | (at(r - up - 1) >> (64 - upBits));
        out[r] = word;
    }
    out[rows - 1] &= LastRowMask(height);
}

// The cells c of the plane with both c and c + (dx, 0) set in `turned`, a
// plane of the same layout.
QUORRIN_COUNT_CLONES std::int64_t BothSet(const Word* plane, const Word* turned, std::int32_t rows,
                                          std::int32_t width, std::int32_t dx) {
    std::int64_t both = 0;
    const auto columns = static_cast<std::size_t>(width);
    const auto split = static_cast<std::size_t>(width - dx);
    const auto step = static_cast<std::size_t>(dx);
    for (std::int32_t r = 0; r < rows; ++r) {
        const Word* at = plane + static_cast<std::size_t>(r) * columns;
        const Word* other = turned + static_cast<std::size_t>(r) * columns;
        for (std::size_t x = 0; x < split; ++x) {
            both += std::popcount(at[x] & other[x + step]);
        }
        for (std::size_t x = split; x < columns; ++x) {
            both += std::popcount(at[x] & other[x - split]);
        }
    }
    return both;
}

// The distinct steps 0 <= s < side whose shorter way round, min(s, side - s),
// is at most `reach`.
std::vector<std::int32_t> StepsWithin(std::int32_t side, std::int32_t reach) {
    std::vector<std::int32_t> steps;
    for (std::int32_t s = 0; s < side; ++s) {
        if (std::min(s, side - s) <= reach) {
            steps.push_back(s);
        }
    }
    return steps;
}

// The radial autocorrelation at each distance from the exact sums of its
// shells: with N cells, n set and count displacements of sum S each, the
// average of (S / N - (n / N)^2) / (n / N - (n / N)^2) over the shell,
// (N sum S - count n^2) / (count (N n - n^2)).
std::vector<double> RadialOf(std::int64_t cells, std::int64_t set,
                             const std::vector<std::int64_t>& sums,
                             const std::vector<std::int64_t>& counts) {
    std::vector<double> radial(sums.size());
    for (std::size_t k = 0; k < sums.size(); ++k) {
        const Wide top = Wide{cells} * sums[k] - Wide{counts[k]} * set * set;
        const Wide bottom = Wide{counts[k]} * (Wide{cells} * set - Wide{set} * set);
        radial[k] =
            static_cast<double>(static_cast<long double>(top) / static_cast<long double>(bottom));
    }
    return radial;
}

} // namespace

std::vector<double> PatternMeter::RadialAutocorrelation(const SeaPlanes& sea, const Word* plane) {
    const std::int64_t cells = std::int64_t{sea.width} * sea.height;
    const std::int64_t set = CountSet(sea, plane);
    if (set == 0 || set == cells) {
        return {};
    }
    const std::int32_t reach = std::min(sea.width, sea.height) / 2;
    const ShellSums shells = work_->transform.Sums(sea, plane, reach);
    return RadialOf(cells, set, shells.sums, shells.counts);
}

std::vector<double> PatternMeter::NearRadialAutocorrelation(const SeaPlanes& sea, const Word* plane,
                                                            std::int32_t reach) {
    const std::int64_t cells = std::int64_t{sea.width} * sea.height;
    const std::int64_t set = CountSet(sea, plane);
    if (set == 0 || set == cells) {
        return {};
    }
    reach = std::min(reach, std::min(sea.width, sea.height) / 2);
    Work& work = *work_;
    const std::int32_t rows = sea.wordRows;
    const auto width = static_cast<std::size_t>(sea.width);
    work.turned.resize(static_cast<std::size_t>(rows) * width);
    work.column.resize(static_cast<std::size_t>(rows));
    work.turnedColumn.resize(static_cast<std::size_t>(rows));
    std::vector<std::int64_t> sums(static_cast<std::size_t>(reach) + 1, 0);
    std::vector<std::int64_t> counts(sums.size(), 0);
    const std::vector<std::int32_t> across = StepsWithin(sea.width, reach);
    for (const std::int32_t dy : StepsWithin(sea.height, reach)) {
        // turned[y] = plane[y + dy], column by column.
        for (std::int32_t x = 0; x < sea.width; ++x) {
            for (std::int32_t r = 0; r < rows; ++r) {
                work.column[r] = plane[WordAt(sea, r, x)];
            }
            TurnUp(work.column.data(), rows, sea.height, dy, work.turnedColumn.data());
            for (std::int32_t r = 0; r < rows; ++r) {
                work.turned[WordAt(sea, r, x)] = work.turnedColumn[r];
            }
        }
        const std::int64_t down = std::min(dy, sea.height - dy);
        for (const std::int32_t dx : across) {
            const std::int64_t side = std::min(dx, sea.width - dx);
            const std::int64_t shell = ShellOf(side * side + down * down);
            if (shell > reach) {
                continue;
            }
            sums[static_cast<std::size_t>(shell)] +=
                BothSet(plane, work.turned.data(), rows, sea.width, dx);
            ++counts[static_cast<std::size_t>(shell)];
        }
    }
    return RadialOf(cells, set, sums, counts);
}

double PatternMeter::CorrelationLength(const SeaPlanes& sea, const Word* plane) {
    const std::int32_t reach = std::min(sea.width, sea.height) / 2;
    // Out to twice as far each time: the passes grow as the square of the
    // reach, so those before cost a third of the last.
    for (std::int32_t near = 2;; near *= 2) {
        const double length =
            CorrelationLengthOf(NearRadialAutocorrelation(sea, plane, std::min(near, reach)));
        if (!std::isnan(length) || near >= reach) {
            return length; // the first fall below 1/e is the same out to any reach
        }
        if (near >= NearReach) {
            return CorrelationLengthOf(RadialAutocorrelation(sea, plane));
        }
    }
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
        species[s]->correlationLength = CorrelationLength(sea, planes[s]);
    }
    patterns.fronts = FrontPairs(sea);
    return patterns;
}
