// Drawing on the form's surface: the paint box's canvas, the form's
// Refresh, one repaint for many drawings, the shape and its ellipse of every
// size, and mouse presses on graphic controls.

#include "PlainEllipse.h"
#include "Support.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const QRgb kGray = qRgb(128, 128, 128);

const char* const kPaintBoxForm = R"(  Color = clGray
  object PaintBox1: TPaintBox
    Left = 32
    Top = 32
    Width = 100
    Height = 100
    OnMouseDown = PaintBox1MouseDown
  end
)";

void DrawRectangle(TPaintBox* box, TColor pen, TColor brush, int x1, int y1, int x2, int y2) {
    box->Canvas()->Pen()->SetColor(pen);
    box->Canvas()->Brush()->SetColor(brush);
    box->Canvas()->Rectangle(x1, y1, x2, y2);
}

// The pixels a rectangle (x1, y1)-(x2, y2) should colour, clipped to box.
void ExpectRectangle(QImage& expected, QRect box, TColor pen, TColor brush, int x1, int y1, int x2,
                     int y2) {
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            if (x < 0 || y < 0 || x >= box.width() || y >= box.height()) {
                continue;
            }
            const bool ring = x == x1 || x == x2 - 1 || y == y1 || y == y2 - 1;
            expected.setPixel(box.left() + x, box.top() + y, ColorToRgb(ring ? pen : brush));
        }
    }
}

