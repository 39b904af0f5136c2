// The data folder's lock: one export (or one save of the settings) at a time among all the
// copies of the program that share a data folder. It is held on "ovre.lock" in the data folder
// (platform/lock_file.h), so the system releases it when its holder dies, however it dies.
#pragma once

#include <memory>
#include <string>

class FileLock;

// How long a run waits for the lock before it says another copy is exporting: long enough for
// a look (DataFolderBusy) or a save of the settings to let go, never the length of an export.
inline constexpr int kRunLockWaitMs = 250;

// Another copy holds the lock now (an export). It takes the lock for a moment when it is free,
// which a run waiting kRunLockWaitMs never notices. False also when the lock file is unusable.
bool DataFolderBusy();

class DataFolderLock {
  public:
    // The lock, or null when another holder keeps it for longer than `waitMs` milliseconds
    // (0: do not wait), or when the lock file cannot be used: then `*problem` (when given) says
    // what is wrong with it (a link, a folder, no access), naming its path; it is empty when
    // only another holder stands in the way. The lock file is opened read-only, so any user who
    // may read it can lock it; one created here gets DataFileMode() whatever the umask.
    static std::unique_ptr<DataFolderLock> Acquire(int waitMs = 0, std::string* problem = nullptr);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

  private:
    explicit DataFolderLock(std::unique_ptr<FileLock> file);
    std::unique_ptr<FileLock> m_file;
};
