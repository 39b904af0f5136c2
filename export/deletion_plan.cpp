/*
 * Matches the recorded photos against those just scanned, flags the records left without a match,
 * and judges whether deleting that many needs a second question. VanishedCount reads the flags, so
 * MarkVanished has to run first.
 */
#include "export/deletion_plan.h"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "base/ascii.h"
#include "export/upload_item.h"

bool OptionsTouchVanished(const ExportSettings& s) {
    return !s.keepServerPhotos || s.multipleFolders || s.onlyNewer;
}

// With multipleFolders or onlyNewer set, vanished records still matter but none may be deleted.
bool OptionsDelete(const ExportSettings& s) {
    return !s.keepServerPhotos && !s.multipleFolders && !s.onlyNewer;
}

void MarkVanished(std::vector<HistoryEntry>& history, const UploadList& found) {
    // A server that ignores case holds one file for `P1.JPG` and `P1.jpg`: deleting the record's
    // name would delete the photo just sent under the other.
    std::unordered_set<std::string> names;
    for (const UploadItem* i = found.Head(); i; i = i->next) names.insert(AsciiLower(i->name));
    // Written both ways, so an old mark is cleared; an empty `found` marks every record.
    for (HistoryEntry& e : history) e.vanished = names.count(AsciiLower(e.name)) ? 0 : 1;
}

int VanishedCount(const std::vector<HistoryEntry>& history) {
    int count = 0;
    for (const HistoryEntry& e : history) count += e.vanished ? 1 : 0;
    return count;
}

bool IsMassDeletion(int count, int recorded) {
    // 10 of 50 qualifies (1000 >= 1000), 10 of 51 does not (1000 < 1020); 64 bits keep the
    // products from overflowing.
    if (count >= MassDeletionMinimum &&
        static_cast<int64_t>(count) * 100 >= static_cast<int64_t>(recorded) * MassDeletionPercent)
        return true;
    // Catches short histories: 2 of 2 counts, 1 of 1 does not.
    return count >= 2 && count == recorded;
}

std::string MassDeletionQuestion(int count, int recorded) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Zdjęcia do usunięcia z serwera: %d z %d wysłanych.\n"
                  "Nie ma ich już w katalogu ze zdjęciami.\n"
                  "Czy na pewno usunąć je z serwera?",
                  count, recorded);
    return text;
}
