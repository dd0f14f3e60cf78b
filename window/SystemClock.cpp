// The window seeds Random Fish from the system clock.
#include "sea/Clock.h"

#include <ctime>

std::int64_t ClockSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}
