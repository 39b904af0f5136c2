// The photo folder scan: lists a folder (and, when asked, every folder below it), picks out
// the JPEG photos recent enough to consider, compares each with the upload history and puts
// every photo found at the head of the run's list, flagged when it must be sent.
//
// Only the listing is read: one stat per candidate entry, no photo is opened. The photos due
// are added to PendingFileCount and PendingByteCount; CancelRequested is checked before each
// directory entry.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/history.h"
#include "export/upload_item.h"

// The history looked up by name; the first entry of a name wins, as in file order.
class HistoryIndex {
public:
    // `entries` must outlive the index.
    explicit HistoryIndex(const std::vector<HistoryEntry>& entries);
    const HistoryEntry* Find(std::string_view name) const;

private:
    std::unordered_map<std::string_view, const HistoryEntry*> m_byName;
};

// True when `name` is a photo's: its ASCII-lower-cased copy holds ".jpg" first at its end.
bool IsPhotoName(std::string_view name);

// Scans `folder` into `list`. Returns true when every folder the scan tried could be listed
// (a cancel is not a failure); false when the folder itself or any folder below it could not
// be opened or read, so the caller can tell an unreadable folder from an empty one. A folder
// reached twice (through a link) is scanned once.
bool ScanPhotoFolder(const std::string& folder, UploadList& list, const HistoryIndex& history,
                     bool recurse);
