#pragma once
// Controls: the common base, controls drawn on their parent's surface
// (graphic controls), and controls with a Qt widget of their own.

#include "vcl/Events.h"
#include "vcl/Graphics.h"
#include "vcl/System.h"

#include <QMetaType>
#include <QObject>
#include <QRect>
#include <QRegion>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QMouseEvent;
class QPainter;
class QWidget;

class TControl;
class TGraphicControl;
class TWinControl;

// Creates a control of one class, owned by owner.
using TControlCreator = TControl* (*)(TComponent* owner);
// Publishes a control class under its name, for form descriptions to create
// it by; a class published again under a name keeps the first creator.
void RegisterControlClass(const char* className, TControlCreator create);
// The creator published under className; null if there is none.
TControlCreator FindControlClass(QStringView className);

// Publishes the control class T under the class name of its meta-object when
// constructed: each control unit defines one for each of its classes, so the
// classes are there as soon as the program runs.
template <class T> struct TPublishedControl {
    TPublishedControl() {
        RegisterControlClass(T::staticMetaObject.className(),
                             [](TComponent* owner) -> TControl* { return new T(owner); });
    }
};

// A setting that every control has, by the name a form description writes.
struct TControlSetting {
    const char* name;
    QMetaType type;
    QVariant (*read)(TControl& control);
    // Null for a setting that holds an object of settings (Font).
    void (*write)(TControl& control, const QVariant& value);
};

// The settings every control shares, declared once here: Left, Top, Width,
// Height, Visible, Caption, Color, Font and ParentFont, and TabOrder for the
// controls with a window of their own. The concrete classes publish the
// settings of their own as Qt properties. Null for any other name.
const TControlSetting* FindControlSetting(TControl& control, QStringView name);

// What every control has: a parent, a place, visibility, a colour, a caption
// and a font. Positions are in the parent's client coordinates.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
    void SetBounds(int left, int top, int width, int height);
    // May have a negative width or height, as the program set it.
    QRect BoundsRect() const { return QRect(left_, top_, width_, height_); }

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    TFont* Font() const { return font_.get(); }
    // While true the control uses its parent's font and follows its changes.
    // Any change to the control's own font makes it false.
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);

    // Marks the control's area to be repainted at the next repaint.
    virtual void Invalidate() = 0;

    // The events a form description may bind on this control.
    virtual std::vector<TEventSlot> PublishedEvents() { return {}; }

    virtual TGraphicControl* AsGraphicControl() { return nullptr; }
    virtual TWinControl* AsWinControl() { return nullptr; }

protected:
    virtual void BoundsChanged(const QRect& oldBounds) = 0;
    virtual void VisibleChanged() = 0;
    virtual void ParentChanged(TWinControl* oldParent) = 0;
    virtual void ColorChanged() {}
    virtual void CaptionChanged() {}
    virtual void FontChanged() {}

    // Record a setting without acting on it: class defaults, and what the
    // window system did on its own.
    void InitBounds(int left, int top, int width, int height);
    void InitVisible(bool visible) { visible_ = visible; }
    void InitParentFont(bool parentFont) { parentFont_ = parentFont; }

private:
    friend class TWinControl;
    void HandleFontChange();
    void CopyParentFont();

    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    TColor color_ = clBtnFace;
    QString caption_;
    std::unique_ptr<TFont> font_;
    bool parentFont_ = true;
    bool copyingParentFont_ = false;
};

// A control without a window of its own: it is drawn by its parent's paint,
// beneath the parent's windowed controls, and gets its mouse presses from it.
class TGraphicControl : public QObject, public TControl {
    Q_OBJECT

public:
    explicit TGraphicControl(TComponent* owner);

    QObject* ComponentObject() override { return this; }
    TGraphicControl* AsGraphicControl() override { return this; }
    void Invalidate() override;

    // Draws the part area (control coordinates) of the control; the painter's
    // origin is the control's top-left corner and it is clipped to area.
    virtual void Paint(QPainter& painter, const QRect& area) = 0;
    // Whether the control paints every pixel of its area with an opaque
    // colour, so that nothing beneath it need be painted there.
    virtual bool Opaque() const { return false; }
    // A press of button at (x, y), control coordinates; raises OnMouseDown.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    // The program asked the window to redraw everything from scratch.
    virtual void WindowRefreshed() {}

protected:
    void BoundsChanged(const QRect& oldBounds) override;
    void VisibleChanged() override;
    void ParentChanged(TWinControl* oldParent) override;

    TMouseEvent onMouseDown_;
};

// A control with a Qt widget of its own, which can hold other controls.
// Concrete classes derive from a Qt widget class first and from this one
// second: this part is then destroyed before the widget, and takes the
// controls it holds with it while their parent widget is still there.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    virtual QWidget* Handle() = 0;
    TWinControl* AsWinControl() override { return this; }
    void Invalidate() override;

    // The place among the parent's windowed controls that Tab visits in turn;
    // -1 without a parent, where setting it has no effect.
    int TabOrder() const;
    void SetTabOrder(int order);
    bool CanFocus() const;
    void SetFocus();

    // The controls that Tab visits, depth-first in each parent's tab order.
    void CollectTabOrder(std::vector<TWinControl*>& order);

    // Tells every graphic control here and in all children that the program
    // had the window redrawn from scratch.
    void NotifyRefreshed();
    // Whether another shown control of this window shares a pixel with
    // control, above it or beneath it.
    bool OverlapsOtherControl(const TControl* control) const;

protected:
    // The tab order of some control of this window changed.
    virtual void TabChainChanged();
    void DestroyControls();
    // Whether the control takes the keyboard focus (by Tab and by the mouse).
    void SetAcceptsFocus(bool acceptsFocus);

    // For the widget's event handlers.
    void PaintControls(QPainter& painter, const QRect& area);
    // What of region no opaque graphic control covers: where the widget's
    // own background shows.
    QRegion UncoveredByControls(const QRegion& region) const;
    bool RouteMouseDown(QMouseEvent* event, bool doubleClick);
    void RouteMouseUp(QMouseEvent* event);

    void BoundsChanged(const QRect& oldBounds) override;
    void VisibleChanged() override;
    void ParentChanged(TWinControl* oldParent) override;
    void FontChanged() override;

private:
    friend class TControl;
    void ForEachGraphicControl(const std::function<void(TGraphicControl*)>& visit);
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    TGraphicControl* GraphicControlAt(const QPoint& point);

    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    TGraphicControl* captureControl_ = nullptr;
    bool acceptsFocus_ = false;
};
