// An exclusive lock held on a file, which the system lets go however its holder ends (a crash,
// a kill). POSIX: flock on the file opened read-only, so every user of a shared folder can lock
// a file another one created. Windows: LockFileEx on its first byte.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class FileLock {
  public:
    // Opens `path`, creating it empty with permission bits `mode` when missing; never follows a
    // link or waits in the open (a FIFO in its place). Null, with `problem` saying what is wrong
    // with the file and naming it, when it cannot be used.
    static std::unique_ptr<FileLock> Open(const std::string& path, unsigned mode,
                                          std::string& problem);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock without waiting: false when another holder keeps it.
    bool TryLock();

  private:
    explicit FileLock(intptr_t handle) : m_handle(handle) {}
    intptr_t m_handle;
};

// The message about a lock file that is unusable as it stands: what it is, and what to do.
inline std::string LockFileProblem(const std::string& path, const char* what) {
    return "Plik blokady eksportu " + path + " " + what +
           ".\nUsuń go; program utworzy go na nowo przy następnym eksporcie.";
}
