#include "sea/SeaPatterns.h"
#include "sea/SeaTransformInternal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

// The loops that count bits run in a copy of their own with the processor's
// population count where it has one, chosen when the program starts; the
// labelling's rows a copy with BMI2 too.
// QUORRIN_NO_WIDE_VARIANTS builds the plain one only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(QUORRIN_NO_WIDE_VARIANTS)
#define QUORRIN_COUNT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#define QUORRIN_LABEL_BMI2 1
#include <immintrin.h>
#else
#define QUORRIN_COUNT_CLONES
#endif

namespace {

using Word = std::uint64_t;
__extension__ using Wide = __int128;

// The labelling's bit work as plain word operations, and with BMI2's bit
// extract and deposit, which take a word's pieces' marks to one bit a piece
// in order and back.
struct PlainBits {
    static constexpr bool Packs = false;
    static Word Extract(Word, Word) { return 0; }
    static Word Deposit(Word, Word) { return 0; }
};
#ifdef QUORRIN_LABEL_BMI2
struct Bmi2Bits {
    static constexpr bool Packs = true;
    __attribute__((target("bmi2"))) static Word Extract(Word bits, Word marks) {
        return _pext_u64(bits, marks);
    }
    __attribute__((target("bmi2"))) static Word Deposit(Word bits, Word marks) {
        return _pdep_u64(bits, marks);
    }
};
#endif

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

// Row of words r of `plane` turned up by `shift` rows round the torus,
// 0 <= shift < height: word x holds column x's cells at rows 64 r + i + shift,
// wrapped, for the sea's rows 64 r + i, and 0 past the last. The row itself
// where the shift is 0, `out` otherwise.
const Word* TurnRow(const SeaPlanes& sea, const Word* plane, std::int32_t r, std::int32_t shift,
                    Word* out) {
    const auto width = static_cast<std::size_t>(sea.width);
    const Word* row = plane + static_cast<std::size_t>(r) * width;
    if (shift == 0) {
        return row;
    }
    const std::int32_t top = 64 * r;
    if (shift < 64 && top + 63 + shift < sea.height) {
        // Within the plane: this row of words and the next.
        const Word* next = row + width;
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = (row[x] >> shift) | (next[x] << (64 - shift));
        }
        return out;
    }
    // Round the torus, in pieces of the words the rows lie in.
    const std::int32_t bits = std::min(64, sea.height - top);
    for (std::size_t x = 0; x < width; ++x) {
        Word word = 0;
        std::int32_t y = (top + shift) % sea.height;
        for (std::int32_t filled = 0; filled < bits;) {
            const std::int32_t bit = y % 64;
            const std::int32_t take = std::min({64 - bit, sea.height - y, bits - filled});
            const Word piece = plane[static_cast<std::size_t>(y / 64) * width + x] >> bit;
            word |= (take == 64 ? piece : piece & ((Word{1} << take) - 1)) << filled;
            filled += take;
            y = y + take == sea.height ? 0 : y + take;
        }
        out[x] = word;
    }
    return out;
}

// The cells of each of the planes, the ordered pairs of neighbours both set
// in each, and the pairs of neighbours of which one is set in the first and
// the other in the second (with two planes).
struct PairCounts {
    std::int64_t set[2] = {0, 0};
    std::int64_t pairs[2] = {0, 0};
    std::int64_t fronts = 0;
};

