// The main window after start-up, against its designed layout.
#include "WindowLayout.h"
#include "WindowTestSupport.h"

#include "sea/SeaState.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Beside the designed layout (WindowLayout.h): each control's caption (or an
// edit box's text), colour and tab order, where it has them.
struct ControlLook {
    const char* name;
    std::optional<QString> caption;
    std::optional<TColor> colour;
    std::optional<int> tabOrder;
};

const std::vector<ControlLook> Looks = {
    {"PaintBox1", {}, {}, {}},
    {"ShapeEllipse", {}, {}, {}},
    {"PanelEmptyTheSea", "Dead", clNavy, 5},
    {"ButtonEmptyTheSea", "Empty the Sea", {}, 0},
    {"EditIterations", "   Iterations", clSilver, 0},
    {"PanelRun", "", clLime, 1},
    {"ButtonRun", "Run", {}, 0},
    {"Panel1", "", clYellow, 2},
    {"ButtonStep", "Step", {}, 0},
    {"Panel2", "", clRed, 3},
    {"ButtonStop", "Stop", {}, 0},
    {"PanelClear", "", clBtnFace, 4},
    {"ButtonClear", "Clear", {}, 0},
    {"PanelAllSharks", "Sharks", clRed, 6},
    {"ButtonAllSharks", "All Sharks", {}, 0},
    {"PanelAllMinnows", "Minnows", clAqua, 7},
    {"ButtonAllMinnows", "All Minnows", {}, 0},
    {"PanelRandomFish", "Random Fish", clBtnFace, 8},
    {"PanelRandomMinnows", "RandomMinnows", clAqua, 0},
    {"PanelRandomSharks", "RandomSharks", clRed, 1},
    {"ButtonRandomFish", "Random Fish", {}, 2},
    {"TrackBarRandomness", {}, {}, 9},
    {"EditRandomness", "", clWindow, 10},
};

// Own fonts: the colour and pixel height each control's text is drawn in.
struct FontRow {
    const char* name;
    TColor colour;
    int height;
};
const std::vector<FontRow> Fonts = {
    {"ButtonEmptyTheSea", clLime, -19},  {"EditIterations", clWindowText, -19},
    {"ButtonRun", clLime, -19},          {"ButtonStep", clYellow, -19},
    {"ButtonStop", clRed, -19},          {"ButtonClear", clBlack, -19},
    {"ButtonAllSharks", clLime, -19},    {"ButtonAllMinnows", clWindowText, -19},
    {"ButtonRandomFish", clMaroon, -19}, {"EditRandomness", clWindowText, -11},
};

TControl* Control(std::string_view name) {
    return dynamic_cast<TControl*>(Form1->FindComponent(
        QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))));
}

} // namespace

TEST(MainWindow, StartsAsDesigned) {
    EXPECT_EQ(Form1->windowTitle(), QString(" Planet Kelpmere - Cellular Implementation"));
    EXPECT_EQ(QCoreApplication::applicationName(), QString("Quorrin"));
    // The task bar's text for the window.
    EXPECT_EQ(Form1->windowIconText(), QString("Quorrin"));
    EXPECT_EQ(QApplication::applicationName(), QString("Quorrin"));
    EXPECT_TRUE(QGuiApplication::applicationDisplayName().isEmpty() ||
                QGuiApplication::applicationDisplayName() == QApplication::applicationName())
        << "a display name would be added to every window caption";
    EXPECT_EQ(Form1->Color(), clGray);
    EXPECT_EQ(Form1->width(), kDesignedClientWidth);
    EXPECT_EQ(Form1->height(), kDesignedClientHeight);

    EXPECT_EQ(Form1->EditIterations->Text(), QString("   Iterations"));
    EXPECT_EQ(Form1->EditRandomness->Text(), QString(""));
    EXPECT_EQ(Form1->TrackBarRandomness->Position(), 0);
    EXPECT_EQ(Form1->TrackBarRandomness->Min(), 0);
    EXPECT_EQ(Form1->TrackBarRandomness->Max(), 9);
    EXPECT_EQ(birthChance, 10) << "the slider's settings raise no change at start";
    EXPECT_FALSE(Form1->ShapeEllipse->Visible());
    EXPECT_EQ(Form1->ShapeEllipse->Shape(), stEllipse);

    // Nothing painted yet: the sea area and the ellipse's area are the
    // window's gray.
    const QImage screen = ClientPixels();
    int gray = 0;
    for (int x = SeaLeft; x < SeaLeft + 500; ++x) {
        for (int y = SeaTop; y < SeaTop + 500; ++y) {
            gray += Rgb(screen, x, y) == Gray ? 1 : 0;
        }
    }
    EXPECT_EQ(gray, 500 * 500);
    for (int x = 560; x < 625; ++x) {
        ASSERT_EQ(Rgb(screen, x, 64), Gray) << "no ellipse before the first fill, x " << x;
    }
}

