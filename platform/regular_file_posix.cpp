/*
 * Opens, reads, measures and appends to local files, accepting regular ones only. The type is
 * checked with fstat on the open descriptor, so the answer concerns the very file that is then
 * used, even if the name is replaced meanwhile. RegularFileSize and RegularFileProblem both go
 * through RegularFile::Open and so share its rule.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_reader.h"
#include "platform/regular_file.h"

bool RegularFile::Open(const std::string& path) {
    Close();
    m_size = 0;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer, for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // Stored before the checks, so that Close releases the descriptor when one of them fails.
    m_handle = fd;
    struct stat st;
    // The flags are fetched to drop O_NONBLOCK alone: it was needed for the opening, and later
    // reads go in the ordinary blocking mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Close();
        return false;
    }
    m_size = static_cast<uint64_t>(st.st_size);
    return true;
}

void RegularFile::Close() {
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));  // read-only: nothing to lose
    m_handle = -1;
}

bool RegularFile::IsOpen() const { return m_handle >= 0; }

int64_t RegularFile::Read(char* buffer, std::size_t size) {
    if (m_handle < 0) return -1;
    ssize_t n;
    // Retried when a signal interrupts it. A short count is passed on as it is, so callers must
    // not take it for the end; 0 is the end.
    do n = ::read(static_cast<int>(m_handle), buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

bool RegularFile::Seek(uint64_t offset) {
    return m_handle >= 0 &&
           ::lseek(static_cast<int>(m_handle), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

FileKind KindOf(const std::string& path) {
    struct stat st;
    // lstat describes a link itself, which ends as kOther. So does a name that cannot be examined,
    // for instance for lack of access: it is not reported as missing.
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? FileKind::kMissing : FileKind::kOther;
    if (S_ISREG(st.st_mode)) return FileKind::kRegular;
    if (S_ISDIR(st.st_mode)) return FileKind::kFolder;
    return FileKind::kOther;
}

std::optional<uint64_t> RegularFileSize(const std::string& path) {
    RegularFile file;
    if (!file.Open(path)) return std::nullopt;
    return file.Size();
}

bool AppendToRegularFile(const std::string& path, std::string_view bytes, unsigned mode) {
    // Non-blocking: a FIFO in the file's place would otherwise hold the writer for ever.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
               static_cast<mode_t>(mode));
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        ssize_t n;
        do n = ::write(fd, bytes.data(), bytes.size());
        while (n < 0 && errno == EINTR);
        // A short write counts as failure and is not continued, because a second write could land
        // after another writer's piece.
        ok = n == static_cast<ssize_t>(bytes.size());
    }
    // close stands first so that it runs even when ok is already false.
    return (::close(fd) == 0) && ok;
}

std::string RegularFileProblem(const std::string& path) {
    RegularFile file;
    if (file.Open(path)) return {};
    struct stat st;
    // Asked afresh, since the Close inside a failed Open may have changed errno. stat follows
    // links, as Open does.
    if (::stat(path.c_str(), &st) != 0) return SystemReason(errno);
    if (S_ISDIR(st.st_mode)) return "to katalog, a nie plik";
    if (!S_ISREG(st.st_mode)) return "to nie jest zwykły plik";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Saved before close, which may overwrite errno.
    const int cause = errno;
    if (fd >= 0) ::close(fd);  // opened only to learn why the first open failed
    return SystemReason(cause);
}
