#include "vcl/ComCtrls.h"

#include <QKeyEvent>

namespace {

// Runs a setting made by the program with OnChange held back.
template <class Set> void ByProgram(bool& flag, Set&& set) {
    const bool outer = flag;
    flag = true;
    set();
    flag = outer;
}

} // namespace

TTrackBar::TTrackBar(TComponent* owner) : QSlider(Qt::Horizontal, nullptr), TWinControl(owner) {
    SetAcceptsFocus(true);
    SetBounds(0, 0, 150, 45);
    ByProgram(settingByProgram_, [this] {
        setRange(0, 10);
        setSingleStep(1);
        setPageStep(2);
    });
    UpdateTicks();
    connect(this, &QAbstractSlider::valueChanged, this, [this] { PositionChanged(); });
}

TTrackBar::~TTrackBar() {
    DestroyControls();
}

std::vector<TEventSlot> TTrackBar::PublishedEvents() {
    return {{"OnChange", &onChange_, nullptr}};
}

void TTrackBar::PositionChanged() {
    if (settingByProgram_ || Loading())
        return;
    if (!onChange_)
        return;
    // A copy, made where failures are caught: the handler may replace the
    // track bar's handler while it runs.
    DeliverEvent(this, [this] {
        const TNotifyEvent handler = onChange_;
        handler(this);
    });
}

void TTrackBar::SetMin(int min) {
    ByProgram(settingByProgram_, [&] { setMinimum(min); });
}

void TTrackBar::SetMax(int max) {
    ByProgram(settingByProgram_, [&] { setMaximum(max); });
}

void TTrackBar::SetPosition(int position) {
    ByProgram(settingByProgram_, [&] { setValue(position); });
}

void TTrackBar::SetOrientation(TTrackBarOrientation orientation) {
    orientation_ = orientation;
    setOrientation(orientation == trVertical ? Qt::Vertical : Qt::Horizontal);
    // A vertical track bar has Min at the top.
    setInvertedAppearance(orientation == trVertical);
    UpdateTicks();
}

void TTrackBar::SetFrequency(int frequency) {
    frequency_ = frequency;
    UpdateTicks();
}

void TTrackBar::SetTickMarks(TTickMark marks) {
    tickMarks_ = marks;
    UpdateTicks();
}

void TTrackBar::SetTickStyle(TTickStyle style) {
    tickStyle_ = style;
    UpdateTicks();
}

void TTrackBar::UpdateTicks() {
    // Ticks at chosen positions have no counterpart here: tsManual shows none.
    if (tickStyle_ != tsAuto) {
        setTickPosition(QSlider::NoTicks);
        return;
    }
    setTickInterval(frequency_);
    switch (tickMarks_) {
    case tmBottomRight:
        setTickPosition(QSlider::TicksBelow);
        break;
    case tmTopLeft:
        setTickPosition(QSlider::TicksAbove);
        break;
    case tmBoth:
        setTickPosition(QSlider::TicksBothSides);
        break;
    }
}

void TTrackBar::keyPressEvent(QKeyEvent* event) {
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        action = SliderSingleStepSub;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        action = SliderSingleStepAdd;
        break;
    case Qt::Key_PageUp:
        action = SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        action = SliderPageStepAdd;
        break;
    case Qt::Key_Home:
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        action = SliderToMaximum;
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept();
    triggerAction(action);
}
