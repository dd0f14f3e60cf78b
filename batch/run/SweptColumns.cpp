#include "batch/run/SweptColumns.h"

#include "batch/base/TextCursor.h"

#include <charconv>
#include <string>

namespace {

constexpr std::string_view SizeColumns = "width,height,";
constexpr std::string_view MinnowsColumn = "minnows_to_live,";
constexpr std::string_view SharksColumn = "sharks_to_eat,";
constexpr std::string_view SizeWord = "size ";
constexpr std::string_view MinnowsWord = "minnows-to-live ";
constexpr std::string_view SharksWord = "sharks-to-eat ";

char* Put(char* at, std::int32_t value, char after) {
    at = std::to_chars(at, at + 11, value).ptr;
    *at++ = after;
    return at;
}

bool TakeSides(const char*& at, const char* end, char between, RunSetting& setting) {
    return TakeDigits(at, end, SmallestSeaSide, LargestSeaSide, setting.width) &&
           TakeChar(at, end, between) &&
           TakeDigits(at, end, SmallestSeaSide, LargestSeaSide, setting.height);
}

} // namespace

std::string SweptColumnNames(SweptSettings swept) {
    std::string names;
    if (swept.size) {
        names += SizeColumns;
    }
    if (swept.minnowsToLive) {
        names += MinnowsColumn;
    }
    if (swept.sharksToEat) {
        names += SharksColumn;
    }
    return names;
}

std::string HeaderWith(SweptSettings swept, std::string_view header) {
    return SweptColumnNames(swept) + std::string(header);
}

std::pair<SweptSettings, std::string_view> SplitHeader(std::string_view line) {
    SweptSettings swept;
    const auto take = [&line](std::string_view columns) {
        if (line.starts_with(columns)) {
            line.remove_prefix(columns.size());
            return true;
        }
        return false;
    };
    swept.size = take(SizeColumns);
    swept.minnowsToLive = take(MinnowsColumn);
    swept.sharksToEat = take(SharksColumn);
    return {swept, line};
}

char* PutSweptValues(char* at, SweptSettings swept, const RunSetting& setting) {
    if (swept.size) {
        at = Put(at, setting.width, ',');
        at = Put(at, setting.height, ',');
    }
    if (swept.minnowsToLive) {
        at = Put(at, setting.minnowsToLive, ',');
    }
    if (swept.sharksToEat) {
        at = Put(at, setting.sharksToEat, ',');
    }
    return at;
}

bool TakeSweptValues(const char*& at, const char* end, SweptSettings swept, RunSetting& setting) {
    return (!swept.size || (TakeSides(at, end, ',', setting) && TakeChar(at, end, ','))) &&
           (!swept.minnowsToLive ||
            (TakeDigits(at, end, 0, LargestThreshold, setting.minnowsToLive) &&
             TakeChar(at, end, ','))) &&
           (!swept.sharksToEat || (TakeDigits(at, end, 0, LargestThreshold, setting.sharksToEat) &&
                                   TakeChar(at, end, ',')));
}

std::string SweptWords(SweptSettings swept, const RunSetting& setting) {
    std::string words;
    if (swept.size) {
        words += std::string(SizeWord) + std::to_string(setting.width) + "x" +
                 std::to_string(setting.height) + " ";
    }
    if (swept.minnowsToLive) {
        words += std::string(MinnowsWord) + std::to_string(setting.minnowsToLive) + " ";
    }
    if (swept.sharksToEat) {
        words += std::string(SharksWord) + std::to_string(setting.sharksToEat) + " ";
    }
    return words;
}

bool TakeSweptWords(const char*& at, const char* end, SweptSettings& found, RunSetting& setting) {
    found = {};
    if (TakePrefix(at, end, SizeWord)) {
        found.size = true;
        if (!TakeSides(at, end, 'x', setting) || !TakeChar(at, end, ' ')) {
            return false;
        }
    }
    if (TakePrefix(at, end, MinnowsWord)) {
        found.minnowsToLive = true;
        if (!TakeDigits(at, end, 0, LargestThreshold, setting.minnowsToLive) ||
            !TakeChar(at, end, ' ')) {
            return false;
        }
    }
    if (TakePrefix(at, end, SharksWord)) {
        found.sharksToEat = true;
        if (!TakeDigits(at, end, 0, LargestThreshold, setting.sharksToEat) ||
            !TakeChar(at, end, ' ')) {
            return false;
        }
    }
    return true;
}

std::string SweptSettingName(SweptSettings swept, const RunSetting& setting) {
    std::string words = SweptWords(swept, setting);
    if (!words.empty()) {
        words.pop_back();
    }
    // "size 50x80 minnows-to-live 2" -> "size 50x80, minnows-to-live 2"
    for (std::string_view word : {MinnowsWord, SharksWord}) {
        const std::size_t at = words.find(" " + std::string(word));
        if (at != std::string::npos) {
            words.insert(at, ",");
        }
    }
    return words;
}

std::optional<RunSetting> ParseSeaSize(std::string_view text) {
    RunSetting setting;
    const char* at = text.data();
    const char* end = at + text.size();
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) {
        return std::nullopt;
    }
    if (!TakeDigits(at, end, SmallestSeaSide, LargestSeaSide, setting.width) ||
        at != text.data() + x) {
        return std::nullopt;
    }
    ++at;
    if (!TakeDigits(at, end, SmallestSeaSide, LargestSeaSide, setting.height) || at != end) {
        return std::nullopt;
    }
    return setting;
}
