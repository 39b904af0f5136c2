#include "store/journal_file.h"

#include "platform/regular_file.h"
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

// How much of the file's end LastJournalEntry reads: many entries, never the whole of a file
// grown past its bound.
constexpr std::size_t kTailBytes = 256 * 1024;

// Keeps the newest entries that fill at most half the limit, so that trimming is rare. Only
// that much of the file's end is read, however long the file has grown.
bool Trim(const std::string& path) {
    const std::optional<std::string> tail = ReadFileTail(path, kJournalLimit / 2);
    if (!tail) return false;
    // The tail begins inside an entry, unless it is the whole file.
    const bool whole = tail->size() < kJournalLimit / 2;
    std::size_t keepFrom = whole ? 0 : NextEntry(*tail, 1);
    if (keepFrom == std::string::npos) keepFrom = tail->size();
    return WriteFileAtomically(path, std::string_view(*tail).substr(keepFrom), DataFileMode());
}

}  // namespace

bool AppendJournalEntry(std::string_view entry) {
    const std::string path = DataFilePath(kJournalFileName);
    // A journal that cannot be trimmed still takes the new entry; one that is no regular file
    // (a FIFO) takes nothing and never holds the run.
    if (const std::optional<uint64_t> size = RegularFileSize(path); size && *size > kJournalLimit)
        Trim(path);
    return AppendToRegularFile(path, entry, DataFileMode());
}

std::optional<std::string> JournalProblem() {
    const std::string path = DataFilePath(kJournalFileName);
    const FileKind kind = KindOf(path);
    if (kind == FileKind::kMissing || (kind == FileKind::kRegular && RegularFileSize(path)))
        return std::nullopt;
    return "dziennik " + path +
           (kind == FileKind::kRegular ? " nie daje się otworzyć" : " nie jest zwykłym plikiem");
}

std::optional<std::string> LastJournalEntry() {
    const std::optional<std::string> text =
        ReadFileTail(DataFilePath(kJournalFileName), kTailBytes);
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