// A row of words at a time, with each plane's row turned up a row so that
// a cell meets the one below it: the pairs a cell makes with its neighbours
// right, below, below right and below left, each pair of one plane once.
// p(c) p(c + d) summed over the torus is the same for d and -d, so that
// below left counts as many as up right.
QUORRIN_COUNT_CLONES
PairCounts CountPairs(const SeaPlanes& sea, const Word* const* planes, int count,
                      std::vector<Word>& turned) {
    const auto width = static_cast<std::size_t>(sea.width);
    turned.resize(2 * width);
    PairCounts counts;
    std::int64_t half[2] = {0, 0};
    for (std::int32_t r = 0; r < sea.wordRows; ++r) {
        const Word* row[2] = {nullptr, nullptr};
        const Word* up[2] = {nullptr, nullptr};
        for (int s = 0; s < count; ++s) {
            row[s] = planes[s] + static_cast<std::size_t>(r) * width;
            up[s] = TurnRow(sea, planes[s], r, 1 % sea.height, turned.data() + s * width);
        }
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t left = x == 0 ? width - 1 : x - 1;
            const std::size_t right = x + 1 == width ? 0 : x + 1;
            for (int s = 0; s < count; ++s) {
                const Word here = row[s][x];
                counts.set[s] += std::popcount(here);
                half[s] += std::popcount(here & up[s][x]) + std::popcount(here & row[s][right]) +
                           std::popcount(here & up[s][right]) + std::popcount(here & up[s][left]);
            }
            if (count == 2) {
                // All eight directions from the first plane's cells, four of
                // them as the second's the other way.
                const Word first = row[0][x];
                const Word second = row[1][x];
                counts.fronts +=
                    std::popcount(first & up[1][x]) + std::popcount(first & row[1][right]) +
                    std::popcount(first & up[1][right]) + std::popcount(first & up[1][left]) +
                    std::popcount(second & up[0][x]) + std::popcount(second & row[0][right]) +
                    std::popcount(second & up[0][right]) + std::popcount(second & up[0][left]);
            }
        }
    }
    counts.pairs[0] = 2 * half[0];
    counts.pairs[1] = 2 * half[1];
    return counts;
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

// Room for a label for every piece of a column a word can hold: a piece
// takes two cells but for the last of a word, so a column of h cells in
// words of b_r has at most the sum of (b_r + 1) / 2, (h + words) / 2.
std::size_t LabelRoom(std::int32_t width, std::int32_t height) {
    const auto rows = static_cast<std::size_t>((height + 63) / 64);
    return static_cast<std::size_t>(width) * ((static_cast<std::size_t>(height) + rows) / 2);
}

