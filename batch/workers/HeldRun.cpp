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
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = folder + "/quorrin-batch-rows.XXXXXX";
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

} // namespace

void HeldRun::Add(const TableRow& row) {
    if (rows_.capacity() == 0) {
        TakeSpare();
    }
    rows_.push_back(row);
    ++budget_.inMemory;
    if (budget_.inMemory >= budget_.most) {
        Spill();
    }
}

void HeldRun::Spill() {
    if (spill_ < 0) {
        spillFolder_ = TemporaryFolder();
        if ((spill_ = OpenSpillFile(spillFolder_)) < 0) {
            throw std::runtime_error("cannot make a temporary file for the rows held back in " +
                                     Where(spillFolder_) + " (" + std::strerror(errno) +
                                     "); set TMPDIR to a folder that can be written");
        }
    }
    const char* bytes = reinterpret_cast<const char*>(rows_.data());
    std::size_t left = rows_.size() * sizeof(TableRow);
    while (left > 0) {
        const ssize_t written = write(spill_, bytes, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw std::runtime_error("cannot write the rows held back to a temporary file in " +
                                     Where(spillFolder_) + " (" +
                                     std::strerror(written < 0 ? errno : ENOSPC) +
                                     "); set TMPDIR to a folder with room for them");
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    spilled_ += rows_.size();
    budget_.inMemory -= rows_.size();
    rows_.clear();
}

void HeldRun::ForEach(const std::function<void(const TableRow&)>& use) {
    if (spill_ >= 0) {
        std::vector<TableRow> block(4096);
        const auto fail = [this](const std::string& reason) {
            throw std::runtime_error("cannot read back the rows held back in " +
                                     Where(spillFolder_) + " (" + reason + ")");
        };
        for (std::size_t done = 0; done < spilled_;) {
            const std::size_t rows = std::min(block.size(), spilled_ - done);
            std::size_t got = 0; // bytes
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
    std::for_each(rows_.begin(), rows_.end(), use);
}

void HeldRun::TakeSpare() {
    if (budget_.spare.empty()) {
        return;
    }
    budget_.spareRows -= budget_.spare.back().capacity();
    rows_.swap(budget_.spare.back());
    budget_.spare.pop_back();
}

void HeldRun::Drop() {
    budget_.inMemory -= rows_.size();
    rows_.clear();
    // The room is kept for the runs to come, as far as the budget goes;
    // beyond, it is given back.
    if (rows_.capacity() > 0 && budget_.spareRows + rows_.capacity() <= budget_.most) {
        budget_.spareRows += rows_.capacity();
        budget_.spare.push_back(std::move(rows_));
    }
    std::vector<TableRow>().swap(rows_);
    if (spill_ >= 0) {
        close(spill_);
        spill_ = -1;
        spilled_ = 0;
    }
}
