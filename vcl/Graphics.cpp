/*
 * Turns colour names and colour values into what Qt paints with, keeps the settings of a font, and
 * draws framed rectangles straight into a target's pixels. A TColor with the clSystemColor bit is
 * resolved through the application palette at each conversion, so nothing here caches it; other
 * values are unpacked from their BGR bytes. The setters of fonts and drawing tools report a change
 * through OnChange after the new value is stored. The canvas reads its pen and brush colours
 * afresh for each rectangle and calls the target's Drawing before it writes pixels.
 */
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

// IdentToColor knows only the names listed here, so a colour constant added to the header can't be
// read by name until it has an entry too.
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

// Compares exactly, case included, and leaves value untouched when no entry matches, so a caller's
// default survives a failed lookup.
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
    // Reached by a value that has the system bit but is none of the six constants above.
    default:
        return QColor(Qt::black);
    }
}

} // namespace

QColor ColorToQColor(TColor color) {
    if (color & clSystemColor) {
        return SystemColor(color);
    }
    // Red is the lowest byte: clNavy, 0x800000, gives red 0, green 0, blue 128.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QRgb ColorToRgb(TColor color) {
    if (color & clSystemColor) {
        return SystemColor(color).rgb();
    }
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
    // An empty std::function throws when called, and a font without a listener is normal.
    if (OnChange) {
        OnChange();
    }
}

// Like the other setters, stays silent when the value is the same, and stores before announcing so
// that a listener reads the new value.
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

// Copies the fields directly, since going through the setters would announce up to five times. The
// listener itself is not copied, and the one notice goes out even if nothing differs.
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
    // Qt wants a pixel size above zero, so height 0 becomes 1; -11 and 11 both give 11.
    font.setPixelSize(std::max(1, height_ < 0 ? -height_ : height_));
    font.setBold(style_.testFlag(fsBold));
    font.setItalic(style_.testFlag(fsItalic));
    font.setUnderline(style_.testFlag(fsUnderline));
    font.setStrikeOut(style_.testFlag(fsStrikeOut));
    return font;
}

// --- TPen and TBrush -------------------------------------------------------

void TDrawingTool::Changed() {
    if (OnChange) {
        OnChange();
    }
}

// --- TCanvas ---------------------------------------------------------------

namespace {

// ColorToRgb with the fixed colours worked out in line: drawing converts two
// colours per call.
inline QRgb PixelOf(TColor color) {
    if (color & clSystemColor) {
        return ColorToRgb(color);
    }
    // Swaps the red and blue bytes, leaves green in place and sets alpha to opaque: clMaroon,
    // 0x000080, becomes 0xFF800000.
    const auto bgr = static_cast<QRgb>(color);
    return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

} // namespace

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    const QRgb penPixel = PixelOf(pen_.Color());
    const QRgb brushPixel = PixelOf(brush_.Color());
    const int width = target_->Width();
    const int height = target_->Height();
    // Fetched before Drawing is called and used after it, so Drawing must not move the pixels.
    uchar* const bits = target_->Bits();
    const qsizetype stride = target_->Stride();

    // The common case, a rectangle of at least two by two pixels wholly
    // inside the target (a cell of a picture): its rows are written straight.
    if (x1 >= 0 && y1 >= 0 && x2 <= width && y2 <= height && x2 - x1 >= 2 && y2 - y1 >= 2) {
        target_->Drawing(x1, y1, x2, y2);
        auto* row = reinterpret_cast<QRgb*>(bits + y1 * stride);
        for (int x = x1; x < x2; ++x) {
            row[x] = penPixel;
        }
        for (int y = y1 + 1; y < y2 - 1; ++y) {
            row = reinterpret_cast<QRgb*>(bits + y * stride);
            row[x1] = penPixel;
            for (int x = x1 + 1; x < x2 - 1; ++x) {
                row[x] = brushPixel;
            }
            row[x2 - 1] = penPixel;
        }
        row = reinterpret_cast<QRgb*>(bits + (y2 - 1) * stride);
        for (int x = x1; x < x2; ++x) {
            row[x] = penPixel;
        }
        return;
    }

    // Corners may come in either order: x1 = 5, x2 = 2 covers columns 2 to 4.
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    if (y2 < y1) {
        std::swap(y1, y2);
    }
    // QRect's corners are inclusive, hence the -1. Equal coordinates give an empty shape, and
    // nothing is drawn.
    const QRect shape(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
    const QRect area = shape & QRect(0, 0, width, height);
    if (area.isEmpty()) {
        return;
    }
    target_->Drawing(area.left(), area.top(), area.right() + 1, area.bottom() + 1);

    const int left = area.left();
    const int right = area.right();
    // The columns of the interior that lie inside the target.
    const int innerLeft = std::max(left, shape.left() + 1);
    const int innerRight = std::min(right, shape.right() - 1);

    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
        // Compared with the unclipped shape, so an edge outside the target leaves no pen line
        // along the target's border.
        if (y == shape.top() || y == shape.bottom()) {
            std::fill(row + left, row + right + 1, penPixel);
            continue;
        }
        // With x1 = -5 and x2 = 5 the shape spans -5 to 4: the left column is skipped, the
        // interior fills 0 to 3 and the pen takes column 4.
        if (shape.left() >= left) {
            row[shape.left()] = penPixel;
        }
        if (shape.right() <= right) {
            row[shape.right()] = penPixel;
        }
        // A shape one or two columns wide has no interior; its bounds cross, and std::fill must
        // not get a reversed range.
        if (innerLeft <= innerRight) {
            std::fill(row + innerLeft, row + innerRight + 1, brushPixel);
        }
    }
}
