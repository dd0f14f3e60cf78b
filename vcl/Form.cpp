#include "vcl/Form.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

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

// Closing the program's main form tells the program to end instead; the
// window stays until the program ends.
void TForm::closeEvent(QCloseEvent* event) {
    if (mainFormClosed_) {
        const std::function<void()> closed = mainFormClosed_;
        closed();
        event->ignore();
        return;
    }
    event->accept();
}
