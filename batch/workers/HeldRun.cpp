/*
 * Keeps the rows and the text of a run until they can be used, in memory while a budget allows and
 * in temporary files beyond it. Add and AddPiece append and count against the budget, and spill
 * this run's part when the total reaches the limit. ForEach and ForEachText give everything back
 * in the order it was added, the file first and then the memory, and Drop releases it all and
 * makes the object ready for another run. Rows and text have separate files and separate counts.
 */
#include "batch/workers/HeldRun.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// An unnamed file for spilled rows in `folder`, gone when closed; -1 when
// it cannot be made.
int OpenSpillFile(const std::string& folder) {
    // O_TMPFILE takes a folder, not a file name. A kernel that does not know the flag answers
    // EISDIR, a file system without support EOPNOTSUPP; other errors go to the caller in errno.
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = folder + "/quorrin-batch-rows.XXXXXX";
        // mkostemp writes the name it chose over the X's, so unlink gets the real one. The
        // unlinked file lives on until its descriptor is closed.
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
            unlink(name.c_str());
        }
    }
    return fd;
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

// "TMPDIR /scratch": where the temporary files go, for a message.
std::string Where(const std::string& folder) {
    const char* given = std::getenv("TMPDIR");
    return given != nullptr && given[0] != '\0' ? "TMPDIR " + folder
                                                : folder + " (TMPDIR is not set)";
}

