#pragma once
// An output being written, as its OutputTarget says:
// - a regular file appears only whole: it is written as an unnamed file in
//   its folder where the file system makes one (else under a temporary name
//   beside it), with the mode and, where allowed, the owner of the file it
//   replaces; once complete it is flushed to the disk, linked in under a
//   temporary name and renamed to its own name, and the folder is flushed
//   after. Until then an older file of that name stays as it was; a file
//   never completed leaves nothing behind, even when the process is killed
//   (but for the moment between the link and the rename);
// - a stream, a pipe or a device is written into as it is: a pipe that no
//   one reads is refused rather than waited for.
// Every write is checked: Check() tells, as the runs are handed on, whether
// one failed, naming the output and the reason.
// A regular file that grows as the runs finish can be put in place before it
// is complete (PutInPlace), after which it is written under its own name and
// made durable now and then (Sync): what it held at the last Sync survives a
// crash. A sweep taken up again continues such a file from a length it held
// (Continue).

#include "batch/outputs/OutputTarget.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/types.h>

// A failed write or commit of an output: its message names the output and
// the reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OutputFile {
public:
    // Opens what `target` leads to; for a regular file, makes the temporary
    // file beside it. On failure returns nothing and says why in `problem`.
    static std::unique_ptr<OutputFile> Open(const OutputTarget& target, std::string& problem);
    // Opens the regular file of `target` as it is, cut to its first `length`
    // bytes, to be written on after them: already in place. On failure
    // returns nothing and says why in `problem`; the file is untouched then.
    static std::unique_ptr<OutputFile> Continue(const OutputTarget& target, std::int64_t length,
                                                std::string& problem);
    ~OutputFile(); // a file not committed: what is buffered is dropped, the temporary removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* Stream() { return stream_; }
    // Throws OutputError when a write so far failed.
    void Check() const;
    // Writes `bytes`; throws OutputError when it cannot.
    void Write(const std::string& bytes);
    // The temporary file's path while a regular file is unfinished; empty
    // for the others.
    std::string UnfinishedPath() const;
    // Whether it is a regular file (which gets a record beside it), and
    // whether it already has its own name.
    bool Regular() const { return regular_; }
    bool InPlace() const { return regular_ && temporary_.empty() && unnamedPattern_.empty(); }
    // The name it was given on the command line.
    const std::string& Given() const { return given_; }
    // The bytes written into it so far, those still buffered included.
    std::int64_t Position() const;
    // Writes out what is buffered and, for a regular file, flushes it to the
    // disk; returns the bytes the file holds. Throws OutputError when it
    // cannot.
    std::int64_t Sync();
    // Writes out what is buffered and cuts a regular file back to its first
    // `length` bytes, to be written on after them. Throws OutputError when it
    // cannot.
    void CutTo(std::int64_t length);
    // Gives a regular file, made durable by Sync, its own name before it is
    // complete, and flushes the folder. Throws OutputError when it cannot.
    void PutInPlace();
    // Writes out what is buffered and closes; a regular file is made durable
    // and given its name. Throws OutputError when it cannot: when only the
    // renaming failed, the complete file stays under its temporary name and
    // the message says where.
    void Commit();

private:
    OutputFile(const OutputTarget& target, int fd, int folderFd, std::string temporary);
    static ssize_t WriteOut(void* cookie, const char* data, std::size_t size);
    [[noreturn]] void Fail(const std::string& what, int error) const;
    void Discard();
    // Gives an unnamed file a temporary name in its folder; returns 0, or
    // the errno of the failure.
    int LinkUnnamed();

    std::string given_;     // for messages
    int fd_;                // what is written into
    int folderFd_;          // a regular file's folder; -1 for the others
    std::string folder_;    // a regular file's folder
    std::string name_;      // its name there
    std::string temporary_; // its temporary name there; empty for the others
    // For a regular file still unnamed: the pattern of the temporary name it
    // will be linked in under ("t.csv.XXXXXX"); empty once it has a name.
    std::string unnamedPattern_;
    std::FILE* stream_ = nullptr;
    int writeError_ = 0; // the first failed write's errno
    bool closed_ = false;
    bool regular_ = false;
    bool keepTemporary_ = false; // it could not be put in place: it holds the work
    std::int64_t written_ = 0;   // bytes the file holds but for what is buffered
};
