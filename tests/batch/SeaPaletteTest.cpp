// The batch tool draws the sea in the window's colours and cell size: cells
// painted by the window's own display operation, read back from its picture,
// against the tool's palette.
#include "WindowTestSupport.h"

#include "batch/run/SeaPalette.h"
#include "window/SeaView.h"

#include <gtest/gtest.h>

TEST(SeaPaletteTest, HoldsTheWindowsCellColoursAndCellSize) {
    EXPECT_EQ(SeaCellPixels, CellPixels);

    ResetProgramState(); // a blank picture: no cell painted yet
    const CellKind kinds[] = {Empty, Shark, Minnow};
    for (const CellKind kind : kinds) {
        PaintCell(2 * kind, 1, kind);
    }
    const QImage screen = ClientPixels();
    for (const CellKind kind : kinds) {
        SCOPED_TRACE(testing::Message() << "cell kind " << kind);
        // The cell's square, as the palette places it, is all of its colour
        // and the pixels just beyond it are not.
        const int left = SeaLeft + 2 * kind * SeaCellPixels;
        const int top = SeaTop + SeaCellPixels;
        for (int dx = 0; dx < SeaCellPixels; ++dx) {
            for (int dy = 0; dy < SeaCellPixels; ++dy) {
                ASSERT_EQ(Rgb(screen, left + dx, top + dy), CellRgb(kind)) << dx << ", " << dy;
            }
        }
        EXPECT_NE(Rgb(screen, left + SeaCellPixels, top), CellRgb(kind));
        EXPECT_NE(Rgb(screen, left, top + SeaCellPixels), CellRgb(kind));
    }
    EXPECT_EQ(SharkChartRgb, CellRgb(Shark)) << "a chart's sharks are the sea's red";
}
