/*
 * Passes the settings of a track bar on to QSlider and decides which changes of value raise
 * OnChange. Each change comes back from Qt through valueChanged to PositionChanged, which delivers
 * the event unless a setter has raised settingByProgram_. Keys become slider actions, so they take
 * that same path and do raise it.
 */
#include "vcl/ComCtrls.h"

#include <QKeyEvent>

namespace {

// The class of this unit that form descriptions may create.
const TPublishedControl<TTrackBar> publishedTrackBar;

// Runs a setting made by the program with OnChange held back.
template <class Set> void ByProgram(bool& flag, Set&& set) {
    const bool outer = flag;
    // The earlier value is put back afterwards, not false, so a setting made inside another leaves
    // the outer one silent.
    flag = true;
    set();
    flag = outer;
}

} // namespace

TTrackBar::TTrackBar(TComponent* owner) : QSlider(Qt::Horizontal, nullptr), TWinControl(owner) {
    SetAcceptsFocus(true);
    SetBounds(0, 0, 100, 30);
    setRange(0, 10);
    setSingleStep(1);
    setPageStep(2);
    UpdateTicks();
    connect(this, &QAbstractSlider::valueChanged, this, [this] { PositionChanged(); });
}

std::vector<TEventSlot> TTrackBar::PublishedEvents() {
    return {{"OnChange", &onChange_, nullptr}};
}

void TTrackBar::PositionChanged() {
    if (!settingByProgram_) {
        DeliverEvent(this, onChange_);
    }
}

void TTrackBar::SetMin(int min) {
    // This can move the position too: at position 3, a Min of 5 makes it 5, silently.
    ByProgram(settingByProgram_, [&] { setMinimum(min); });
}

void TTrackBar::SetMax(int max) {
    ByProgram(settingByProgram_, [&] { setMaximum(max); });
}

void TTrackBar::SetPosition(int position) {
    ByProgram(settingByProgram_, [&] { setValue(position); });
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
    if (tickStyle_ == tsNone) {
        setTickPosition(QSlider::NoTicks);
        return;
    }
    setTickInterval(frequency_);
    setTickPosition(tickMarks_ == tmBoth ? QSlider::TicksBothSides : QSlider::TicksBelow);
}

void TTrackBar::keyPressEvent(QKeyEvent* event) {
    // Qt's own key handling moves Up and Page Up towards the maximum; here they go towards Min.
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
    // At 9 of 10, Page Down stops at 10; pressed again, it changes nothing and raises no event.
    triggerAction(action);
}
