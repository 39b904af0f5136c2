/*
 * Counts the bytes read against the size taken at opening; a mismatch sets a failure that lasts
 * until the next Open.
 */
#include "export/local_file.h"

bool LocalFile::Open(const std::string& path) {
    m_read = 0;
    m_failed = false;
    return m_file.Open(path);
}

int64_t LocalFile::Read(char* buffer, std::size_t size) {
    if (m_failed || !m_file.IsOpen()) return -1;
    const int64_t n = m_file.Read(buffer, size);
    // With Size() 100, an end after 90 bytes fails, and so does a read that brings the total to
    // 101.
    if (n < 0 || (n == 0 && size > 0 && m_read != Size()) ||
        m_read + static_cast<uint64_t>(n) > Size()) {
        m_failed = true;
        return -1;
    }
    m_read += static_cast<uint64_t>(n);
    return n;
}
