#pragma once
// The track bar (slider).

#include "vcl/Controls.h"

#include <QSlider>

enum TTrackBarOrientation : int { trHorizontal, trVertical };
enum TTickMark : int { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle : int { tsNone, tsAuto, tsManual };

// A slider over the positions Min to Max. The arrow keys move it by
// LineSize, Page Up and Page Down by PageSize, Home and End to the ends;
// Right, Down and Page Down move towards Max. OnChange comes with every
// change of position that the user makes; settings made by the program or
// by a form description raise none.
class TTrackBar : public QSlider, public TWinControl {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(TTrackBarOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(int Frequency READ Frequency WRITE SetFrequency)
    Q_PROPERTY(int LineSize READ LineSize WRITE SetLineSize)
    Q_PROPERTY(int PageSize READ PageSize WRITE SetPageSize)
    Q_PROPERTY(int SelStart READ SelStart WRITE SetSelStart)
    Q_PROPERTY(int SelEnd READ SelEnd WRITE SetSelEnd)
    Q_PROPERTY(TTickMark TickMarks READ TickMarks WRITE SetTickMarks)
    Q_PROPERTY(TTickStyle TickStyle READ TickStyle WRITE SetTickStyle)
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)

public:
    explicit TTrackBar(TComponent* owner);
    ~TTrackBar() override;

    QWidget* Handle() override { return this; }
    QObject* ComponentObject() override { return this; }
    std::vector<TEventSlot> PublishedEvents() override;

    int Min() const { return minimum(); }
    void SetMin(int min);
    int Max() const { return maximum(); }
    void SetMax(int max);
    int Position() const { return value(); }
    void SetPosition(int position);
    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation orientation);
    int Frequency() const { return frequency_; }
    void SetFrequency(int frequency);
    int LineSize() const { return singleStep(); }
    void SetLineSize(int size) { setSingleStep(size); }
    int PageSize() const { return pageStep(); }
    void SetPageSize(int size) { setPageStep(size); }
    // The selected range is kept but not drawn.
    int SelStart() const { return selStart_; }
    void SetSelStart(int position) { selStart_ = position; }
    int SelEnd() const { return selEnd_; }
    void SetSelEnd(int position) { selEnd_ = position; }
    TTickMark TickMarks() const { return tickMarks_; }
    void SetTickMarks(TTickMark marks);
    TTickStyle TickStyle() const { return tickStyle_; }
    void SetTickStyle(TTickStyle style);

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PositionChanged();
    void UpdateTicks();

    TNotifyEvent onChange_;
    TTrackBarOrientation orientation_ = trHorizontal;
    int frequency_ = 1;
    int selStart_ = 0;
    int selEnd_ = 0;
    TTickMark tickMarks_ = tmBottomRight;
    TTickStyle tickStyle_ = tsAuto;
    bool settingByProgram_ = false;
};
