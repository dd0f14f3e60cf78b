#include "window/Unit1.h"

#include "sea/Seeding.h"
#include "window/RunControl.h"
#include "window/SeaView.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {}

void TForm1::ButtonEmptyTheSeaClick(TObject*) {
    EmptyTheSea();
}

void TForm1::ButtonAllSharksClick(TObject*) {
    FillAllSharks();
}

void TForm1::ButtonRandomFishClick(TObject*) {
    ScatterRandomFish();
}

void TForm1::ButtonRunClick(TObject*) {
    stepRequested = false;
    paused = false;
    RunLoop();
}

void TForm1::ButtonStopClick(TObject*) {
    stopRequested = true;
}

void TForm1::ButtonClearClick(TObject*) {
    Refresh();
}

void TForm1::ButtonStepClick(TObject*) {
    stepRequested = true;
    paused = false;
    RunLoop();
}

// Any button, with or without modifiers, and both presses of a double-click:
// every press on the sea cycles the cell under it. The division truncates
// toward zero, so a press up to four pixels left of or above the sea (which
// arrives while the paint box holds the mouse) still lands in the first
// column or row.
void TForm1::PaintBox1MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    const int x = X / CellPixels;
    if (x >= SeaSize || x < 0) {
        return;
    }
    const int y = Y / CellPixels;
    if (y >= SeaSize || y < 0) {
        return;
    }
    CycleCell(x, y);
}

void TForm1::ButtonAllMinnowsClick(TObject*) {
    FillAllMinnows();
}

void TForm1::TrackBarRandomnessChange(TObject*) {
    birthChance = 10 - TrackBarRandomness->Position();
    EditRandomness->SetText(IntToStr(TrackBarRandomness->Position()));
}
