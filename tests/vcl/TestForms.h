#pragma once
// Forms for the tests: published fields for the controls a description may
// create, and handlers that record their calls.

#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <QString>

#include <functional>
#include <vector>

struct HandlerCall {
    QString handler;
    TObject* sender = nullptr;
    TMouseButton button = mbLeft;
    TShiftState shift;
    int x = 0;
    int y = 0;
};

// A control of the tests' own, unknown to the layer, which publishes itself
// (in FormReaderTest.cpp) as a program would publish one of its own: its
// class, and the names of its enumeration and its set.
class TTestGauge : public TGraphicControl {
    Q_OBJECT

public:
    enum TGaugeKind : int { gkText, gkNeedle, gkPie };
    Q_ENUM(TGaugeKind)
    enum TGaugeOption : int { goTicks = 0x1, goLabels = 0x2, goFrame = 0x4 };
    Q_DECLARE_FLAGS(TGaugeOptions, TGaugeOption)
    Q_FLAG(TGaugeOptions)

private:
    Q_PROPERTY(TGaugeKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(TGaugeOptions Options READ Options WRITE SetOptions)

public:
    explicit TTestGauge(TComponent* owner) : TGraphicControl(owner) {}
    void Paint(QPainter&, const QRect&) override {}

    TGaugeKind Kind() const { return kind; }
    void SetKind(TGaugeKind value) { kind = value; }
    TGaugeOptions Options() const { return options; }
    void SetOptions(TGaugeOptions value) { options = value; }

    TGaugeKind kind = gkText;
    TGaugeOptions options;
};

class TTestForm : public TForm {
    Q_OBJECT
    Q_PROPERTY(TPaintBox* PaintBox1 MEMBER PaintBox1)
    Q_PROPERTY(TShape* Shape1 MEMBER Shape1)
    Q_PROPERTY(TPanel* Panel1 MEMBER Panel1)
    Q_PROPERTY(TPanel* Panel2 MEMBER Panel2)
    Q_PROPERTY(TButton* Button1 MEMBER Button1)
    Q_PROPERTY(TButton* Button2 MEMBER Button2)
    Q_PROPERTY(TEdit* Edit1 MEMBER Edit1)
    Q_PROPERTY(TEdit* Edit2 MEMBER Edit2)
    Q_PROPERTY(TTrackBar* TrackBar1 MEMBER TrackBar1)
    Q_PROPERTY(TTestGauge* Gauge1 MEMBER Gauge1)

public:
    explicit TTestForm(TComponent* owner) : TForm(owner) {}

    TPaintBox* PaintBox1 = nullptr;
    TShape* Shape1 = nullptr;
    TPanel* Panel1 = nullptr;
    TPanel* Panel2 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TEdit* Edit1 = nullptr;
    TEdit* Edit2 = nullptr;
    TTrackBar* TrackBar1 = nullptr;
    TTestGauge* Gauge1 = nullptr;

    std::vector<HandlerCall> calls;
    // Run by every handler after it has recorded its call (a test may throw here).
    std::function<void()> then;

    Q_INVOKABLE void Button1Click(TObject* Sender) { Record("Button1Click", Sender); }
    Q_INVOKABLE void Button2Click(TObject* Sender) { Record("Button2Click", Sender); }
    Q_INVOKABLE void TrackBar1Change(TObject* Sender) { Record("TrackBar1Change", Sender); }
    Q_INVOKABLE void PaintBox1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift,
                                        int X, int Y) {
        Record("PaintBox1MouseDown", Sender, Button, Shift, X, Y);
    }
    Q_INVOKABLE void Shape1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                     int Y) {
        Record("Shape1MouseDown", Sender, Button, Shift, X, Y);
    }
    // A method of the name a description binds, but not of an event's form.
    Q_INVOKABLE void CountClick(int count) { Record("CountClick", nullptr, mbLeft, {}, count); }

private:
    void Record(const char* handler, TObject* sender, TMouseButton button = mbLeft,
                TShiftState shift = {}, int x = 0, int y = 0) {
        calls.push_back({handler, sender, button, shift, x, y});
        if (then) {
            then();
        }
    }
};

// A form whose description is a resource of the test program.
class TResourceForm : public TForm {
    Q_OBJECT
    Q_PROPERTY(TEdit* EditFirst MEMBER EditFirst)
    Q_PROPERTY(TButton* ButtonSecond MEMBER ButtonSecond)

public:
    explicit TResourceForm(TComponent* owner) : TForm(owner) {}

    TEdit* EditFirst = nullptr;
    TButton* ButtonSecond = nullptr;
};
