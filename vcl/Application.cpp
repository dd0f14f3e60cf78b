#include "vcl/Application.h"

#include "vcl/FormReader.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

TApplication* Application = nullptr;

namespace {

// --- Keeping the toolkit's environment out -----------------------------------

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

// --- Watching for the main window's destruction -----------------------------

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

// --- Holding back the toolkit's start-up messages -----------------------------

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

// --- TApplication ------------------------------------------------------------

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
    // What an event handler throws is shown in the error box.
    previousEventExceptionHandler_ =
        SetEventExceptionHandler([this](TObject* sender) { HandleException(sender); });
    Application = this;
}

TApplication::~TApplication() {
    if (QCoreApplication* qt = QCoreApplication::instance()) {
        qt->removeNativeEventFilter(mainWindowWatch_.get());
    }
    DestroyComponents();
    SetEventExceptionHandler(std::move(previousEventExceptionHandler_));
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
        form->MakeMainForm([this] { Terminate(); });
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
