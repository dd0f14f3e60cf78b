#include "window/SeaView.h"

#include "window/Unit1.h"

namespace {

constexpr TColor CellColour[] = {clNavy, clRed, clAqua}; // Empty, Shark, Minnow

} // namespace

void PaintCell(std::int32_t x, std::int32_t y, CellKind kind) {
    if (kind < Empty || kind > Minnow) {
        return;
    }
    const TColor colour = CellColour[kind];
    TCanvas* canvas = Form1->PaintBox1->Canvas();
    canvas->Pen()->SetColor(colour);
    canvas->Brush()->SetColor(colour);
    canvas->Rectangle(CellPixels * x, CellPixels * y, CellPixels * x + CellPixels,
                      CellPixels * y + CellPixels);
}

// Height follows the sharks and width the minnows; red while sharks
// outnumber minnows, aqua otherwise. The shape redraws itself at the next
// repaint.
void ShowPopulation(std::int32_t sharks, std::int32_t minnows) {
    TShape* ellipse = Form1->ShapeEllipse;
    ellipse->SetVisible(true);
    ellipse->Brush()->SetColor(sharks > minnows ? clRed : clAqua);
    ellipse->SetHeight(sharks / FishPerEllipsePixel);
    ellipse->SetWidth(minnows / FishPerEllipsePixel);
}

void ShowIterations(std::int32_t n) {
    Form1->EditIterations->SetText(IntToStr(n));
}

void PumpMessages() {
    Application->ProcessMessages();
}
