/*
 * Reads a regular file from front to back and holds it to the size measured at opening. Read
 * counts its bytes against that size, and AtEnd, once the count is reached, asks for one byte more
 * to notice growth.
 */
#include "net/local_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool LocalFile::Open(const std::string& path) {
    Close();
    m_size = m_read = 0;
    m_failed = false;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer, for ever.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) return false;
    struct stat st;
    int flags = ::fcntl(m_fd, F_GETFL);
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Close();
        return false;
    }
    m_size = static_cast<uint64_t>(st.st_size);
    return true;
}

void LocalFile::Close() {
    if (m_fd >= 0) ::close(m_fd);  // read-only: nothing to lose
    m_fd = -1;
}

ssize_t LocalFile::Read(char* buffer, std::size_t size) {
    if (m_failed || m_fd < 0) return -1;
    ssize_t n;
    do n = ::read(m_fd, buffer, size);
    while (n < 0 && errno == EINTR);
    // With a measured size of 10, an end after 7 bytes fails and so does an eleventh byte. The
    // test n < 0 comes first, so the cast never meets a negative. m_failed makes every later Read
    // fail until the next Open.
    if (n < 0 || (n == 0 && size > 0 && m_read != m_size) ||
        m_read + static_cast<uint64_t>(n) > m_size) {
        m_failed = true;
        return -1;
    }
    m_read += static_cast<uint64_t>(n);
    return n;
}

bool LocalFile::AtEnd() {
    char extra;
    return m_read == m_size && Read(&extra, 1) == 0;
}
