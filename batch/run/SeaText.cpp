/*
 * Reads a sea from a file, a pipe or a terminal into one byte a cell, and words the messages for
 * input that does not fit. ReadSeaText opens the path and puts an interruptible buffer under a
 * stream; ParseSeaText skips the '#' lines and hands the same iterator on to the run-length parser
 * or to ParseTextRows. Both see a stop signal or a failed read only as an early end, so
 * ReadSeaText asks the buffer about them before it returns a sea. The caller's shape goes along
 * the whole way: a side given is demanded, a side of 0 is filled in.
 */
#include "batch/run/SeaText.h"

#include "batch/base/Interrupt.h"
#include "batch/run/SeaRunLength.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <istream>
#include <poll.h>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

std::string PlaceInWords(std::int64_t n) {
    // The teens are tested first, since 11, 12 and 13 take "th" in spite of their last digit: 111
    // leaves 11 and gives "111th", while 121 leaves 21 and becomes "121st".
    const std::int64_t tens = n % 100;
    const char* suffix = tens >= 11 && tens <= 13 ? "th"
                         : n % 10 == 1            ? "st"
                         : n % 10 == 2            ? "nd"
                         : n % 10 == 3            ? "rd"
                                                  : "th";
    return std::to_string(n) + suffix;
}

std::string CharacterNamed(int c) {
    if (c == ' ') {
        return "a space";
    }
    if (c == '\t') {
        return "a tab";
    }
    if (c == '\r') {
        return "a carriage return";
    }
    // Only printable ASCII is shown as itself; control characters, DEL and bytes from 0x80 up are
    // told in hex, so that a message carries no lone part of a UTF-8 character.
    if (c > ' ' && c < 0x7F) {
        return std::string("'") + static_cast<char>(c) + "'";
    }
    char byte[16];
    std::snprintf(byte, sizeof byte, "the byte 0x%02X", static_cast<unsigned>(c));
    return byte;
}

namespace {

// The bytes of a file, a pipe or a terminal, read as they come. Where they
// have to be waited for (a pipe whose writer has not come yet), a stop
// signal ends the wait, and the stream with it.
class InterruptibleInput : public std::streambuf {
public:
    // Takes over `fd`, which the destructor closes, so the caller must not. Where fstat fails the
    // input counts as not regular, and each read then follows a wait.
    explicit InterruptibleInput(int fd) : fd_(fd) {
        struct stat info {};
        regular_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    }
    ~InterruptibleInput() override { close(fd_); }
    InterruptibleInput(const InterruptibleInput&) = delete;
    InterruptibleInput& operator=(const InterruptibleInput&) = delete;

    bool Stopped() const { return stopped_; }
    int Error() const { return error_; } // the errno of a failed read; 0 for none

protected:
    // Called when the buffer is used up. Input that is no regular file is waited for first,
    // because a read from a pipe that no writer has opened yet returns 0 and would pass for the
    // end. A stop or an error stays in its member, so later calls return the end without another
    // read.
    int_type underflow() override {
        while (!stopped_ && error_ == 0) {
            if (!regular_ && !Wait()) {
                stopped_ = true;
                break;
            }
            const ssize_t got = read(fd_, buffer_, sizeof buffer_);
            if (got > 0) {
                setg(buffer_, buffer_, buffer_ + got);
                return traits_type::to_int_type(buffer_[0]);
            }
            if (got == 0) {
                break;
            }
            // A non-blocking read may find nothing even after the wait (EAGAIN), and a signal may
            // cut it short (EINTR); both go round again, and Wait looks for a stop.
            if (errno != EAGAIN && errno != EINTR) {
                error_ = errno;
            }
        }
        return traits_type::eof();
    }

private:
    // Waits until there is something to read, or the writer has gone;
    // false when a stop signal came first. The stop signals are held back
    // but while waiting, so that one cannot come between the look at
    // interruptRequested and the wait and leave it waiting.
    bool Wait() {
        const sigset_t stops = StopSignals();
        sigset_t before;
        sigprocmask(SIG_BLOCK, &stops, &before);
        pollfd ready{fd_, POLLIN, 0};
        // ppoll puts the old mask back just while it waits, with no time limit. Other signals end
        // it with EINTR too, so interruptRequested decides whether to wait again; any other
        // failure leaves the loop, and the read that follows reports what it finds.
        while (interruptRequested == 0 && ppoll(&ready, 1, nullptr, &before) < 0 &&
               errno == EINTR) {
        }
        const bool go = interruptRequested == 0;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return go;
    }

