#pragma once
// The generation rule written the straightforward way, cell by cell: the
// yardstick that the rule's own speed is measured against.

// Computes and commits one generation of currentSea, with the same draws,
// counts and display calls as ComputeNextGeneration and CommitGeneration.
void StraightforwardGeneration();
