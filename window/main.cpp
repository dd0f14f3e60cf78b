// The program's entry routine: prepare the application, build the main
// window from its form description and run the event loop until the window
// is closed. A start-up failure is shown in the error box; the exit status is
// 0 either way, and 1 only when there is no display to show the window on.
#include "vcl/Forms.h"

#include "window/Unit1.h"
#include "window/quorrin.xpm"

#include <cstdio>
#include <cstdlib>

namespace {

// One line on what went wrong and how to do without a display. The
// application is half built at this point, so the program ends at once.
[[noreturn]] void NoDisplay() {
    std::fputs("Quorrin: cannot open a display; to run without one, start ./run.sh, which "
               "starts a private display to watch with a VNC viewer\n",
               stderr);
    std::_Exit(1);
}

} // namespace

int main(int, char*[]) {
    // The program takes nothing from its command line. Qt would read options
    // of its own there (a caption, a geometry, a style sheet, mirroring), so
    // it gets an argument list of the program's name alone.
    static char programName[] = "quorrin";
    static char* qtArguments[] = {programName, nullptr};
    static int qtArgumentCount = 1;
    TApplication::SetNoDisplayHandler(NoDisplay);
    TApplication application(qtArgumentCount, qtArguments);
    application.SetIcon(quorrin_xpm);
    try {
        Application->Initialize();
        Application->SetTitle("Quorrin");
        Application->CreateForm(Form1);
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(&exception);
    }
    return 0;
}
