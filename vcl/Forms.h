#pragma once
// The form (a top-level window) and the application object.

#include "vcl/Controls.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <type_traits>
#include <vector>

class QAbstractNativeEventFilter;
class QApplication;
class QEventLoop;

// A window built from a form description. Graphic controls are drawn on its
// surface, beneath its windowed controls. Width and Height are the outer
// size, the window manager's frame and caption bar included; the client
// area is taken as that size less a FrameWidth border on each of the four
// sides and a CaptionHeight caption bar, so that a form laid out for a given
// outer size has the client area its controls were placed in.
class TForm : public QWidget, public TWinControl {
    Q_OBJECT
    Q_PROPERTY(int PixelsPerInch READ PixelsPerInch WRITE SetPixelsPerInch)
    Q_PROPERTY(int TextHeight READ TextHeight WRITE SetTextHeight)
    Q_PROPERTY(bool OldCreateOrder READ OldCreateOrder WRITE SetOldCreateOrder)

public:
    static constexpr int FrameWidth = 4;
    static constexpr int CaptionHeight = 19;

    explicit TForm(TComponent* owner);
    ~TForm() override;

    QWidget* Handle() override { return this; }
    QObject* ComponentObject() override { return this; }

    int ClientWidth() const { return Width() - 2 * FrameWidth; }
    int ClientHeight() const { return Height() - 2 * FrameWidth - CaptionHeight; }

    // The layout's design settings: kept, without effect. Fonts keep their
    // pixel heights on every display.
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }
    int TextHeight() const { return textHeight_; }
    void SetTextHeight(int value) { textHeight_ = value; }
    bool OldCreateOrder() const { return oldCreateOrder_; }
    void SetOldCreateOrder(bool value) { oldCreateOrder_ = value; }

    // Blanks the whole client area to the form's colour, with every drawing
    // made on its paint boxes, and repaints it before returning.
    void Refresh();

    bool RequestRepaintFlush(TGraphicControl* control) override;

    // True while a form description is being applied: the form neither shows
    // nor builds its tab order until it is done.
    bool Loading() const { return loading_; }
    void BeginLoading() { loading_ = true; }
    // The whole description has been applied: builds the tab order, and
    // shows the form if it is to be visible.
    void Loaded();
    // The description failed: loading stops without either.
    void AbandonLoading() { loading_ = false; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void BoundsChanged(const QRect& oldBounds) override;
    void VisibleChanged() override;
    void ParentChanged(TWinControl*) override {}
    void ColorChanged() override { update(); }
    void CaptionChanged() override { setWindowTitle(Caption()); }
    void TabChainChanged() override;

private:
    void ShowWindow();
    void UpdateTabChain();
    void FlushRepaints();

    std::vector<QPointer<TGraphicControl>> pendingFlush_;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    bool oldCreateOrder_ = false;
    bool followingWindow_ = false;
    bool loading_ = false;
};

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
};

extern TApplication* Application;