TEST(Canvas, RectangleColoursExactlyItsPixelsWithinThePaintBox) {
    const auto form = LoadTestForm(kPaintBoxForm);
    TPaintBox* box = form->PaintBox1;
    const QRect boxArea(32, 32, 100, 100);
    struct Drawing {
        TColor pen, brush;
        int x1, y1, x2, y2;
    };
    const Drawing drawings[] = {
        {clRed, clRed, 0, 0, 5, 5},     // a cell in the corner
        {clNavy, clAqua, 5, 0, 10, 5},  // its neighbour: ring and inside differ
        {clLime, clYellow, 5, 5, 6, 6}, // a single pixel
        {clMaroon, clSilver, 20, 20, 27, 24},
        {clAqua, clNavy, 95, 95, 105, 105}, // over the bottom-right edge
        {clRed, clLime, -3, 50, 2, 55},     // over the left edge
        {clNavy, clNavy, 40, -10, 45, -2},  // wholly outside
        {clRed, clRed, 60, 60, 60, 70},     // empty
    };
    QImage expected = Grab(form.get());
    for (const Drawing& d : drawings) {
        DrawRectangle(box, d.pen, d.brush, d.x1, d.y1, d.x2, d.y2);
        ExpectRectangle(expected, boxArea, d.pen, d.brush, d.x1, d.y1, d.x2, d.y2);
    }
    Application->ProcessMessages();
    const QImage image = Grab(form.get());
    ASSERT_EQ(image.size(), expected.size());
    int wrong = 0;
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 160; ++x) {
            if (image.pixel(x, y) != expected.pixel(x, y) && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(image.pixel(32, 32), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(36, 36), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(37, 37), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(131, 131), qRgb(0, 0, 128));
    EXPECT_EQ(image.pixel(132, 131), kGray);
    EXPECT_EQ(image.pixel(32, 83), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(33, 83), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(31, 83), kGray);
}

TEST(Canvas, RefreshBlanksEveryDrawingAtOnce) {
    const auto form = LoadTestForm(kPaintBoxForm);
    ShowAndSettle(form.get());
    DrawRectangle(form->PaintBox1, clRed, clRed, 0, 0, 100, 100);
    Application->ProcessMessages();
    ASSERT_EQ(Grab(form.get()).pixel(80, 80), qRgb(255, 0, 0));

    PaintCounter paints(form.get());
    form->Refresh();
    // Repainted before Refresh returns, not later.
    EXPECT_GE(paints.count, 1);
    EXPECT_TRUE(paints.region.contains(QRect(32, 32, 100, 100)));
    const QImage image = Grab(form.get());
    for (int y = 32; y < 132; ++y) {
        for (int x = 32; x < 132; ++x) {
            ASSERT_EQ(image.pixel(x, y), kGray) << x << "," << y;
        }
    }

    // The paint box takes new drawings after it.
    DrawRectangle(form->PaintBox1, clAqua, clAqua, 0, 0, 5, 5);
    EXPECT_EQ(Grab(form.get()).pixel(34, 34), qRgb(0, 255, 255));
}

TEST(Canvas, ManyDrawingsMakeOneRepaintOfTheirBounds) {
    const auto form = LoadTestForm(R"(  Width = 829
  Height = 579
  Color = clGray
  object PaintBox1: TPaintBox
    Left = 32
    Top = 32
    Width = 500
    Height = 500
  end
)");
    ShowAndSettle(form.get());
    PaintCounter paints(form.get());

    for (int x = 0; x < 100; ++x) {
        for (int y = 0; y < 100; ++y) {
            DrawRectangle(form->PaintBox1, clNavy, clNavy, 5 * x, 5 * y, 5 * x + 5, 5 * y + 5);
        }
    }
    EXPECT_EQ(paints.count, 0) << "painted before the events were delivered";
    Application->ProcessMessages();
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(paints.region.boundingRect(), QRect(32, 32, 500, 500));

    // One small drawing repaints only its own pixels.
    paints.count = 0;
    paints.region = QRegion();
    DrawRectangle(form->PaintBox1, clRed, clRed, 5, 10, 10, 15);
    Application->ProcessMessages();
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(paints.region.boundingRect(), QRect(37, 42, 5, 5));
}

// A paint box put in another window asks that one for its repaints, and a
// window it left neither repaints for it nor takes its picture to be lost.
TEST(Canvas, DrawingsGoToTheWindowThePaintBoxIsIn) {
    const auto first = LoadTestForm(kPaintBoxForm);
    const auto second = LoadTestForm("  Color = clGray\n");
    ShowAndSettle(first.get());
    ShowAndSettle(second.get());
    TPaintBox* box = first->PaintBox1;
    DrawRectangle(box, clNavy, clNavy, 0, 0, 100, 100);
    EXPECT_EQ(Shown(first.get()).pixel(40, 40), qRgb(0, 0, 128));

    box->SetParent(second.get());
    Application->ProcessMessages();
    PaintCounter firstPaints(first.get());
    PaintCounter secondPaints(second.get());
    DrawRectangle(box, clRed, clRed, 5, 5, 10, 10);
    DrawRectangle(box, clAqua, clAqua, 90, 90, 95, 95);
    const QImage shown = Shown(second.get());
    EXPECT_EQ(firstPaints.count, 0);
    EXPECT_EQ(secondPaints.count, 1);
    EXPECT_EQ(shown.pixel(32 + 7, 32 + 7), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(32 + 92, 32 + 92), qRgb(0, 255, 255));
    EXPECT_EQ(shown.pixel(32 + 50, 32 + 50), qRgb(0, 0, 128));
    // The first window is gone from under the box: its resize does not
    // touch it, and the second's picture still holds the box.
    first->SetWidth(first->Width() + 20);
    DrawRectangle(box, clLime, clLime, 50, 50, 55, 55);
    const QImage after = Shown(second.get());
    EXPECT_EQ(after.pixel(32 + 52, 32 + 52), qRgb(0, 255, 0));
    EXPECT_EQ(after.pixel(32 + 7, 32 + 7), qRgb(255, 0, 0));
    EXPECT_EQ(Shown(first.get()).pixel(40, 40), kGray);
}

// Under a paint box drawn all over the form paints no background of its own;
// wherever a pixel of the box is undrawn (never drawn, or new after the box
// grew) a full repaint must still show the form's colour there.
TEST(Canvas, UndrawnPixelsOfAPaintBoxShowTheFormColourAtEveryRepaint) {
    struct Case {
        const char* what;
        bool lastPixelDrawn;
        int grownWidth; // 0: the box keeps its size
    };
    for (const Case c :
         {Case{"all but one pixel drawn", false, 0}, Case{"drawn all over, then grown", true, 120},
          Case{"drawn all over", true, 0}}) {
        const auto form = LoadTestForm(kPaintBoxForm);
        ShowAndSettle(form.get());
        TPaintBox* box = form->PaintBox1;
        DrawRectangle(box, clRed, clRed, 0, 0, 100, 99);
        DrawRectangle(box, clRed, clRed, 0, 99, c.lastPixelDrawn ? 100 : 99, 100);
        if (c.grownWidth) {
            box->SetWidth(c.grownWidth);
        }
        Application->ProcessMessages();
        form->repaint();
        const QImage image = Grab(form.get());
        EXPECT_EQ(image.pixel(32, 32), qRgb(255, 0, 0)) << c.what;
        EXPECT_EQ(image.pixel(131, 130), qRgb(255, 0, 0)) << c.what;
        EXPECT_EQ(image.pixel(131, 131), c.lastPixelDrawn ? qRgb(255, 0, 0) : kGray) << c.what;
        EXPECT_EQ(image.pixel(132, 80), kGray) << c.what;
        EXPECT_EQ(image.pixel(32 + 119, 80), kGray) << c.what;
    }
}

// A drawing that falls outside the window (the paint box reaches past the
// form's edge) shows nothing, and must not keep later drawings from showing.
TEST(Canvas, DrawingOutsideTheWindowDoesNotHoldBackLaterDrawings) {
    const auto form = LoadTestForm(R"(  Width = 208
  Height = 227
  Color = clGray
  object PaintBox1: TPaintBox
    Left = 100
    Top = 100
    Width = 500
    Height = 500
  end
)");
    ShowAndSettle(form.get());
    ASSERT_LT(form->width(), 300);
    DrawRectangle(form->PaintBox1, clRed, clRed, 400, 400, 405, 405); // beyond the window
    Application->ProcessMessages();
    DrawRectangle(form->PaintBox1, clAqua, clAqua, 0, 0, 5, 5);
    Application->ProcessMessages();
    EXPECT_EQ(Grab(form.get()).pixel(102, 102), qRgb(0, 255, 255));
    PaintCounter paints(form.get());
    DrawRectangle(form->PaintBox1, clNavy, clNavy, 10, 10, 15, 15);
    Application->ProcessMessages();
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(paints.region.boundingRect(), QRect(110, 110, 5, 5));
}

// A repaint may copy into the window's picture only what was drawn since
// the last one, trusting the picture to hold the rest. What the window
// system is shown must still be every drawing, whatever lies around the box
// and whatever happens to the window between the repaints.
TEST(Canvas, TheWindowsPictureHoldsEveryDrawingAfterEachRepaint) {
    const QString window = R"(  Width = 300
  Height = 300
  Color = clGray
)";
    const QString paintBox = R"(  object PaintBox1: TPaintBox
    Left = 32
    Top = 32
    Width = 100
    Height = 100
  end
)";
    const QString panelAround = R"(  object Panel1: TPanel
    Left = 20
    Top = 24
    Width = 150
    Height = 150
)" + paintBox + "  end\n";
    const QString shapeOver = R"(  object Shape1: TShape
    Left = 100
    Top = 100
    Width = 60
    Height = 60
    Brush.Color = clRed
  end
)";
    struct Case {
        const char* what;
        QString body;
        QPoint boxAt;    // in the form's client area
        bool underShape; // a shape covers the box's corner from (68, 68)
        bool resizeAndReshow;
    };
    const Case cases[] = {
        {"on the form", window + paintBox, {32, 32}, false, false},
        {"on a panel", window + panelAround, {52, 56}, false, false},
        {"beneath a shape", window + paintBox + shapeOver, {32, 32}, true, false},
        {"resized and shown again between repaints", window + paintBox, {32, 32}, false, true},
    };
    const TColor colours[] = {clNavy, clRed, clAqua, clLime, clYellow};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto form = LoadTestForm(c.body);
        ShowAndSettle(form.get());
        TPaintBox* box = form->PaintBox1;
        QImage expected(100, 100, QImage::Format_RGB32);
        unsigned seed = 7;
        auto next = [&seed](unsigned below) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % below;
        };
        auto draw = [&](int x1, int y1, int x2, int y2) {
            const TColor pen = colours[next(5)];
            const TColor brush = colours[next(5)];
            DrawRectangle(box, pen, brush, x1, y1, x2, y2);
            ExpectRectangle(expected, QRect(0, 0, 100, 100), pen, brush, x1, y1, x2, y2);
        };
        // Rounds of scattered cells, a single cell, a large area, and
        // rectangles across the box's edges.
        for (int round = 0; round < 8; ++round) {
            if (round == 0) {
                draw(0, 0, 100, 100);
            } else if (round == 3) {
                draw(45, 45, 50, 50);
            } else if (round == 5) {
                draw(-5, 10, 70, 95);
            } else if (round == 6) {
                draw(97, -2, 103, 4);
                draw(-3, 97, 2, 103);
            } else {
                for (int cell = 0; cell < 400; ++cell) {
                    if (next(10) < 3) {
                        const int x = 5 * (cell % 20);
                        const int y = 5 * (cell / 20);
                        draw(x, y, x + 5, y + 5);
                    }
                }
            }
            if (c.resizeAndReshow && round == 4) {
                form->SetWidth(form->Width() + 40);
                Application->ProcessMessages();
                form->hide();
                ShowAndSettle(form.get());
            }
            const QImage shown = Shown(form.get());
            const QRect boxArea(c.boxAt, QSize(100, 100));
            int wrong = 0;
            for (int y = 0; y < 100; ++y) {
                for (int x = 0; x < 100; ++x) {
                    const QPoint at = boxArea.topLeft() + QPoint(x, y);
                    if (c.underShape && x >= 68 && y >= 68) {
                        continue; // the shape's
                    }
                    if (shown.pixel(at) != expected.pixel(x, y) && ++wrong <= 3) {
                        ADD_FAILURE() << "round " << round << ", pixel " << x << "," << y;
                    }
                }
            }
            ASSERT_EQ(wrong, 0) << "round " << round;
            if (c.underShape) {
                ASSERT_EQ(shown.pixel(120, 120), qRgb(255, 0, 0)) << "round " << round;
            }
        }
    }
}

