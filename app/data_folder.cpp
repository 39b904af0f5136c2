#include "app/data_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "settings/text_field.h"

namespace fs = std::filesystem;

namespace {

std::string g_dataFolder = ".";
bool g_dataFolderShared = false;

// A folder from the environment (or its default), created when missing.
bool MakeFolder(const fs::path& folder, std::string& out) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return false;
    out = folder.string();
    return true;
}

// A data folder must be one we can write our files into, and fit the data folder's width.
bool Usable(const std::string& folder) {
    return !folder.empty() && folder.size() < kDataFolderWidth &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string FindProgramFolder(std::string_view commandLine) {
    std::string_view text = Utf8Prefix(commandLine, kCommandLineLimit);
    if (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
        text = text.substr(0, text.find("\" "));
        text = text.substr(0, text.find('"'));
    } else {
        text = text.substr(0, text.find(' '));
    }
    std::size_t sep = text.find_last_of("\\/");
    if (sep != std::string_view::npos) text = text.substr(0, sep);
    return std::string(text);
}

std::string OwnCommandLine() {
    std::error_code ec;
    std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
    if (exe.find(' ') != std::string::npos) return '"' + exe + '"';
    return exe;
}

FolderLookup SystemFolderLookup() {
    FolderLookup lookup;
    lookup.sharedFolder = [](std::string& out) {
        const char* env = std::getenv("OVR_EKSPORT_SHARED_DIR");
        return MakeFolder(env && *env ? fs::path(env) : fs::path("/var/lib/ovr-eksport"), out);
    };
    lookup.userDataFolder = [](std::string& out) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        fs::path base;
        if (xdg && *xdg == '/') {
            base = xdg;
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            base = fs::path(home) / ".local" / "share";
        } else {
            return false;
        }
        return MakeFolder(base / "ovr-eksport", out);
    };
    return lookup;
}

void ChooseDataFolder(const std::string& programFolder, const FolderLookup& lookup) {
    std::string folder;
    bool shared = false;
    if (lookup.sharedFolder && lookup.sharedFolder(folder) && Usable(folder)) {
        shared = true;
    } else if (!(lookup.userDataFolder && lookup.userDataFolder(folder) && Usable(folder))) {
        // A program folder too long for the field is not cut into another folder's name.
        folder = programFolder.size() < kDataFolderWidth ? programFolder : ".";
    }
    SetDataFolder(folder, shared);
    // A folder that cannot be entered leaves the current directory as it was.
    if (::chdir(folder.c_str()) != 0) return;
}

const std::string& DataFolder() { return g_dataFolder; }

bool DataFolderIsShared() { return g_dataFolderShared; }

void SetDataFolder(std::string folder, bool shared) {
    g_dataFolder = std::move(folder);
    g_dataFolderShared = shared;
}
