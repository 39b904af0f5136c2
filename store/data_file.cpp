#include "store/data_file.h"

#include <algorithm>
#include <cctype>

#include "platform/folder_reader.h"
#include "platform/path.h"
#include "platform/regular_file.h"
#include "store/data_folder_path.h"

std::string DataFilePath(std::string_view name) {
    std::string path = DataFolder();
    if (path.empty() || !IsPathSeparator(path.back())) path += PathSeparator();
    path += name;
    return path;
}

namespace {

// Reads `file` from where it stands to its end; nothing when more than `maxBytes` come.
std::optional<std::string> ReadRest(RegularFile& file, std::size_t maxBytes) {
    std::string data;
    char buffer[64 * 1024];
    for (;;) {
        const int64_t n = file.Read(buffer, sizeof buffer);
        if (n < 0) return std::nullopt;
        if (n == 0) return data;
        if (data.size() + static_cast<std::size_t>(n) > maxBytes) return std::nullopt;
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    RegularFile file;
    if (!file.Open(path) || file.Size() > maxBytes) return std::nullopt;
    return ReadRest(file, maxBytes);
}

std::optional<std::string> ReadFileTail(const std::string& path, std::size_t maxBytes) {
    RegularFile file;
    if (!file.Open(path)) return std::nullopt;
    if (file.Size() > maxBytes && !file.Seek(file.Size() - maxBytes)) return std::nullopt;
    // A file that grew since it was opened: its newest bytes beyond the tail asked for are cut.
    std::optional<std::string> tail = ReadRest(file, SIZE_MAX);
    if (tail && tail->size() > maxBytes) tail->erase(0, tail->size() - maxBytes);
    return tail;
}

unsigned DataFileMode() { return DataFolderIsShared() ? 0660u : 0600u; }

namespace {

// WriteFileAtomically's temporaries of our two files: the file's name, the infix and mkstemp's
// six letters or digits. Nothing else: the folder may hold the user's own copies of the files.
bool IsTemporaryDataFile(std::string_view name) {
    const std::string_view infix = kTemporaryInfix;
    for (std::string_view data : {kSettingsFileName, kHistoryFileName, kOffersRecordFileName})
        if (name.size() == data.size() + infix.size() + 6 && name.starts_with(data) &&
            name.substr(data.size(), infix.size()) == infix &&
            std::all_of(name.end() - 6, name.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            return true;
    return false;
}

// Calls `f(path)` for each temporary file in the data folder; stops when it says false.
template <class F>
void ForEachTemporaryDataFile(F f) {
    FolderReader folder;
    std::string problem, name;
    FolderReader::Hint hint;
    if (!folder.Open(DataFolder(), &problem)) return;
    while (folder.Next(&name, &hint, &problem))
        if (IsTemporaryDataFile(name) && !f(DataFilePath(name))) break;
}

}  // namespace

bool HasTemporaryDataFiles() {
    bool found = false;
    ForEachTemporaryDataFile([&](const std::string&) { return !(found = true); });
    return found;
}

int RemoveTemporaryDataFiles() {
    int removed = 0;
    ForEachTemporaryDataFile([&](const std::string& path) {
        if (RemoveFile(path)) ++removed;
        return true;
    });
    return removed;
}
