#include "vcl/StdCtrls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionFrame>

// The classes of this unit that form descriptions may create.
const TPublishedControl<TButton> publishedButton;
const TPublishedControl<TEdit> publishedEdit;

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

// The application's style, except that an edit box's panel may come from the
// box's copy of the style's own drawing.
class TEditPanelStyle : public QProxyStyle {
public:
    explicit TEditPanelStyle(QStyle* base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelLineEdit) {
            if (const auto* edit = qobject_cast<const TEdit*>(widget)) {
                if (edit->DrawPanelCopy(option, painter)) {
                    return;
                }
                edit->CopyPanel(option, baseStyle());
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // One for all edit boxes, made on first use and gone with the
    // application; null if the application's style cannot be made again by
    // its name (the boxes then keep that style itself).
    static TEditPanelStyle* Instance() {
        static QPointer<TEditPanelStyle> instance;
        if (!instance) {
            QStyle* base = QStyleFactory::create(QApplication::style()->name());
            if (!base) {
                return nullptr;
            }
            instance = new TEditPanelStyle(base);
            instance->setParent(QCoreApplication::instance());
        }
        return instance;
    }
};

TEdit::TEdit(TComponent* owner) : QLineEdit(nullptr), TWinControl(owner) {
    if (TEditPanelStyle* style = TEditPanelStyle::Instance()) {
        setStyle(style);
    }
    SetAcceptsFocus(true);
    SetBounds(0, 0, 100, 30);
    SetColor(clWindow);
}

QRect TEdit::TextArea() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

void TEdit::SetText(const QString& text) {
    // The program may set the text after every step of a run, and the
    // frame's rounded, smoothed outline costs more to draw than the text.
    // Qt marks the whole box for repainting on a new text; that mark is held
    // back here and the text area alone is marked instead: the text, the
    // cursor and the selection are all drawn there, and nothing else of the
    // box changes with the text.
    if (!isVisible() || !updatesEnabled()) {
        setText(text);
        return;
    }
    // Set as setUpdatesEnabled(false) sets it, but cleared without the
    // repaint of the whole box that setUpdatesEnabled(true) would mark.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(text);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    update(TextArea());
}

void TEdit::paintEvent(QPaintEvent* event) {
    paintingTextOnly_ = TextArea().contains(event->region().boundingRect());
    QLineEdit::paintEvent(event);
    paintingTextOnly_ = false;
}

bool TEdit::PanelCopyFits(const QStyleOption* option) const {
    return option->rect == panelRect_ && option->state == panelState_ &&
           option->palette.cacheKey() == panelPalette_ && option->direction == panelDirection_;
}

bool TEdit::DrawPanelCopy(const QStyleOption* option, QPainter* painter) const {
    if (!paintingTextOnly_ || panel_.isNull() || !PanelCopyFits(option)) {
        return false;
    }
    // The copy is opaque all over the text area: its pixels there are what
    // the style's drawing leaves, whatever lies beneath.
    const QRect area = TextArea();
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(area.topLeft(), panel_, area.translated(-panelRect_.topLeft()));
    painter->restore();
    return true;
}

void TEdit::CopyPanel(const QStyleOption* option, const QStyle* style) const {
    if (!panel_.isNull() && PanelCopyFits(option)) {
        return;
    }
    panel_ = QImage();
    panelRect_ = option->rect;
    panelState_ = option->state;
    panelPalette_ = option->palette.cacheKey();
    panelDirection_ = option->direction;
    if (option->rect.isEmpty()) {
        return;
    }
    QImage copy(option->rect.size(), QImage::Format_ARGB32_Premultiplied);
    copy.fill(Qt::transparent);
    {
        QPainter painter(&copy);
        painter.translate(-option->rect.topLeft());
        style->drawPrimitive(QStyle::PE_PanelLineEdit, option, &painter, this);
    }
    const QRect area = TextArea().translated(-option->rect.topLeft()) & copy.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(copy.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qAlpha(row[x]) != 255) {
                return;
            }
        }
    }
    panel_ = copy;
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
