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

bool AppendJournalEntry(std::string_view entry, bool mayTrim) {
    const std::string path = DataFilePath(kJournalFileName);
    // A journal that cannot be trimmed still takes the new entry; one that is no regular file
    // (a FIFO) takes nothing and never holds the run.
    if (const std::optional<uint64_t> size = RegularFileSize(path); size && *size > kJournalLimit) {
        if (!mayTrim && *size > 2 * kJournalLimit) return false;
        if (mayTrim) Trim(path);
    }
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

namespace {

// The complete entries of `text`, the oldest first: one cut short by a crash (it lacks its
// empty line) does not count, nor does anything before the first mark.
std::vector<std::string_view> EntriesOf(std::string_view all) {
    std::vector<std::string_view> entries;
    const std::size_t end = all.rfind("\n\n");
    if (end == std::string_view::npos) return entries;
    all = all.substr(0, end + 2);
    std::size_t at = NextEntry(all, 0);
    while (at != std::string_view::npos) {
        const std::size_t next = NextEntry(all, at + 1);
        entries.push_back(all.substr(at, next == std::string_view::npos ? next : next - at));
        at = next;
    }
    return entries;
}

}  // namespace

std::optional<std::string> LastJournalEntry() {
    const std::optional<std::string> text =
        ReadFileTail(DataFilePath(kJournalFileName), kTailBytes);
    if (!text) return std::nullopt;
    const std::vector<std::string_view> entries = EntriesOf(*text);
    if (entries.empty()) return std::nullopt;
    return std::string(entries.back());
}

std::vector<std::string> JournalEntries() {
    // Past its bound by at most the entry that went in before the next trim.
    const std::optional<std::string> text =
        ReadFileTail(DataFilePath(kJournalFileName), 2 * kJournalLimit);
    if (!text) return {};
    const std::vector<std::string_view> views = EntriesOf(*text);
    return std::vector<std::string>(views.begin(), views.end());
}