    int fd_;
    bool regular_ = false;
    bool stopped_ = false;
    int error_ = 0;
    char buffer_[1 << 16];
};

// "100 rows of 100 cells, ...": what a sea of `shape` is.
std::string WhatASeaIs(const SeaShape& shape) {
    const std::string rows = shape.height > 0 ? std::to_string(shape.height) + " rows" : "rows";
    const std::string cells = shape.width > 0 ? std::to_string(shape.width) + " cells"
                                              : std::to_string(shape.smallest) + " to " +
                                                    std::to_string(LargestSeaSide) + " cells";
    return rows + " of " + cells +
           ", each '.', 'S' or 'M', after an optional line starting with '#'";
}

int KindOf(int c) {
    for (int kind = 0; kind < 3; ++kind) {
        if (c == CellSymbols[kind]) {
            return kind;
        }
    }
    return -1;
}

// The rows of a sea as text from `next` on, the first of them on line `line`.
std::optional<std::vector<std::uint8_t>> ParseTextRows(std::istreambuf_iterator<char>& next,
                                                       long line, std::istream& in,
                                                       std::string& problem, SeaShape& shape) {
    const std::istreambuf_iterator<char> end;
    auto at = [&line](long column) {
        return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    };
    const std::int32_t smallest = shape.smallest;

    // The rows as they come: row y's cells at [y * width + x], turned to
    // columns at the end.
    const bool heightGiven = shape.height > 0;
    std::vector<std::uint8_t> rows;
    if (shape.width > 0 && heightGiven) {
        rows.reserve(static_cast<std::size_t>(shape.width) *
                     static_cast<std::size_t>(shape.height));
    }
    std::int32_t y = 0;
    for (; !heightGiven || y < shape.height; ++y, ++line) {
        // The line end of the last row is already taken, so it starts no row of its own. Where the
        // text tells the height, this is the normal way out; an empty line before the end is still
        // a row there, and fails for its 0 cells.
        if (next == end) {
            if (!heightGiven && y >= smallest) {
                break;
            }
            problem = at(1) + "the file ends after " + std::to_string(y) + " rows; expected " +
                      (heightGiven ? std::to_string(shape.height)
                                   : "at least " + std::to_string(smallest)) +
                      " rows";
            return std::nullopt;
        }
        if (!heightGiven && y == LargestSeaSide) {
            problem = at(1) + "more than " + std::to_string(LargestSeaSide) +
                      " rows; expected the file to end after the " + PlaceInWords(LargestSeaSide) +
                      " row";
            return std::nullopt;
        }
        std::int32_t x = 0;
        const std::int32_t most = shape.width > 0 ? shape.width : LargestSeaSide;
        while (true) {
            // The cast keeps a byte such as 0xFF at 255, apart from EOF, which is negative.
            const int c = next == end ? EOF : static_cast<unsigned char>(*next);
            // Tested before the count of cells, so that a '\r' after a full row is not taken for a
            // cell too many. It passes only right before '\n' or the end: "\r\r\n" fails at its
            // first '\r'.
            if (c == '\r') {
                ++next;
                if (next == end || *next == '\n') {
                    continue; // the end of a "\r\n" line, or of the last line
                }
                problem =
                    at(x + 1) + CharacterNamed(c) + " that ends no line; expected '.', 'S' or 'M'";
                return std::nullopt;
            }
            if (c == '\n' || c == EOF) {
                // A first row shorter than `smallest` leaves the width at 0 and fails just below.
                // With `smallest` 3, "SM" is an error and "SM." sets the width to 3, which the
                // later rows are then held to.
                if (shape.width == 0 && x >= smallest) {
                    shape.width = x; // the first row tells the width
                }
                if (x < shape.width || shape.width == 0) {
                    problem = at(x + 1) + "the row ends after " + std::to_string(x) +
                              " cells; expected " +
                              (shape.width > 0 ? std::to_string(shape.width)
                                               : "at least " + std::to_string(smallest)) +
                              " cells, each '.', 'S' or 'M'";
                    return std::nullopt;
                }
                if (c == '\n') {
                    ++next;
                }
                break;
            }
            if (x == most) {
                problem = at(x + 1) + CharacterNamed(c) + " after the " + PlaceInWords(most) +
                          " cell; expected the row to end";
                return std::nullopt;
            }
            const int kind = KindOf(c);
            if (kind < 0) {
                problem = at(x + 1) + CharacterNamed(c) +
                          " is no cell; expected '.' (water), 'S' (a "
                          "shark) or 'M' (a minnow)";
                return std::nullopt;
            }
            rows.push_back(static_cast<std::uint8_t>(kind));
            ++x;
            ++next;
        }
    }
    // Only a given height leads here, as the loop otherwise ends only at the end of the text. With
    // height 100 and 101 lines, y is 100 and `line` is already that of the extra row.
    if (next != end) {
        problem = at(1) + "more than " + std::to_string(y) +
                  " rows; expected the file to end after the " + PlaceInWords(y) + " row";
        return std::nullopt;
    }
    if (in.bad()) {
        problem = "the file cannot be read to its end";
        return std::nullopt;
    }
    shape.height = y;
    const auto width = static_cast<std::size_t>(shape.width);
    const auto height = static_cast<std::size_t>(shape.height);
    // The cells can change places only now that both sides are known. In a sea 4 wide and 3 high,
    // the cell at column 2 of row 1 moves from 1 * 4 + 2 = 6 to 2 * 3 + 1 = 7.
    std::vector<std::uint8_t> sea(width * height);
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            sea[column * height + row] = rows[row * width + column];
        }
    }
    return sea;
}

} // namespace

