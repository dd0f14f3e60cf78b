#include "WindowTestSupport.h"

#include "SeaReset.h"
#include "window/RunControl.h"

#include <gtest/gtest.h>

#include <QScreen>

QImage ClientPixels() {
    Application->ProcessMessages();
    // What the window system holds for the window, as painted and flushed,
    // rather than a fresh rendering of the widgets.
    return Form1->screen()
        ->grabWindow(Form1->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

std::uint32_t Rgb(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFFu;
}

void ResetProgramState() {
    ResetSeaState();
    stopRequested = false;
    stepRequested = false;
    paused = false;
    Form1->Refresh();
    Application->ProcessMessages();
}

std::uint32_t CellColour(const QImage& image, int x, int y) {
    const std::uint32_t first = Rgb(image, SeaLeft + 5 * x, SeaTop + 5 * y);
    for (int dx = 0; dx < 5; ++dx) {
        for (int dy = 0; dy < 5; ++dy) {
            if (Rgb(image, SeaLeft + 5 * x + dx, SeaTop + 5 * y + dy) != first) {
                return 0xFFFFFFFFu;
            }
        }
    }
    return first;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The window tests draw off screen, whatever display the caller has.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication application(argc, argv);
    Application->Initialize();
    Application->SetTitle("Quorrin");
    Application->CreateForm(Form1);
    Form1->SetVisible(true);
    Application->ProcessMessages();
    return RUN_ALL_TESTS();
}
