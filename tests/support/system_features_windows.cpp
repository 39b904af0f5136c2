// Windows has no FIFOs and no permission bits; symbolic links need a privilege an ordinary
// user lacks (and Wine's are not Windows's); no POSIX signals reach a console program. Names
// are UTF-16 without \ : * ? " < > | or control characters, and ignore case.
#include <windows.h>

#include <stdexcept>

#include "platform/win32_text.h"
#include "tests/support/system_features.h"

bool SystemHas(SystemFeature) { return false; }

void MakeFifo(const std::filesystem::path& path) {
    throw std::runtime_error("no FIFOs: " + path.string());
}

void SetMode(const std::filesystem::path& path, unsigned) {
    throw std::runtime_error("no permission bits: " + path.string());
}

std::shared_ptr<void> MakeSocketFile(const std::filesystem::path& path) {
    throw std::runtime_error("no socket files: " + path.string());
}

void SetModificationTime(const std::filesystem::path& path, std::int64_t unixTime) {
    // FILETIME counts 100 ns steps from 1601.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(unixTime) + 11644473600ull) * 10000000ull;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const HANDLE file = ::CreateFileW(path.wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool set = file != INVALID_HANDLE_VALUE && ::SetFileTime(file, nullptr, nullptr, &time);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (!set) throw std::runtime_error("SetFileTime " + path.string());
}

unsigned ModeOf(const std::filesystem::path& path) {
    throw std::runtime_error("no permission bits: " + path.string());
}

// The servers run on the Linux side as the user that runs Wine; that user's rights cannot be
// asked from here, and vsftpd's start-up fails plainly without root.
bool RunsAsRoot() { return true; }

void SetEnvironment(const char* name, const std::string& value) {
    ::_wputenv_s(Utf16(name).c_str(), Utf16(value).c_str());
}

void UnsetEnvironment(const char* name) { ::_wputenv_s(Utf16(name).c_str(), L""); }
