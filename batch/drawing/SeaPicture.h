#pragma once
// The sea after a run's last generation as the window paints it, in the
// colours and cell size of SeaPalette.h: 5 pixels a cell across and down
// (500 x 500 for the window's sea), each cell a 5 x 5 square of navy
// (empty), red (shark) or aqua (minnow), cell (x, y) at pixel columns 5x to
// 5x + 4 and rows 5y to 5y + 4.
// Every run starts with a fill, which paints every cell, and every later
// change of a cell is painted, so the window's picture is the colour of each
// cell's last kind.

#include "batch/run/RunSink.h"

#include <cstdint>
#include <string>
#include <vector>

// Keeps the final sea of the runs it is handed (the last one); the runs must
// keep their final sea.
class SeaPicture : public RunSink {
public:
    void Row(const TableRow&) override {}
    bool TakesRowsAsMade() const override { return true; } // it keeps no rows
    bool TakesRows() const override { return false; }
    void RunFinished(const RunEnd& end) override;
    bool HasSea() const { return !sea_.empty(); }
    // The picture as a PNG file's bytes.
    std::string Png() const;

private:
    std::vector<std::uint8_t> sea_;
    int width_ = 0; // in cells
    int height_ = 0;
};

// The largest sea a picture is made of, in cells a side: at 5 pixels a cell,
// a picture of at most 10000 pixels a side.
constexpr int MostPictureCells = 2000;
