#include "store/data_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/regular_file.h"
#include "store/data_folder_path.h"

std::string DataFilePath(std::string_view name) {
    std::string path = DataFolder();
    if (path.empty() || path.back() != '/') path += '/';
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

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
    std::string tmpl = path + kTemporaryInfix + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    const std::string tmp(name.data());

    // mkstemp creates 0600; set the wanted bits exactly, whatever the umask says.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int cause = errno;
        ::unlink(tmp.c_str());  // the temporary only; its failure changes nothing of the target
        errno = cause;
    }
    return ok;
}

unsigned DataFileMode() { return DataFolderIsShared() ? 0660u : 0600u; }

namespace {

// WriteFileAtomically's temporaries of our two files: the file's name, the infix and mkstemp's
// six letters or digits. Nothing else: the folder may hold the user's own copies of the files.
bool IsTemporaryDataFile(std::string_view name) {
    const std::string_view infix = kTemporaryInfix;
    for (std::string_view data : {kSettingsFileName, kHistoryFileName})
        if (name.size() == data.size() + infix.size() + 6 && name.starts_with(data) &&
            name.substr(data.size(), infix.size()) == infix &&
            std::all_of(name.end() - 6, name.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            return true;
    return false;
}

// Calls `f(dirfd, name)` for each temporary file in the data folder; stops when it says false.
template <class F>
void ForEachTemporaryDataFile(F f) {
    DIR* dir = ::opendir(DataFolder().c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir))
        if (IsTemporaryDataFile(entry->d_name) && !f(::dirfd(dir), entry->d_name)) break;
    ::closedir(dir);
}

}  // namespace

bool HasTemporaryDataFiles() {
    bool found = false;
    ForEachTemporaryDataFile([&](int, const char*) { return !(found = true); });
    return found;
}

int RemoveTemporaryDataFiles() {
    int removed = 0;
    ForEachTemporaryDataFile([&](int dirfd, const char* name) {
        if (::unlinkat(dirfd, name, 0) == 0) ++removed;
        return true;
    });
    return removed;
}
