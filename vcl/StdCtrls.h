#pragma once
// The push button and the edit box.

#include "vcl/Controls.h"

#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

class QStyleOption;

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
    // A new text repaints the area of the text only, not the frame around it.
    void SetText(const QString& text);

protected:
    void ColorChanged() override;
    void FontChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TEditPanelStyle;
    // The area QLineEdit clips its text, cursor and selection to.
    QRect TextArea() const;
    // Draws the box's panel (background and frame) as the style would, from
    // a copy of the style's drawing where that suffices; false if it does not.
    bool DrawPanelCopy(const QStyleOption* option, QPainter* painter) const;
    // Keeps a copy of the style's drawing of the panel for option.
    void CopyPanel(const QStyleOption* option, const QStyle* style) const;
    bool PanelCopyFits(const QStyleOption* option) const;

    // The paint under way covers only the text area.
    bool paintingTextOnly_ = false;
    // The style's drawing of the panel on a transparent image, and what it
    // was drawn for; null while there is none, or when its text area is not
    // wholly opaque.
    mutable QImage panel_;
    mutable QRect panelRect_;
    mutable QStyle::State panelState_;
    mutable qint64 panelPalette_ = 0;
    mutable Qt::LayoutDirection panelDirection_ = Qt::LeftToRight;
};
