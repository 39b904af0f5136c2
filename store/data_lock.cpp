#include "store/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "store/data_file.h"

namespace {

std::string LockProblem(const std::string& path, const char* what) {
    return "Plik blokady eksportu " + path + " " + what +
           ".\nUsuń go; program utworzy go na nowo przy następnym eksporcie.";
}

// Opens the lock file for reading only: flock needs no write access, so every user of a shared
// folder can lock a file another one created. Never follows a link and never blocks in open
// (O_NONBLOCK: a FIFO in its place). A file this call creates gets the data files' mode
// exactly, whatever the umask. Returns -1 with `problem` filled when the file is unusable.
int OpenLockFile(const std::string& path, std::string& problem) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, DataFileMode());
    if (fd >= 0) {
        if (::fchmod(fd, static_cast<mode_t>(DataFileMode())) != 0) {
            problem = "Nie udało się ustawić praw pliku blokady eksportu " + path + ": " +
                      std::strerror(errno);
            ::close(fd);  // empty and ours: nothing to lose
            return -1;
        }
        return fd;
    }
    if (errno == EEXIST) fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        if (errno == ELOOP)
            problem = LockProblem(path, "jest dowiązaniem symbolicznym, a nie zwykłym plikiem");
        else
            problem = "Nie udało się otworzyć pliku blokady eksportu " + path + ": " +
                      std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = S_ISDIR(st.st_mode) ? LockProblem(path, "jest katalogiem, a nie zwykłym plikiem")
                                      : LockProblem(path, "nie jest zwykłym plikiem");
        ::close(fd);  // opened only to look
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<DataFolderLock> DataFolderLock::Acquire(int waitMs, std::string* problem) {
    std::string whatIsWrong;
    const int fd = OpenLockFile(DataFilePath(kLockFileName), whatIsWrong);
    if (problem) *problem = whatIsWrong;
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
