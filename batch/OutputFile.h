#pragma once
// A file that appears only whole: written under a temporary name beside it
// and renamed to its own name once complete. Until then an older file of
// that name stays as it was; a file never completed leaves nothing behind.
// A name that leads through links is written at the file it leads to, so the
// links stay. What is not a regular file (/dev/null, a pipe, a terminal) is
// written into directly: renaming onto it would replace the device or pipe
// with a plain file.

#include <cstdio>
#include <memory>
#include <string>

class OutputFile {
public:
    // Makes the temporary file beside `path`. On failure returns nothing and
    // says why in `problem`.
    static std::unique_ptr<OutputFile> Open(const std::string& path, std::string& problem);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* Stream() { return stream_; }
    // Writes out what is buffered and gives the file its name; throws
    // std::runtime_error when it cannot.
    void Commit();

private:
    OutputFile(std::string path, std::string temporary, std::FILE* stream)
        : path_(std::move(path)), temporary_(std::move(temporary)), stream_(stream) {}
    static std::unique_ptr<OutputFile> OpenDirect(const std::string& path, std::string& problem);
    std::string path_;
    std::string temporary_; // empty when written directly
    std::FILE* stream_;
    bool committed_ = false;
};
