#pragma once
// The track bar (slider).

#include "vcl/Controls.h"

#include <QSlider>

// A horizontal slider over the positions Min to Max. The arrow keys move it
// by 1, Page Up and Page Down by 2, Home and End to the ends; Right, Down
// and Page Down move towards Max. OnChange comes with every change of
// position that the user makes; settings made by the program or by a form
// description raise none.
class TTrackBar : public QSlider, public TWinControl {
    Q_OBJECT

public:
    // Only horizontal track bars exist here.
    enum TTrackBarOrientation : int { trHorizontal };
    Q_ENUM(TTrackBarOrientation)
    enum TTickMark : int { tmBottomRight, tmBoth };
    Q_ENUM(TTickMark)
    enum TTickStyle : int { tsNone, tsAuto };
    Q_ENUM(TTickStyle)

private:
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(TTrackBarOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(int Frequency READ Frequency WRITE SetFrequency)
    Q_PROPERTY(int SelStart READ SelStart WRITE SetSelStart)
    Q_PROPERTY(int SelEnd READ SelEnd WRITE SetSelEnd)
    Q_PROPERTY(TTickMark TickMarks READ TickMarks WRITE SetTickMarks)
    Q_PROPERTY(TTickStyle TickStyle READ TickStyle WRITE SetTickStyle)

public:
    explicit TTrackBar(TComponent* owner);

    QWidget* Handle() override { return this; }
    QObject* ComponentObject() override { return this; }
    std::vector<TEventSlot> PublishedEvents() override;

    int Min() const { return minimum(); }
    void SetMin(int min);
    int Max() const { return maximum(); }
    void SetMax(int max);
    int Position() const { return value(); }
    void SetPosition(int position);
    TTrackBarOrientation Orientation() const { return trHorizontal; }
    void SetOrientation(TTrackBarOrientation) {}
    int Frequency() const { return frequency_; }
    void SetFrequency(int frequency);
    // The selected range is kept but not drawn.
    int SelStart() const { return selStart_; }
    void SetSelStart(int position) { selStart_ = position; }
    int SelEnd() const { return selEnd_; }
    void SetSelEnd(int position) { selEnd_ = position; }
    TTickMark TickMarks() const { return tickMarks_; }
    void SetTickMarks(TTickMark marks);
    TTickStyle TickStyle() const { return tickStyle_; }
    void SetTickStyle(TTickStyle style);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PositionChanged();
    void UpdateTicks();

    TNotifyEvent onChange_;
    int frequency_ = 1;
    int selStart_ = 0;
    int selEnd_ = 0;
    TTickMark tickMarks_ = tmBottomRight;
    TTickStyle tickStyle_ = tsAuto;
    bool settingByProgram_ = false;
};

// The settings' values by the names programs use.
using TTrackBarOrientation = TTrackBar::TTrackBarOrientation;
using TTickMark = TTrackBar::TTickMark;
using TTickStyle = TTrackBar::TTickStyle;
using enum TTrackBar::TTrackBarOrientation;
using enum TTrackBar::TTickMark;
using enum TTrackBar::TTickStyle;