const char* const kShapeForm = R"(  Color = clGray
  object Shape1: TShape
    Left = 20
    Top = 30
    Width = 65
    Height = 65
    Brush.Color = clRed
    Shape = stEllipse
  end
)";

// The bounds of the pixels that differ from the form's colour.
QRect Drawn(const QImage& image) {
    QRect drawn;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != kGray) {
                drawn |= QRect(x, y, 1, 1);
            }
        }
    }
    return drawn;
}

TEST(Shape, DrawsTheEllipseInscribedInItsWholeArea) {
    const auto form = LoadTestForm(kShapeForm);
    const QImage image = Grab(form.get());
    EXPECT_EQ(Drawn(image), QRect(20, 30, 65, 65));
    EXPECT_EQ(image.pixel(52, 62), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(52, 30), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(20, 62), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(84, 62), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(20, 30), kGray);
}

TEST(Shape, DrawsNothingWithoutAPositiveWidthAndHeight) {
    const auto form = LoadTestForm(kShapeForm);
    const QSize sizes[] = {{0, 65}, {65, 0}, {0, 0}, {-3, 65}, {65, -40}, {-5, -5}};
    for (const QSize size : sizes) {
        form->Shape1->SetWidth(size.width());
        form->Shape1->SetHeight(size.height());
        EXPECT_TRUE(Drawn(Grab(form.get())).isNull()) << size.width() << "x" << size.height();
    }
}

