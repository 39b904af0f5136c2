// A local file opened for reading only when it is a regular file: a FIFO, socket or device
// (directly or through a link) is never read, and opening one never waits for a writer. Names
// are UTF-8. The same rule for every file the program sends or measures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class RegularFile {
  public:
    RegularFile() = default;
    ~RegularFile() { Close(); }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Opens `path` for reading, letting others read and write it meanwhile. False when it
    // cannot be opened or is no regular file.
    bool Open(const std::string& path);
    // Read-only: closing loses nothing.
    void Close();
    bool IsOpen() const;
    // The size when the file was opened.
    uint64_t Size() const { return m_size; }
    // Up to `size` bytes into `buffer`: how many, 0 at the end, -1 on a read error.
    int64_t Read(char* buffer, std::size_t size);
    // Moves to `offset` bytes from the start; false when it cannot.
    bool Seek(uint64_t offset);

  private:
    intptr_t m_handle = -1;
    uint64_t m_size = 0;
};

// What stands under a name, looked at without following a link and without opening it.
enum class FileKind { kMissing, kRegular, kFolder, kOther };
FileKind KindOf(const std::string& path);

// The size of `path` when it opens for reading as a regular file; nothing otherwise (missing,
// no access, a folder, a FIFO...).
std::optional<uint64_t> RegularFileSize(const std::string& path);

// Why `path` does not open for reading as a regular file, in Polish ("nie ma takiego pliku ani
// katalogu", "brak uprawnień", "to katalog, a nie plik"...); empty when it does.
std::string RegularFileProblem(const std::string& path);

// Appends `bytes` to `path` in a single write, so that what several writers append never
// interleaves and a crash cuts at most this piece. The file is created with permission bits
// `mode` when missing; a name that is no regular file (a FIFO, a folder, a link) is refused
// without waiting. False when anything fails.
bool AppendToRegularFile(const std::string& path, std::string_view bytes, unsigned mode);
