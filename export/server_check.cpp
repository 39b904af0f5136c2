#include "export/server_check.h"

#include <unordered_map>
#include <unordered_set>

#include "base/ascii.h"
#include "export/photo_scan.h"
#include "export/remote_steps.h"
#include "export/upload_item.h"

namespace {

// The server's files by name as a server of Windows compares them.
using Files = std::unordered_map<std::string, const FtpFileInfo*>;

// The size the server gives for `info`, asking SIZE when its listing gave none (NLST).
bool SizeOnServer(InternetHandle connection, const FtpFileInfo& info, uint64_t* size) {
    if (info.sizeKnown) {
        *size = info.size;
        return true;
    }
    return PresenceOf(connection, info.name, size) == Presence::kThere;
}

}  // namespace

ServerCheck CheckServer(InternetHandle connection, UploadList& list,
                        const std::vector<HistoryEntry>& history) {
    ServerCheck check;
    FtpListing listing;
    if (!FtpListFolder(connection, &listing)) return check;
    check.listed = true;
    Files files;
    for (const FtpFileInfo& f : listing.files)
        if (f.isFile) files.emplace(AsciiLower(f.name), &f);

    std::unordered_set<std::string> accounted;
    for (const HistoryEntry& e : history) accounted.insert(AsciiLower(e.name));
    for (UploadItem* item = list.Head(); item; item = item->next) {
        const std::string key = AsciiLower(item->name);
        accounted.insert(key);
        const auto found = files.find(key);
        const FtpFileInfo* there = found == files.end() ? nullptr : found->second;
        if (!item->needsUpload) {
            // Recorded as sent: it must be there, whole.
            if (!there) {
                item->needsUpload = 1;
                item->onServer = 0;
                check.resent.push_back(item->name);
            } else if (there->sizeKnown && there->size != item->size) {
                item->needsUpload = 1;
                item->onServer = 1;
                check.resent.push_back(item->name);
            }
        } else if (history.empty() && there) {
            // No history at all: a photo the server holds at its size was sent before.
            uint64_t size = 0;
            if (SizeOnServer(connection, *there, &size) && size == item->size) {
                item->needsUpload = 0;
                check.adopted.push_back(item->name);
            } else {
                item->onServer = 1;  // a copy of ours, most likely: replaced whole
            }
        }
    }
    for (const FtpFileInfo& f : listing.files)
        if (f.isFile && IsPhotoName(f.name) && !accounted.count(AsciiLower(f.name)))
            check.leftovers.push_back(f.name);
    return check;
}
