#pragma once
// Helpers shared by the tests of the platform layer.

#include "TestForms.h"

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QRegion>

#include <memory>
#include <ostream>

// Readable values in the tests' failure messages.
void PrintTo(const QRect& rect, std::ostream* out);
void PrintTo(const QSize& size, std::ostream* out);
void PrintTo(const QString& text, std::ostream* out);

// A description with a TTestForm root around body (body starts on line 2).
QString FormDescription(const QString& body);
// A test form built from FormDescription(body).
std::unique_ptr<TTestForm> LoadTestForm(const QString& body);

// What the form shows, one pixel per client pixel.
QImage Grab(QWidget* widget);
// What the window system holds of the window after the events waiting are
// delivered: what the repaints since it appeared left there, not a fresh
// rendering.
QImage Shown(QWidget* window);

// A mouse event as the window system delivers it to the widget under the
// mouse (or to the widget that holds the mouse while a button is down).
void SendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
               Qt::MouseButtons buttons);

// Counts the paint events a widget gets and gathers their regions.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget);
    int count = 0;
    QRegion region;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows the form and waits until the window system has painted it.
void ShowAndSettle(TForm* form);
