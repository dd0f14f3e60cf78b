/*
 * Buffers a run's rows in memory and moves each full block to a temporary file, so the file holds
 * the older rows and memory the newest. ForEach reads them back in that order, adding the chance
 * and seed from spec, which must be set by then; Drop gives up both stores.
 */
#include "batch/HeldRun.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

void HeldRun::Add(const RowRecord& row) {
    rows_.push_back(row);
    if (rows_.size() < HeldRowsInMemory) {
        return;
    }
    if (spill_ == nullptr && (spill_ = std::tmpfile()) == nullptr) {
        throw std::runtime_error(std::string("cannot make a temporary file: ") +
                                 std::strerror(errno));
    }
    if (std::fwrite(rows_.data(), sizeof(RowRecord), rows_.size(), spill_) != rows_.size()) {
        throw std::runtime_error("cannot write a temporary file");
    }
    rows_.clear();
}

void HeldRun::ForEach(const std::function<void(const TableRow&)>& use) {
    const auto hand = [&](const RowRecord& row) {
        use({spec.chance, spec.seed, row.generation, row.sharks, row.minnows, row.changed});
    };
    if (spill_ != nullptr) {
        // Goes back to the first row; C also demands a reposition between writing a stream and
        // reading it.
        std::rewind(spill_);
        std::vector<RowRecord> block(4096);
        std::size_t got = 0;
        while ((got = std::fread(block.data(), sizeof(RowRecord), block.size(), spill_)) > 0) {
            std::for_each(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got), hand);
        }
        if (std::ferror(spill_)) {
            throw std::runtime_error("cannot read a temporary file");
        }
    }
    std::for_each(rows_.begin(), rows_.end(), hand);
}

void HeldRun::Drop() {
    rows_.clear();
    if (spill_ != nullptr) {
        // Closing also deletes a file made by tmpfile.
        std::fclose(spill_);
        spill_ = nullptr;
    }
}
