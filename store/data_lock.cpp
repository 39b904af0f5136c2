#include "store/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "store/data_file.h"

std::unique_ptr<DataFolderLock> DataFolderLock::Acquire(int waitMs) {
    // O_NOFOLLOW: a link planted in place of the lock file must not make us open another file.
    int fd = ::open(DataFilePath(kLockFileName).c_str(),
                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, DataFileMode());
    if (fd < 0) return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    return nullptr;
}

DataFolderLock::~DataFolderLock() {
    ::close(m_fd);  // releases the lock; the file stays for the next holder
}