TEST(Shape, ChangesAreOnlyMarkedAndRepaintedTogether) {
    const auto form = LoadTestForm(kShapeForm);
    ShowAndSettle(form.get());
    PaintCounter paints(form.get());

    form->Shape1->Brush()->SetColor(clAqua);
    form->Shape1->SetHeight(10);
    form->Shape1->SetWidth(5);
    EXPECT_EQ(paints.count, 0);
    Application->ProcessMessages();
    EXPECT_EQ(paints.count, 1);
    // The old, larger ellipse is wiped together with the new one drawn.
    EXPECT_TRUE(paints.region.contains(QRect(20, 30, 65, 65)));
    EXPECT_EQ(Drawn(Grab(form.get())), QRect(20, 30, 5, 10));

    paints.count = 0;
    form->Shape1->SetVisible(false);
    Application->ProcessMessages();
    EXPECT_EQ(paints.count, 1);
    EXPECT_TRUE(Drawn(Grab(form.get())).isNull());
}

// Empty when image shows, with its top-left corner at corner, the ellipse of
// a width x height shape filled with fill and outlined in black exactly as
// the plainly written ellipse has it, and the form's gray everywhere else.
// Otherwise the first differing pixel and how many differ.
std::string EllipseDifferences(const QImage& image, QPoint corner, int width, int height,
                               QRgb fill) {
    int differing = 0;
    std::string first;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb expected = PlainEllipseColour<QRgb>(
                width, height, x - corner.x(), y - corner.y(), qRgb(0, 0, 0), fill, kGray);
            const QRgb shown = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
            if (shown != expected && differing++ == 0) {
                first = "(" + std::to_string(x - corner.x()) + ", " +
                        std::to_string(y - corner.y()) + ") of the shape shows " +
                        QColor(shown).name().toStdString() + " for " +
                        QColor(expected).name().toStdString();
            }
        }
    }
    return differing == 0 ? std::string() : first + ", " + std::to_string(differing) + " differ";
}

