#pragma once
// The files the tool reads (a sweep's saved files and their records, for
// --resume, merge and chart) opened without waiting on what is not a file:
// opening a FIFO that no one writes, or some devices (a terminal, a serial
// line), blocks until someone comes, so each is opened without blocking,
// looked at, and refused unless it is a regular file.

#include <string>
#include <sys/stat.h>

// Opens `path` to be read when it is a regular file: the descriptor
// (blocking, closed on exec), with the file's status in `status`. Otherwise
// returns -1 and says why in `problem`: "cannot be read (reason)", with
// errno the reason, when it cannot be opened; "a folder, not a file", "a
// pipe, not a file", "a device, not a file" or "not a regular file", with
// errno 0, when it is not a regular file.
int OpenRegularInput(const std::string& path, struct stat& status, std::string& problem);
