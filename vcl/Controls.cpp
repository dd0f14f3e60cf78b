/*
 * Keeps the state of controls and carries it to Qt. Setters store a value and call a hook: a
 * windowed control answers changes of bounds, visibility and parent on its own widget, while a
 * graphic control, which has none, marks its area on the parent's widget for repainting. The
 * parent paints its graphic controls and routes mouse presses to them. Both rely on the order of
 * controls_, where later means higher; tabList_ separately holds the windowed children in tab
 * order. A parent deletes the controls it still holds when it goes.
 */
#include "vcl/Controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// Qt treats a rectangle with a negative side as its mirror image; a control
// with a negative size covers nothing.
QRect Covered(const QRect& bounds) {
    // A side of zero counts as invalid too. The empty rectangle meets nothing, contains no point
    // and adds nothing to a union, so callers need no check of their own.
    return bounds.isValid() ? bounds : QRect();
}

TShiftState ShiftStateOf(const QMouseEvent* event) {
    TShiftState shift;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::ShiftModifier) {
        shift |= ssShift;
    }
    if (modifiers & Qt::AltModifier) {
        shift |= ssAlt;
    }
    if (modifiers & Qt::ControlModifier) {
        shift |= ssCtrl;
    }
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons & Qt::LeftButton) {
        shift |= ssLeft;
    }
    if (buttons & Qt::RightButton) {
        shift |= ssRight;
    }
    if (buttons & Qt::MiddleButton) {
        shift |= ssMiddle;
    }
    return shift;
}

// With the getter as a template argument, each property gets a plain function of its own that a
// table row can point to.
template <auto Get> QVariant Read(TControl& control) {
    return QVariant::fromValue((control.*Get)());
}
// A value that cannot be converted to T arrives as a default T, so an int property would be set to
// 0 without an error.
template <class T, auto Set> void Write(TControl& control, const QVariant& value) {
    (control.*Set)(value.value<T>());
}

// Font has a null writer: its row hands out the control's own font object, to be changed in place.
// Whoever uses a row must check for that null before writing.
const TControlSetting ControlSettings[] = {
    {"Left", QMetaType::fromType<int>(), Read<&TControl::Left>, Write<int, &TControl::SetLeft>},
    {"Top", QMetaType::fromType<int>(), Read<&TControl::Top>, Write<int, &TControl::SetTop>},
    {"Width", QMetaType::fromType<int>(), Read<&TControl::Width>, Write<int, &TControl::SetWidth>},
    {"Height", QMetaType::fromType<int>(), Read<&TControl::Height>,
     Write<int, &TControl::SetHeight>},
    {"Visible", QMetaType::fromType<bool>(), Read<&TControl::Visible>,
     Write<bool, &TControl::SetVisible>},
    {"Caption", QMetaType::fromType<QString>(), Read<&TControl::Caption>,
     Write<QString, &TControl::SetCaption>},
    {"Color", QMetaType::fromType<TColor>(), Read<&TControl::Color>,
     Write<TColor, &TControl::SetColor>},
    {"Font", QMetaType::fromType<QObject*>(),
     [](TControl& control) { return QVariant::fromValue<QObject*>(control.Font()); }, nullptr},
    {"ParentFont", QMetaType::fromType<bool>(), Read<&TControl::ParentFont>,
     Write<bool, &TControl::SetParentFont>},
};

// Both functions use AsWinControl() unchecked, so this row is only for windowed controls;
// FindControlSetting tests that before returning it.
const TControlSetting TabOrderSetting = {
    "TabOrder", QMetaType::fromType<int>(),
    [](TControl& control) { return QVariant(control.AsWinControl()->TabOrder()); },
    [](TControl& control, const QVariant& value) {
        control.AsWinControl()->SetTabOrder(value.toInt());
    }};

struct PublishedControlClass {
    // Only the pointer is stored, so the name must live as long as the list does, as a string
    // literal would.
    const char* name;
    TControlCreator create;
};

// The list is built on first use, so a registration made while another unit's static objects are
// being initialised finds it ready.
std::vector<PublishedControlClass>& PublishedControlClasses() {
    static std::vector<PublishedControlClass> classes;
    return classes;
}

} // namespace

// The first registration of a name wins; a later one with the same name is ignored.
void RegisterControlClass(const char* className, TControlCreator create) {
    if (!FindControlClass(QString::fromLatin1(className))) {
        PublishedControlClasses().push_back({className, create});
    }
}

TControlCreator FindControlClass(QStringView className) {
    for (const PublishedControlClass& entry : PublishedControlClasses()) {
        if (className == QLatin1StringView(entry.name)) {
            return entry.create;
        }
    }
    return nullptr;
}

