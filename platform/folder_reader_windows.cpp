// Windows: FindFirstFileExW lists a folder with each entry's kind, size and time; a link (a
// reparse point) is looked at through, by opening what it names.
#include "platform/folder_reader.h"
#include "platform/win32_text.h"

namespace {

// 100-nanosecond ticks since 1601 to seconds since 1970.
int64_t UnixSeconds(const FILETIME& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10'000'000) - 11'644'473'600LL;
}

}  // namespace

struct FolderReader::State {
    std::wstring folder;  // with its trailing separator
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool first = true;  // `data` holds the first entry, not yet given
    Id id{0, 0};
};

FolderReader::FolderReader() : m_state(std::make_unique<State>()) {}

FolderReader::~FolderReader() {
    if (m_state->find != INVALID_HANDLE_VALUE) ::FindClose(m_state->find);
}

bool FolderReader::Open(const std::string& folder, std::string* problem) {
    State& s = *m_state;
    s.folder = Utf16(folder);
    if (!s.folder.empty() && s.folder.back() != L'\\' && s.folder.back() != L'/') s.folder += L'\\';
    // The folder itself, for its identity (and to learn that it is one).
    const HANDLE self =
        ::CreateFileW(s.folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (self == INVALID_HANDLE_VALUE) {
        *problem = SystemReason(ErrnoFromLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(self, &info);
    ::CloseHandle(self);
    if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *problem = SystemReason(known ? ENOTDIR : ErrnoFromLastError());
        return false;
    }
    s.id = {info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    s.find = ::FindFirstFileExW((s.folder + L"*").c_str(), FindExInfoBasic, &s.data,
                                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (s.find == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {  // empty (not even "." listed)
            s.first = false;
            return true;
        }
        *problem = SystemReason(ErrnoFromLastError());
        return false;
    }
    return true;
}

FolderReader::Id FolderReader::FolderId() const { return m_state->id; }

bool FolderReader::Next(std::string* name, Hint* hint, std::string* problem) {
    State& s = *m_state;
    if (s.find == INVALID_HANDLE_VALUE) return false;
    for (;;) {
        if (!s.first && !::FindNextFileW(s.find, &s.data)) {
            if (::GetLastError() != ERROR_NO_MORE_FILES)
                *problem = SystemReason(ErrnoFromLastError());
            return false;
        }
        s.first = false;
        const std::wstring_view entry = s.data.cFileName;
        if (entry == L"." || entry == L"..") continue;
        *name = Utf8(entry);
        const DWORD a = s.data.dwFileAttributes;
        *hint = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? Hint::kUnknown
                : (a & FILE_ATTRIBUTE_DIRECTORY)   ? Hint::kFolder
                                                   : Hint::kRegular;
        return true;
    }
}

FolderReader::Entry FolderReader::Examine(const std::string& name, std::string* problem) {
    State& s = *m_state;
    Entry e;
    const std::wstring wide = Utf16(name);
    const DWORD listed = s.data.dwFileAttributes;
    // The entry just listed, no link: the listing already says all.
    if (wide == s.data.cFileName && !(listed & FILE_ATTRIBUTE_REPARSE_POINT)) {
        e.kind = (listed & FILE_ATTRIBUTE_DIRECTORY) ? Kind::kFolder : Kind::kRegular;
        e.size = (static_cast<uint64_t>(s.data.nFileSizeHigh) << 32) | s.data.nFileSizeLow;
        e.modTime = UnixSeconds(s.data.ftLastWriteTime);
        return e;
    }
    const std::wstring path = s.folder + wide;
    // Through a link: what it names, as FindFirstFile does not say.
    const HANDLE h =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Gone altogether (no link left either) is no loss; anything else may hide photos.
        if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
            ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            e.kind = Kind::kGone;
            return e;
        }
        *problem = SystemReason(ErrnoOf(error));
        return e;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    const DWORD type = ::GetFileType(h);
    ::CloseHandle(h);
    if (!known) {
        *problem = SystemReason(ErrnoFromLastError());
        return e;
    }
    e.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::kFolder
             : type == FILE_TYPE_DISK                           ? Kind::kRegular
                                                                : Kind::kOther;
    e.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    e.modTime = UnixSeconds(info.ftLastWriteTime);
    return e;
}
