#pragma once
// The push button and the edit box.

#include "vcl/Controls.h"

#include <QLineEdit>
#include <QPushButton>

// A push button: OnClick comes with every click, by the mouse or by the
// keyboard (Space, and Enter or Return while it has the focus).
class TButton : public QPushButton, public TWinControl {
    Q_OBJECT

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
    Q_PROPERTY(QString Text READ Text WRITE SetText)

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
