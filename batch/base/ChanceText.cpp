/*
 * Converts chances between decimal text and whole numbers of parts, PartsPerTenth to the unit
 * before the point, so no floating-point rounding enters. PutChance and ChanceText write;
 * ParseTenths reads a complete text, and TakeChance uses it to read one chance from the front of a
 * longer text.
 */
#include "batch/base/ChanceText.h"

#include <charconv>

char* PutChance(char* at, std::int64_t parts) {
    at = std::to_chars(at, at + 3, parts / PartsPerTenth).ptr;
    std::int64_t rest = parts % PartsPerTenth;
    if (rest == 0) {
        return at;
    }
    *at++ = '.';
    // Stops once nothing is left, so no trailing zeros are written: a rest of half of
    // PartsPerTenth gives ".5" alone.
    for (std::int64_t place = PartsPerTenth / 10; rest != 0; place /= 10) {
        *at++ = static_cast<char>('0' + rest / place);
        rest %= place;
    }
    return at;
}

std::string ChanceText(std::int64_t parts) {
    char text[MostChanceChars];
    return std::string(text, PutChance(text, parts));
}

std::optional<std::int64_t> ParseTenths(std::string_view text, int& decimals) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        for (const char c : part) {
            if (c < '0' || c > '9') {
                return false;
            }
        }
        return true;
    };
    if (whole.empty() || !digits(whole) || !digits(fraction) ||
        (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    decimals = static_cast<int>(fraction.size());
    // decimals is already set here, so the caller can tell too many decimals from text that is no
    // number.
    if (decimals > ChanceDecimals) {
        return std::nullopt;
    }
    // Any number past a few digits is far beyond the chances: held as one
    // just past them, so that it reads as too large rather than as no number.
    std::int64_t tenths = 0;
    const std::size_t lead = whole.find_first_not_of('0');
    if (lead != std::string_view::npos && whole.size() - lead > 6) {
        tenths = 1000000;
    } else {
        std::from_chars(whole.data(), whole.data() + whole.size(), tenths);
    }
    std::int64_t parts = tenths * PartsPerTenth;
    std::int64_t place = PartsPerTenth / 10;
    for (const char c : fraction) {
        parts += (c - '0') * place;
        place /= 10;
    }
    return parts;
}

bool TakeChance(const char*& at, const char* end, std::int32_t& parts) {
    // Takes the whole stretch of digits and points, so "1.2.3" is refused rather than read as 1.2.
    // On failure at and parts stay unchanged.
    const char* after = at;
    while (after != end && ((*after >= '0' && *after <= '9') || *after == '.')) {
        ++after;
    }
    int decimals = 0;
    const std::optional<std::int64_t> read =
        ParseTenths(std::string_view(at, static_cast<std::size_t>(after - at)), decimals);
    if (!read || *read <= 0 || *read > ChanceParts) {
        return false;
    }
    parts = static_cast<std::int32_t>(*read);
    at = after;
    return true;
}
