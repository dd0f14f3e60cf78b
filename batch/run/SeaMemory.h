#pragma once
// What a run's sea takes of the memory, and what the machine allows a
// process: so that a sea too large for it is refused before any run starts,
// rather than failing a worker half-way.

#include "batch/run/Experiment.h"
#include "batch/run/RunSetting.h"
#include "batch/run/Sweep.h"

#include <cstdint>
#include <string>

// The bytes one run of `setting` holds at its largest: the sea's planes,
// and, by cell, its final sea (in the worker, on the way and in the parent)
// and the frames of an animation, as `limits` asks, with what its encoder
// holds: a GIF its frame's bytes as they are made, a WebP (lossless) the
// pictures its encoder keeps and works in, measured at up to 31 bytes a
// pixel; and, where the outcomes are asked for, the run's counts and their
// periodogram.
std::uint64_t RunBytes(const RunSetting& setting, const RunLimits& limits);

// The memory a process may have: the machine's memory, or less where a
// limit on the address space or the data segment is set.
std::uint64_t MemoryAllowed();

// The bytes the largest run of `sweep` holds.
std::uint64_t LargestRunBytes(const Sweep& sweep, const RunLimits& limits);

// Nothing when the largest run of `sweep` fits in MemoryAllowed(); else
// what is wrong, for a line naming --size and its largest sea.
std::string SeaTooLarge(const Sweep& sweep, const RunLimits& limits);

// The bytes that drawing a picture of `width` x `height` pixels holds (the
// picture of a final sea, a chart as PNG): the image, 4 bytes a pixel, and
// its file as it is made.
std::uint64_t PictureBytes(std::uint64_t width, std::uint64_t height);

// Nothing when such a picture fits in MemoryAllowed(); else what is wrong,
// for a line: `named` ("--picture p.png"), what it needs and allows, and
// `smaller`, how to ask for less ("give a smaller --size").
std::string PictureTooLarge(const std::string& named, std::uint64_t width, std::uint64_t height,
                            const std::string& smaller);
