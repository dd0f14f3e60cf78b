#pragma once
// The workers a sweep may run within the limit on open files. The parent
// holds a socket to each worker and may hold a spill file for each of the
// runs held back to keep the sweep's order (two per worker at most), on top
// of its outputs and standard streams.

// How many of `jobs` workers the limit allows, after raising its soft value
// as far as the hard one where that is needed; at least 1.
int WorkersWithinFileLimit(int jobs);

// The soft limit on open files now.
long OpenFileLimit();

// Raises the soft limit on open files, as far as the hard one, so that
// `files` more than the tool's own can be open at once (the shards that
// merge and chart read side by side).
void AllowOpenFiles(long files);
