#include "export/photo_scan.h"

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "export/deletion_plan.h"
#include "export/export_state.h"
#include "net/inet.h"
#include "platform/folder_reader.h"
#include "platform/path.h"
#include "settings/text_field.h"

HistoryIndex::HistoryIndex(const std::vector<HistoryEntry>& entries) {
    m_byName.reserve(entries.size());
    for (const HistoryEntry& e : entries) m_byName.try_emplace(std::string_view(e.name), &e);
}

const HistoryEntry* HistoryIndex::Find(std::string_view name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

bool IsPhotoName(std::string_view name) {
    const std::string lower = AsciiLower(name);
    const std::size_t at = lower.find(".jpg");
    return at != std::string::npos && at + 4 == lower.size();
}

namespace {

class Scanner {
  public:
    Scanner(UploadList& list, const HistoryIndex& history, int64_t cutoffTime, PhotoScan& result)
        : m_list(list), m_history(history), m_cutoffTime(cutoffTime), m_result(result) {}

    // Puts one photo per remote name into the list: the newest, on a tie the first listed.
    // The server keeps one file per name (ignoring case, on some servers), so sending two
    // would leave either one, or a mix of both, and every run would send again.
    void Finish() {
        std::unordered_map<std::string, std::size_t> chosen;  // name key -> index in m_found
        std::vector<bool> skipped(m_found.size(), false);
        for (std::size_t i = 0; i < m_found.size(); ++i) {
            auto [at, fresh] = chosen.try_emplace(AsciiLower(m_found[i].name), i);
            if (fresh) continue;
            const bool newer = m_found[i].modTime > m_found[at->second].modTime;
            skipped[newer ? at->second : i] = true;
            if (newer) at->second = i;
        }
        for (std::size_t i = 0; i < m_found.size(); ++i) {
            if (!skipped[i]) {
                AddPhoto(m_found[i]);
            } else if (m_result.repeatedName.empty()) {
                m_result.repeatedName = m_found[i].path;
            }
        }
    }

    // Scans one folder; false when it or a folder below it could not be listed.
    bool Scan(const std::string& folder, bool recurse) {
        FolderReader reader;
        std::string problem;
        if (!reader.Open(folder, &problem)) return Unread(folder, problem);
        // A link back to a folder already scanned would loop forever.
        if (!m_visited.insert(reader.FolderId()).second) return true;
        bool ok = true;
        std::string name;
        FolderReader::Hint hint;
        while (!Cancelled()) {
            if (!reader.Next(&name, &hint, &problem)) {
                if (!problem.empty()) ok = Unread(folder, problem);
                break;
            }
            ok = Entry(reader, folder, name, hint, recurse) && ok;
        }
        return ok;
    }

  private:
    bool Entry(FolderReader& reader, const std::string& folder, const std::string& name,
               FolderReader::Hint hint, bool recurse) {
        // The listing's hint spares a look at folders when we do not descend, and at files
        // that are no photos; links and unknown kinds are looked at, unless they could be
        // nothing that matters (no photo name, and no descending).
        const bool photoName = IsPhotoName(name);
        if (!photoName && !recurse) return true;
        if (hint == FolderReader::Hint::kRegular && !photoName) return true;
        if (hint == FolderReader::Hint::kFolder && !recurse) return true;

        std::string problem;
        const FolderReader::Entry e = reader.Examine(name, &problem);
        switch (e.kind) {
            case FolderReader::Kind::kGone:
                return true;
            case FolderReader::Kind::kUnreadable:
                return Unread(JoinPath(folder, name), problem);
            case FolderReader::Kind::kFolder:
                return recurse ? Scan(JoinPath(folder, name), true) : true;
            case FolderReader::Kind::kOther:
                // A FIFO, socket or device named like a photo is none: opening it could block.
                return true;
            case FolderReader::Kind::kRegular:
                break;
        }
        if (!photoName) return true;
        if (!IsSafeRemoteName(name)) {
            // The server could not take the name: sending it would fail on every run.
            if (m_result.refusedName.empty()) m_result.refusedName = name;
            return true;
        }
        if (static_cast<uint64_t>(e.modTime) <= static_cast<uint64_t>(m_cutoffTime)) return true;
        m_found.push_back({name, JoinPath(folder, name), e.modTime, static_cast<uint32_t>(e.size)});
        return true;
    }

    // A folder or entry that could not be read: the first one is named, with the reason.
    bool Unread(const std::string& path, const std::string& reason) {
        if (m_result.problem.empty()) m_result.problem = path + ": " + reason;
        return false;
    }

    struct Found {
        std::string name;
        std::string path;
        int64_t modTime;
        uint32_t size;
    };

    void AddPhoto(const Found& photo) {
        auto* item = new UploadItem;
        SetTextField(item->name, photo.name);
        item->path = photo.path;
        item->modTime = photo.modTime;
        item->size = photo.size;
        const int64_t modTime = photo.modTime;
        const uint32_t size = photo.size;
        const HistoryEntry* seen = m_history.Find(photo.name);
        item->needsUpload = (!seen || seen->modTime != modTime || seen->size != size) ? 1 : 0;
        item->onServer = seen ? 1 : 0;
        if (item->needsUpload) {
            ++m_result.dueCount;
            m_result.dueBytes += size;
        }
        m_list.PushFront(item);
    }

    static std::string JoinPath(const std::string& folder, const std::string& name) {
        std::string path = folder;
        path += PathSeparator();
        path += name;
        return path;
    }

    UploadList& m_list;
    const HistoryIndex& m_history;
    const int64_t m_cutoffTime;
    PhotoScan& m_result;
    std::set<FolderReader::Id> m_visited;
    std::vector<Found> m_found;  // every photo, in listing order
};

}  // namespace

PhotoScan ScanPhotoFolder(const std::string& folder, UploadList& list, const HistoryIndex& history,
                          bool recurse, int64_t cutoffTime) {
    PhotoScan result;
    Scanner scanner(list, history, cutoffTime, result);
    result.listed = scanner.Scan(folder, recurse);
    scanner.Finish();
    return result;
}
