// Reads one folder's entries for the photo scan: names in the order the file system gives them,
// what each names (through a link), its size and time, and why a folder or an entry could not
// be read. Names are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/system_reason.h"

class FolderReader {
  public:
    // What the listing itself tells of an entry, before anyone looks at it.
    enum class Hint { kUnknown, kFolder, kRegular };
    // What a look at the entry found.
    enum class Kind { kRegular, kFolder, kOther, kGone, kUnreadable };
    struct Entry {
        Kind kind = Kind::kUnreadable;
        uint64_t size = 0;
        int64_t modTime = 0;  // seconds since 1970 UTC
    };
    // A folder's identity on this machine: the same folder reached twice has the same one.
    using Id = std::pair<uint64_t, uint64_t>;

    FolderReader();
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Opens `folder`; false with `*problem` (the system's reason, in Polish) when it cannot be
    // listed.
    bool Open(const std::string& folder, std::string* problem);
    Id FolderId() const;
    // The next entry but "." and "..": false at the end, and with `*problem` set when the
    // listing broke off.
    bool Next(std::string* name, Hint* hint, std::string* problem);
    // Looks at the entry Next gave, through a link. kGone: it vanished since the listing (no
    // link is left either); kUnreadable: it cannot be looked at (`*problem` says why: no search
    // right, a link to nothing reachable, a loop...), so that a photo may hide there.
    Entry Examine(const std::string& name, std::string* problem);

  private:
    struct State;
    std::unique_ptr<State> m_state;
};
