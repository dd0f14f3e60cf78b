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

// An unnamed file for spilled rows in `folder`, gone when closed.
std::FILE* OpenSpillFile(const std::string& folder) {
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = folder + "/quorrin-batch-rows.XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
            unlink(name.c_str());
        }
    }
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "w+");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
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
    if (spill_ == nullptr) {
        spillFolder_ = TemporaryFolder();
        if ((spill_ = OpenSpillFile(spillFolder_)) == nullptr) {
            throw std::runtime_error("cannot make a temporary file in " + spillFolder_ + " (" +
                                     std::strerror(errno) +
                                     "); set TMPDIR to a folder that can be written");
        }
    }
    if (std::fwrite(rows_.data(), sizeof(TableRow), rows_.size(), spill_) != rows_.size()) {
        throw std::runtime_error("cannot write a temporary file in " + spillFolder_ + " (" +
                                 std::strerror(errno) + ")");
    }
    budget_.inMemory -= rows_.size();
    rows_.clear();
}

void HeldRun::ForEach(const std::function<void(const TableRow&)>& use) {
    if (spill_ != nullptr) {
        std::rewind(spill_);
        std::vector<TableRow> block(4096);
        std::size_t got = 0;
        while ((got = std::fread(block.data(), sizeof(TableRow), block.size(), spill_)) > 0) {
            std::for_each(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got), use);
        }
        if (std::ferror(spill_)) {
            throw std::runtime_error("cannot read a temporary file in " + spillFolder_ + " (" +
                                     std::strerror(errno) + ")");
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
    if (spill_ != nullptr) {
        std::fclose(spill_);
        spill_ = nullptr;
    }
}
