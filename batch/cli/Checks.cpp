/*
 * Builds CLI11 validators that throw BadArgument instead of returning an error text, which CLI11
 * would wrap in its own words. The exception carries the finished message up to whoever reads the
 * command line, and BadArgumentLine makes it the line to print.
 */
#include "batch/cli/Checks.h"

#include "batch/base/MessageText.h"

#include <utility>

std::string BadArgumentText(const std::string& option, const std::string& value,
                            const std::string& allowed) {
    return option + " " + ShortenedForMessage(value) + ": " + allowed;
}

std::string BadArgumentLine(const std::string& text) {
    return "quorrin-batch: " + ShortenedForMessage(text) + " (see --help)\n";
}

CLI::Validator Check(std::string option, std::function<std::string(const std::string&)> allowed) {
    return CLI::Validator(
        [option = std::move(option), allowed = std::move(allowed)](std::string& value) {
            // An empty text means the value is good, so a refusal must have words.
            if (std::string what = allowed(value); !what.empty()) {
                throw BadArgument(option, value, what);
            }
            return std::string();
        },
        "");
}

CLI::Validator Check(std::string option, CLI::Validator validator, std::string allowed) {
    return CLI::Validator(
        [option = std::move(option), validator = std::move(validator),
         allowed = std::move(allowed)](std::string& value) {
            // Kept because a transformer may rewrite the value in place, and the message must show
            // what was typed.
            const std::string given = value;
            if (!validator(value).empty()) {
                throw BadArgument(option, given, allowed);
            }
            return std::string();
        },
        "");
}

CLI::Validator WholeNumber(std::string option, std::int64_t lowest, std::int64_t highest,
                           std::string allowed, bool emptyIsUnset) {
    return CLI::Validator(
        [check = Check(std::move(option),
                       [=](const std::string& value) {
                           const auto number = ParseWholeNumber(value, highest);
                           return (number && *number >= lowest) || (emptyIsUnset && value.empty())
                                      ? std::string()
                                      : allowed;
                       })](std::string& value) {
            // Throws on a bad value, so the number below is known to parse.
            check(value);
            if (!value.empty()) {
                // "010" becomes "10"; an empty value has no number and stays empty.
                value = std::to_string(*ParseWholeNumber(value, INT64_MAX));
            }
            return std::string();
        },
        "");
}
