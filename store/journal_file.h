// The run journal "ovre.log" in the data folder: a text file of entries, one per export run,
// the newest last. An entry is appended with a single write, so a crash can at worst leave the
// last entry cut short and never damages the ones before it; an entry ends with an empty line,
// and a reader skips one cut short before it. The file stays bounded: past kJournalLimit bytes, the
// oldest entries are dropped (rewritten atomically) before the next one goes in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kJournalFileName = "ovre.log";
inline constexpr std::size_t kJournalLimit = 1024 * 1024;

// Every entry begins with a line that starts with this mark.
inline constexpr std::string_view kJournalEntryMark = "== ";

// Appends `entry`: lines ending in '\n', the first beginning with the mark, none empty but the
// last, which ends the entry. `mayTrim`: the caller holds the data folder's lock, so it may
// trim the journal; one that does not (a run that could not start) appends only while the file
// is within twice its bound.
// False when it could not be written.
bool AppendJournalEntry(std::string_view entry, bool mayTrim = true);

// The last complete entry, or nothing when there is none (no file, unreadable, empty). Only
// the file's end is read.
std::optional<std::string> LastJournalEntry();

// Every complete entry, the oldest first (empty when there is no usable journal). The file is
// bounded, so reading it whole is cheap.
std::vector<std::string> JournalEntries();

// What keeps the journal from being used, naming it: a name that is no regular file (a FIFO,
// a folder) or cannot be opened. Nothing when it is usable or not there yet.
std::optional<std::string> JournalProblem();
