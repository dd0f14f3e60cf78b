#pragma once
// A sea in the run-length pattern format of cellular-automaton explorers:
// any lines starting with '#', a header "x = W, y = H, rule = R" (the rule
// may be left out), then the rows from the top as runs of a state, each an
// optional count and the state's letter, '$' ending a row (a count before it
// ending as many) and '!' ending the pattern. The states are 0 water ('.'),
// 1 a shark ('A') and 2 a minnow ('B'); the letters of a two-state pattern,
// 'b' and 'o', are water and a shark. A row's water after its last fish and
// the rows of water after the last fish may be left out; runs go on across
// line ends, and spaces between runs are ignored, as is whatever follows '!'.

#include "batch/run/SeaText.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// The letter of each CellKind in the run-length form.
constexpr char CellStates[3] = {'.', 'A', 'B'};

// The name of the rule that an explorer runs this sea's rule under at
// chance 10: "Quorrin-3-3" for minnows-to-live 3 and sharks-to-eat 3.
std::string ExplorerRuleName(SeaRule rule);

// Reads the pattern's header and runs from `next`, which is at the header's
// first character on line `line`, into a sea of `shape` as ParseSeaText
// does, and moves `next` past its '!'. A side of 0 in `shape` is set from the
// header; a side given must be the header's; `tooLarge`, when given, is
// asked about the header's size before the sea is made.
std::optional<std::vector<std::uint8_t>> ParseRunLength(std::istreambuf_iterator<char>& next,
                                                        long line, std::string& problem,
                                                        SeaShape& shape,
                                                        const SeaSizeCheck& tooLarge = {});

// Writes the sea kinds[x * height + y] as a run-length pattern under `rule`
// (none when empty): its header, then its runs in lines of at most 70
// characters, ending in '!' and a line end.
void WriteRunLength(std::FILE* out, const std::uint8_t* kinds, std::int32_t width,
                    std::int32_t height, const std::string& rule);