// Empty when what image shows of an ellipse painted in the area from corner
// is a closed outline inscribed in the whole area: the pixels it covers reach
// all four sides, no pixel of the fill lies beside the background or the
// area's edge, and the black pixels hang together (diagonal steps included)
// as one ring. Otherwise what fails.
std::string OutlineFaults(const QImage& image, QPoint corner, int width, int height) {
    const QRgb black = qRgb(0, 0, 0);
    auto at = [&](int x, int y) {
        const bool inArea = x >= 0 && y >= 0 && x < width && y < height;
        return inArea ? reinterpret_cast<const QRgb*>(
                            image.constScanLine(corner.y() + y))[corner.x() + x]
                      : kGray;
    };
    QRect covered;
    std::vector<QPoint> outline;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb colour = at(x, y);
            if (colour == kGray) {
                continue;
            }
            covered |= QRect(x, y, 1, 1);
            if (colour == black) {
                outline.emplace_back(x, y);
                continue;
            }
            for (const QPoint step : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
                if (at(x + step.x(), y + step.y()) == kGray) {
                    return "the fill at (" + std::to_string(x) + ", " + std::to_string(y) +
                           ") lies beside the background";
                }
            }
        }
    }
    if (covered != QRect(0, 0, width, height)) {
        return "the ellipse does not reach all four sides";
    }
    if (outline.empty()) {
        return "no outline";
    }
    // One ring: every black pixel reached from the first one.
    std::vector<QPoint> reached{outline.front()};
    std::vector<bool> seen(static_cast<std::size_t>(width * height));
    seen[static_cast<std::size_t>(outline.front().y() * width + outline.front().x())] = true;
    for (std::size_t i = 0; i < reached.size(); ++i) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = reached[i].x() + dx;
                const int y = reached[i].y() + dy;
                if (at(x, y) == black && !seen[static_cast<std::size_t>(y * width + x)]) {
                    seen[static_cast<std::size_t>(y * width + x)] = true;
                    reached.emplace_back(x, y);
                }
            }
        }
    }
    if (reached.size() != outline.size()) {
        return "the outline falls apart";
    }
    return {};
}

// Every size the window can give the ellipse on one side (1 to 250) against
// flat, thin, middling and round sizes on the other, every circle, and the
// flat ellipses that once lost their outline at the ends. Each is painted
// into an image with room around it and no clip, so that a pixel painted
// outside the shape shows.
TEST(Shape, TheEllipseOfEverySizeHasAClosedOutlineAroundItsFillAndNothingOutside) {
    const auto form = LoadTestForm(kShapeForm);
    TShape* shape = form->Shape1;
    shape->Brush()->SetColor(clAqua);
    const QRgb aqua = qRgb(0, 255, 255);

    std::vector<QSize> sizes = {{190, 40}, {198, 36}, {199, 36}, {250, 5}};
    for (int side = 1; side <= 250; ++side) {
        for (const int other : {1, 2, 3, 4, 5, 36, 40, 125, 250}) {
            sizes.emplace_back(side, other);
            sizes.emplace_back(other, side);
        }
        sizes.emplace_back(side, side);
    }

    constexpr int kMargin = 3;
    int failing = 0;
    for (const QSize size : sizes) {
        shape->SetWidth(size.width());
        shape->SetHeight(size.height());
        QImage image(size + QSize(2 * kMargin, 2 * kMargin), QImage::Format_RGB32);
        image.fill(kGray);
        {
            QPainter painter(&image);
            painter.translate(kMargin, kMargin);
            shape->Paint(painter, QRect(QPoint(0, 0), size));
        }
        const QPoint corner(kMargin, kMargin);
        std::string fault = OutlineFaults(image, corner, size.width(), size.height());
        if (fault.empty()) {
            fault = EllipseDifferences(image, corner, size.width(), size.height(), aqua);
        }
        // The first few failing sizes tell enough.
        if (!fault.empty() && ++failing <= 10) {
            ADD_FAILURE() << size.width() << " x " << size.height() << ": " << fault;
        }
    }
    EXPECT_EQ(failing, 0) << "sizes failing, of " << sizes.size();
}

