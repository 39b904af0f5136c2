// Windows: LockFileEx on the lock file's first byte; the system lets it go when the process
// ends, however it ends.
#include "platform/lock_file.h"
#include "platform/system_reason.h"
#include "platform/win32_text.h"

std::unique_ptr<FileLock> FileLock::Open(const std::string& path, unsigned, std::string& problem) {
    const std::wstring wide = Utf16(path);
    // Asked by name, which describes a link itself and not its target. A missing file gives
    // INVALID_FILE_ATTRIBUTES and goes on to be created below.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            problem = LockFileProblem(path, "jest dowiązaniem, a nie zwykłym plikiem");
            return nullptr;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            problem = LockFileProblem(path, "jest katalogiem, a nie zwykłym plikiem");
            return nullptr;
        }
    }
    // OPEN_ALWAYS opens the file or creates it empty. The reparse flag keeps a link that appears
    // after the check above from being followed.
    const HANDLE h = ::CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        problem = "Nie udało się otworzyć pliku blokady eksportu " + path + ": " +
                  SystemReason(ErrnoFromLastError());
        return nullptr;
    }
    // A device name such as NUL can pass the checks above and open; its handle type gives it away.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        problem = LockFileProblem(path, "nie jest zwykłym plikiem");
        return nullptr;
    }
    // From here the FileLock owns the handle and closes it.
    return std::unique_ptr<FileLock>(new FileLock(reinterpret_cast<intptr_t>(h)));
}

FileLock::~FileLock() {
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));  // releases the lock
}

bool FileLock::TryLock() {
    // The zeroed OVERLAPPED puts the range at offset 0, and the length is 1 byte. Windows allows
    // locking past the end, so an empty file works.
    OVERLAPPED at{};
    return ::LockFileEx(reinterpret_cast<HANDLE>(m_handle),
                        LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}
