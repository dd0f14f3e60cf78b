#pragma once
// A run that is under way or finished but cannot be handed on yet, because
// an earlier run of the sweep has not finished.

#include "batch/run/RunSink.h"
#include "batch/run/Sweep.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The held runs together keep up to HeldRowsInMemory rows in memory, however
// many workers there are; beyond, the run that grows sends its rows to an
// unnamed temporary file (in TMPDIR, else /tmp), so that long runs with a row
// every generation do not fill the memory. Every write into it is checked as
// it is made (there is no buffer to flush), and its rows are read back to
// the last: a run never comes back with fewer rows than it was given. The
// texts of rows that the workers make go likewise.
constexpr std::size_t HeldRowsInMemory = std::size_t{1} << 18;

// The rows all held runs keep in memory, and the memory of rows handed on,
// kept for the runs to come (up to `most` rows of it), so that a sweep's
// held rows go into memory it already has rather than into fresh pages for
// every run.
struct HeldRowBudget {
    std::size_t inMemory = 0;
    std::size_t most = HeldRowsInMemory;
    std::vector<std::vector<TableRow>> spare; // empty, with their room
    std::size_t spareRows = 0;                // the room of those, in rows
    // The bytes of text all held runs keep in memory, and the most they
    // keep: about the lines of HeldRowsInMemory rows, of 16 bytes or more
    // each.
    std::size_t textInMemory = 0;
    std::size_t mostText = HeldRowsInMemory * 16;
};

class HeldRun {
public:
    RunSpec spec{};
    std::optional<RunEnd> end; // once the run has finished

    explicit HeldRun(HeldRowBudget& budget) : budget_(budget) {}
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;
    ~HeldRun() { Drop(); }

    // Keeps a row; throws std::runtime_error, naming TMPDIR, the folder and
    // the reason, when the temporary file cannot be made or written.
    void Add(const TableRow& row);
    // Every row kept, in order; throws std::runtime_error, naming TMPDIR, the
    // folder and the reason, when the temporary file cannot be read back
    // whole.
    void ForEach(const std::function<void(const TableRow&)>& use);
    // Keeps the next bytes of the text of output `output` that a worker made
    // (Workers.h); the texts of all outputs go together, in order.
    void AddText(std::uint32_t output, const char* bytes, std::size_t size);
    // Keeps, among the texts, that the worker made `rows` more rows.
    void AddRowsMade(std::int32_t rows);
    // Every text kept and every count of rows, in the order they came;
    // throws as ForEach does.
    void ForEachText(const std::function<void(std::uint32_t, const char*, std::size_t)>& text,
                     const std::function<void(std::int32_t)>& rowsMade);
    // Forgets every row and text, giving their memory back for other runs.
    void Drop();

private:
    void Spill();
    void SpillText();
    void AddPiece(std::uint32_t output, std::uint32_t size, const char* bytes);
    // Hands on the whole pieces at the start of `pieces`; returns the bytes
    // they took.
    static std::size_t
    TakePieces(const char* pieces, std::size_t size,
               const std::function<void(std::uint32_t, const char*, std::size_t)>& text,
               const std::function<void(std::int32_t)>& rowsMade);
    // Takes room for rows from the budget's spare memory, if it has some.
    void TakeSpare();

    HeldRowBudget& budget_;
    std::vector<TableRow> rows_;
    int spill_ = -1;          // the temporary file, once rows went there
    std::size_t spilled_ = 0; // the rows it holds, before those in rows_
    std::string spillFolder_;
    // The texts, each piece its output (NoText for a count of rows), its
    // size (the rows for a count) and its bytes; those beyond the budget
    // in a temporary file of their own.
    std::string text_;
    int textSpill_ = -1;
    std::size_t textSpilled_ = 0; // bytes
};
