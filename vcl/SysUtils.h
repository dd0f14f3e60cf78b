#pragma once
// Conversions between numbers and text.

#include "vcl/System.h"

inline String IntToStr(int value) {
    return String::number(value);
}