std::optional<std::vector<std::uint8_t>> ParseSeaText(std::istream& in, std::string& problem,
                                                      SeaShape& shape,
                                                      const SeaSizeCheck& tooLarge) {
    std::istreambuf_iterator<char> next(in);
    const std::istreambuf_iterator<char> end;
    if (next == end) {
        problem = "line 1, column 1: the file is empty; expected " + WhatASeaIs(shape);
        return std::nullopt;
    }
    // The lines starting with '#': one before a sea as text, any number
    // before a run-length header.
    long line = 1;
    while (next != end && *next == '#') {
        while (next != end && *next != '\n') {
            ++next;
        }
        if (next != end) {
            ++next;
        }
        ++line;
    }
    // No cell is written 'x', so this one character tells a run-length header from a row of text.
    // `tooLarge` is asked only on this path; rows of text are held to `shape` alone.
    if (next != end && *next == 'x') {
        std::optional<std::vector<std::uint8_t>> sea =
            ParseRunLength(next, line, problem, shape, tooLarge);
        if (sea && in.bad()) {
            problem = "the file cannot be read to its end";
            return std::nullopt;
        }
        return sea;
    }
    if (line > 2) {
        problem = "line 2, column 1: '#' is no cell; expected '.' (water), 'S' (a shark) or 'M' "
                  "(a minnow)";
        return std::nullopt;
    }
    return ParseTextRows(next, line, in, problem, shape);
}

std::optional<std::vector<std::uint8_t>> ParseSeaText(std::istream& in, std::string& problem) {
    // The default shape gives both sides, so a sea of another size is an error here.
    SeaShape shape;
    return ParseSeaText(in, problem, shape);
}

std::optional<std::vector<std::uint8_t>> ReadSeaText(const std::string& path, std::string& problem,
                                                     SeaShape& shape,
                                                     const SeaSizeCheck& tooLarge) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        problem = std::string("the file cannot be read (") + std::strerror(errno) +
                  "); expected a file of " + WhatASeaIs(shape);
        return std::nullopt;
    }
    // A folder can be opened for reading and would fail only at the first read, so it is told
    // apart here.
    if (S_ISDIR(info.st_mode)) {
        problem = "it is a folder; expected a file of " + WhatASeaIs(shape);
        return std::nullopt;
    }
    // Opened without waiting for a pipe's writer, which may never come.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = std::string("the file cannot be read (") + std::strerror(errno) +
                  "); expected a file of " + WhatASeaIs(shape);
        return std::nullopt;
    }
    // Owns `fd` from here on and closes it on every return; it is declared before the stream so
    // that it outlives it.
    InterruptibleInput buffer(fd);
    std::istream in(&buffer);
    std::optional<std::vector<std::uint8_t>> sea = ParseSeaText(in, problem, shape, tooLarge);
    // Asked whatever the parser returned: input cut short may look like a whole sea or give a
    // message about missing rows, and either would mislead.
    if (buffer.Stopped()) {
        problem = "interrupted while it was read";
        return std::nullopt;
    }
    if (buffer.Error() != 0) {
        problem = std::string("the file cannot be read (") + std::strerror(buffer.Error()) +
                  "); expected a file of " + WhatASeaIs(shape);
        return std::nullopt;
    }
    return sea;
}
