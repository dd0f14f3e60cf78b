#include "batch/formats/CsvWriter.h"

#include "batch/base/ChanceText.h"
#include "batch/formats/FileHeaders.h"
#include "batch/run/SweptColumns.h"

#include <charconv>

namespace {

// A number and the comma or line end after it.
char* Put(char* at, std::int64_t value, char after) {
    at = std::to_chars(at, at + 24, value).ptr;
    *at++ = after;
    return at;
}

// The room a line needs: the swept settings, then six numbers, each given
// the 24 characters Put gives it, and a comma or the line end after each.
constexpr std::size_t LongestLine = static_cast<std::size_t>(MostSweptValueChars) + 6 * 25;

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
    if (used_ + LongestLine > lines_.size()) {
        PutLines();
    }
    char* const line = lines_.data() + used_;
    char* at = PutSweptValues(line, swept_, row.setting);
    at = PutChance(at, row.chance);
    *at++ = ',';
    if (row.seed >= 0) {
        at = Put(at, row.seed, ',');
    } else {
        *at++ = ',';
    }
    at = Put(at, row.generation, ',');
    at = Put(at, row.sharks, ',');
    at = Put(at, row.minnows, ',');
    at = Put(at, row.changed, '\n');
    used_ += static_cast<std::size_t>(at - line);
}

void CsvWriter::PutLines() {
    std::fwrite(lines_.data(), 1, used_, out_);
    used_ = 0;
}

void CsvWriter::RunFinished(const RunEnd&) {
    PutLines();
    std::fflush(out_);
}
