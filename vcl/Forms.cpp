#include "vcl/Forms.h"

#include "vcl/FormReader.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

TApplication* Application = nullptr;

namespace {

// The application takes no settings from the environment: of Qt's own
// variables only the choice of platform stays (the tests draw on the
// offscreen one). Layouts and drawings are made in device pixels, so Qt
// scales nothing, whatever the display: a cell or a control keeps its size
// in pixels. Runs before the Qt application exists.
void ClearToolkitSettings() {
    for (const QString& name : QProcessEnvironment::systemEnvironment().keys()) {
        if (name.startsWith(u"QT_") && name != u"QT_QPA_PLATFORM") {
            qunsetenv(name.toLocal8Bit().constData());
        }
    }
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

} // namespace

// --- TForm -----------------------------------------------------------------

TForm::TForm(TComponent* owner) : QWidget(nullptr), TWinControl(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetAcceptsFocus(false);
    InitVisible(false);
    InitParentFont(false);
    SetBounds(0, 0, 400, 300);
}

TForm::~TForm() {
    DestroyControls();
    DestroyComponents();
}

void TForm::Refresh() {
    NotifyRefreshed();
    repaint();
}

void TForm::Loaded() {
    loading_ = false;
    UpdateTabChain();
    if (Visible()) {
        ShowWindow();
    }
}

void TForm::TabChainChanged() {
    if (!Loading()) {
        UpdateTabChain();
    }
}

void TForm::UpdateTabChain() {
    std::vector<TWinControl*> order;
    CollectTabOrder(order);
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1]->Handle(), order[i]->Handle());
    }
}

void TForm::VisibleChanged() {
    if (followingWindow_ || Loading()) {
        return;
    }
    if (Visible()) {
        ShowWindow();
    } else {
        hide();
    }
}

void TForm::ShowWindow() {
    // The first control in tab order has the focus when the form appears.
    if (!focusWidget()) {
        std::vector<TWinControl*> order;
        CollectTabOrder(order);
        for (TWinControl* control : order) {
            if (control->CanFocus()) {
                control->SetFocus();
                break;
            }
        }
    }
    show();
}

void TForm::BoundsChanged(const QRect&) {
    if (followingWindow_) {
        return;
    }
    move(Left(), Top());
    resize(std::max(0, ClientWidth()), std::max(0, ClientHeight()));
}

// The window system moved, resized, showed or hid the window: the settings
// follow it without acting again.
void TForm::moveEvent(QMoveEvent* event) {
    followingWindow_ = true;
    SetBounds(x(), y(), Width(), Height());
    followingWindow_ = false;
    QWidget::moveEvent(event);
}

void TForm::resizeEvent(QResizeEvent* event) {
    followingWindow_ = true;
    SetBounds(Left(), Top(), width() + 2 * FrameWidth, height() + 2 * FrameWidth + CaptionHeight);
    followingWindow_ = false;
    QWidget::resizeEvent(event);
}

void TForm::showEvent(QShowEvent* event) {
    followingWindow_ = true;
    SetVisible(isVisible());
    followingWindow_ = false;
    QWidget::showEvent(event);
}

void TForm::hideEvent(QHideEvent* event) {
    followingWindow_ = true;
    SetVisible(isVisible());
    followingWindow_ = false;
    QWidget::hideEvent(event);
}

bool TForm::RequestRepaintFlush(TGraphicControl* control) {
    if (!isVisible()) {
        return false;
    }
    // The first request since the last repaint asks Qt for one, whatever the
    // drawing's area (Qt would drop an update of an area outside the window,
    // and with it every later drawing's chance to be shown).
    if (pendingFlush_.empty()) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
    pendingFlush_.emplace_back(control);
    return true;
}

void TForm::FlushRepaints() {
    std::vector<QPointer<TGraphicControl>> pending;
    pending.swap(pendingFlush_);
    for (const QPointer<TGraphicControl>& control : pending) {
        if (control) {
            control->FlushRepaint();
        }
    }
}

bool TForm::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::UpdateRequest:
        // Qt is about to repaint what has been marked: first mark everything
        // the paint boxes drew since the last repaint, so one repaint shows
        // it all.
        FlushRepaints();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::WinIdChange:
    case QEvent::PlatformSurface:
        // The window's picture may be made anew from here on.
        NotifyPictureLost();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TForm::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The form's colour goes only where no control paints every pixel itself.
    const QColor color = ColorToQColor(Color());
    for (const QRect& rect : UncoveredByControls(event->region())) {
        painter.fillRect(rect, color);
    }
    PaintControls(painter, event->rect());
}

void TForm::mousePressEvent(QMouseEvent* event) {
    RouteMouseDown(event, false);
    event->accept();
}

void TForm::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt reports the second press of a double click only as this event.
    RouteMouseDown(event, true);
    event->accept();
}

void TForm::mouseReleaseEvent(QMouseEvent* event) {
    RouteMouseUp(event);
    event->accept();
}

// Closing the application's main form asks the application to end instead;
// the window stays until the program ends.
void TForm::closeEvent(QCloseEvent* event) {
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        event->ignore();
        return;
    }
    event->accept();
}

// --- TApplication ----------------------------------------------------------

