#pragma once
// The push button and the edit box.

#include "vcl/Controls.h"

#include <QLineEdit>
#include <QPushButton>

// A push button: OnClick comes with every click, by the mouse or by the
// keyboard (Space, and Enter or Return while it has the focus).
class TButton : public QPushButton, public TWinControl {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TFont* Font READ Font)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)

public:
    explicit TButton(TComponent* owner);

    QWidget* Handle() override { return this; }
    QObject* ComponentObject() override { return this; }
    std::vector<TEventSlot> PublishedEvents() override;

    // Raises OnClick, as a click of the user does.
    void Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void CaptionChanged() override;
    void FontChanged() override;

private:
    TNotifyEvent onClick_;
};

// A one-line editable text box.
class TEdit : public QLineEdit, public TWinControl {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(TFont* Font READ Font)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)

public:
    explicit TEdit(TComponent* owner);

    QWidget* Handle() override { return this; }
    QObject* ComponentObject() override { return this; }

    // What the box holds now, typed by the user or set by the program.
    QString Text() const { return text(); }
    void SetText(const QString& text) { setText(text); }

protected:
    void ColorChanged() override;
    void FontChanged() override;
};
