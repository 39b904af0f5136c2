// Windows: files opened with every sharing right, so that the agency's program can go on
// writing (or replacing) a file while it is read; names in UTF-16.
#include "platform/regular_file.h"
#include "platform/system_reason.h"
#include "platform/win32_text.h"

namespace {

// The header keeps handles as intptr_t, so it needs no Windows types; -1 there is the same value
// as INVALID_HANDLE_VALUE.
HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// FILE_SHARE_DELETE is what lets another program rename or delete the file while it is open here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A file on a disk, not a folder, a pipe or a device.
bool IsDiskFile(HANDLE h) {
    // The handle type is tested first: pipes and consoles stop there, and only a disk handle is
    // asked for its attributes.
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool RegularFile::Open(const std::string& path) {
    Close();
    m_size = 0;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open at all, so it normally fails here.
    const HANDLE h = ::CreateFileW(Utf16(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Stored before the checks, so that Close releases the handle when one fails.
    m_handle = reinterpret_cast<intptr_t>(h);
    LARGE_INTEGER size{};
    if (!IsDiskFile(h) || !::GetFileSizeEx(h, &size)) {
        Close();
        return false;
    }
    m_size = static_cast<uint64_t>(size.QuadPart);
    return true;
}

void RegularFile::Close() {
    if (m_handle != -1) ::CloseHandle(AsHandle(m_handle));  // read-only: nothing to lose
    m_handle = -1;
}

bool RegularFile::IsOpen() const { return m_handle != -1; }

int64_t RegularFile::Read(char* buffer, std::size_t size) {
    if (m_handle == -1) return -1;
    DWORD got = 0;
    // ReadFile counts in a 32-bit DWORD, so one call asks for at most 0x40000000 bytes (1 GiB). A
    // request for 3 GiB returns 1 GiB or less, and the caller must read again for the rest.
    const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::ReadFile(AsHandle(m_handle), buffer, want, &got, nullptr)) return -1;
    // At the end of the file ReadFile succeeds with 0 bytes, which gives the promised 0.
    return got;
}

bool RegularFile::Seek(uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    // Moving past the end succeeds too; the next read then gives 0.
    return m_handle != -1 && ::SetFilePointerEx(AsHandle(m_handle), to, nullptr, FILE_BEGIN);
}

FileKind KindOf(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Utf16(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // Only these two errors mean that nothing is there. Others, such as denied access, give
        // kOther, so an unreadable name is not taken for a free one.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileKind::kMissing
                                                                              : FileKind::kOther;
    }
    // Tested before the folder bit, because a link to a folder carries both.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::kOther;  // a link
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kFolder;
    return FileKind::kRegular;
}

std::optional<uint64_t> RegularFileSize(const std::string& path) {
    RegularFile file;
    if (!file.Open(path)) return std::nullopt;
    return file.Size();
}

bool AppendToRegularFile(const std::string& path, std::string_view bytes, unsigned) {
    // FILE_APPEND_DATA alone: every write goes to the end, whoever else appends.
    const HANDLE h =
        ::CreateFileW(Utf16(path).c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = IsDiskFile(h);
    if (ok) {
        DWORD written = 0;
        // Fewer bytes written than asked for counts as failure, and the rest is not sent in a
        // second write that could interleave.
        ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
             written == bytes.size();
    }
    // CloseHandle stands first so that the handle is released even when ok is false.
    return ::CloseHandle(h) && ok;
}

std::string RegularFileProblem(const std::string& path) {
    RegularFile file;
    if (file.Open(path)) return {};
    // Taken before GetFileAttributesW, which may overwrite it.
    const DWORD error = ::GetLastError();
    // Opening a folder fails with a plain "access denied", so the attributes are asked in order to
    // name the real cause.
    const DWORD attributes = ::GetFileAttributesW(Utf16(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "to katalog, a nie plik";
    if (error == ERROR_SUCCESS) return "to nie jest zwykły plik";
    return SystemReason(ErrnoOf(error));
}
