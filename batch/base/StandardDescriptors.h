#pragma once
// Descriptors 0, 1 and 2 as the tool was started with them. One that was
// closed would be taken by the next file or socket the tool opens, and what
// is meant for stdout would go there: each closed one is opened on /dev/null
// at start, and remembered as closed.

#include <array>

// Which of the descriptors 0, 1 and 2 were closed when the tool started.
using ClosedAtStart = std::array<bool, 3>;

// Opens /dev/null on each of 0, 1 and 2 that is closed; says which were.
ClosedAtStart OpenClosedStandardDescriptors();
