// The program's entry routine: prepare the application, build the main
// window from its form description and run the event loop until the window
// is closed. A start-up failure is shown in the error box; the exit status is
// 0 either way.
#include "vcl/Forms.h"

#include "window/Unit1.h"
#include "window/quorrin.xpm"

int main(int, char*[]) {
    // The program takes nothing from its command line. Qt would read options
    // of its own there (a caption, a geometry, a style sheet, mirroring), so
    // it gets an argument list of the program's name alone.
    static char programName[] = "quorrin";
    static char* qtArguments[] = {programName, nullptr};
    static int qtArgumentCount = 1;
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