const TControlSetting* FindControlSetting(TControl& control, QStringView name) {
    for (const TControlSetting& setting : ControlSettings) {
        if (name == QLatin1StringView(setting.name)) {
            return &setting;
        }
    }
    if (control.AsWinControl() && name == QLatin1StringView(TabOrderSetting.name)) {
        return &TabOrderSetting;
    }
    return nullptr;
}

// --- TControl --------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner), font_(std::make_unique<TFont>()) {
    font_->OnChange = [this] { HandleFontChange(); };
}

TControl::~TControl() {
    // Only a control deleted on its own still has a parent here; DestroyControls clears parent_
    // before it deletes.
    if (parent_) {
        parent_->RemoveControl(this);
    }
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) {
        return;
    }
    TWinControl* oldParent = parent_;
    if (oldParent) {
        oldParent->RemoveControl(this);
    }
    parent_ = parent;
    if (parent_) {
        parent_->InsertControl(this);
    }
    // The lists and parent_ already show the new state, so the old parent is passed along: a
    // graphic control must repaint the area it leaves there.
    ParentChanged(oldParent);
    CopyParentFont();
    if (parent_ && AsWinControl()) {
        parent_->TabChainChanged();
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) {
        return;
    }
    // Taken before the fields are overwritten, so that the hook can repaint the place the control
    // leaves.
    const QRect oldBounds = BoundsRect();
    InitBounds(left, top, width, height);
    BoundsChanged(oldBounds);
}

// Stores the bounds without calling BoundsChanged, so nothing moves or is repainted on account of
// it.
void TControl::InitBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    visible_ = visible;
    VisibleChanged();
}

void TControl::SetColor(TColor color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    ColorChanged();
}

void TControl::SetCaption(const QString& caption) {
    if (caption == caption_) {
        return;
    }
    caption_ = caption;
    CaptionChanged();
}

// True copies the parent's font at once or, with no parent yet, when SetParent attaches the
// control. False keeps the present font.
void TControl::SetParentFont(bool parentFont) {
    parentFont_ = parentFont;
    CopyParentFont();
}

void TControl::HandleFontChange() {
    // A change that does not come from CopyParentFont is the control's own choice of font, so it
    // stops following its parent.
    if (!copyingParentFont_) {
        parentFont_ = false;
    }
    FontChanged();
}

void TControl::CopyParentFont() {
    if (!parentFont_ || !parent_) {
        return;
    }
    // The flag keeps parentFont_ set during the copy. FontChanged still runs, so a windowed
    // control hands the font on to its own children.
    copyingParentFont_ = true;
    font_->Assign(*parent_->Font());
    copyingParentFont_ = false;
}

// --- TGraphicControl -------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}

void TGraphicControl::Invalidate() {
    if (Parent() && Visible()) {
        Parent()->Handle()->update(Covered(BoundsRect()));
    }
}

void TGraphicControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    DeliverEvent(this, onMouseDown_, button, shift, x, y);
}

void TGraphicControl::BoundsChanged(const QRect& oldBounds) {
    // Only marked: the old and the new area are repainted together later.
    if (Parent() && Visible()) {
        // The union is the bounding rectangle: a 10 by 10 control moved from (0, 0) to (30, 0)
        // marks 40 by 10, gap included.
        Parent()->Handle()->update(Covered(oldBounds) | Covered(BoundsRect()));
    }
}

void TGraphicControl::VisibleChanged() {
    // Visibility is not tested as in Invalidate, because a control that was just hidden must have
    // its area repainted as well.
    if (Parent()) {
        Parent()->Handle()->update(Covered(BoundsRect()));
    }
}

void TGraphicControl::ParentChanged(TWinControl* oldParent) {
    if (oldParent && Visible()) {
        oldParent->Handle()->update(Covered(BoundsRect()));
    }
    Invalidate();
}

// --- TWinControl -----------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

// In a class that names its Qt base first, as TTrackBar does, this runs while the widget still
// exists. Child controls are thus deleted here, before Qt would delete their widgets along with
// the parent's.
TWinControl::~TWinControl() {
    DestroyControls();
}

void TWinControl::DestroyControls() {
    captureControl_ = nullptr;
    tabList_.clear();
    // Each control is unlinked before it is deleted, so its destructor does not call
    // RemoveControl. The list is read afresh on each turn, which holds even if one deletion
    // removes other controls.
    while (!controls_.empty()) {
        TControl* last = controls_.back();
        controls_.pop_back();
        last->parent_ = nullptr;
        delete last;
    }
}

