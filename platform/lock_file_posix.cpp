/*
 * Creates or opens a lock file and takes an exclusive flock on it. Open tries to create the file
 * first and falls back to the existing one, then hands the descriptor to a FileLock. TryLock works
 * on that descriptor, and the destructor closes it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/lock_file.h"
#include "platform/system_reason.h"

std::unique_ptr<FileLock> FileLock::Open(const std::string& path, unsigned mode,
                                         std::string& problem) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    // O_EXCL makes success mean that this call created the file, so the fchmod below cannot change
    // the permissions of somebody else's.
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
    if (fd >= 0) {
        // Exactly `mode`, whatever the umask.
        if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
            problem = "Nie udało się ustawić praw pliku blokady eksportu " + path + ": " +
                      SystemReason(errno);
            ::close(fd);  // empty and ours: nothing to lose
            return nullptr;
        }
        return std::unique_ptr<FileLock>(new FileLock(fd));
    }
    // Only an existing name earns the second open; any other errno stays untouched for the message
    // below.
    if (errno == EEXIST) fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        if (errno == ELOOP)
            problem = LockFileProblem(path, "jest dowiązaniem symbolicznym, a nie zwykłym plikiem");
        else
            problem = "Nie udało się otworzyć pliku blokady eksportu " + path + ": " +
                      SystemReason(errno);
        return nullptr;
    }
    // Zeroed, so a failed fstat leaves mode 0 and falls to the last, general message.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = S_ISDIR(st.st_mode)
                      ? LockFileProblem(path, "jest katalogiem, a nie zwykłym plikiem")
                      : LockFileProblem(path, "nie jest zwykłym plikiem");
        ::close(fd);  // opened only to look
        return nullptr;
    }
    return std::unique_ptr<FileLock>(new FileLock(fd));
}

FileLock::~FileLock() {
    ::close(static_cast<int>(m_handle));  // releases the lock; the file stays for the next holder
}

bool FileLock::TryLock() {
    for (;;) {
        if (::flock(static_cast<int>(m_handle), LOCK_EX | LOCK_NB) == 0) return true;
        // A signal only interrupts the call, so it is repeated; a lock held elsewhere returns
        // false at once.
        if (errno != EINTR) return false;
    }
}
