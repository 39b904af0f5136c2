// The photo folder scan: lists a folder (and, when asked, every folder below it), picks out
// the JPEG photos recent enough to consider, compares each with the upload history and puts
// every photo found at the head of the run's list, flagged when it must be sent.
//
// Only the listing is read: one stat per candidate entry, no photo is opened. CancelRequested is
// checked before each directory entry.
#pragma once

#include <cstdint>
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

// What a scan found besides the photos it listed.
struct PhotoScan {
    // Every folder the scan tried could be listed and every entry that matters examined (a
    // cancel is not a failure).
    bool listed = true;
    int dueCount = 0;       // photos to send (needsUpload)...
    uint32_t dueBytes = 0;  // ...and their size, wrapping above 4 GiB
    // The first photo skipped for a name the server cannot take (a backslash, a control
    // character), and the path of the first skipped because another photo has its remote name.
    std::string refusedName;
    std::string repeatedName;
    // When not `listed`: the first folder or entry that could not be read, and why.
    std::string problem;
};

// Scans `folder` into `list`: every photo newer than `cutoffTime` (seconds since 1970 UTC,
// compared unsigned; 0 lets every photo through but one dated 0).
//
// `listed` is false when the folder itself or any folder below it could not be opened or read,
// or when an entry could not be examined (no search right, an I/O error, a stale handle, a link
// loop, a link whose target cannot be reached): a photo may then be there unseen, so the caller
// can tell an unreadable folder from an empty one. An entry that vanished between the listing
// and its examination is simply gone. A folder reached twice (through a link) is scanned once.
//
// Only regular files are photos: a FIFO, socket or device named like one (also through a link)
// is passed over without being opened. A photo whose name the FTP server cannot take is
// skipped: never listed nor counted.
//
// One photo per remote name: of several photos whose names are equal ignoring ASCII case (in
// subfolders, or differing only in case) the newest is listed, on a tie the first listed; it
// is compared with the record of its own name. The others are skipped, never listed nor
// counted.
PhotoScan ScanPhotoFolder(const std::string& folder, UploadList& list, const HistoryIndex& history,
                          bool recurse, int64_t cutoffTime = 0);
