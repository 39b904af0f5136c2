#include "export/deletion_plan.h"

#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "export/upload_item.h"

bool OptionsTouchVanished(const ExportSettings& s) {
    return !s.keepServerPhotos || s.multipleFolders || s.onlyNewer;
}

bool OptionsDelete(const ExportSettings& s) {
    return !s.keepServerPhotos && !s.multipleFolders && !s.onlyNewer;
}

void MarkVanished(std::vector<HistoryEntry>& history, const UploadList& found) {
    std::unordered_set<std::string_view> names;
    for (const UploadItem* i = found.Head(); i; i = i->next) names.insert(i->name);
    for (HistoryEntry& e : history) e.vanished = names.count(e.name) ? 0 : 1;
}

int VanishedCount(const std::vector<HistoryEntry>& history) {
    int count = 0;
    for (const HistoryEntry& e : history) count += e.vanished ? 1 : 0;
    return count;
}

bool IsMassDeletion(int count, int recorded, bool nothingFound) {
    if (count >= MassDeletionMinimum && count * 2 > recorded) return true;
    return count > 0 && count == recorded && nothingFound;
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
