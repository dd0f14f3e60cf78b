/*
 * Formats table lines as text and writes them to the caller's stream. The constructor may write
 * the header, and after that each row is built whole in a local buffer and written with one call.
 */
#include "batch/CsvWriter.h"

#include "batch/FileHeaders.h"
#include "batch/SweptColumns.h"

#include <charconv>

namespace {

// A number and the comma or line end after it.
char* Put(char* at, std::int64_t value, char after) {
    at = std::to_chars(at, at + 24, value).ptr;
    *at++ = after;
    return at;
}

} // namespace

CsvWriter::CsvWriter(std::FILE* out, bool header, bool rowsAsMade, SweptSettings swept)
    : out_(out), rowsAsMade_(rowsAsMade), swept_(swept) {
    if (!header) {
        return;
    }
    const std::string line = HeaderWith(swept_, TableHeader);
    std::fwrite(line.data(), 1, line.size(), out_);
}

void CsvWriter::Row(const TableRow& row) {
    // Room for six numbers: a 64-bit one takes at most 20 characters with its sign, so 24 also
    // holds the separator.
    char line[MostSweptValueChars + 6 * 24];
    char* at = PutSweptValues(line, swept_, row.setting);
    at = Put(at, row.chance, ',');
    if (row.seed >= 0) {
        at = Put(at, row.seed, ',');
    } else {
        *at++ = ',';
    }
    at = Put(at, row.generation, ',');
    at = Put(at, row.sharks, ',');
    at = Put(at, row.minnows, ',');
    at = Put(at, row.changed, '\n');
    std::fwrite(line, 1, static_cast<std::size_t>(at - line), out_);
}

void CsvWriter::RunFinished(const RunEnd&) {
    std::fflush(out_);
}
