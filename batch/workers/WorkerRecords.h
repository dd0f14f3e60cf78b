#pragma once
// What a worker and the parent send each other over their socket. The parent
// sends the index of a run (an int64) in the sweep's shard; the worker sends
// back the run's records as they lie in memory, each after a tag byte: both
// ends are the same program. A table row goes whole; a run's end goes
// without its final sea, which follows (its size, then its bytes) when the
// run kept one, and its patterns after that when it measured them; an
// animation's bytes go as they are made, a size and then the bytes.

#include "batch/run/RunSink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Buffered writes of records to the worker's socket; a worker whose parent
// is gone just ends.
class RecordWriter {
public:
    explicit RecordWriter(int fd) : fd_(fd) {}
    void Put(const TableRow& row);
    void Put(const RunEnd& end);
    // The next bytes of the animation of the run under way, in records of
    // at most MostAnimationBytes each.
    void PutAnimation(const std::uint8_t* bytes, std::size_t size);
    // The next bytes of the text of output `output` of the run under way,
    // in records of at most MostTextBytes each.
    void PutText(std::uint32_t output, const char* bytes, std::size_t size);
    // That the run under way made `rows` more rows, the last of generation
    // `generation`, which were not sent.
    void PutRowsMade(std::int32_t rows, std::int32_t generation);
    // Sends what is buffered.
    void Flush();

private:
    void Put(const void* data, std::size_t size);
    void WriteAll(const void* data, std::size_t size);
    int fd_;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

// Where the records of a worker's texts go: an output's number and bytes.
using TextBytes = std::function<void(std::uint32_t, const char*, std::size_t)>;
// Where a count of rows made goes: the rows and the last one's generation.
using RowsMade = std::function<void(std::int32_t, std::int32_t)>;

// Takes the whole records at the start of `bytes` off it, handing each on;
// a record not yet whole stays. The bytes of an animation go to `animation`,
// which is empty when none was asked for, and so do the texts to `text` and
// the counts of rows to `rowsMade`. Throws std::runtime_error on bytes that
// are not a record, or on an animation or a text that was not asked for.
void TakeRecords(std::string& bytes, const std::function<void(const TableRow&)>& row,
                 const std::function<void(const RunEnd&)>& end,
                 const std::function<void(const std::uint8_t*, std::size_t)>& animation = {},
                 const TextBytes& text = {}, const RowsMade& rowsMade = {});
// The same on the `size` bytes at `bytes`, which stay as they are: returns
// the bytes of the whole records taken.
std::size_t TakeRecords(const char* bytes, std::size_t size,
                        const std::function<void(const TableRow&)>& row,
                        const std::function<void(const RunEnd&)>& end,
                        const std::function<void(const std::uint8_t*, std::size_t)>& animation,
                        const TextBytes& text, const RowsMade& rowsMade);

// An animation's bytes go in records of at most this many: an animation is
// made of a sweep of one run and goes into its file as it comes.
constexpr std::uint32_t MostAnimationBytes = 1 << 16;
// A text's bytes go in records of at most this many.
constexpr std::uint32_t MostTextBytes = 1 << 16;
