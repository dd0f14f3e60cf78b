// The main window's designed layout: each control of its form description,
// with its class, its parent and its place in the parent's client area, in
// the description's order. The window tests hold the real window to it; the
// program driver finds the controls it clicks by it.
#pragma once

#include <array>
#include <stdexcept>
#include <string_view>

struct DesignedControl {
    std::string_view name;
    std::string_view className;
    std::string_view parent;
    int left, top, width, height;
};

// The window's client area.
constexpr int kDesignedClientWidth = 821;
constexpr int kDesignedClientHeight = 552;

inline constexpr std::array<DesignedControl, 23> kDesignedLayout{{
    {"PaintBox1", "TPaintBox", "Form1", 32, 32, 500, 500},
    {"ShapeEllipse", "TShape", "Form1", 560, 32, 65, 65},
    {"PanelEmptyTheSea", "TPanel", "Form1", 552, 136, 210, 50},
    {"ButtonEmptyTheSea", "TButton", "PanelEmptyTheSea", 9, 9, 193, 33},
    {"EditIterations", "TEdit", "Form1", 600, 496, 113, 32},
    {"PanelRun", "TPanel", "Form1", 552, 392, 97, 41},
    {"ButtonRun", "TButton", "PanelRun", 8, 8, 81, 25},
    {"Panel1", "TPanel", "Form1", 552, 440, 97, 41},
    {"ButtonStep", "TButton", "Panel1", 8, 8, 81, 25},
    {"Panel2", "TPanel", "Form1", 664, 392, 97, 41},
    {"ButtonStop", "TButton", "Panel2", 8, 8, 81, 25},
    {"PanelClear", "TPanel", "Form1", 664, 440, 97, 41},
    {"ButtonClear", "TButton", "PanelClear", 8, 8, 81, 25},
    {"PanelAllSharks", "TPanel", "Form1", 552, 192, 210, 50},
    {"ButtonAllSharks", "TButton", "PanelAllSharks", 9, 9, 193, 33},
    {"PanelAllMinnows", "TPanel", "Form1", 552, 248, 210, 50},
    {"ButtonAllMinnows", "TButton", "PanelAllMinnows", 8, 8, 193, 33},
    {"PanelRandomFish", "TPanel", "Form1", 552, 304, 210, 50},
    {"PanelRandomMinnows", "TPanel", "PanelRandomFish", 105, 0, 105, 50},
    {"PanelRandomSharks", "TPanel", "PanelRandomFish", 1, 0, 105, 50},
    {"ButtonRandomFish", "TButton", "PanelRandomFish", 9, 9, 193, 33},
    {"TrackBarRandomness", "TTrackBar", "Form1", 552, 360, 145, 25},
    {"EditRandomness", "TEdit", "Form1", 704, 360, 41, 21},
}};

// The control of that name; a name not in the layout does not compile where
// the answer is needed at compile time, and throws std::out_of_range else.
constexpr const DesignedControl& Designed(std::string_view name) {
    for (const DesignedControl& control : kDesignedLayout) {
        if (control.name == name) {
            return control;
        }
    }
    throw std::out_of_range("no control of that name in the layout");
}

// The control's place in the window's client area: its own plus that of
// each control it lies in.
constexpr DesignedControl InClientArea(std::string_view name) {
    DesignedControl control = Designed(name);
    for (std::string_view parent = control.parent; parent != "Form1";) {
        const DesignedControl& outer = Designed(parent);
        control.left += outer.left;
        control.top += outer.top;
        parent = outer.parent;
    }
    return control;
}
