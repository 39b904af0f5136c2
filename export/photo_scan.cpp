#include "export/photo_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "export/deletion_plan.h"
#include "export/export_state.h"
#include "net/inet.h"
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

using DirId = std::pair<dev_t, ino_t>;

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
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return false;
        struct stat self;
        if (::fstat(::dirfd(dir), &self) != 0) {
            ::closedir(dir);
            return false;
        }
        // A link back to a folder already scanned would loop forever.
        if (!m_visited.insert({self.st_dev, self.st_ino}).second) {
            ::closedir(dir);
            return true;
        }
        bool ok = true;
        for (;;) {
            if (Cancelled()) break;
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0) ok = false;
                break;
            }
            ok = Entry(dir, folder, *entry, recurse) && ok;
        }
        ::closedir(dir);
        return ok;
    }

  private:
    bool Entry(DIR* dir, const std::string& folder, const dirent& entry, bool recurse) {
        const char* name = entry.d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return true;

        // The listing's type spares a stat for folders when we do not descend, and for files
        // that are no photos; links and unknown types are looked at through stat, unless
        // they could be nothing that matters (no photo name, and no descending).
        bool isDir = entry.d_type == DT_DIR;
        bool known = entry.d_type == DT_DIR || entry.d_type == DT_REG;
        bool photoName = IsPhotoName(name);
        if (!photoName && !recurse) return true;
        if (known && !isDir && !photoName) return true;
        if (isDir && !recurse) return true;

        struct stat st;
        if (::fstatat(::dirfd(dir), name, &st, 0) != 0) return Unexamined(dir, name);
        if (S_ISDIR(st.st_mode)) return recurse ? Scan(JoinPath(folder, name), true) : true;
        if (!photoName) return true;
        // A FIFO, socket or device named like a photo is none: opening it could block the run.
        if (!S_ISREG(st.st_mode)) return true;
        if (!IsSafeRemoteName(name)) {
            // The server could not take the name: sending it would fail on every run.
            if (m_result.refusedName.empty()) m_result.refusedName = name;
            return true;
        }

        int64_t modTime = static_cast<int64_t>(st.st_mtim.tv_sec);
        if (static_cast<uint64_t>(modTime) <= static_cast<uint64_t>(m_cutoffTime)) return true;
        m_found.push_back(
            {name, JoinPath(folder, name), modTime, static_cast<uint32_t>(st.st_size)});
        return true;
    }

    // An entry the listing named but stat could not examine. Only one that is gone altogether
    // (not even a link is left) is no loss; anything else may hide photos.
    static bool Unexamined(DIR* dir, const char* name) {
        if (errno != ENOENT) return false;  // no search right, I/O error, stale, link loop
        struct stat link;
        // A link to nothing: its target (a share not mounted, say) may hold photos.
        return ::fstatat(::dirfd(dir), name, &link, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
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

    static std::string JoinPath(const std::string& folder, const char* name) {
        std::string path = folder;
        path += '/';
        path += name;
        return path;
    }

    UploadList& m_list;
    const HistoryIndex& m_history;
    const int64_t m_cutoffTime;
    PhotoScan& m_result;
    std::set<DirId> m_visited;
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
