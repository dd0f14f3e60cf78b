/*
 * Turns a worker's results into a stream of tagged raw-memory records and cuts that stream back
 * into records on the parent's side. The writer gathers small pieces in its buffer and writes them
 * to the socket in the order they were put, so nothing is sure to leave before a flush. The reader
 * keeps no state between calls: it hands on the complete records at the front and tells how many
 * bytes they took, and the caller offers the rest again with more bytes behind it. Both halves
 * must agree on tags, field order and sizes, so a change to one needs the same change in the
 * other.
 */
#include "batch/workers/WorkerRecords.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace {

// The reader picks its branch by this first byte alone, so the tags must stay distinct.
constexpr char RowTag = 'R';
constexpr char EndTag = 'E';
constexpr char AnimationTag = 'A';
constexpr char TextTag = 'T';
constexpr char RowsMadeTag = 'N';

// Copied to and from the stream as raw bytes, so both fields keep a fixed width.
struct TextHead {
    std::uint32_t output;
    std::uint32_t size;
};

struct RowsMadeCount {
    std::int32_t rows;
    std::int32_t generation;
};

// A run's end up to its final sea, which follows as its size in bytes and
// the bytes when the run kept it, and then its patterns' rows and their
// clusters' bins when it measured them (their counts are in the end).
constexpr std::size_t EndWithoutSea = sizeof(RunOutcome);

} // namespace

void RecordWriter::Put(const TableRow& row) {
    Put(&RowTag, 1);
    Put(&row, sizeof row);
}

// The order here is the order the reader expects. hasFinalSea, patternRows and sizeBins travel
// inside the RunOutcome part and tell it which parts follow, so they must agree with the vectors.
void RecordWriter::Put(const RunEnd& end) {
    Put(&EndTag, 1);
    Put(static_cast<const RunOutcome*>(&end), EndWithoutSea);
    if (end.hasFinalSea) {
        const std::uint64_t size = end.finalSea.size();
        Put(&size, sizeof size);
        Put(end.finalSea.data(), end.finalSea.size());
    }
    if (end.patternRows > 0) {
        // The reader works out both lengths from patternRows and sizeBins, as no size is sent.
        // Whoever clears clusterBins must therefore also set sizeBins to 0, as RunAndSend does.
        Put(end.patterns.data(), end.patterns.size() * sizeof(PatternRow));
        if (!end.clusterBins.empty()) {
            Put(end.clusterBins.data(), end.clusterBins.size() * sizeof(std::int64_t));
        }
    }
}

void RecordWriter::PutAnimation(const std::uint8_t* bytes, std::size_t size) {
    // 150000 bytes go as records of 65536, 65536 and 18928 bytes; a size of 0 sends no record.
    while (size > 0) {
        const std::uint32_t part =
            static_cast<std::uint32_t>(std::min<std::size_t>(size, MostAnimationBytes));
        Put(&AnimationTag, 1);
        Put(&part, sizeof part);
        Put(bytes, part);
        bytes += part;
        size -= part;
    }
}

void RecordWriter::PutText(std::uint32_t output, const char* bytes, std::size_t size) {
    while (size > 0) {
        // Each part repeats the output's number, so the reader can hand it on without knowing the
        // part before.
        const TextHead head{output,
                            static_cast<std::uint32_t>(std::min<std::size_t>(size, MostTextBytes))};
        Put(&TextTag, 1);
        Put(&head, sizeof head);
        Put(bytes, head.size);
        bytes += head.size;
        size -= head.size;
    }
}

void RecordWriter::PutRowsMade(std::int32_t rows, std::int32_t generation) {
    const RowsMadeCount count{rows, generation};
    Put(&RowsMadeTag, 1);
    Put(&count, sizeof count);
}

void RecordWriter::Put(const void* data, std::size_t size) {
    // With 65000 bytes buffered, 600 more would pass 65536, so the 65000 are written first and the
    // 600 start the buffer anew.
    if (used_ + size > sizeof buffer_) {
        Flush();
    }
    // The buffer has been flushed by now, so writing past it keeps the bytes in order.
    if (size > sizeof buffer_) {
        WriteAll(data, size);
        return;
    }
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
}

void RecordWriter::Flush() {
    WriteAll(buffer_, used_);
    used_ = 0;
}

