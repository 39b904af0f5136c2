// The upload history "ovre.baz": for every photo the last export run found, the time and size
// it had then, so that the next run sends only what changed.
//
// Layout, little-endian, no header: a 32-bit record count N, then N records of 14 + L bytes:
//   L (16-bit, 0..255) | L name bytes, no terminator | modTime (signed 64-bit) | size (32-bit)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct UploadItem;

struct HistoryEntry {
    char name[256];   // bare file name, NUL-terminated, at most 255 bytes
    int64_t modTime;  // seconds since 1970 UTC; 0 marks a photo to send again
    uint32_t size;
    uint32_t vanished;  // not stored; set by the export run when no photo of this name is found
};

inline constexpr std::size_t kHistoryNameMax = 255;

// Decodes a history file's bytes. A damaged file yields the whole valid records before the
// damage (a name length above 255, a record cut short, a count larger than what follows).
// A record whose name is empty or holds a path separator or a control character is dropped:
// such a name is not a photo's and would change what a remote delete does. Memory follows the
// records that check out, never the count the file claims.
std::vector<HistoryEntry> DecodeHistory(std::string_view bytes);

// Appends one record to a history file image.
void AppendHistoryRecord(std::string& out, std::string_view name, int64_t modTime, uint32_t size);

// The file image for a list in list order, the count first.
std::string EncodeHistory(const UploadItem* head);

// Reads "ovre.baz" from the data folder; empty when it is missing or unreadable.
std::vector<HistoryEntry> LoadHistory();

// Replaces "ovre.baz" in the data folder atomically with the list from `head`, in list order.
// False when it could not be written; the old file then stays as it was.
bool SaveHistory(const UploadItem* head);

// True when a history file exists in the data folder.
bool HistoryExists();

// Deletes the history file; true when it was deleted.
bool DeleteHistory();
