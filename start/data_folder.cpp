#include "start/data_folder.h"

#include <filesystem>
#include <system_error>

#include "base/utf8_path.h"
#include "settings/text_field.h"
#include "start/system_folders.h"
#include "store/data_file.h"
#include "store/data_lock.h"

namespace fs = std::filesystem;

namespace {

bool NotMadeYet(const std::string& folder) {
    std::error_code ec;
    return folder.size() < kDataFolderWidth && !fs::exists(PathFromUtf8(folder), ec) && !ec;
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

void ChooseDataFolder(const std::string& programFolder, const FolderLookup& lookup, bool tidy) {
    std::string folder;
    bool shared = false;
    if (lookup.sharedFolder && lookup.sharedFolder(folder) && UsableDataFolder(folder)) {
        shared = true;
    } else if (!(lookup.userDataFolder && lookup.userDataFolder(folder) &&
                 (UsableDataFolder(folder) || (!tidy && NotMadeYet(folder))))) {
        // A program folder too long for the field is not cut into another folder's name.
        std::error_code ec;
        std::string absolute = Utf8FromPath(fs::absolute(PathFromUtf8(programFolder), ec));
        folder = !ec && absolute.size() < kDataFolderWidth ? absolute : programFolder;
        if (folder.size() >= kDataFolderWidth) folder = ".";
    }
    SetDataFolder(folder, shared);
    // Temporary files of a write that a killed copy left behind. Another copy's export may be
    // writing one right now: then they wait for another start.
    if (tidy && HasTemporaryDataFiles())
        if (auto lock = DataFolderLock::Acquire()) RemoveTemporaryDataFiles();
    // A folder that cannot be entered leaves the current directory as it was.
    EnterFolder(folder);
}
