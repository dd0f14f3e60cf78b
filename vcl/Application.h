#pragma once
// The application object, and what the program's process needs of the
// toolkit: its start without the user's toolkit settings, its start-up
// messages held back until the window system is open, and the watch for the
// main window's destruction.

#include "vcl/Form.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <type_traits>

class QAbstractNativeEventFilter;
class QApplication;
class QEventLoop;

// The text of the error box for an exception's message: a "." is added
// when the message is not empty and its last character comes after "." in
// the character codes.
QString ExceptionBoxText(const QString& message);

// The application: it creates the Qt application, owns the forms, runs the
// event loop and shows exceptions.
class TApplication : public TComponent {
public:
    // argc must outlive the application object. Opens the window system;
    // see SetNoDisplayHandler for when that fails.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Called instead of Qt's abort when creating the application finds no
    // window system to open (no display, a wrong one, a platform that does
    // not exist); it is to end the program. Qt's own messages about the
    // failure are dropped, so the handler's words are all that is said.
    // Without a handler, Qt says what failed and aborts.
    using NoDisplayHandler = void (*)();
    static void SetNoDisplayHandler(NoDisplayHandler handler);

    // The start-up hook: nothing is registered, so it does nothing.
    void Initialize() {}

    // The caption of the error box and the application's name (by which a
    // desktop groups its windows), and the text a task bar shows for every
    // form (its icon text). Each window keeps its own caption.
    void SetTitle(const QString& title);
    // The program's icon, as an XPM picture, for every window.
    void SetIcon(const char* const* xpm);

    // Creates a form of class T owned by the application and builds it from
    // its description, the resource ":/forms/<class name>.dfm"; reference
    // points to it from the start. The first form created is the main form.
    template <class T> void CreateForm(T*& reference) {
        static_assert(std::is_base_of_v<TForm, T>, "CreateForm creates forms");
        T* form = new T(this);
        reference = form;
        try {
            LoadForm(form);
        } catch (...) {
            reference = nullptr;
            delete form;
            throw;
        }
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and delivers events until the application is asked
    // to end; returns once control is back in this loop.
    void Run();
    // Delivers every event that is waiting, then returns without waiting.
    void ProcessMessages();
    // Waits without using the processor until an event comes, and delivers
    // what is waiting.
    void HandleMessage();
    // Asks the application to end: the loop of Run returns as soon as
    // control is back in it. Closing the main form asks this, and so does its
    // window being destroyed by anyone else (another client, or with a frame
    // it was put in), which comes without a close request.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Shows the exception in a modal error box: the title as caption, the
    // message (see ExceptionBoxText), one OK button.
    void ShowException(Exception* exception);
    // Shows the exception in flight, whatever its kind.
    void HandleException(TObject* sender);

private:
    void LoadForm(TForm* form);

    std::unique_ptr<QApplication> qtApplication_;
    std::unique_ptr<QAbstractNativeEventFilter> mainWindowWatch_;
    QPointer<TForm> mainForm_;
    QString title_;
    bool terminated_ = false;
    QEventLoop* runLoop_ = nullptr;
    TEventExceptionHandler previousEventExceptionHandler_;
};

extern TApplication* Application;
