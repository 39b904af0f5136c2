#include "store/journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/data_file.h"

namespace {

// The first entry mark at or after `from` that begins a line.
std::size_t NextEntry(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        at = text.find(kJournalEntryMark, at);
        if (at == std::string_view::npos) return at;
        if (at == 0 || text[at - 1] == '\n') return at;
    }
    return std::string_view::npos;
}

// Keeps the newest entries that fill at most half the limit, so that trimming is rare.
bool Trim(const std::string& path) {
    std::optional<std::string> text = ReadWholeFile(path, 4 * kJournalLimit);
    if (!text) return false;
    std::size_t keepFrom =
        NextEntry(*text, text->size() > kJournalLimit / 2 ? text->size() - kJournalLimit / 2 : 0);
    if (keepFrom == std::string::npos) keepFrom = text->size();
    return WriteFileAtomically(path, std::string_view(*text).substr(keepFrom), DataFileMode());
}

}  // namespace

bool AppendJournalEntry(std::string_view entry) {
    const std::string path = DataFilePath(kJournalFileName);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) > kJournalLimit)
        Trim(path);  // a journal that cannot be trimmed still takes the new entry
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          static_cast<mode_t>(DataFileMode()));
    if (fd < 0) return false;
    bool ok = true;
    // One write: entries of several copies never interleave, and a crash cuts at most this one.
    ssize_t n;
    do n = ::write(fd, entry.data(), entry.size());
    while (n < 0 && errno == EINTR);
    ok = n == static_cast<ssize_t>(entry.size());
    ok = ::close(fd) == 0 && ok;
    return ok;
}

std::optional<std::string> LastJournalEntry() {
    std::optional<std::string> text =
        ReadWholeFile(DataFilePath(kJournalFileName), 4 * kJournalLimit);
    if (!text) return std::nullopt;
    std::string_view all = *text;
    // A last entry cut short by a crash lacks its empty line: it does not count.
    const std::size_t end = all.rfind("\n\n");
    if (end == std::string_view::npos) return std::nullopt;
    all = all.substr(0, end + 2);
    std::size_t last = std::string_view::npos;
    for (std::size_t at = NextEntry(all, 0); at != std::string_view::npos;
         at = NextEntry(all, at + 1))
        last = at;
    if (last == std::string_view::npos) return std::nullopt;
    return std::string(all.substr(last));
}
