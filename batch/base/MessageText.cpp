/*
 * Keeps two thirds of the allowance from the start and one third from the end: of 200 bytes, the
 * first 80 and the last 40.
 */
#include "batch/base/MessageText.h"

namespace {

bool ContinuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::string ShortenedForMessage(const std::string& text) {
    if (text.size() <= MostShownBytes) {
        return text;
    }
    std::size_t head = MostShownBytes * 2 / 3;
    // Both cuts move outwards, dropping a split character whole.
    while (head > 0 && ContinuesCharacter(text[head])) {
        --head;
    }
    std::size_t tail = text.size() - (MostShownBytes - MostShownBytes * 2 / 3);
    while (tail < text.size() && ContinuesCharacter(text[tail])) {
        ++tail;
    }
    return text.substr(0, head) + "\u2026" + text.substr(tail);
}