void RecordWriter::WriteAll(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // A socket may accept only part of the bytes, so the loop goes on from where the last
        // write stopped.
        const ssize_t written = write(fd_, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            _exit(3);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void TakeRecords(std::string& bytes, const std::function<void(const TableRow&)>& row,
                 const std::function<void(const RunEnd&)>& end,
                 const std::function<void(const std::uint8_t*, std::size_t)>& animation,
                 const TextBytes& text, const RowsMade& rowsMade) {
    // The erase happens only after the parse returns: if a callback or a bad record throws, the
    // string is left unchanged, including records already handed on.
    bytes.erase(0, TakeRecords(bytes.data(), bytes.size(), row, end, animation, text, rowsMade));
}

std::size_t TakeRecords(const char* from, std::size_t length,
                        const std::function<void(const TableRow&)>& row,
                        const std::function<void(const RunEnd&)>& end,
                        const std::function<void(const std::uint8_t*, std::size_t)>& animation,
                        const TextBytes& text, const RowsMade& rowsMade) {
    std::size_t at = 0;
    while (at < length) {
        const char* record = from + at + 1;
        // The bytes after the tag; at is below length here, so this cannot wrap.
        const std::size_t left = length - at - 1;
        if (from[at] == RowTag) {
            TableRow taken{};
            if (left < sizeof taken) {
                break;
            }
            // A record may start at any offset, so it is copied out rather than read in place
            // through a pointer that might be misaligned.
            std::memcpy(&taken, record, sizeof taken);
            row(taken);
            at += 1 + sizeof taken;
        } else if (from[at] == EndTag) {
            if (left < EndWithoutSea) {
                break;
            }
            // Built anew at each attempt: when a later part is still missing, what was copied so
            // far is discarded and the whole end is read again from its tag.
            RunEnd taken{};
            std::memcpy(static_cast<RunOutcome*>(&taken), record, EndWithoutSea);
            std::size_t size = EndWithoutSea;
            if (taken.hasFinalSea) {
                std::uint64_t seaSize = 0;
                if (left < size + sizeof seaSize) {
                    break;
                }
                std::memcpy(&seaSize, record + size, sizeof seaSize);
                size += sizeof seaSize;
                // size is at most left here, so the subtraction cannot wrap, whereas adding a huge
                // seaSize to size could.
                if (seaSize > left - size) {
                    break;
                }
                const auto* sea = reinterpret_cast<const std::uint8_t*>(record + size);
                taken.finalSea.assign(sea, sea + seaSize);
                size += seaSize;
            }
            if (taken.patternRows > 0) {
                const auto rows = static_cast<std::size_t>(taken.patternRows);
                // Each pattern row has two sets of sizeBins counts: 3 rows with 4 bins give 24
                // values, or 192 bytes. With sizeBins 0 no bins follow.
                const std::size_t bins = rows * 2 * static_cast<std::size_t>(taken.sizeBins);
                const std::size_t patternBytes =
                    rows * sizeof(PatternRow) + bins * sizeof(std::int64_t);
                if (patternBytes > left - size) {
                    break;
                }
                taken.patterns.resize(rows);
                std::memcpy(taken.patterns.data(), record + size, rows * sizeof(PatternRow));
                size += rows * sizeof(PatternRow);
                if (bins > 0) {
                    taken.clusterBins.resize(bins);
                    std::memcpy(taken.clusterBins.data(), record + size,
                                bins * sizeof(std::int64_t));
                    size += bins * sizeof(std::int64_t);
                }
            }
            // Called only once every part has arrived, so the receiver never sees a partial end.
            end(taken);
            at += 1 + size;
        } else if (from[at] == AnimationTag) {
            std::uint32_t part = 0;
            if (left < sizeof part) {
                break;
            }
            std::memcpy(&part, record, sizeof part);
            // Checked before waiting for the bytes, so a size over the limit fails at once instead
            // of leaving the reader waiting for more.
            if (part > MostAnimationBytes || !animation) {
                throw std::runtime_error("a worker sent an animation that was not asked for");
            }
            if (left < sizeof part + part) {
                break;
            }
            animation(reinterpret_cast<const std::uint8_t*>(record) + sizeof part, part);
            at += 1 + sizeof part + part;
        } else if (from[at] == TextTag) {
            TextHead head{};
            if (left < sizeof head) {
                break;
            }
            std::memcpy(&head, record, sizeof head);
            if (head.size > MostTextBytes || !text) {
                throw std::runtime_error("a worker sent a text that was not asked for");
            }
            if (left < sizeof head + head.size) {
                break;
            }
            text(head.output, record + sizeof head, head.size);
            at += 1 + sizeof head + head.size;
        } else if (from[at] == RowsMadeTag) {
            RowsMadeCount count{};
            if (left < sizeof count) {
                break;
            }
            std::memcpy(&count, record, sizeof count);
            // Unlike an animation or a text, a count without a receiver is skipped and not an
            // error.
            if (rowsMade) {
                rowsMade(count.rows, count.generation);
            }
            at += 1 + sizeof count;
        } else {
            throw std::runtime_error("a worker sent something that is not a record");
        }
    }
    // Either length or the offset of the tag of the first incomplete record, which the caller must
    // keep.
    return at;
}
