// The sea on screen: cells, the population ellipse, the generation number,
// Clear, the fills as painted, and presses on the sea.
#include "WindowTestSupport.h"

#include "sea/Generation.h"
#include "sea/Seeding.h"
#include "window/SeaView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

namespace {

class SeaViewTest : public ::testing::Test {
protected:
    // The tests share one window and one set of globals, so each has to start from the reset
    // state, with an empty sea.
    void SetUp() override { ResetProgramState(); }
};

// A press as the window system delivers it, at a point of the client area.
void PressAt(int x, int y, Qt::MouseButton button = Qt::LeftButton,
             QEvent::Type type = QEvent::MouseButtonPress) {
    const QPointF local(x, y);
    // The event goes to the form, not to the control under the point, so the form's own routing is
    // tested too.
    QMouseEvent press(type, local, Form1->mapToGlobal(local), button, button, Qt::NoModifier);
    QApplication::sendEvent(Form1, &press);
    // The release names the button that went up but lists none as held, since by then no button is
    // down.
    QMouseEvent release(QEvent::MouseButtonRelease, local, Form1->mapToGlobal(local), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Form1, &release);
}

int CountColour(const QImage& image, std::uint32_t colour, int left, int top, int width,
                int height) {
    int count = 0;
    for (int x = left; x < left + width; ++x) {
        for (int y = top; y < top + height; ++y) {
            // The right and bottom edges are exclusive: left 32 and width 500 cover x 32 to 531.
            count += Rgb(image, x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST_F(SeaViewTest, PaintCellColoursExactlyItsTwentyFivePixels) {
    PaintCell(0, 0, Shark);
    PaintCell(99, 99, Minnow);
    QImage screen = ClientPixels();
    for (int x = 30; x < 40; ++x) {
        for (int y = 30; y < 40; ++y) {
            // Cell (0, 0) starts at the sea's corner, pixel 32, and is 5 wide, so it covers 32 to
            // 36. The ring around it must keep the window's gray.
            const bool inside = x >= 32 && x <= 36 && y >= 32 && y <= 36;
            ASSERT_EQ(Rgb(screen, x, y), inside ? Red : Gray) << x << ", " << y;
        }
    }
    for (int x = 32 + 490; x < 32 + 500; ++x) {
        for (int y = 32 + 490; y < 32 + 500; ++y) {
            // Cell 99 starts at 32 + 5 * 99 = 527 and ends at 531, the last pixel of the sea.
            const bool inside = x >= 32 + 495 && y >= 32 + 495;
            ASSERT_EQ(Rgb(screen, x, y), inside ? Aqua : Gray) << x << ", " << y;
        }
    }
    EXPECT_EQ(Rgb(screen, 32 + 500, 32 + 499), Gray) << "nothing beyond the sea";
    EXPECT_EQ(CountColour(screen, Red, SeaLeft, SeaTop, 500, 500), 25);
    EXPECT_EQ(CountColour(screen, Aqua, SeaLeft, SeaTop, 500, 500), 25);

    // Neighbours in different colours meet with no gap and no overlap.
    PaintCell(10, 10, Shark);
    PaintCell(11, 10, Minnow);
    PaintCell(10, 11, Empty);
    PaintCell(11, 11, Shark);
    // The earlier image is a snapshot, so the new cells show only in a fresh one.
    screen = ClientPixels();
    EXPECT_EQ(CellColour(screen, 10, 10), Red);
    EXPECT_EQ(CellColour(screen, 11, 10), Aqua);
    EXPECT_EQ(CellColour(screen, 10, 11), Navy);
    EXPECT_EQ(CellColour(screen, 11, 11), Red);
    EXPECT_EQ(CellColour(screen, 12, 10), Gray);
}

TEST_F(SeaViewTest, ShowPopulationSizesAndColoursTheEllipse) {
    struct Case {
        std::int32_t sharks, minnows;
        TColor brush;
        int height, width;
    };
    // Height is sharks / 40 and width is minnows / 40, both truncated: 79 and 39 give 1 and 0,
    // while 80 and 40 give 2 and 1. A count of -39 also truncates to 0. The brush is red only when
    // sharks outnumber minnows, so a tie such as 5000 and 5000 is aqua.
    const Case cases[] = {
        {0, 0, clAqua, 0, 0},           {10000, 0, clRed, 250, 0},     {0, 10000, clAqua, 0, 250},
        {5000, 5000, clAqua, 125, 125}, {5001, 5000, clRed, 125, 125}, {79, 39, clRed, 1, 0},
        {80, 40, clRed, 2, 1},          {-39, 400, clAqua, 0, 10},
    };
    // There is no reset between rows, so each call must replace the colour and size left by the
    // row before, as when aqua follows red.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sharks << ", " << c.minnows);
        ShowPopulation(c.sharks, c.minnows);
        EXPECT_TRUE(Form1->ShapeEllipse->Visible());
        EXPECT_EQ(Form1->ShapeEllipse->Brush()->Color(), c.brush);
        EXPECT_EQ(Form1->ShapeEllipse->Height(), c.height);
        EXPECT_EQ(Form1->ShapeEllipse->Width(), c.width);
        EXPECT_EQ(Form1->ShapeEllipse->Left(), 560);
        EXPECT_EQ(Form1->ShapeEllipse->Top(), 32);
    }

    // As drawn: a circle 125 across, aqua inside with a black outline; a
    // zero dimension shows nothing at all.
    ShowPopulation(5000, 5000);
    QImage screen = ClientPixels();
    // With 125 pixels across, offset 62 is the middle one, so this looks at the centre of the
    // circle.
    EXPECT_EQ(Rgb(screen, 560 + 62, 32 + 62), Aqua);
    EXPECT_EQ(Rgb(screen, 560 + 62, 32), 0x000000u) << "outline at the top";
    EXPECT_EQ(Rgb(screen, 560 + 1, 32 + 1), Gray) << "corner of the square outside the circle";
    ShowPopulation(5001, 5000);
    EXPECT_EQ(Rgb(ClientPixels(), 560 + 62, 32 + 62), Red);
    ShowPopulation(10000, 0);
    screen = ClientPixels();
    // The shark count alone would make the height 250, but with width 0 not even an outline may
    // remain where the 125 pixel circle was.
    EXPECT_EQ(CountColour(screen, Gray, 560, 32, 100, 100), 100 * 100)
        << "a larger old ellipse is wiped, and width 0 shows nothing";
}

TEST_F(SeaViewTest, ShowIterationsWritesJustTheDigits) {
    Form1->EditIterations->SetText("typed by the user");
    ShowIterations(0);
    EXPECT_EQ(Form1->EditIterations->Text(), QString("0"));
    ShowIterations(1234);
    EXPECT_EQ(Form1->EditIterations->Text(), QString("1234"));
}

TEST_F(SeaViewTest, FillsPaintTheWholeSeaAndClearBlanksIt) {
    struct Case {
        void (*fill)();
        std::uint32_t colour;
    };
    for (const Case c :
         {Case{FillAllSharks, Red}, Case{EmptyTheSea, Navy}, Case{FillAllMinnows, Aqua}}) {
        c.fill();
        const QImage screen = ClientPixels();
        // 100 x 100 cells of 25 pixels each make 250000. Clear runs after each fill, so a full
        // count can't be left over from the previous one.
        EXPECT_EQ(CountColour(screen, c.colour, SeaLeft, SeaTop, 500, 500), 500 * 500);
        EXPECT_EQ(Form1->EditIterations->Text(), QString("0"));
        Form1->ButtonClear->Click();
        EXPECT_EQ(CountColour(ClientPixels(), Gray, SeaLeft, SeaTop, 500, 500), 500 * 500);
    }
    // Clear keeps the sea, the counts and the ellipse; the next generation
    // repaints only the cells that change.
    FillAllSharks();
    // In a sea of sharks this turns the cell into a minnow but leaves the counts alone, which is
    // why sharkCount is still 10000 below with only 9999 sharks.
    CycleCell(50, 50);
    Form1->ButtonClear->Click();
    EXPECT_EQ(sharkCount, 10000);
    EXPECT_EQ(currentSea[50][50].kind, Minnow);
    EXPECT_TRUE(Form1->ShapeEllipse->Visible());
    EXPECT_EQ(Form1->EditIterations->Text(), QString("0"));
    // The next sea is worked out first and then committed, and the two calls together make one
    // generation. A cell that kept its kind would stay gray after Clear, so a fully navy sea needs
    // all 10000 cells to change.
    ComputeNextGeneration();
    CommitGeneration();
    const QImage screen = ClientPixels();
    EXPECT_EQ(CountColour(screen, Navy, SeaLeft, SeaTop, 500, 500), 500 * 500)
        << "every shark starved and the minnow was eaten: all repainted";

    // Random Fish paints only the three colours, each about a third.
    ScatterRandomFish();
    const QImage scattered = ClientPixels();
    const int navy = CountColour(scattered, Navy, SeaLeft, SeaTop, 500, 500);
    const int red = CountColour(scattered, Red, SeaLeft, SeaTop, 500, 500);
    const int aqua = CountColour(scattered, Aqua, SeaLeft, SeaTop, 500, 500);
    // The three colours add up to the whole sea only if no cell was left unpainted.
    EXPECT_EQ(navy + red + aqua, 500 * 500);
    EXPECT_EQ(red, 25 * sharkCount);
    EXPECT_EQ(aqua, 25 * minnowCount);
    // The scatter is random, so the bound is loose: a quarter is 2500 cells, where a third would
    // be about 3333.
    EXPECT_GT(red, 500 * 500 / 4);
    EXPECT_GT(aqua, 500 * 500 / 4);
}

// Presses on the sea cycle the cell under them: pixel X of the paint box is
// column X / 5, truncated toward zero, and anything outside 0..99 is ignored.
TEST_F(SeaViewTest, PressesMapPixelsToCellsTruncatingTowardZero) {
    struct Case {
        int x, y;         // paint box pixel
        int cellX, cellY; // -1: ignored
    };
    // Truncation makes -4 to -1 count as cell 0, so (-1, 10) hits column 0, row 2. At -5 the
    // quotient is -1, and at 500 it is 100, so both are ignored.
    const Case cases[] = {
        {0, 0, 0, 0},      {4, 4, 0, 0},      {5, 9, 1, 1},      {499, 499, 99, 99},
        {500, 10, -1, -1}, {504, 10, -1, -1}, {10, 500, -1, -1}, {-1, 10, 0, 2},
        {-4, -4, 0, 0},    {-5, 10, -1, -1},  {10, -5, -1, -1},  {250, 123, 50, 24},
    };
    for (const Case& c : cases) {
        ResetProgramState();
        // The handler is called directly, because a press sent through the form at a negative
        // paint box pixel lands beside the box.
        Form1->PaintBox1MouseDown(Form1->PaintBox1, mbLeft, TShiftState(), c.x, c.y);
        int changed = 0;
        for (int x = 0; x < SeaSize; ++x) {
            for (int y = 0; y < SeaSize; ++y) {
                changed += currentSea[x][y].kind != Empty ? 1 : 0;
            }
        }
        SCOPED_TRACE(testing::Message() << "pixel " << c.x << ", " << c.y);
        if (c.cellX < 0) {
            EXPECT_EQ(changed, 0);
        } else {
            // Exactly one changed cell, and that one a shark, shows that the press hit its target
            // and nothing else.
            EXPECT_EQ(changed, 1);
            EXPECT_EQ(currentSea[c.cellX][c.cellY].kind, Shark);
        }
    }
}

TEST_F(SeaViewTest, RealPressesWithAnyButtonCycleTheCellAndLeaveTheCounts) {
    EmptyTheSea();
    // The point lies inside cell (20, 30), 2 pixels from its left edge and 4 from its top, not on
    // its corner.
    const int x = SeaLeft + 5 * 20 + 2;
    const int y = SeaTop + 5 * 30 + 4;
    // An empty cell goes to shark, minnow, empty and shark again, whichever button is used.
    const std::uint32_t expected[] = {Red, Aqua, Navy, Red};
    const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton,
                                       Qt::LeftButton};
    for (int i = 0; i < 4; ++i) {
        PressAt(x, y, buttons[i]);
        EXPECT_EQ(CellColour(ClientPixels(), 20, 30), expected[i]) << "press " << i + 1;
    }
    // The cell now holds a shark, but presses don't update the counts, so the ellipse drawn from
    // them keeps height 0.
    EXPECT_EQ(sharkCount, 0) << "the counts stay";
    EXPECT_EQ(Form1->ShapeEllipse->Height(), 0);

    // A double-click is two presses: an empty cell ends as a minnow.
    PressAt(x + 50, y, Qt::LeftButton);
    // Qt reports the second press of a double-click as its own event type, so the form has to
    // treat that type as a press too. 50 pixels to the right is ten columns, hence cell (30, 30).
    PressAt(x + 50, y, Qt::LeftButton, QEvent::MouseButtonDblClick);
    EXPECT_EQ(currentSea[30][30].kind, Minnow);

    // A press beside the sea, on the form, changes nothing.
    PressAt(SeaLeft - 3, SeaTop + 10);
    // The press at SeaLeft - 3 would truncate to column 0 if the handler got it, so an unchanged
    // sea shows that it stays with the form. The one at SeaLeft + 510 would be column 102, out of
    // range in any case.
    PressAt(SeaLeft + 510, SeaTop + 10);
    int fish = 0;
    for (int cx = 0; cx < SeaSize; ++cx) {
        for (int cy = 0; cy < SeaSize; ++cy) {
            fish += currentSea[cx][cy].kind != Empty ? 1 : 0;
        }
    }
    // The two are the shark left at (20, 30) by the four presses and the minnow at (30, 30).
    EXPECT_EQ(fish, 2);
}
