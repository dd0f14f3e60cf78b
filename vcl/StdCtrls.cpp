#include "vcl/StdCtrls.h"

#include <QKeyEvent>
#include <QPalette>

// --- TButton ---------------------------------------------------------------

TButton::TButton(TComponent* owner) : QPushButton(nullptr), TWinControl(owner) {
    SetAcceptsFocus(true);
    SetBounds(0, 0, 100, 30);
    // clicked() comes for the mouse and for Space.
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

std::vector<TEventSlot> TButton::PublishedEvents() {
    return {{"OnClick", &onClick_, nullptr}};
}

void TButton::Click() {
    DeliverEvent(this, onClick_);
}

void TButton::keyPressEvent(QKeyEvent* event) {
    // A focused button takes Enter and Return as a click, even outside a dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TButton::CaptionChanged() {
    setText(Caption());
}

void TButton::FontChanged() {
    TWinControl::FontChanged();
    setFont(Font()->ToQFont());
    QPalette colors = palette();
    colors.setColor(QPalette::ButtonText, ColorToQColor(Font()->Color()));
    setPalette(colors);
}

// --- TEdit -----------------------------------------------------------------

TEdit::TEdit(TComponent* owner) : QLineEdit(nullptr), TWinControl(owner) {
    SetAcceptsFocus(true);
    SetBounds(0, 0, 100, 30);
    SetColor(clWindow);
}

void TEdit::ColorChanged() {
    QPalette colors = palette();
    colors.setColor(QPalette::Base, ColorToQColor(Color()));
    setPalette(colors);
}

void TEdit::FontChanged() {
    TWinControl::FontChanged();
    setFont(Font()->ToQFont());
    QPalette colors = palette();
    colors.setColor(QPalette::Text, ColorToQColor(Font()->Color()));
    setPalette(colors);
}
