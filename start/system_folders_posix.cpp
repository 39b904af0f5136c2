// Linux: the machine-wide folder is $OVR_EKSPORT_SHARED_DIR (default /var/lib/ovr-eksport),
// shared through a group; the user's is $XDG_DATA_HOME/ovr-eksport (default
// ~/.local/share/ovr-eksport); the program's path comes from /proc.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "start/data_folder.h"
#include "start/system_folders.h"

namespace fs = std::filesystem;

namespace {

// Creates `folder` (and its missing parents) with exactly `mode`, whatever the umask says.
// Parents get the mode without its group bits.
bool CreateFolder(const fs::path& folder, mode_t mode) {
    if (::mkdir(folder.c_str(), 0700) == 0) return ::chmod(folder.c_str(), mode) == 0;
    if (errno == EEXIST) return true;
    if (errno != ENOENT || !folder.has_parent_path() || folder.parent_path() == folder)
        return false;
    if (!CreateFolder(folder.parent_path(), mode & 0755 & ~S_ISGID)) return false;
    if (::mkdir(folder.c_str(), 0700) != 0) return errno == EEXIST;
    return ::chmod(folder.c_str(), mode) == 0;
}

// A folder from the environment (or its default), as an absolute path, created when missing
// with `mode`. A relative path is taken from the current directory at start-up, so nothing
// depends on the current directory afterwards.
bool MakeFolder(const fs::path& given, mode_t mode, bool create, std::string& out) {
    std::error_code ec;
    fs::path folder = fs::absolute(given, ec).lexically_normal();
    if (ec || folder.empty()) return false;
    if (folder.has_filename() == false && folder.has_parent_path() && folder != folder.root_path())
        folder = folder.parent_path();  // no trailing separator
    if (create && !CreateFolder(folder, mode)) return false;
    if (!fs::is_directory(folder, ec)) return false;
    out = folder.string();
    return true;
}

}  // namespace

bool UsableDataFolder(const std::string& folder) {
    struct stat st;
    return !folder.empty() && folder.size() < kDataFolderWidth &&
           ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH) == 0 &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void EnterFolder(const std::string& folder) {
    if (::chdir(folder.c_str()) != 0) return;
}

std::string OwnCommandLine() {
    std::error_code ec;
    std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
    if (exe.find(' ') != std::string::npos) return '"' + exe + '"';
    return exe;
}

FolderLookup SystemFolderLookup(bool create) {
    FolderLookup lookup;
    lookup.sharedFolder = [create](std::string& out) {
        const char* env = std::getenv("OVR_EKSPORT_SHARED_DIR");
        // Shared through a group: setgid keeps new files in the folder's group.
        return MakeFolder(env && *env ? fs::path(env) : fs::path("/var/lib/ovr-eksport"),
                          S_ISGID | 0770, create, out);
    };
    lookup.userDataFolder = [create](std::string& out) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        fs::path base;
        if (xdg && *xdg == '/') {
            base = xdg;
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            base = fs::path(home) / ".local" / "share";
        } else {
            return false;
        }
        if (MakeFolder(base / "ovr-eksport", 0700, create, out)) return true;
        // A look that creates nothing still names the folder a start would make.
        std::error_code ec;
        if (create || fs::exists(base / "ovr-eksport", ec)) return false;
        out = fs::absolute(base / "ovr-eksport", ec).lexically_normal().string();
        return !ec;
    };
    return lookup;
}
