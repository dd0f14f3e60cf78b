#include "StreamPosition.h"

#include "sea/RandomSourceInternal.h"

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

std::uint64_t DrawsSinceSeed(std::uint32_t seed, std::uint64_t limit) {
    // Sixteen numbers in a row: a chance match of 31-bit numbers is out of
    // the question. Looking ahead draws nothing.
    constexpr int Window = 16;
    const std::int32_t* coming = RandomPeek(Window);
    std::mt19937 reference(seed);
    std::vector<std::int32_t> stream(limit + Window);
    for (std::int32_t& number : stream) {
        number = static_cast<std::int32_t>(reference() >> 1);
    }
    const auto found = std::search(stream.begin(), stream.end(), coming, coming + Window);
    if (found == stream.end()) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(found - stream.begin());
}
