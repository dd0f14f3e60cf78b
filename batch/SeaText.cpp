/*
 * Reads a sea from text, one character a cell, into the kind values the rest of the program uses.
 * ReadSeaText turns away paths that cannot be opened or are folders, then passes the stream to
 * ParseSeaText, which walks it once, character by character. The first departure from the format
 * ends the parse with a message naming line and column, both counted from 1, and no sea is
 * returned.
 */
#include "batch/SeaText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

const std::string Size = std::to_string(SeaSize);
// Built from Size, which must stay defined above it: statics of one file are initialised in order
// of definition.
const std::string WhatASeaIs = Size + " rows of " + Size +
                               " cells, each '.', 'S' or 'M', after an optional line "
                               "starting with '#'";

// A character as a message names it.
std::string Named(int c) {
    if (c == ' ') {
        return "a space";
    }
    if (c == '\t') {
        return "a tab";
    }
    if (c == '\r') {
        return "a carriage return";
    }
    if (c > ' ' && c < 0x7F) {
        return std::string("'") + static_cast<char>(c) + "'";
    }
    // Control characters and bytes from 0x7F up are given in hex, as in "the byte 0x07"; the
    // longest such text is 13 characters and its terminator, which fits.
    char byte[16];
    std::snprintf(byte, sizeof byte, "the byte 0x%02X", static_cast<unsigned>(c));
    return byte;
}

// The kind is the symbol's index in CellSymbols, or -1 for a character that stands for no cell.
int KindOf(int c) {
    for (int kind = 0; kind < 3; ++kind) {
        if (c == CellSymbols[kind]) {
            return kind;
        }
    }
    return -1;
}

} // namespace

std::optional<std::vector<std::uint8_t>> ParseSeaText(std::istream& in, std::string& problem) {
    std::istreambuf_iterator<char> next(in);
    const std::istreambuf_iterator<char> end;
    long line = 1;
    // Holds line by reference, so each message names the line reached when it is made, not the one
    // at which the lambda was defined.
    auto at = [&line](long column) {
        return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    };
    if (next == end) {
        problem = at(1) + "the file is empty; expected " + WhatASeaIs;
        return std::nullopt;
    }
    if (*next == '#') {
        while (next != end && *next != '\n') {
            ++next;
        }
        if (next != end) {
            ++next;
        }
        ++line;
    }

    std::vector<std::uint8_t> sea(static_cast<std::size_t>(SeaSize) * SeaSize);
    for (int y = 0; y < SeaSize; ++y, ++line) {
        if (next == end) {
            problem = at(1) + "the file ends after " + std::to_string(y) + " rows; expected " +
                      Size + " rows";
            return std::nullopt;
        }
        int x = 0;
        while (true) {
            // The cast keeps a byte such as 0xFF at 255, distinct from the negative EOF.
            const int c = next == end ? EOF : static_cast<unsigned char>(*next);
            if (c == '\r') {
                // The carriage return is consumed before looking at what follows, since the
                // iterator sees only one character ahead. When a newline or the end follows, the
                // loop goes round again and the row is closed below, with the same length check as
                // a plain line.
                ++next;
                if (next == end || *next == '\n') {
                    continue; // the end of a "\r\n" line, or of the last line
                }
                problem = at(x + 1) + Named(c) + " that ends no line; expected '.', 'S' or 'M'";
                return std::nullopt;
            }
            // The end of the file closes a row just as a newline does, so the last row needs no
            // newline.
            if (c == '\n' || c == EOF) {
                if (x < SeaSize) {
                    problem = at(x + 1) + "the row ends after " + std::to_string(x) +
                              " cells; expected " + Size + " cells, each '.', 'S' or 'M'";
                    return std::nullopt;
                }
                if (c == '\n') {
                    ++next;
                }
                break;
            }
            // Tested before the kind, so that a surplus 'S' is reported as one cell too many, and
            // the index below stays within the sea.
            if (x == SeaSize) {
                problem = at(x + 1) + Named(c) + " after the " + Size +
                          "th cell; expected the row to end";
                return std::nullopt;
            }
            const int kind = KindOf(c);
            if (kind < 0) {
                problem = at(x + 1) + Named(c) +
                          " is no cell; expected '.' (water), 'S' (a "
                          "shark) or 'M' (a minnow)";
                return std::nullopt;
            }
            // Text runs along x within a row, but the sea is stored column by column: the second
            // character of the first row goes to index SeaSize, not 1.
            sea[static_cast<std::size_t>(x) * SeaSize + y] = static_cast<std::uint8_t>(kind);
            ++x;
            ++next;
        }
    }
    // The last row's own newline is already consumed, so even one blank line after it is refused.
    if (next != end) {
        problem = at(1) + "more than " + Size + " rows; expected the file to end after the " +
                  Size + "th row";
        return std::nullopt;
    }
    if (in.bad()) {
        problem = "the file cannot be read to its end";
        return std::nullopt;
    }
    return sea;
}

std::optional<std::vector<std::uint8_t>> ReadSeaText(const std::string& path,
                                                     std::string& problem) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        problem = std::string("the file cannot be read (") + std::strerror(errno) +
                  "); expected a file of " + WhatASeaIs;
        return std::nullopt;
    }
    // Checked before opening, because on Linux a folder can be opened for reading and fails only
    // when read.
    if (S_ISDIR(info.st_mode)) {
        problem = "it is a folder; expected a file of " + WhatASeaIs;
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = std::string("the file cannot be read (") + std::strerror(errno) +
                  "); expected a file of " + WhatASeaIs;
        return std::nullopt;
    }
    return ParseSeaText(in, problem);
}