// Writes all of `bytes` into the spill file `fd`.
void WriteSpill(int fd, const char* bytes, std::size_t left, const std::string& folder) {
    // write may take only part of the bytes, so the rest is offered again from where it stopped.
    // It appends at the descriptor's own offset, which the pread calls of the readers leave alone.
    while (left > 0) {
        const ssize_t written = write(fd, bytes, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of no bytes sets no errno, so it is reported as a full disk.
            throw std::runtime_error("cannot write the rows held back to a temporary file in " +
                                     Where(folder) + " (" +
                                     std::strerror(written < 0 ? errno : ENOSPC) +
                                     "); set TMPDIR to a folder with room for them");
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Opens a spill file in TMPDIR, naming it in `folder`.
int OpenSpill(std::string& folder) {
    // Set before the file is opened, so that the messages can name the folder, here and later when
    // reading back.
    folder = TemporaryFolder();
    const int fd = OpenSpillFile(folder);
    if (fd < 0) {
        throw std::runtime_error("cannot make a temporary file for the rows held back in " +
                                 Where(folder) + " (" + std::strerror(errno) +
                                 "); set TMPDIR to a folder that can be written");
    }
    return fd;
}

// What a piece of text that is a count of rows gives as its output.
constexpr std::uint32_t NoText = UINT32_MAX;

// Stands before each piece in text_ and in the text's spill file. `size` is the length of the text
// that follows, or, where `output` is NoText, the count of rows itself with nothing after it; so
// no real output may have the number NoText.
struct PieceHead {
    std::uint32_t output;
    std::uint32_t size;
};

} // namespace

void HeldRun::Add(const TableRow& row) {
    // No capacity means a new or a dropped run, which first tries to reuse the room of an earlier
    // one.
    if (rows_.capacity() == 0) {
        TakeSpare();
    }
    rows_.push_back(row);
    ++budget_.inMemory;
    // The count covers the other runs on this budget too: with a limit of 1000 and 990 rows held
    // elsewhere, this run spills at its 10th row.
    if (budget_.inMemory >= budget_.most) {
        Spill();
    }
}

void HeldRun::Spill() {
    if (spill_ < 0) {
        spill_ = OpenSpill(spillFolder_);
    }
    // Rows are written as they lie in memory, so a TableRow must be plain data without pointers to
    // what it owns. The counts change only after the write has succeeded.
    WriteSpill(spill_, reinterpret_cast<const char*>(rows_.data()), rows_.size() * sizeof(TableRow),
               spillFolder_);
    spilled_ += rows_.size();
    budget_.inMemory -= rows_.size();
    rows_.clear();
}

// Reading takes nothing away, so the rows stay until Drop.
void HeldRun::ForEach(const std::function<void(const TableRow&)>& use) {
    if (spill_ >= 0) {
        std::vector<TableRow> block(4096);
        const auto fail = [this](const std::string& reason) {
            throw std::runtime_error("cannot read back the rows held back in " +
                                     Where(spillFolder_) + " (" + reason + ")");
        };
        // Reads blocks of up to 4096 rows: 10000 spilled rows come as 4096, 4096 and 1808.
        for (std::size_t done = 0; done < spilled_;) {
            const std::size_t rows = std::min(block.size(), spilled_ - done);
            std::size_t got = 0; // bytes
            // pread may stop in the middle of a row, so the block is filled up to whole rows
            // before any of them is used.
            while (got < rows * sizeof(TableRow)) {
                const ssize_t read = pread(spill_, reinterpret_cast<char*>(block.data()) + got,
                                           rows * sizeof(TableRow) - got,
                                           static_cast<off_t>(done * sizeof(TableRow) + got));
                if (read < 0 && errno == EINTR) {
                    continue;
                }
                if (read < 0) {
                    fail(std::strerror(errno));
                }
                if (read == 0) {
                    fail("it holds " + std::to_string(done + got / sizeof(TableRow)) + " of the " +
                         std::to_string(spilled_) + " rows written into it");
                }
                got += static_cast<std::size_t>(read);
            }
            std::for_each(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(rows), use);
            done += rows;
        }
    }
    // The rows in memory were added after the last spill, so they come last.
    std::for_each(rows_.begin(), rows_.end(), use);
}

void HeldRun::AddText(std::uint32_t output, const char* bytes, std::size_t size) {
    AddPiece(output, static_cast<std::uint32_t>(size), bytes);
}

void HeldRun::AddRowsMade(std::int32_t rows) {
    // The count travels in the head's size field, which keeps its place among the texts around it.
    AddPiece(NoText, static_cast<std::uint32_t>(rows), nullptr);
}

void HeldRun::AddPiece(std::uint32_t output, std::uint32_t size, const char* bytes) {
    const PieceHead head{output, size};
    const std::size_t before = text_.size();
    text_.append(reinterpret_cast<const char*>(&head), sizeof head);
    if (bytes != nullptr) {
        text_.append(bytes, size);
    }
    // The head counts too: a text of 100 bytes adds 108. The spill comes after the whole piece is
    // in, so text_ begins with a head each time.
    budget_.textInMemory += text_.size() - before;
    if (budget_.textInMemory >= budget_.mostText) {
        SpillText();
    }
}

void HeldRun::SpillText() {
    if (textSpill_ < 0) {
        textSpill_ = OpenSpill(spillFolder_);
    }
    WriteSpill(textSpill_, text_.data(), text_.size(), spillFolder_);
    textSpilled_ += text_.size();
    budget_.textInMemory -= text_.size();
    text_.clear();
}

// Hands on the whole pieces at the front of `pieces` and returns how many bytes they took; what is
// left is the start of a piece cut short.
std::size_t
HeldRun::TakePieces(const char* pieces, std::size_t size,
                    const std::function<void(std::uint32_t, const char*, std::size_t)>& text,
                    const std::function<void(std::int32_t)>& rowsMade) {
    std::size_t at = 0;
    while (size - at >= sizeof(PieceHead)) {
        PieceHead head{};
        // Copied out because texts of any length put the next head at an address that may not be
        // aligned for it.
        std::memcpy(&head, pieces + at, sizeof head);
        if (head.output == NoText) {
            rowsMade(static_cast<std::int32_t>(head.size));
            at += sizeof head;
            continue;
        }
        // The loop's condition makes sure that this subtraction cannot go below zero.
        if (size - at - sizeof head < head.size) {
            break;
        }
        text(head.output, pieces + at + sizeof head, head.size);
        at += sizeof head + head.size;
    }
    return at;
}

void HeldRun::ForEachText(const std::function<void(std::uint32_t, const char*, std::size_t)>& text,
                          const std::function<void(std::int32_t)>& rowsMade) {
    if (textSpill_ >= 0) {
        std::string pieces;
        std::vector<char> block(std::size_t{1} << 20);
        for (std::size_t done = 0; done < textSpilled_;) {
            const ssize_t read =
                pread(textSpill_, block.data(), std::min(block.size(), textSpilled_ - done),
                      static_cast<off_t>(done));
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read <= 0) {
                throw std::runtime_error(
                    "cannot read back the rows held back in " + Where(spillFolder_) + " (" +
                    (read < 0 ? std::string(std::strerror(errno))
                              : "it holds " + std::to_string(done) + " of the " +
                                    std::to_string(textSpilled_) + " bytes written into it") +
                    ")");
            }
            pieces.append(block.data(), static_cast<std::size_t>(read));
            done += static_cast<std::size_t>(read);
            // A block may end within a piece. Its beginning stays in `pieces` and the next block
            // is joined to it, so a text longer than a block gathers over several reads.
            pieces.erase(0, TakePieces(pieces.data(), pieces.size(), text, rowsMade));
        }
    }
    TakePieces(text_.data(), text_.size(), text, rowsMade);
}

void HeldRun::TakeSpare() {
    if (budget_.spare.empty()) {
        return;
    }
    // Must come before the swap, while the spare still has its capacity; the swap leaves rows_'s
    // empty vector there to be popped.
    budget_.spareRows -= budget_.spare.back().capacity();
    rows_.swap(budget_.spare.back());
    budget_.spare.pop_back();
}

void HeldRun::Drop() {
    // Only the rows still in memory are given back to the budget, as Spill has already taken off
    // the others.
    budget_.inMemory -= rows_.size();
    rows_.clear();
    // The room is kept for the runs to come, as far as the budget goes;
    // beyond, it is given back.
    if (rows_.capacity() > 0 && budget_.spareRows + rows_.capacity() <= budget_.most) {
        budget_.spareRows += rows_.capacity();
        budget_.spare.push_back(std::move(rows_));
    }
    // Frees room that was not kept as a spare, and leaves rows_ without capacity, which is what
    // makes the next Add look for a spare.
    std::vector<TableRow>().swap(rows_);
    if (spill_ >= 0) {
        // Closing also deletes the file, as it has no name; -1 makes the next spill open a new
        // one.
        close(spill_);
        spill_ = -1;
        spilled_ = 0;
    }
    budget_.textInMemory -= text_.size();
    text_.clear();
    // A large text's room is given back: the held runs are many.
    if (text_.capacity() > (std::size_t{1} << 20)) {
        std::string().swap(text_);
    }
    if (textSpill_ >= 0) {
        close(textSpill_);
        textSpill_ = -1;
        textSpilled_ = 0;
    }
}
