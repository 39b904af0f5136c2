// Windows: the temporary is written, flushed (FlushFileBuffers) and moved over the old file
// with MoveFileExW, which replaces it and returns only once the move is on the disk. A file that
// another program holds open without sharing the right to delete it cannot be replaced: the
// write then fails and the old file stays.
#include <algorithm>
#include <random>

#include "platform/atomic_write.h"
#include "platform/win32_text.h"

namespace {

std::string RandomSuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
    return suffix;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned) {
    std::wstring tmp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        tmp = Utf16(path + kTemporaryInfix + RandomSuffix());
        h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        ErrnoFromLastError();
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        ok = ::WriteFile(h, bytes.data() + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    ok = ok && ::FlushFileBuffers(h);
    if (!ok) ErrnoFromLastError();
    ok = ::CloseHandle(h) && ok;
    if (ok && !::MoveFileExW(tmp.c_str(), Utf16(path).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        ErrnoFromLastError();
    }
    if (!ok) {
        const int cause = errno;
        ::DeleteFileW(tmp.c_str());  // the temporary only; the target is as it was
        errno = cause;
    }
    return ok;
}

bool RemoveFile(const std::string& path) {
    if (::DeleteFileW(Utf16(path).c_str())) return true;
    ErrnoFromLastError();
    return false;
}
