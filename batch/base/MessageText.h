#pragma once
// Text from the command line shown in a message: cut in the middle when long,
// so that a message stays one readable line whatever was given.

#include <string>

constexpr std::size_t MostShownBytes = 120;

// `text` itself, or its start and end around "…" when longer than
// MostShownBytes; never cut inside a UTF-8 character.
std::string ShortenedForMessage(const std::string& text);
