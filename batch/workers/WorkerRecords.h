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
    // Sends what is buffered.
    void Flush();

private:
    void Put(const void* data, std::size_t size);
    void WriteAll(const void* data, std::size_t size);
    int fd_;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

// Takes the whole records at the start of `bytes` off it, handing each on;
// a record not yet whole stays. The bytes of an animation go to `animation`,
// which is empty when none was asked for. Throws std::runtime_error on bytes
// that are not a record, or on an animation that was not asked for.
void TakeRecords(std::string& bytes, const std::function<void(const TableRow&)>& row,
                 const std::function<void(const RunEnd&)>& end,
                 const std::function<void(const std::uint8_t*, std::size_t)>& animation = {});

// An animation's bytes go in records of at most this many: an animation is
// made of a sweep of one run and goes into its file as it comes.
constexpr std::uint32_t MostAnimationBytes = 1 << 16;
