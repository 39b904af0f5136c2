// A local file opened for sending. One rule for every upload: only a regular file is sent,
// and it must give exactly the bytes it held when it was opened. A file that shrinks, grows or
// cannot be read meanwhile is being rewritten, and a mix of its old and new bytes must never
// reach the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/regular_file.h"

class LocalFile {
  public:
    // Opens `path` for reading. False when it cannot be opened or is no regular file (a FIFO,
    // socket or device, directly or through a link): such a file is never read, and opening a
    // FIFO never waits for a writer.
    bool Open(const std::string& path);
    // Read-only: closing loses nothing.
    void Close() { m_file.Close(); }

    bool IsOpen() const { return m_file.IsOpen(); }
    // The size when the file was opened.
    uint64_t Size() const { return m_file.Size(); }
    // The bytes read so far.
    uint64_t Done() const { return m_read; }
    // A read broke the rule.
    bool Failed() const { return m_failed; }

    // Reads up to `size` bytes into `buffer`. Returns how many, 0 at the end (the file gave
    // exactly Size() bytes), -1 when the file broke the rule (a read error, or the file ended
    // before Size() bytes or went on past them); after -1 every read gives -1.
    int64_t Read(char* buffer, std::size_t size);

  private:
    RegularFile m_file;
    uint64_t m_read = 0;
    bool m_failed = false;
};