// The labelling of one plane's clusters, in numbers of type I: 32 bits while
// they hold a label for every piece of a column a word can hold and every
// cell, 64 beyond, so that a sea of the usual sizes keeps its union-find half
// the size and more of it in cache.
//
// The plane is labelled first as a plane, without its wraps, a row of words
// at a time in the order they lie in memory: a column's cells within one
// word are its pieces, and the pieces of a word and of the word to its left
// touch exactly when they lie in one run of the two words' union (each cell
// of it is set in one of them, so the pieces of one run chain together, and
// pieces in different runs are a clear row apart). A piece at the top of a
// word meets the pieces at the bottom of the three words above it. Only then
// are the sea's edges joined, the last column to the first and the last row
// to the first, in a small union-find over the clusters of the plane that
// touch them, where each keeps its place relative to its root in turns round
// the torus: a cluster wraps where two ways between the same two of them
// differ by a turn.
template <typename I> struct Labels {
    static constexpr I None = -1;

    // The union-find of the plane's labels, by index: a label hangs from one
    // made before it (parent < its own index, a root its own), with the cells
    // given to it, added up into the roots only at the end. Room for a label
    // for every piece, of which only those made are written: the pages of
    // the others are never touched.
    struct Node {
        I parent;
        I cells;
    };
    std::unique_ptr<Node[]> nodes;
    std::size_t room = 0;
    I made = 0;

    // The label of the piece at the bottom of each word of the row of words
    // before (None where the bottom cell is clear); those at the sea's top
    // and bottom rows; and those of the pieces of the first and last column,
    // 32 a row of words, in order down the word.
    std::vector<I> above;
    std::vector<I> top;
    std::vector<I> bottom;
    std::vector<I> firstColumn;
    std::vector<I> lastColumn;

    // The small union-find over the plane's clusters at the edges: parent,
    // place relative to the parent in turns round the torus, wraps (1 across,
    // 2 down) and cells.
    struct Edge {
        I parent;
        I dx;
        I dy;
        std::uint8_t wraps;
        I label; // the plane's root
        std::int64_t cells;
    };
    std::vector<Edge> edges;

    void Clear(std::size_t labels) {
        made = 0;
        if (labels <= room) {
            return;
        }
        nodes.reset();
        room = 0;
        nodes = std::make_unique_for_overwrite<Node[]>(labels);
        room = labels;
    }

    I Make(I count) {
        const I label = made++;
        nodes[static_cast<std::size_t>(label)] = {label, count};
        return label;
    }

    // The label's root, halving the way there: each label on it is hung from
    // its grandparent.
    I Find(I label) {
        Node* const n = nodes.get();
        while (n[label].parent != label) {
            const I grand = n[n[label].parent].parent;
            n[label].parent = grand;
            label = grand;
        }
        return label;
    }

    // The root of a's and b's clusters joined: the later root under the
    // earlier.
    I Union(I a, I b) {
        a = Find(a);
        b = Find(b);
        if (a == b) {
            return a;
        }
        if (a > b) {
            std::swap(a, b);
        }
        nodes[static_cast<std::size_t>(b)].parent = a;
        return a;
    }

    // Row of words r of the plane: the labels of each word's pieces from
    // those of the word to its left and those at the bottom of the words
    // above. A piece that touches none of the left word's takes a label of
    // its own, the others that of the first piece of the left word they
    // touch; left pieces that one run of the two words' union joins are
    // joined. Without a branch on whether a piece touches: in a busy sea
    // that is as good as random. With Bits that pack, whether each piece is
    // alone and whether it is labelled as the one before are kept a bit a
    // piece, in order, and taken to and from the pieces' marks once a word.
    template <typename Bits>
    inline __attribute__((always_inline)) void LabelRowWith(const SeaPlanes& sea, const Word* plane,
                                                            std::int32_t r) {
        const std::int32_t width = sea.width;
        const Word* const row =
            plane + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        const bool first = r == 0;
        const bool last = r + 1 == sea.wordRows;
        const int bottomBit = (sea.height - 1) % 64;
        // Room for the pieces of a word and one more, read but not used.
        I labelsOf[2][33] = {};
        I* leftLabels = labelsOf[0];
        I* labels = labelsOf[1];
        Word left = 0;
        Word leftStarts = 0;
        Word leftEnds = 0;
        // The starts of the left word's pieces labelled as the piece before
        // them: those are one cluster already.
        Word leftAlike = 0;
        I aboveLeft = None;
        Node* const n = nodes.get();
        for (std::int32_t x = 0; x < width; ++x) {
            const auto at = static_cast<std::size_t>(x);
            const Word word = row[at];
            const I aboveHere = above[at];
            if (word == 0) {
                above[at] = None;
                if (first) {
                    top[at] = None;
                }
                if (last) {
                    bottom[at] = None;
                }
                aboveLeft = aboveHere;
                left = leftStarts = leftEnds = leftAlike = 0;
                continue;
            }
            const Word starts = word & ~(word << 1);
            const Word ends = word & ~(word >> 1);
            // The cells with no neighbour to the left, and of them those
            // before the first cell of their piece that has one (a carry from
            // the piece's start runs through them): a piece that touches none
            // has its end among them.
            const Word clear = word & ~(left | (left << 1) | (left >> 1));
            const Word alone = clear & ~(clear + starts);
            if (left != 0) {
                // In each run of the union, the cells from its first left
                // cell on; a left piece that starts in them after that first
                // cell is joined to the one before it, unless it was
                // labelled as that one: most are, inside a patch, and the
                // loop's turns are what it costs.
                const Word both = left | word;
                const Word rightOnly = both & ~left;
                const Word reached = both & ~(rightOnly & ~(rightOnly + (both & ~(both << 1))));
                for (Word joined = leftStarts & (reached << 1) & ~leftAlike; joined != 0;
                     joined &= joined - 1) {
                    const int i = std::popcount(leftStarts & ((joined & (~joined + 1)) - 1));
                    if (leftLabels[i - 1] != leftLabels[i]) {
                        // The root for both, so that the pieces that take
                        // them find it at once.
                        const I root = Union(leftLabels[i - 1], leftLabels[i]);
                        leftLabels[i - 1] = root;
                        leftLabels[i] = root;
                    }
                }
            }
            int pieces = 0;
            I fresh = made;
            Word e = ends;
            Word alike = 0;
            I before = None;
            // The left word's ends turned down a row: those below a piece's
            // start are those of the left pieces before the first it can touch.
            const Word leftEndsDown = leftEnds << 1;
            Word loneBits = Bits::Packs ? Bits::Extract(alone, ends) : 0;
            for (Word s = starts; s != 0; s &= s - 1, e &= e - 1) {
                const int start = std::countr_zero(s);
                bool lone = false;
                if constexpr (Bits::Packs) {
                    lone = (loneBits & 1) != 0;
                    loneBits >>= 1;
                } else {
                    lone = (alone & e & (~e + 1)) != 0;
                }
                const int i = std::popcount(leftEndsDown & ((Word{1} << start) - 1));
                n[fresh] = {fresh, 0};
                // fresh where the piece is alone, its left piece's label else.
                const I pick = -static_cast<I>(lone);
                const I label = (fresh & pick) | (leftLabels[i] & ~pick);
                fresh += static_cast<I>(lone);
                n[label].cells += static_cast<I>(std::countr_zero(e) - start + 1);
                if constexpr (Bits::Packs) {
                    alike |= static_cast<Word>(label == before) << pieces;
                } else {
                    alike |= (s & (~s + 1)) & (Word{0} - static_cast<Word>(label == before));
                }
                labels[pieces++] = label;
                before = label;
            }
            made = fresh;
            if (!first && (word & 1) != 0) {
                // The top piece meets the bottom pieces of the words above.
                I label = labels[0];
                const I aboveRight = x + 1 < width ? above[at + 1] : None;
                for (const I other : {aboveLeft, aboveHere, aboveRight}) {
                    if (other != None && other != label) {
                        label = Union(label, other);
                    }
                }
                labels[0] = label;
            }
            above[at] = (word >> 63) != 0 ? labels[pieces - 1] : None;
            aboveLeft = aboveHere;
            if (first) {
                top[at] = (word & 1) != 0 ? labels[0] : None;
            }
            if (last) {
                const Word upTo = (Word{2} << bottomBit) - 1;
                bottom[at] =
                    (word >> bottomBit & 1) != 0 ? labels[std::popcount(starts & upTo) - 1] : None;
            }
            if (x == 0) {
                std::copy(labels, labels + pieces, firstColumn.data() + 32 * r);
            }
            if (x + 1 == width) {
                std::copy(labels, labels + pieces, lastColumn.data() + 32 * r);
            }
            std::swap(leftLabels, labels);
            left = word;
            leftStarts = starts;
            leftEnds = ends;
            leftAlike = Bits::Packs ? Bits::Deposit(alike, starts) : alike;
        }
    }

    void LabelRow(const SeaPlanes& sea, const Word* plane, std::int32_t r) {
        LabelRowWith<PlainBits>(sea, plane, r);
    }
#ifdef QUORRIN_LABEL_BMI2
    __attribute__((target("arch=x86-64-v3"))) void LabelRowBmi2(const SeaPlanes& sea,
                                                                const Word* plane, std::int32_t r) {
        LabelRowWith<Bmi2Bits>(sea, plane, r);
    }
#endif

    // Every label kept at the sea's edges, each to be read or changed in
    // place: the top and bottom rows', then the first and last columns'
    // pieces, as many for each row of words as its word has.
    template <typename Each>
    void ForEdgeLabels(const SeaPlanes& sea, const Word* plane, Each each) {
        for (std::int32_t x = 0; x < sea.width; ++x) {
            each(top[static_cast<std::size_t>(x)]);
            each(bottom[static_cast<std::size_t>(x)]);
        }
        for (std::int32_t r = 0; r < sea.wordRows; ++r) {
            const Word* row = plane + static_cast<std::size_t>(r) * sea.width;
            const int firstPieces = std::popcount(row[0] & ~(row[0] << 1));
            for (int i = 0; i < firstPieces; ++i) {
                each(firstColumn[static_cast<std::size_t>(32 * r + i)]);
            }
            const Word lastWord = row[sea.width - 1];
            const int lastPieces = std::popcount(lastWord & ~(lastWord << 1));
            for (int i = 0; i < lastPieces; ++i) {
                each(lastColumn[static_cast<std::size_t>(32 * r + i)]);
            }
        }
    }

    // The edge node's root and its place relative to the root's, halving the
    // way there.
    struct Found {
        I root;
        I dx;
        I dy;
    };
    Found EdgeFind(I node) {
        Found found{node, 0, 0};
        Edge* const n = edges.data();
        while (n[found.root].parent != found.root) {
            Edge& at = n[found.root];
            const Edge& up = n[at.parent];
            if (up.parent != at.parent) {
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

    // Edge nodes a and b touch, b lying (stepX, stepY) turns round the torus
    // from a.
    void EdgeJoin(I a, I b, I stepX, I stepY) {
        if (a == None || b == None) {
            return;
        }
        const Found foundA = EdgeFind(a);
        const Found foundB = a == b ? foundA : EdgeFind(b);
        if (foundA.root == foundB.root) {
            // Two ways between them that differ by a turn round the torus.
            auto& wraps = edges[static_cast<std::size_t>(foundA.root)].wraps;
            if (foundB.dx - foundA.dx != stepX) {
                wraps |= 1;
            }
            if (foundB.dy - foundA.dy != stepY) {
                wraps |= 2;
            }
            return;
        }
        // b's root's place relative to a's is (a's place + step) - b's place.
        I kept = foundA.root;
        I hung = foundB.root;
        I placeX = foundA.dx + stepX - foundB.dx;
        I placeY = foundA.dy + stepY - foundB.dy;
        if (kept > hung) {
            std::swap(kept, hung);
            placeX = -placeX;
            placeY = -placeY;
        }
        Edge& h = edges[static_cast<std::size_t>(hung)];
        h.parent = kept;
        h.dx = placeX;
        h.dy = placeY;
        edges[static_cast<std::size_t>(kept)].wraps |= h.wraps;
    }

    // The pieces of the last column's word `left` and the first column's
    // `word` in one row of words, with their edge nodes: pieces in one run of
    // the two words' union touch round the torus, the first column's a turn
    // right of the last's.
    void JoinSides(Word left, const I* leftEdges, Word word, const I* wordEdges) {
        const Word leftStarts = left & ~(left << 1);
        const Word starts = word & ~(word << 1);
        const Word both = left | word;
        Word runEnds = both & ~(both >> 1);
        for (Word runStarts = both & ~(both << 1); runStarts != 0;
             runStarts &= runStarts - 1, runEnds &= runEnds - 1) {
            const Word startBit = runStarts & (~runStarts + 1);
            const Word endBit = runEnds & (~runEnds + 1);
            const Word run = (endBit - startBit) | endBit;
            const Word theirs = leftStarts & run;
            const Word mine = starts & run;
            if (theirs == 0 || mine == 0) {
                continue;
            }
            const int i = std::popcount(leftStarts & (startBit - 1));
            const int j = std::popcount(starts & (startBit - 1));
            for (int k = 1; k < std::popcount(theirs); ++k) {
                EdgeJoin(leftEdges[i], leftEdges[i + k], 0, 0);
            }
            for (int k = 0; k < std::popcount(mine); ++k) {
                EdgeJoin(leftEdges[i], wordEdges[j + k], 1, 0);
            }
        }
    }

    ClusterCensus Census(const SeaPlanes& sea, const Word* plane) {
        const std::int32_t width = sea.width;
        const std::int32_t rows = sea.wordRows;
        const auto columns = static_cast<std::size_t>(width);
        // One more for the label each piece writes before it knows whether it
        // needs it.
        Clear(LabelRoom(width, sea.height) + 1);
        above.assign(columns, None);
        top.resize(columns);
        bottom.resize(columns);
        firstColumn.resize(32 * static_cast<std::size_t>(rows));
        lastColumn.resize(32 * static_cast<std::size_t>(rows));
#ifdef QUORRIN_LABEL_BMI2
        // Bit extract and deposit are done in microcode, many times slower
        // than the plain code, on the processors before Zen 3 of the one
        // maker that has it so.
        static const bool bmi2 = __builtin_cpu_supports("x86-64-v3") != 0 &&
                                 !(__builtin_cpu_is("amd") &&
                                   (__builtin_cpu_is("znver1") || __builtin_cpu_is("znver2") ||
                                    __builtin_cpu_is("amdfam15h")));
        if (bmi2) {
            for (std::int32_t r = 0; r < rows; ++r) {
                LabelRowBmi2(sea, plane, r);
            }
        } else {
            for (std::int32_t r = 0; r < rows; ++r) {
                LabelRow(sea, plane, r);
            }
        }
#else
        for (std::int32_t r = 0; r < rows; ++r) {
            LabelRow(sea, plane, r);
        }
#endif

        // The clusters of the plane at its edges, each a node of the edges'
        // union-find, kept in its root's parent as -1 - its node.
        ForEdgeLabels(sea, plane, [&](I& label) {
            if (label != None) {
                label = Find(label);
            }
        });
        edges.clear();
        ForEdgeLabels(sea, plane, [&](I& label) {
            if (label == None) {
                return;
            }
            I& up = nodes[static_cast<std::size_t>(label)].parent;
            if (up == label) {
                const auto node = static_cast<I>(edges.size());
                edges.push_back({node, 0, 0, 0, label, 0});
                up = -1 - node;
            }
            label = -1 - up;
        });
        // The last column to the first, within each row of words and across
        // the rows' edges.
        for (std::int32_t r = 0; r < rows; ++r) {
            const Word* row = plane + static_cast<std::size_t>(r) * columns;
            const I* lastNodes = lastColumn.data() + 32 * r;
            const I* firstNodes = firstColumn.data() + 32 * r;
            JoinSides(row[width - 1], lastNodes, row[0], firstNodes);
            if (r > 0) {
                const Word* rowAbove = row - columns;
                const Word lastAbove = rowAbove[width - 1];
                const Word firstAbove = rowAbove[0];
                if ((lastAbove >> 63) != 0 && (row[0] & 1) != 0) {
                    const int piece = std::popcount(lastAbove & ~(lastAbove << 1)) - 1;
                    EdgeJoin(lastColumn[static_cast<std::size_t>(32 * (r - 1) + piece)],
                             firstNodes[0], 1, 0);
                }
                if ((row[width - 1] & 1) != 0 && (firstAbove >> 63) != 0) {
                    const int piece = std::popcount(firstAbove & ~(firstAbove << 1)) - 1;
                    EdgeJoin(lastNodes[0],
                             firstColumn[static_cast<std::size_t>(32 * (r - 1) + piece)], 1, 0);
                }
            }
        }
        // The last row to the first, the corners too.
        for (std::int32_t x = 0; x < width; ++x) {
            const I from = bottom[static_cast<std::size_t>(x)];
            if (from == None) {
                continue;
            }
            for (std::int32_t step = -1; step <= 1; ++step) {
                std::int32_t to = x + step;
                I turn = 0;
                if (to < 0) {
                    to += width;
                    turn = -1;
                } else if (to >= width) {
                    to -= width;
                    turn = 1;
                }
                EdgeJoin(from, top[static_cast<std::size_t>(to)], turn, 1);
            }
        }

        // Each label hangs from an earlier one, so from the last back every
        // label's cells are complete when it is reached, and go to its parent
        // unless it is a root; the roots' sizes are gathered in the parents
        // already read, from the top down. The clusters at the edges hang
        // from one more label, never read, and are counted with the edges'.
        const I sink = made;
        Node* const n = nodes.get();
        n[static_cast<std::size_t>(sink)].cells = 0;
        for (const Edge& edge : edges) {
            n[static_cast<std::size_t>(edge.label)].parent = sink;
        }
        const auto labels = static_cast<std::size_t>(made);
        std::size_t roots = 0;
        for (auto label = labels; label-- > 0;) {
            const auto to = static_cast<std::size_t>(n[label].parent);
            const I size = n[label].cells;
            const bool root = to == label;
            n[to].cells += root ? 0 : size;
            n[labels - 1 - roots].parent = size;
            roots += static_cast<std::size_t>(root);
        }
        // In numbers of their own rather than the census's, and the bins four
        // times over in turn: most clusters fall in the first bins, and
        // counting one after another into the same one waits on each.
        ClusterCensus census;
        std::int64_t clusters = 0;
        std::int64_t largest = 0;
        Wide squares = 0;
        std::int64_t all = 0;
        std::int64_t bins[4][64] = {};
        const auto add = [&](std::int64_t size) {
            largest = std::max(largest, size);
            squares += Wide{size} * size;
            all += size;
            ++bins[clusters & 3][std::bit_width(static_cast<std::uint64_t>(size)) - 1];
            ++clusters;
        };
        for (std::size_t root = 0; root < roots; ++root) {
            add(n[labels - 1 - root].parent);
        }
        for (Edge& edge : edges) {
            edge.cells = n[static_cast<std::size_t>(edge.label)].cells;
        }
        // The edge nodes hang from earlier ones too.
        for (std::size_t node = edges.size(); node-- > 0;) {
            const Edge& edge = edges[node];
            if (static_cast<std::size_t>(edge.parent) != node) {
                edges[static_cast<std::size_t>(edge.parent)].cells += edge.cells;
                edges[static_cast<std::size_t>(edge.parent)].wraps |= edge.wraps;
            } else {
                add(edge.cells);
                census.spansAcross = census.spansAcross || (edge.wraps & 1) != 0;
                census.spansDown = census.spansDown || (edge.wraps & 2) != 0;
            }
        }
        census.clusters = clusters;
        census.largest = largest;
        for (std::size_t bin = 0; bin < 64; ++bin) {
            const std::int64_t count = bins[0][bin] + bins[1][bin] + bins[2][bin] + bins[3][bin];
            if (count > 0) {
                census.sizeBins.resize(bin + 1, 0);
                census.sizeBins[bin] = count;
            }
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
    std::vector<Word> turned;
    return CountPairs(sea, &plane, 1, turned).pairs[0];
}

std::int64_t FrontPairs(const SeaPlanes& sea) {
    std::vector<Word> turned;
    const Word* planes[2] = {sea.sharks, sea.minnows};
    return CountPairs(sea, planes, 2, turned).fronts;
}

struct PatternMeter::Work {
    Labels<std::int32_t> narrow;
    Labels<std::int64_t> wide;

    // Rows of words of the planes turned round the torus by some rows.
    std::vector<Word> turned;

    // The autocorrelation's transforms.
    PlaneTransform transform;
};

PatternMeter::PatternMeter() : work_(std::make_unique<Work>()) {}

PatternMeter::~PatternMeter() = default;

std::uint64_t PatternMeter::Bytes(std::int32_t width, std::int32_t height) {
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    // The transform's arrays; the labelling's two numbers a label, a label
    // for every piece of a column a word can hold, and what it keeps at the
    // sea's edges.
    const std::uint64_t field = PlaneTransform::Bytes(width, height);
    const std::uint64_t labels = LabelRoom(width, height);
    const std::uint64_t rows = (h + 63) / 64;
    const std::uint64_t edgeLabels = 2 * w + 64 * rows;
    if (WideLabels(width, height)) {
        return field + 16 * labels + 8 * (3 * w + 64 * rows) +
               sizeof(Labels<std::int64_t>::Edge) * edgeLabels;
    }
    return field + 8 * labels + 4 * (3 * w + 64 * rows) +
           sizeof(Labels<std::int32_t>::Edge) * edgeLabels;
}

ClusterCensus PatternMeter::Clusters(const SeaPlanes& sea, const Word* plane) {
    if (WideLabels(sea.width, sea.height)) {
        return work_->wide.Census(sea, plane);
    }
    return work_->narrow.Census(sea, plane);
}

namespace {

// The cells x of a row of words set in `row` with x + dx set in `turned`.
QUORRIN_COUNT_CLONES std::int64_t BothSet(const Word* row, const Word* turned, std::int32_t width,
                                          std::int32_t dx) {
    std::int64_t both = 0;
    const auto columns = static_cast<std::size_t>(width);
    const auto split = static_cast<std::size_t>(width - dx);
    const auto step = static_cast<std::size_t>(dx);
    for (std::size_t x = 0; x < split; ++x) {
        both += std::popcount(row[x] & turned[x + step]);
    }
    for (std::size_t x = split; x < columns; ++x) {
        both += std::popcount(row[x] & turned[x - split]);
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
    std::vector<std::int64_t> sums(static_cast<std::size_t>(reach) + 1, 0);
    std::vector<std::int64_t> counts(sums.size(), 0);
    // The pairs a displacement d apart are as many as those -d apart: each
    // displacement is counted once with the other way round, the one of the
    // two with the smaller step down (right where they are equal), unless d
    // is -d round the torus.
    struct Displacement {
        std::int32_t dy;
        std::int32_t dx;
        std::int64_t ways;
        std::size_t shell;
        std::int64_t both;
    };
    std::vector<Displacement> displacements;
    const std::vector<std::int32_t> across = StepsWithin(sea.width, reach);
    for (const std::int32_t dy : StepsWithin(sea.height, reach)) {
        const std::int32_t backY = (sea.height - dy) % sea.height;
        if (backY < dy) {
            continue;
        }
        const std::int64_t down = std::min(dy, sea.height - dy);
        for (const std::int32_t dx : across) {
            const std::int64_t side = std::min(dx, sea.width - dx);
            const std::int64_t shell = ShellOf(side * side + down * down);
            const std::int32_t backX = (sea.width - dx) % sea.width;
            if (shell > reach || (backY == dy && backX < dx)) {
                continue;
            }
            const std::int64_t ways = backY == dy && backX == dx ? 1 : 2;
            displacements.push_back({dy, dx, ways, static_cast<std::size_t>(shell), 0});
            counts[static_cast<std::size_t>(shell)] += ways;
        }
    }
    // A row of words at a time, turned once for each step down.
    Work& work = *work_;
    const auto width = static_cast<std::size_t>(sea.width);
    work.turned.resize(width);
    for (std::int32_t r = 0; r < sea.wordRows; ++r) {
        const Word* row = plane + static_cast<std::size_t>(r) * width;
        const Word* turned = nullptr;
        std::int32_t turnedBy = -1;
        for (Displacement& d : displacements) {
            if (d.dy != turnedBy) {
                turned = TurnRow(sea, plane, r, d.dy, work.turned.data());
                turnedBy = d.dy;
            }
            d.both += BothSet(row, turned, sea.width, d.dx);
        }
    }
    for (const Displacement& d : displacements) {
        sums[d.shell] += d.ways * d.both;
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
    const PairCounts pairs = CountPairs(sea, planes, 2, work_->turned);
    for (int s = 0; s < 2; ++s) {
        species[s]->clusters = Clusters(sea, planes[s]);
        species[s]->moran = MoranOf(cells, pairs.set[s], pairs.pairs[s]);
        species[s]->correlationLength = CorrelationLength(sea, planes[s]);
    }
    patterns.fronts = pairs.fronts;
    return patterns;
}