TEST(MainWindow, EveryControlHasItsClassParentBoundsTextColourAndTabOrder) {
    ASSERT_EQ(kDesignedLayout.size(), 23u);
    for (const DesignedControl& row : kDesignedLayout) {
        SCOPED_TRACE(row.name);
        TControl* control = Control(row.name);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(control->ComponentObject(), nullptr);
        EXPECT_EQ(control->ComponentObject()->metaObject()->className(), row.className);
        ASSERT_NE(control->Parent(), nullptr);
        EXPECT_EQ(
            control->Parent()->Name(),
            QString::fromLatin1(row.parent.data(), static_cast<qsizetype>(row.parent.size())));
        EXPECT_EQ(control->Left(), row.left);
        EXPECT_EQ(control->Top(), row.top);
        EXPECT_EQ(control->Width(), row.width);
        EXPECT_EQ(control->Height(), row.height);
    }
    ASSERT_EQ(Looks.size(), kDesignedLayout.size());
    for (const ControlLook& row : Looks) {
        SCOPED_TRACE(row.name);
        TControl* control = Control(row.name);
        ASSERT_NE(control, nullptr);
        if (row.caption) {
            if (auto* edit = dynamic_cast<TEdit*>(control)) {
                EXPECT_EQ(edit->Text(), *row.caption);
            } else {
                EXPECT_EQ(control->Caption(), *row.caption);
            }
        }
        if (row.colour) {
            EXPECT_EQ(control->Color(), *row.colour);
        }
        if (row.tabOrder) {
            auto* windowed = dynamic_cast<TWinControl*>(control);
            ASSERT_NE(windowed, nullptr);
            EXPECT_EQ(windowed->TabOrder(), *row.tabOrder);
        }
    }
    // The published fields point at the controls of the same name.
    EXPECT_EQ(Form1->PaintBox1, Control("PaintBox1"));
    EXPECT_EQ(Form1->ButtonRun, Control("ButtonRun"));
    EXPECT_EQ(Form1->EditRandomness, Control("EditRandomness"));
    EXPECT_EQ(Form1->PanelRandomSharks, Control("PanelRandomSharks"));

    for (const FontRow& row : Fonts) {
        SCOPED_TRACE(row.name);
        TControl* control = Control(row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Font()->Color(), row.colour);
        EXPECT_EQ(control->Font()->Height(), row.height);
    }
}

// Later controls lie above earlier ones with the same parent: where the two
// half panels of Random Fish share a column, the red one is seen, and the
// button lies above both.
TEST(MainWindow, StackingFollowsTheDescriptionOrder) {
    const QImage screen = ClientPixels();
    // PanelRandomFish is at (552, 304); its halves meet at x = 552 + 105.
    // Below the button (y beyond 304 + 42), the left half is red and the right aqua.
    EXPECT_EQ(Rgb(screen, 552 + 50, 304 + 46), Red);
    EXPECT_EQ(Rgb(screen, 552 + 160, 304 + 46), Aqua);
    // The ellipse, once it grows into the panels, is hidden beneath them.
    Form1->ShapeEllipse->SetVisible(true);
    Form1->ShapeEllipse->Brush()->SetColor(clRed);
    Form1->ShapeEllipse->SetHeight(250);
    Form1->ShapeEllipse->SetWidth(250);
    const QImage grown = ClientPixels();
    EXPECT_EQ(Rgb(grown, 560 + 125, 32 + 80), Red) << "the ellipse above the panels";
    EXPECT_EQ(Rgb(grown, 560 + 125, 136 + 25), Rgb(screen, 560 + 125, 136 + 25))
        << "the panels above the ellipse";
}

TEST(MainWindow, TabWalksTheElevenFocusableControlsInOrder) {
    const std::vector<QWidget*> expected = {
        Form1->EditIterations,     Form1->ButtonRun,        Form1->ButtonStep,
        Form1->ButtonStop,         Form1->ButtonClear,      Form1->ButtonEmptyTheSea,
        Form1->ButtonAllSharks,    Form1->ButtonAllMinnows, Form1->ButtonRandomFish,
        Form1->TrackBarRandomness, Form1->EditRandomness};
    // Walk Qt's focus chain from the first control, keeping the widgets that
    // take focus by the Tab key.
    std::vector<QWidget*> walked;
    QWidget* widget = Form1->EditIterations;
    for (int i = 0; i < 200 && walked.size() < expected.size() + 1; ++i) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
            widget->isVisibleTo(Form1)) {
            walked.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    }
    ASSERT_EQ(walked.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(walked[i], expected[i]) << "position " << i;
    }
    EXPECT_EQ(walked.back(), expected.front()) << "and back to the start";
}
