#pragma once
// What every command's options are checked with: a bad argument, told in one
// line naming the option, the value given and what the option allows, and
// the validators that find one.

#include "batch/base/NumberList.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// "--fill rocks: the fill is random, sharks, minnows or empty": a bad
// argument as its line tells it.
std::string BadArgumentText(const std::string& option, const std::string& value,
                            const std::string& allowed);

// The line on stderr that tells a bad argument (or another fault of the
// command line, in CLI11's words): `text`, cut to one line, with where to
// look.
std::string BadArgumentLine(const std::string& text);

// A bad argument: ends the reading of the command line with one line naming
// the option, the value given and what the option allows.
class BadArgument : public CLI::ParseError {
public:
    BadArgument(const std::string& option, const std::string& value, const std::string& allowed)
        : CLI::ParseError("BadArgument", BadArgumentText(option, value, allowed), 2) {}
};

// A check of every value given to `option`: `allowed` returns nothing for a
// good value and, for a bad one, what the option allows; a bad value is a
// BadArgument. It adds nothing to --help.
CLI::Validator Check(std::string option, std::function<std::string(const std::string&)> allowed);

// One of CLI11's own validators or transformers, with the tool's message
// about a bad value.
CLI::Validator Check(std::string option, CLI::Validator validator, std::string allowed);

// A whole number from `lowest` to `highest`, written again in plain decimal
// for CLI11 to read (it would take a leading 0 for octal). With
// `emptyIsUnset` an empty value stands for the option not given, and is read
// as 0.
CLI::Validator WholeNumber(std::string option, std::int64_t lowest, std::int64_t highest,
                           std::string allowed, bool emptyIsUnset = false);

