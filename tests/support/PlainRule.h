#pragma once
// The generation rule written out plainly, cell by cell: the independent
// reference that the tests hold the program's generations to, for a sea of
// any size and thresholds and for the window's.

#include <cstddef>

// The generation of a width x height sea, whose edges wrap: kindAt(x, y)
// reads the present sea and setKind(x, y, kind) writes the coming one (only
// where it differs). A shark starves unless minnowsToLive or more minnows
// surround it, a minnow is eaten when sharksToEat or more sharks do, and an
// empty cell with more of one species than of the other around it asks
// birthHappens() whether that species is born there; the cells ask in
// visiting order, x outer and y inner, as the program hands out its random
// draws.
template <class Kind, class KindAt, class SetKind, class BirthHappens>
void PlainGeneration(int width, int height, int minnowsToLive, int sharksToEat, Kind empty,
                     Kind shark, Kind minnow, KindAt&& kindAt, SetKind&& setKind,
                     BirthHappens&& birthHappens) {
    auto at = [&](int x, int y) { return kindAt((x + width) % width, (y + height) % height); };
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            int sharks = 0;
            int minnows = 0;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    if (dx != 0 || dy != 0) {
                        sharks += at(x + dx, y + dy) == shark ? 1 : 0;
                        minnows += at(x + dx, y + dy) == minnow ? 1 : 0;
                    }
                }
            }
            const Kind here = at(x, y);
            if (here == shark) {
                if (minnows < minnowsToLive) {
                    setKind(x, y, empty);
                }
            } else if (here == minnow) {
                if (sharks >= sharksToEat) {
                    setKind(x, y, empty);
                }
            } else if (sharks != minnows && birthHappens()) { // the majority breeds
                setKind(x, y, sharks > minnows ? shark : minnow);
            }
        }
    }
}

// The generation after `sea`, a Grid indexed [x][y] over 100 x 100 cells,
// under the program's thresholds: a shark starves unless three minnows
// surround it, a minnow is eaten when three sharks surround it.
template <class Grid, class Kind, class BirthHappens>
Grid PlainNextGeneration(const Grid& sea, Kind empty, Kind shark, Kind minnow,
                         BirthHappens&& birthHappens) {
    constexpr int side = 100;
    Grid next = sea;
    PlainGeneration(
        side, side, 3, 3, empty, shark, minnow,
        [&sea](int x, int y) {
            return sea[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
        },
        [&next](int x, int y, Kind kind) {
            next[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = kind;
        },
        birthHappens);
    return next;
}

// The generation after `sea` at birth chance 10, as at start-up: every
// eligible birth happens.
template <class Grid, class Kind>
Grid PlainNextGeneration(const Grid& sea, Kind empty, Kind shark, Kind minnow) {
    return PlainNextGeneration(sea, empty, shark, minnow, [] { return true; });
}
