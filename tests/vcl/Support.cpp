/*
 * Builds test forms from description text, takes pictures of widgets, sends them mouse events and
 * counts their paint events. LoadTestForm wraps the body in a TTestForm root and reads it into a
 * new form that the caller owns. Both kinds of picture are converted to RGB32, so pixels compare
 * alike whatever format the grab came in.
 */
#include "Support.h"

#include "vcl/FormReader.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

void PrintTo(const QRect& rect, std::ostream* out) {
    *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x "
         << rect.height() << ")";
}

void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << " x " << size.height();
}

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

QString FormDescription(const QString& body) {
    return QStringLiteral("object Form1: TTestForm\n") + body + QStringLiteral("end\n");
}

std::unique_ptr<TTestForm> LoadTestForm(const QString& body) {
    auto form = std::make_unique<TTestForm>(nullptr);
    ReadForm(form.get(), FormDescription(body));
    return form;
}

QImage Grab(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage Shown(QWidget* window) {
    Application->ProcessMessages();
    return window->screen()
        ->grabWindow(window->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    // The position is in the widget's own coordinates, and the global point is derived from it so
    // that the two agree.
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

PaintCounter::PaintCounter(QWidget* widget) {
    widget->installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        ++count;
        region += static_cast<QPaintEvent*>(event)->region();
    }
    // Returning false passes the event on, so the widget still paints while it is being counted.
    return false;
}

void ShowAndSettle(TForm* form) {
    form->Show();
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(form);
    for (int i = 0; i < 5; ++i) {
        Application->ProcessMessages();
    }
}
