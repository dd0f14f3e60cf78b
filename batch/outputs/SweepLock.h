#pragma once
// One copy at a time writes a file: a scheduler may start a task again while
// the copy it thought lost still runs, and two copies writing one sweep's
// files would write into each other. Every regular file a sweep or a merge
// writes is held under a lock for as long as it is written: an
// open-file-description lock (fcntl F_OFD_SETLK, a write lock on the whole
// file) on a lock file beside it, ".NAME.lock" (where NAME is the file's name,
// links resolved), which holds the host and process of the copy that holds
// it. The kernel gives the lock up when the copy ends however it ends, a
// SIGKILL or a crash included, so a copy that died leaves no lock behind; a
// copy that ends removes the lock file itself, while it still holds it. On
// NFS (v4, or v3 with its lock manager) and Lustre mounted with locks, the
// lock is the file server's, so that copies on different machines see each
// other. Streams, pipes and devices are not locked.

#include "batch/base/StandardDescriptors.h"

#include <string>
#include <vector>

class SweepLock {
public:
    SweepLock() = default;
    ~SweepLock() { Release(); }
    SweepLock(const SweepLock&) = delete;
    SweepLock& operator=(const SweepLock&) = delete;

    // Takes the lock of the output `given` (a name as the command line gave
    // it) when it leads to a regular file, new or existing; nothing to take
    // for an empty name, a stream, a pipe, a device, or a name that cannot be
    // written (which the opening of the output refuses). When another copy
    // holds it, or it cannot be taken, returns false and says why in
    // `problem` ("being written by another quorrin-batch (host h, process
    // 42)"); every file is then as it was, no lock file made.
    bool Take(const std::string& given, const ClosedAtStart& closed, std::string& problem);
    // Whether the last Take that failed did so because another copy holds
    // the lock, rather than because its lock file could not be made.
    bool HeldElsewhere() const { return heldElsewhere_; }

    // Gives every lock taken up, removing the lock files.
    void Release();

    // The path of the lock file of the regular file `name` in `folder`.
    static std::string LockPathOf(const std::string& folder, const std::string& name);

private:
    struct Held {
        int fd;
        std::string path;
    };
    std::vector<Held> held_;
    bool heldElsewhere_ = false;
};
