// The deletion phase: the photos that vanished from the folder are deleted from the server, as
// far as the options, the scan and the user allow. A record whose photo may still be on the
// server stays in the history (within 183 days of its time), put at the head of the run's list.
#pragma once

#include <cstdint>
#include <vector>

#include "export/history.h"

class ExportStatus;
class RunConnection;
class UploadList;
struct ExportResult;

struct DeletionRules {
    bool folderListed = true;    // the scan saw the whole folder: a missing photo is gone
    bool touchVanished = false;  // the options make vanished records matter (OptionsTouchVanished)
    bool mayDelete = false;      // the options delete, the folder was listed whole, and the user
                                 // did not refuse a mass deletion
    bool keepAll = false;        // the user refused the mass deletion: delete and forget nothing
    int64_t keepCutoff = 0;      // records newer than this are kept when not deleted
};

// Deletes the vanished records of `history` (marked by MarkVanished) as `rules` say; the
// records kept go to the head of `list`.
void DeleteVanished(const std::vector<HistoryEntry>& history, const DeletionRules& rules,
                    RunConnection& connection, ExportStatus& status, ExportResult& result,
                    uint32_t& errors, UploadList& list);