namespace {

// Watches the X events that reach the application for the main form's window
// being destroyed. Nothing asks to close it then, and Qt goes on as if the
// window were still there: without this, a run would go on forever with
// nothing on the screen. Events sent by other clients are not taken for it
// (the window is still there).
class MainWindowWatch : public QAbstractNativeEventFilter {
public:
    explicit MainWindowWatch(TApplication& application) : application_(application) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (event->response_type != XCB_DESTROY_NOTIFY) {
            return false;
        }
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        const TForm* form = application_.MainForm();
        if (form && form->internalWinId() != 0 && form->internalWinId() == destroyed->window) {
            application_.Terminate();
        }
        return false;
    }

private:
    TApplication& application_;
};

TApplication::NoDisplayHandler noDisplayHandler = nullptr;

// Holds back Qt's messages while it opens the window system. Qt reports a
// failure to open it as a few warnings and then a fatal message, after which
// it aborts; on that message the program's handler takes over. When the
// window system opens, the held messages go out as they would have.
class HeldQtMessages {
public:
    HeldQtMessages() { previous_ = qInstallMessageHandler(&Hold); }
    ~HeldQtMessages() {
        qInstallMessageHandler(previous_);
        Release();
    }
    HeldQtMessages(const HeldQtMessages&) = delete;
    HeldQtMessages& operator=(const HeldQtMessages&) = delete;

private:
    struct Message {
        QtMsgType type;
        std::string file;
        int line;
        std::string function;
        std::string category;
        QString text;
    };

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg) {
            if (noDisplayHandler) {
                noDisplayHandler();
            }
            Release();
            previous_(type, context, text);
            return;
        }
        const auto copy = [](const char* s) { return std::string(s ? s : ""); };
        std::lock_guard<std::mutex> lock(mutex_);
        held_.push_back({type, copy(context.file), context.line, copy(context.function),
                         copy(context.category), text});
    }

    static void Release() {
        std::vector<Message> held;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held.swap(held_);
        }
        for (const Message& message : held) {
            const QMessageLogContext context(message.file.c_str(), message.line,
                                             message.function.c_str(), message.category.c_str());
            previous_(message.type, context, message.text);
        }
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline std::mutex mutex_;
    static inline std::vector<Message> held_;
};

std::unique_ptr<QApplication> OpenWindowSystem(int& argc, char** argv) {
    if (!noDisplayHandler) {
        return std::make_unique<QApplication>(argc, argv);
    }
    HeldQtMessages held;
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace

void TApplication::SetNoDisplayHandler(NoDisplayHandler handler) {
    noDisplayHandler = handler;
}

QString ExceptionBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + u'.';
    }
    return message;
}

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
    if (!QCoreApplication::instance()) {
        ClearToolkitSettings();
        qtApplication_ = OpenWindowSystem(argc, argv);
    }
    // The family that descriptions name is rarely installed on Linux.
    // Liberation Sans has metrics close to it, so captions keep the widths a
    // layout was made for (the wider default sans-serif would push text past
    // the edges of controls).
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    // The application ends when it is asked to (Terminate), not when Qt
    // sees its last window go.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    mainWindowWatch_ = std::make_unique<MainWindowWatch>(*this);
    QCoreApplication::instance()->installNativeEventFilter(mainWindowWatch_.get());
    title_ = QCoreApplication::applicationName();
    Application = this;
}

TApplication::~TApplication() {
    if (QCoreApplication* qt = QCoreApplication::instance()) {
        qt->removeNativeEventFilter(mainWindowWatch_.get());
    }
    DestroyComponents();
    if (Application == this) {
        Application = nullptr;
    }
    qtApplication_.reset();
}

void TApplication::SetTitle(const QString& title) {
    title_ = title;
    // Not the display name: Qt would append that to every window caption.
    QCoreApplication::setApplicationName(title);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<TForm*>(window)) {
            window->setWindowIconText(title);
        }
    }
}

void TApplication::SetIcon(const char* const* xpm) {
    QApplication::setWindowIcon(QIcon(QPixmap(xpm)));
}

void TApplication::LoadForm(TForm* form) {
    form->setWindowIconText(title_);
    ReadFormResource(form);
    if (!mainForm_) {
        mainForm_ = form;
    }
}

void TApplication::Run() {
    if (!mainForm_) {
        return;
    }
    mainForm_->Show();
    if (terminated_) {
        return;
    }
    QEventLoop loop;
    runLoop_ = &loop;
    loop.exec();
    runLoop_ = nullptr;
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleMessage() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::Terminate() {
    terminated_ = true;
    // Only the loop of Run ends; a handler that is delivering events itself
    // (ProcessMessages) goes on until it returns there.
    if (runLoop_) {
        runLoop_->exit(0);
    }
}

void TApplication::ShowException(Exception* exception) {
    const QString text = ExceptionBoxText(exception ? exception->Message() : QString());
    QMessageBox box(QMessageBox::Critical, title_, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void TApplication::HandleException(TObject*) {
    const std::exception_ptr current = std::current_exception();
    if (!current) {
        return;
    }
    try {
        std::rethrow_exception(current);
    } catch (Exception& exception) {
        ShowException(&exception);
    } catch (const std::exception& exception) {
        Exception shown(QString::fromLocal8Bit(exception.what()));
        ShowException(&shown);
    } catch (...) {
        Exception shown("Unknown exception");
        ShowException(&shown);
    }
}

void HandleEventException(TObject* sender) noexcept {
    try {
        if (Application) {
            Application->HandleException(sender);
            return;
        }
        if (const std::exception_ptr current = std::current_exception()) {
            std::rethrow_exception(current);
        }
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "%s\n", exception.what());
    } catch (...) {
        std::fputs("Unknown exception\n", stderr);
    }
}