void TWinControl::Invalidate() {
    Handle()->update();
}

// A new control goes to the end of both lists: on top of its siblings and last in the tab order.
void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    if (TWinControl* windowed = control->AsWinControl()) {
        tabList_.push_back(windowed);
    }
}

void TWinControl::RemoveControl(TControl* control) {
    std::erase(controls_, control);
    // This also runs from ~TControl, when the derived part is already destroyed, so the entry is
    // found by comparing addresses and not by asking the control for its kind.
    std::erase_if(tabList_, [control](TWinControl* windowed) { return windowed == control; });
    // Otherwise the next press with another button held would go to a control that is gone.
    if (captureControl_ == control) {
        captureControl_ = nullptr;
    }
}

int TWinControl::TabOrder() const {
    if (!Parent()) {
        return -1;
    }
    const auto& list = Parent()->tabList_;
    const auto found = std::find(list.begin(), list.end(), this);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

void TWinControl::SetTabOrder(int order) {
    if (!Parent()) {
        return;
    }
    // As the value is an index into the parent's list, setting it moves the
    // control there and shifts the others; out of range means last.
    auto& list = Parent()->tabList_;
    const auto found = std::find(list.begin(), list.end(), this);
    if (found == list.end()) {
        return;
    }
    const int count = static_cast<int>(list.size());
    if (order < 0 || order >= count) {
        order = count - 1;
    }
    list.erase(found);
    // With A, B, C, giving A the order 1 leaves B, C and then makes B, A, C. The limit of count -
    // 1 is the end of the shortened list, so the insertion is always in range.
    list.insert(list.begin() + order, this);
    Parent()->TabChainChanged();
}

// Needs the virtual Handle() of the finished class, so it is called from a derived constructor's
// body, as in TTrackBar, and not from TWinControl's.
void TWinControl::SetAcceptsFocus(bool acceptsFocus) {
    acceptsFocus_ = acceptsFocus;
    Handle()->setFocusPolicy(acceptsFocus ? Qt::StrongFocus : Qt::NoFocus);
}

bool TWinControl::CanFocus() const {
    if (!acceptsFocus_) {
        return false;
    }
    // Hiding a parent leaves its children's own setting alone, so the whole chain upwards is
    // checked.
    for (const TControl* control = this; control; control = control->Parent()) {
        if (!control->Visible()) {
            return false;
        }
    }
    return true;
}

void TWinControl::SetFocus() {
    Handle()->setFocus(Qt::OtherFocusReason);
}

// Goes depth first: if A holds A1 and A2 and is followed by B, the order is A, A1, A2, B. A
// control that does not accept focus is left out, but those inside it are still collected.
void TWinControl::CollectTabOrder(std::vector<TWinControl*>& order) {
    for (TWinControl* control : tabList_) {
        if (control->acceptsFocus_) {
            order.push_back(control);
        }
        control->CollectTabOrder(order);
    }
}

void TWinControl::TabChainChanged() {
    if (Parent()) {
        Parent()->TabChainChanged();
    }
}

// Reaches graphic controls at any depth. The visit must not add or remove controls, as that would
// invalidate the loops over controls_.
void TWinControl::ForEachGraphicControl(const std::function<void(TGraphicControl*)>& visit) {
    for (TControl* control : controls_) {
        if (TGraphicControl* graphic = control->AsGraphicControl()) {
            visit(graphic);
        } else if (TWinControl* windowed = control->AsWinControl()) {
            windowed->ForEachGraphicControl(visit);
        }
    }
}

void TWinControl::NotifyRefreshed() {
    ForEachGraphicControl([](TGraphicControl* graphic) { graphic->WindowRefreshed(); });
}

// Looks at siblings of both kinds. Sharing an edge is no overlap: a control at 0 with width 10
// ends at pixel 9, and its neighbour starts at 10.
bool TWinControl::OverlapsOtherControl(const TControl* control) const {
    const QRect bounds = Covered(control->BoundsRect());
    for (const TControl* other : controls_) {
        if (other != control && other->Visible() &&
            Covered(other->BoundsRect()).intersects(bounds)) {
            return true;
        }
    }
    return false;
}

void TWinControl::PaintControls(QPainter& painter, const QRect& area) {
    // In creation order: each later control lies above the earlier ones.
    for (TControl* control : controls_) {
        TGraphicControl* graphic = control->AsGraphicControl();
        if (!graphic || !graphic->Visible()) {
            continue;
        }
        const QRect bounds = Covered(graphic->BoundsRect());
        const QRect part = bounds & area;
        if (part.isEmpty()) {
            continue;
        }
        painter.save();
        painter.translate(bounds.topLeft());
        // Paint works in the control's own coordinates. For a 30 by 10 control at (50, 20) and an
        // area of 100 by 100 at (60, 0), part is 20 by 10 at (60, 20) and local is the same size
        // at (10, 0).
        const QRect local = part.translated(-bounds.topLeft());
        // Intersecting keeps whatever clip the caller has set; restore() then undoes clip and
        // translation for the next control.
        painter.setClipRect(local, Qt::IntersectClip);
        graphic->Paint(painter, local);
        painter.restore();
    }
}

// Gives the part of the region that visible opaque graphic controls leave open. Areas under other
// graphic controls and under windowed children stay in it.
QRegion TWinControl::UncoveredByControls(const QRegion& region) const {
    QRegion uncovered = region;
    for (TControl* control : controls_) {
        const TGraphicControl* graphic = control->AsGraphicControl();
        if (graphic && graphic->Visible() && graphic->Opaque()) {
            uncovered -= Covered(graphic->BoundsRect());
        }
    }
    return uncovered;
}

TGraphicControl* TWinControl::GraphicControlAt(const QPoint& point) {
    // Runs backwards, against the painting order, so the topmost control at the point is found
    // first.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TGraphicControl* graphic = (*it)->AsGraphicControl();
        if (graphic && graphic->Visible() && Covered(graphic->BoundsRect()).contains(point)) {
            return graphic;
        }
    }
    return nullptr;
}

