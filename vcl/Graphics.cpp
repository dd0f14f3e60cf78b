#include "vcl/Graphics.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <array>
#include <utility>

namespace {

struct NamedValue {
    const char* name;
    int value;
};

constexpr std::array kColorNames{
    NamedValue{"clBlack", clBlack},
    NamedValue{"clMaroon", clMaroon},
    NamedValue{"clGreen", clGreen},
    NamedValue{"clOlive", clOlive},
    NamedValue{"clNavy", clNavy},
    NamedValue{"clPurple", clPurple},
    NamedValue{"clTeal", clTeal},
    NamedValue{"clGray", clGray},
    NamedValue{"clSilver", clSilver},
    NamedValue{"clRed", clRed},
    NamedValue{"clLime", clLime},
    NamedValue{"clYellow", clYellow},
    NamedValue{"clBlue", clBlue},
    NamedValue{"clFuchsia", clFuchsia},
    NamedValue{"clAqua", clAqua},
    NamedValue{"clWhite", clWhite},
    NamedValue{"clWindowText", clWindowText},
    NamedValue{"clBtnFace", clBtnFace},
    NamedValue{"clWindow", clWindow},
    NamedValue{"clBtnText", clBtnText},
    NamedValue{"clBtnHighlight", clBtnHighlight},
    NamedValue{"clBtnShadow", clBtnShadow},
};

constexpr std::array kCharsetNames{
    NamedValue{"ANSI_CHARSET", ANSI_CHARSET},
    NamedValue{"DEFAULT_CHARSET", DEFAULT_CHARSET},
    NamedValue{"SYMBOL_CHARSET", SYMBOL_CHARSET},
};

template <std::size_t N>
bool FindName(const std::array<NamedValue, N>& table, QStringView name, int& value) {
    for (const NamedValue& entry : table) {
        if (name == QLatin1StringView(entry.name)) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

QColor SystemColor(TColor color) {
    const QPalette palette = QGuiApplication::palette();
    switch (color) {
    case clWindowText:
        return palette.color(QPalette::WindowText);
    case clBtnFace:
        return palette.color(QPalette::Button);
    case clWindow:
        return palette.color(QPalette::Base);
    case clBtnText:
        return palette.color(QPalette::ButtonText);
    case clBtnHighlight:
        return palette.color(QPalette::Light);
    case clBtnShadow:
        return palette.color(QPalette::Dark);
    default:
        return QColor(Qt::black);
    }
}

} // namespace

QColor ColorToQColor(TColor color) {
    if (color & clSystemColor)
        return SystemColor(color);
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QRgb ColorToRgb(TColor color) {
    if (color & clSystemColor)
        return SystemColor(color).rgb();
    return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

bool IdentToColor(QStringView name, TColor& color) {
    return FindName(kColorNames, name, color);
}

bool IdentToCharset(QStringView name, int& charset) {
    return FindName(kCharsetNames, name, charset);
}

// --- TFont -----------------------------------------------------------------

void TFont::Changed() {
    if (OnChange)
        OnChange();
}

void TFont::SetCharset(int charset) {
    if (charset_ != charset) {
        charset_ = charset;
        Changed();
    }
}

void TFont::SetColor(TColor color) {
    if (color_ != color) {
        color_ = color;
        Changed();
    }
}

void TFont::SetHeight(int height) {
    if (height_ != height) {
        height_ = height;
        Changed();
    }
}

void TFont::SetName(const QString& name) {
    if (name_ != name) {
        name_ = name;
        Changed();
    }
}

void TFont::SetStyle(TFontStyles style) {
    if (style_ != style) {
        style_ = style;
        Changed();
    }
}

void TFont::Assign(const TFont& source) {
    charset_ = source.charset_;
    color_ = source.color_;
    height_ = source.height_;
    name_ = source.name_;
    style_ = source.style_;
    Changed();
}

QFont TFont::ToQFont() const {
    QFont font(name_);
    font.setPixelSize(std::max(1, height_ < 0 ? -height_ : height_));
    font.setBold(style_.testFlag(fsBold));
    font.setItalic(style_.testFlag(fsItalic));
    font.setUnderline(style_.testFlag(fsUnderline));
    font.setStrikeOut(style_.testFlag(fsStrikeOut));
    return font;
}

// --- TPen and TBrush -------------------------------------------------------

void TPen::Changed() {
    if (OnChange)
        OnChange();
}

void TPen::SetColor(TColor color) {
    if (color_ != color) {
        color_ = color;
        Changed();
    }
}

void TBrush::Changed() {
    if (OnChange)
        OnChange();
}

void TBrush::SetColor(TColor color) {
    if (color_ != color) {
        color_ = color;
        Changed();
    }
}

// --- TCanvas ---------------------------------------------------------------

TCanvas::TCanvas(QImage* surface, ChangedHandler changed)
    : surface_(surface), changed_(std::move(changed)) {}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    const QRect shape(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
    const QRect area = shape & surface_->rect();
    if (area.isEmpty())
        return;

    // Pixels are written directly: far cheaper than a painter per call, and
    // exact about which pixels the right and bottom bounds exclude.
    const QRgb penPixel = ColorToRgb(pen_.Color());
    const QRgb brushPixel = ColorToRgb(brush_.Color());
    uchar* const bits = surface_->bits();
    const qsizetype stride = surface_->bytesPerLine();
    const int left = area.left();
    const int right = area.right();
    // The columns of the interior that lie inside the surface.
    const int innerLeft = std::max(left, shape.left() + 1);
    const int innerRight = std::min(right, shape.right() - 1);

    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
        if (y == shape.top() || y == shape.bottom()) {
            std::fill(row + left, row + right + 1, penPixel);
            continue;
        }
        if (shape.left() >= left)
            row[shape.left()] = penPixel;
        if (shape.right() <= right)
            row[shape.right()] = penPixel;
        if (innerLeft <= innerRight)
            std::fill(row + innerLeft, row + innerRight + 1, brushPixel);
    }
    if (changed_)
        changed_(area);
}
