// The tests share one application object, as the program has one.
#include "vcl/Forms.h"

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    // No display is needed: the tests draw on Qt's offscreen platform (also
    // when CTest lists them, which it does without the tests' environment).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication application(argc, argv);
    Application->SetTitle("Quorrin");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
