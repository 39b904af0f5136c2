// Windows, as the design names it: the machine's common documents folder (shared by every user
// of the computer), else the user's application data folder, the files directly in it; the
// program's path from the process's own command line. OVR_EKSPORT_SHARED_DIR names another
// shared folder (the tests' own).
#include <shlobj.h>

#include "platform/win32_text.h"
#include "start/data_folder.h"
#include "start/system_folders.h"

namespace {

bool SpecialFolder(int which, bool create, std::string& out) {
    wchar_t path[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, path, which, create ? TRUE : FALSE)) return false;
    out = Utf8(path);
    return !out.empty();
}

bool IsFolder(const std::string& folder) {
    const DWORD attributes = ::GetFileAttributesW(Utf16(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool UsableDataFolder(const std::string& folder) {
    // The common documents folder is writable by every user of the machine: that is the
    // design's sharing, the Windows counterpart of the Linux folder's group.
    return !folder.empty() && folder.size() < kDataFolderWidth && IsFolder(folder);
}

void EnterFolder(const std::string& folder) { ::SetCurrentDirectoryW(Utf16(folder).c_str()); }

std::string OwnCommandLine() { return Utf8(::GetCommandLineW()); }

FolderLookup SystemFolderLookup(bool create) {
    FolderLookup lookup;
    lookup.sharedFolder = [create](std::string& out) {
        const std::string given = EnvironmentText(L"OVR_EKSPORT_SHARED_DIR");
        if (given.empty()) return SpecialFolder(CSIDL_COMMON_DOCUMENTS, create, out);
        wchar_t full[MAX_PATH] = {};
        if (!::GetFullPathNameW(Utf16(given).c_str(), MAX_PATH, full, nullptr)) return false;
        out = Utf8(full);
        while (out.size() > 3 && (out.back() == '\\' || out.back() == '/')) out.pop_back();
        if (create && !IsFolder(out)) ::SHCreateDirectoryExW(nullptr, full, nullptr);
        return IsFolder(out);
    };
    lookup.userDataFolder = [create](std::string& out) {
        return SpecialFolder(CSIDL_APPDATA, create, out);
    };
    return lookup;
}
