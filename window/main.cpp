// The program's entry routine: prepare the application, build the main
// window from its form description and run the event loop until the window
// is closed. A start-up failure is shown in the error box; the exit status is
// 0 either way.
#include "vcl/Forms.h"

#include "window/Unit1.h"
#include "window/quorrin.xpm"

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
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
