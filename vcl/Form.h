#pragma once
// The form: a top-level window built from a form description.

#include "vcl/Controls.h"

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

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

    // True while a form description is being applied: the form neither shows
    // nor builds its tab order until it is done.
    bool Loading() const { return loading_; }
    void BeginLoading() { loading_ = true; }
    // The whole description has been applied: builds the tab order, and
    // shows the form if it is to be visible.
    void Loaded();
    // The description failed: loading stops without either.
    void AbandonLoading() { loading_ = false; }

    // Makes this the program's main form: a request to close its window
    // (from the window system, or close()) then leaves the window as it is
    // and calls closed, which is to end the program.
    void MakeMainForm(std::function<void()> closed) { mainFormClosed_ = std::move(closed); }

protected:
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

    std::function<void()> mainFormClosed_;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    bool oldCreateOrder_ = false;
    bool followingWindow_ = false;
    bool loading_ = false;
};