// The window shows the shape's ellipse as painted above, in the shape's area
// and nowhere else: the flat ellipses and a circle.
TEST(Shape, TheFormShowsTheEllipseExactlyInTheShapesArea) {
    const auto form = LoadTestForm(kShapeForm);
    const QSize sizes[] = {{190, 40}, {198, 36}, {199, 36}, {250, 5}, {65, 65}};
    for (const QSize size : sizes) {
        form->Shape1->SetWidth(size.width());
        form->Shape1->SetHeight(size.height());
        EXPECT_EQ(EllipseDifferences(Grab(form.get()), QPoint(20, 30), size.width(), size.height(),
                                     qRgb(255, 0, 0)),
                  "")
            << size.width() << " x " << size.height();
    }
}

TEST(GraphicControls, PressesGoToTheControlUnderTheMouseWhichKeepsIt) {
    const auto form = LoadTestForm(QString(kPaintBoxForm) + R"(  object Shape1: TShape
    Left = 100
    Top = 100
    Width = 50
    Height = 50
    OnMouseDown = Shape1MouseDown
  end
)");
    TTestForm* f = form.get();
    // On the paint box, in its own coordinates.
    SendMouse(f, QEvent::MouseButtonPress, {40, 50}, Qt::RightButton, Qt::RightButton);
    // While a button is held the paint box keeps the mouse, wherever it goes.
    SendMouse(f, QEvent::MouseButtonPress, {10, 700}, Qt::LeftButton,
              Qt::LeftButton | Qt::RightButton);
    SendMouse(f, QEvent::MouseButtonRelease, {10, 700}, Qt::RightButton, Qt::LeftButton);
    SendMouse(f, QEvent::MouseButtonPress, {120, 120}, Qt::MiddleButton,
              Qt::LeftButton | Qt::MiddleButton);
    SendMouse(f, QEvent::MouseButtonRelease, {120, 120}, Qt::LeftButton, Qt::MiddleButton);
    SendMouse(f, QEvent::MouseButtonRelease, {120, 120}, Qt::MiddleButton, Qt::NoButton);
    // Released: the shape lies above the paint box where they overlap.
    SendMouse(f, QEvent::MouseButtonPress, {120, 120}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(f, QEvent::MouseButtonRelease, {120, 120}, Qt::LeftButton, Qt::NoButton);
    // Qt reports the second press of a double click as a double click.
    SendMouse(f, QEvent::MouseButtonDblClick, {120, 120}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(f, QEvent::MouseButtonRelease, {120, 120}, Qt::LeftButton, Qt::NoButton);
    // A release that never came (a modal box took it): the next press with
    // no other button held goes to the control under the mouse.
    SendMouse(f, QEvent::MouseButtonPress, {40, 50}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(f, QEvent::MouseButtonPress, {120, 120}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(f, QEvent::MouseButtonRelease, {120, 120}, Qt::LeftButton, Qt::NoButton);
    // Beside every graphic control: nobody.
    SendMouse(f, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(f, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);

    struct Expected {
        const char* handler;
        TMouseButton button;
        TShiftState shift;
        int x, y;
    };
    const Expected expected[] = {
        {"PaintBox1MouseDown", mbRight, ssRight, 8, 18},
        {"PaintBox1MouseDown", mbLeft, TShiftState(ssLeft) | ssRight, -22, 668},
        {"PaintBox1MouseDown", mbMiddle, TShiftState(ssLeft) | ssMiddle, 88, 88},
        {"Shape1MouseDown", mbLeft, ssLeft, 20, 20},
        {"Shape1MouseDown", mbLeft, TShiftState(ssLeft) | ssDouble, 20, 20},
        {"PaintBox1MouseDown", mbLeft, ssLeft, 8, 18},
        {"Shape1MouseDown", mbLeft, ssLeft, 20, 20},
    };
    ASSERT_EQ(f->calls.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const HandlerCall& call = f->calls[i];
        EXPECT_EQ(call.handler, expected[i].handler) << i;
        EXPECT_EQ(call.button, expected[i].button) << i;
        EXPECT_EQ(call.shift, expected[i].shift) << i;
        EXPECT_EQ(call.x, expected[i].x) << i;
        EXPECT_EQ(call.y, expected[i].y) << i;
    }
    EXPECT_EQ(f->calls[3].sender, f->Shape1);
}

} // namespace
