#pragma once
// The generation rule written out plainly, cell by cell: the independent
// reference that the tests hold the program's generations to. Grid is
// indexed [x][y] over 100 x 100 cells of some kind type.

#include <cstddef>

// The generation after `sea`. An empty cell with more of one species than of
// the other around it asks birthHappens() whether that species is born
// there; the cells ask in visiting order, x outer and y inner, as the
// program hands out its random draws.
template <class Grid, class Kind, class BirthHappens>
Grid PlainNextGeneration(const Grid& sea, Kind empty, Kind shark, Kind minnow,
                         BirthHappens&& birthHappens) {
    constexpr int side = 100;
    auto at = [&sea](int x, int y) {
        return sea[static_cast<std::size_t>((x + side) % side)]
                  [static_cast<std::size_t>((y + side) % side)];
    };
    Grid next = sea;
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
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
            Kind& cell = next[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
            if (here == shark) { // starves unless three minnows surround it
                cell = minnows >= 3 ? shark : empty;
            } else if (here == minnow) { // eaten when three sharks surround it
                cell = sharks >= 3 ? empty : minnow;
            } else if (sharks != minnows && birthHappens()) { // the majority breeds
                cell = sharks > minnows ? shark : minnow;
            }
        }
    }
    return next;
}

// The generation after `sea` at birth chance 10, as at start-up: every
// eligible birth happens.
template <class Grid, class Kind>
Grid PlainNextGeneration(const Grid& sea, Kind empty, Kind shark, Kind minnow) {
    return PlainNextGeneration(sea, empty, shark, minnow, [] { return true; });
}
