#pragma once
// Colours, fonts, pens, brushes and the canvas that draws on a paint box.

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QStringView>

#include <cstdint>
#include <functional>

// A colour as 0x00BBGGRR, or a colour of the system palette (high bit set).
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

// System colours are looked up in the application palette when drawn.
inline constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
inline constexpr TColor clWindowText = clSystemColor | 1;   // palette WindowText
inline constexpr TColor clBtnFace = clSystemColor | 2;      // palette Button
inline constexpr TColor clWindow = clSystemColor | 3;       // palette Base
inline constexpr TColor clBtnText = clSystemColor | 4;      // palette ButtonText
inline constexpr TColor clBtnHighlight = clSystemColor | 5; // palette Light: lit bevel edge
inline constexpr TColor clBtnShadow = clSystemColor | 6;    // palette Dark: shaded bevel edge

QColor ColorToQColor(TColor color);
// The colour as an opaque 0xAARRGGBB pixel.
QRgb ColorToRgb(TColor color);
// Colour names as a form description writes them ("clNavy"); false if unknown.
bool IdentToColor(QStringView name, TColor& color);

inline constexpr int ANSI_CHARSET = 0;
inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int SYMBOL_CHARSET = 2;
bool IdentToCharset(QStringView name, int& charset);

// Height < 0 is the character height in pixels (what a form description
// writes); Height > 0 is the cell height, taken here as the pixel size too.
// A family that the system lacks is left to fontconfig's substitution.
class TFont : public QObject {
    Q_OBJECT

public:
    enum TFontStyle : int { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

private:
    Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)

public:
    TFont() = default;

    int Charset() const { return charset_; }
    void SetCharset(int charset);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Height() const { return height_; }
    void SetHeight(int height);
    const QString& Name() const { return name_; }
    void SetName(const QString& name);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);

    // Copies every setting of source; announces one change.
    void Assign(const TFont& source);
    QFont ToQFont() const;

    // Called after every change.
    std::function<void()> OnChange;

private:
    void Changed();

    int charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    int height_ = -11;
    QString name_ = QStringLiteral("MS Sans Serif");
    TFontStyles style_;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)

// The font styles by the names programs use.
using TFontStyle = TFont::TFontStyle;
using TFontStyles = TFont::TFontStyles;
using enum TFont::TFontStyle;

// What a pen and a brush have in common: one colour, and a notice to the
// owner when it changes.
class TDrawingTool : public QObject {
    Q_OBJECT
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)

public:
    TColor Color() const { return color_; }
    void SetColor(TColor color) {
        if (color_ != color) {
            color_ = color;
            Changed();
        }
    }

    std::function<void()> OnChange;

protected:
    explicit TDrawingTool(TColor color) : color_(color) {}

private:
    void Changed();

    TColor color_;
};

// A solid pen one pixel wide.
class TPen : public TDrawingTool {
    Q_OBJECT

public:
    TPen() : TDrawingTool(clBlack) {}
};

// A solid brush.
class TBrush : public TDrawingTool {
    Q_OBJECT

public:
    TBrush() : TDrawingTool(clWhite) {}
};

// The pixels a canvas draws into: 32-bit premultiplied pixels, Stride bytes a
// row, which the canvas writes straight into. Whoever holds them (a paint
// box's surface) is told of each rectangle just before it is written, and
// takes what is drawn to the screen.
class TPixelTarget {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Null while the target has no pixels.
    virtual uchar* Bits() = 0;
    virtual qsizetype Stride() const = 0;
    // The canvas is about to write opaque pixels into x1..x2-1 by y1..y2-1,
    // which lie within the target and are not empty.
    virtual void Drawing(int x1, int y1, int x2, int y2) = 0;

protected:
    ~TPixelTarget() = default;
};

// Draws on a control's pixels (a TPixelTarget).
class TCanvas {
public:
    explicit TCanvas(TPixelTarget* target) : target_(target) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen* Pen() { return &pen_; }
    TBrush* Brush() { return &brush_; }

    // The rectangle of the pixels x1..x2-1 by y1..y2-1: a one-pixel ring in
    // the pen colour around an interior in the brush colour. Clipped to the
    // target.
    void Rectangle(int x1, int y1, int x2, int y2);

private:
    TPixelTarget* target_;
    TPen pen_;
    TBrush brush_;
};
