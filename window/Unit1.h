/*
 * Declares the window class and the one global pointer through which the program reaches it. Qt's
 * meta-object data ties it together: the property entries let a control pointer be set by its name
 * at run time, and the invokable methods can be called by theirs. A control is therefore usable
 * only after the form has been loaded, and the handlers run later, from the event loop.
 */
#pragma once
// The main window. Its controls, their settings and the bindings of their
// events to the handlers below come from the form description Unit1.dfm; the
// class adds nothing to the form but the fields and the handlers.

#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

// A control's name stands in three places that must agree: the field, its Q_PROPERTY entry and the
// form description. The compiler checks the first two against each other, but a name that differs
// in the form description shows only at run time.
class TForm1 : public TForm {
    Q_OBJECT
    // The fields the form description fills in, by name.
    Q_PROPERTY(TEdit* EditIterations MEMBER EditIterations)
    Q_PROPERTY(TPanel* PanelRun MEMBER PanelRun)
    Q_PROPERTY(TPanel* Panel1 MEMBER Panel1)
    Q_PROPERTY(TPanel* Panel2 MEMBER Panel2)
    Q_PROPERTY(TPanel* PanelClear MEMBER PanelClear)
    Q_PROPERTY(TPanel* PanelEmptyTheSea MEMBER PanelEmptyTheSea)
    Q_PROPERTY(TPaintBox* PaintBox1 MEMBER PaintBox1)
    Q_PROPERTY(TButton* ButtonEmptyTheSea MEMBER ButtonEmptyTheSea)
    Q_PROPERTY(TButton* ButtonRun MEMBER ButtonRun)
    Q_PROPERTY(TButton* ButtonStep MEMBER ButtonStep)
    Q_PROPERTY(TButton* ButtonStop MEMBER ButtonStop)
    Q_PROPERTY(TPanel* PanelAllSharks MEMBER PanelAllSharks)
    Q_PROPERTY(TButton* ButtonAllSharks MEMBER ButtonAllSharks)
    Q_PROPERTY(TPanel* PanelAllMinnows MEMBER PanelAllMinnows)
    Q_PROPERTY(TButton* ButtonClear MEMBER ButtonClear)
    Q_PROPERTY(TButton* ButtonAllMinnows MEMBER ButtonAllMinnows)
    Q_PROPERTY(TPanel* PanelRandomFish MEMBER PanelRandomFish)
    Q_PROPERTY(TPanel* PanelRandomMinnows MEMBER PanelRandomMinnows)
    Q_PROPERTY(TPanel* PanelRandomSharks MEMBER PanelRandomSharks)
    Q_PROPERTY(TButton* ButtonRandomFish MEMBER ButtonRandomFish)
    Q_PROPERTY(TShape* ShapeEllipse MEMBER ShapeEllipse)
    Q_PROPERTY(TTrackBar* TrackBarRandomness MEMBER TrackBarRandomness)
    Q_PROPERTY(TEdit* EditRandomness MEMBER EditRandomness)

public:
    // Each pointer is null until the form is loaded, so code that runs earlier must not use it.
    TEdit* EditIterations = nullptr;
    TPanel* PanelRun = nullptr;
    TPanel* Panel1 = nullptr;
    TPanel* Panel2 = nullptr;
    TPanel* PanelClear = nullptr;
    TPanel* PanelEmptyTheSea = nullptr;
    TPaintBox* PaintBox1 = nullptr;
    TButton* ButtonEmptyTheSea = nullptr;
    TButton* ButtonRun = nullptr;
    TButton* ButtonStep = nullptr;
    TButton* ButtonStop = nullptr;
    TPanel* PanelAllSharks = nullptr;
    TButton* ButtonAllSharks = nullptr;
    TPanel* PanelAllMinnows = nullptr;
    TButton* ButtonClear = nullptr;
    TButton* ButtonAllMinnows = nullptr;
    TPanel* PanelRandomFish = nullptr;
    TPanel* PanelRandomMinnows = nullptr;
    TPanel* PanelRandomSharks = nullptr;
    TButton* ButtonRandomFish = nullptr;
    TShape* ShapeEllipse = nullptr;
    TTrackBar* TrackBarRandomness = nullptr;
    TEdit* EditRandomness = nullptr;

    // The handlers the form description binds, by name.
    Q_INVOKABLE void ButtonEmptyTheSeaClick(TObject* Sender);
    Q_INVOKABLE void ButtonAllSharksClick(TObject* Sender);
    Q_INVOKABLE void ButtonRandomFishClick(TObject* Sender);
    Q_INVOKABLE void ButtonRunClick(TObject* Sender);
    Q_INVOKABLE void ButtonStopClick(TObject* Sender);
    Q_INVOKABLE void ButtonClearClick(TObject* Sender);
    Q_INVOKABLE void ButtonStepClick(TObject* Sender);
    // Takes more arguments than the click handlers: the button, the shift state and the position
    // of the press.
    Q_INVOKABLE void PaintBox1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift,
                                        int X, int Y);
    Q_INVOKABLE void ButtonAllMinnowsClick(TObject* Sender);
    Q_INVOKABLE void TrackBarRandomnessChange(TObject* Sender);

    explicit TForm1(TComponent* Owner);
};

// main hands this pointer to CreateForm after Initialize and before Run.
extern TForm1* Form1;
