#pragma once
// Reading the saved files' text in place: each function takes what it reads
// at `at`, before `end`, and moves `at` past it, or leaves `at` where it was
// and returns false when the text there is not what it wants.

#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

// A whole number, with a sign where the type has one.
template <typename Number> bool TakeNumber(const char*& at, const char* end, Number& value) {
    const auto [after, error] = std::from_chars(at, end, value);
    if (error != std::errc() || after == at) {
        return false;
    }
    at = after;
    return true;
}

// A whole number of digits alone (no sign) from lowest to highest.
inline bool TakeDigits(const char*& at, const char* end, std::int32_t lowest, std::int32_t highest,
                       std::int32_t& value) {
    std::int32_t read = 0;
    if (at == end || *at < '0' || *at > '9') {
        return false;
    }
    const char* after = at;
    if (!TakeNumber(after, end, read) || read < lowest || read > highest) {
        return false;
    }
    value = read;
    at = after;
    return true;
}

inline bool TakeChar(const char*& at, const char* end, char wanted) {
    if (at == end || *at != wanted) {
        return false;
    }
    ++at;
    return true;
}

inline bool TakePrefix(const char*& at, const char* end, std::string_view prefix) {
    if (!std::string_view(at, static_cast<std::size_t>(end - at)).starts_with(prefix)) {
        return false;
    }
    at += prefix.size();
    return true;
}
