// Which of the recorded photos the run deletes from the server: those no longer in the photo
// folder, when the options ask for deletions and the folder could be listed whole. Many at once
// are asked about a second time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/history.h"
#include "settings/export_settings.h"

class UploadList;

// A deletion of at least this many photos, and of at least this share of those sent, is asked
// about a second time.
inline constexpr int MassDeletionMinimum = 10;
inline constexpr int MassDeletionPercent = 20;

// True when the options make vanished records matter (deleted, or carried over).
bool OptionsTouchVanished(const ExportSettings& settings);
// True when the options let the run delete vanished photos from the server.
bool OptionsDelete(const ExportSettings& settings);

// Marks the records that no photo of `found` bears the name of, ignoring ASCII case: a record
// whose name differs from a photo's only in case is no vanished photo but that photo's earlier
// name, forgotten without a deletion.
void MarkVanished(std::vector<HistoryEntry>& history, const UploadList& found);

// The number of records marked vanished.
int VanishedCount(const std::vector<HistoryEntry>& history);

// Many photos to delete at once (MassDeletionMinimum or more, and MassDeletionPercent or more
// of the `recorded` ones), or every recorded one (two or more): the mark of a photo folder that
// is not what it was (a share not mounted, a new folder), not of photos removed one by one.
bool IsMassDeletion(int count, int recorded);

// The text of the mass-deletion question: `count` photos to delete of `recorded` sent.
std::string MassDeletionQuestion(int count, int recorded);