// Returns false when no graphic control takes the press, either because none lies there or because
// the button is not one of the three handled.
bool TWinControl::RouteMouseDown(QMouseEvent* event, bool doubleClick) {
    TMouseButton button;
    switch (event->button()) {
    case Qt::LeftButton:
        button = mbLeft;
        break;
    case Qt::RightButton:
        button = mbRight;
        break;
    case Qt::MiddleButton:
        button = mbMiddle;
        break;
    default:
        return false;
    }
    const QPoint point = event->position().toPoint();
    // The control that took a press keeps the mouse while any button is
    // held: later presses go to it wherever they land, with coordinates
    // that may be negative or beyond its size. With no other button held, a
    // press starts afresh (a release may have gone elsewhere, to a modal box).
    const bool otherButtonHeld = (event->buttons() & ~event->button()) != Qt::NoButton;
    if (!otherButtonHeld) {
        captureControl_ = nullptr;
    }
    TGraphicControl* target = captureControl_ ? captureControl_ : GraphicControlAt(point);
    if (!target) {
        return false;
    }
    // Set before the handler runs: should that delete the control, RemoveControl clears the
    // capture again, whereas setting it afterwards would store a dead pointer.
    captureControl_ = target;
    TShiftState shift = ShiftStateOf(event);
    if (doubleClick) {
        shift |= ssDouble;
    }
    // For a control at (50, 20), a press at (55, 25) arrives as (5, 5), and a captured one at (40,
    // 25) as (-10, 5).
    target->MouseDown(button, shift, point.x() - target->Left(), point.y() - target->Top());
    return true;
}

void TWinControl::RouteMouseUp(QMouseEvent* event) {
    // On a release, buttons() no longer includes the released button, so the capture ends with the
    // last one.
    if (event->buttons() == Qt::NoButton) {
        captureControl_ = nullptr;
    }
}

void TWinControl::BoundsChanged(const QRect&) {
    if (Parent()) {
        // The control keeps a negative size in its own fields while its widget gets 0. Without a
        // parent nothing is applied; ParentChanged does it on attaching.
        Handle()->setGeometry(Left(), Top(), std::max(0, Width()), std::max(0, Height()));
    }
}

void TWinControl::VisibleChanged() {
    // Without a parent the widget would be a window of its own: it stays
    // hidden until it has one.
    if (Parent()) {
        Handle()->setVisible(Visible());
    }
}

void TWinControl::ParentChanged(TWinControl*) {
    QWidget* widget = Handle();
    widget->setParent(Parent() ? Parent()->Handle() : nullptr);
    if (!Parent()) {
        return;
    }
    widget->setGeometry(Left(), Top(), std::max(0, Width()), std::max(0, Height()));
    // Qt hides a widget whose parent is changed, so visibility has to be applied again here.
    widget->setVisible(Visible());
    // The latest child lies above its earlier siblings.
    widget->raise();
}

// Children with ParentFont off ignore this; the others copy the font and, if windowed, pass it
// further down.
void TWinControl::FontChanged() {
    for (TControl* control : controls_) {
        control->CopyParentFont();
    }
}
