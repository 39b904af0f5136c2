#include "export/export_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "export/byte_count.h"
#include "export/export_state.h"
#include "export/export_window.h"
#include "export/history.h"
#include "export/photo_scan.h"
#include "export/upload_file.h"
#include "net/inet.h"
#include "net/net_client.h"
#include "settings/export_settings.h"
#include "settings/text_field.h"

namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; )";

void AddError(uint32_t bit) { ExportErrors.fetch_or(bit, std::memory_order_relaxed); }

// The length of an offers file that opens for reading, or nothing. Only regular files count:
// a folder opens on this platform but is no offers file.
std::optional<uint64_t> OffersFileLength(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);  // opened only to look: nothing to lose on close
    if (!regular) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

uint32_t ConnectErrorBit(uint32_t code) {
    switch (code) {
        case kErrorInternetExtendedError: return ErrLogin;
        case kErrorInternetIncorrectUserName: return ErrBadUser;
        case kErrorInternetIncorrectPassword: return ErrBadPassword;
        default: return ErrConnect;
    }
}

class ExportRun {
public:
    explicit ExportRun(ExportWindow& window) : m_window(window) {}

    void Run() {
        ExportErrors = 0;
        PendingFileCount = 0;
        PendingByteCount = 0;
        CopySettings(m_settings, m_window.Settings());
        m_offers = m_window.OffersFiles();

        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        m_keepCutoff = now - HistoryKeepSeconds;
        PhotoCutoffTime = m_settings.onlyNewer
                              ? now - static_cast<int64_t>(m_settings.newerMonths) * SecondsPerMonth
                              : 0;

        m_history = LoadHistory();
        {
            HistoryIndex index(m_history);
            m_folderListed = ScanPhotoFolder(m_settings.photoFolder, m_list,
                                             index, m_settings.searchSubfolders != 0);
        }
        if (!m_folderListed) AddError(ErrPhotoFolderUnreadable);
        const int photoTotal = PendingFileCount;
        MarkVanished();
        CountOffers();

        m_window.SetTotalRange(PendingFileCount + 1);
        char question[256];
        std::snprintf(question, sizeof question, "Do wysłania %d plików (%s)\nCzy kontynuować?",
                      PendingFileCount.load(), FormatByteCount(PendingByteCount.load()).c_str());
        if (m_window.Confirm(question) && !Cancelled() && Connect()) {
            SendPhotos(photoTotal);
            DeleteVanished();
            m_window.SetTotalPos(m_sentPhotos + 1);
            if (!Cancelled()) SendOffers();
            CloseClient();
            SaveHistory(m_list.Head());  // a failed write keeps the old history; nothing to report
        }
        if (Cancelled()) Status(" Eksport anulowany przez użytkownika...");
    }

private:
    bool Deleting() const {
        return !m_settings.keepServerPhotos || m_settings.multipleFolders || m_settings.onlyNewer;
    }

    // A record is vanished when no photo of the scan bears its name. When the folder could not
    // be listed every such record is carried over as it is, whatever the options.
    void MarkVanished() {
        if (!Deleting() && m_folderListed) return;
        std::unordered_set<std::string_view> found;
        for (const UploadItem* i = m_list.Head(); i; i = i->next) found.insert(i->name);
        for (HistoryEntry& e : m_history) e.vanished = found.count(e.name) ? 0 : 1;
    }

    void CountOffers() {
        for (const std::string& path : m_offers) {
            if (std::optional<uint64_t> length = OffersFileLength(path)) {
                PendingFileCount.fetch_add(1, std::memory_order_relaxed);
                PendingByteCount.fetch_add(static_cast<uint32_t>(*length), std::memory_order_relaxed);
            }
        }
    }

    bool Connect() {
        Status(" Łączenie z serwerem...");
        if (m_client.Connect(m_settings.server, 0, m_settings.login, m_settings.password,
                             kInternetServiceFtp, kAgent))
            return true;
        AddError(ConnectErrorBit(m_client.m_lastError));
        Status(" Błąd połączenia z serwerem!");
        return false;
    }

    void SendPhotos(int total) {
        for (UploadItem* item = m_list.Head(); item; item = item->next) {
            if (!item->needsUpload) continue;
            if (Cancelled()) {
                item->modTime = 0;  // a later run sends it
                continue;
            }
            ++m_sentPhotos;
            char counter[64];
            std::snprintf(counter, sizeof counter, " (Zdjęcie %d z %d)", m_sentPhotos, total);
            Status(std::string(" Wysyłanie ") + item->name + counter);
            m_window.SetFileRange(static_cast<int>(item->size / 1000));
            if (!UploadFile(&m_window, m_client, item->name, item->path, 0)) {
                Status(std::string(" Nie udało się wysłać pliku ") + item->name);
                item->modTime = 0;
                AddError(ErrPhotoSend);
            }
            m_window.SetTotalPos(m_sentPhotos);
        }
    }

    void DeleteVanished() {
        if (!m_folderListed) {
            // The photos may still be there: delete nothing and forget nothing.
            for (const HistoryEntry& e : m_history)
                if (e.vanished) Keep(e);
            return;
        }
        if (!Deleting()) return;
        const bool mayDelete = !m_settings.multipleFolders && !m_settings.onlyNewer;
        for (const HistoryEntry& e : m_history) {
            if (!e.vanished) continue;
            Status(std::string(" Usuwanie pliku ") + e.name);
            m_window.SetFileRange(10);
            m_window.SetFilePos(0);
            bool dropped = false;
            if (!Cancelled() && mayDelete) {
                // An error reply (the file is not there, say) counts as deleted.
                dropped = FtpDeleteFile(m_client.m_hConnect, e.name) ||
                          InternetLastError() == kErrorInternetExtendedError;
            }
            if (!dropped && static_cast<uint64_t>(e.modTime) > static_cast<uint64_t>(m_keepCutoff)) {
                if (!Cancelled()) Status(std::string(" Nie usunięto pliku ") + e.name);
                Keep(e);
            }
            m_window.SetFilePos(10);
        }
    }

    void Keep(const HistoryEntry& e) {
        auto* item = new UploadItem;
        SetTextField(item->name, e.name);
        item->modTime = e.modTime;
        item->size = e.size;
        m_list.PushFront(item);
    }

    void SendOffers() {
        int sent = 0;
        int position = m_sentPhotos + 1;
        for (const std::string& path : m_offers) {
            const std::string remote = std::filesystem::path(path).filename().string();
            if (std::optional<uint64_t> length = OffersFileLength(path)) {
                Status(" Wysyłanie " + remote);
                m_window.SetFileRange(static_cast<int>(static_cast<uint32_t>(*length) / 1000));
                m_window.SetFilePos(0);
                if (!UploadFile(&m_window, m_client, remote, path, 0)) {
                    Status(" Nie udało się wysłać pliku " + path);
                    AddError(ErrOffersSend);
                }
            } else {
                Status(" Nie znaleziono pliku " + path);
                AddError(ErrOffersMissing);
            }
            ++sent;
            m_window.SetTotalPos(++position);
            if (Cancelled()) break;
        }
        if (sent > 0 && (ExportErrors & (ErrOffersSend | ErrOffersMissing)) == 0)
            Status(" Eksport zakończony pomyślnie");
    }

    void CloseClient() {
        for (InternetHandle* handle : {&m_client.m_hRequest, &m_client.m_hConnect, &m_client.m_hInternet}) {
            if (*handle) {
                InternetCloseHandle(*handle);
                *handle = nullptr;
            }
        }
    }

    void Status(const std::string& text) { m_window.SetStatusText(text); }

    ExportWindow& m_window;
    ExportSettings m_settings;
    std::vector<std::string> m_offers;
    int64_t m_keepCutoff = 0;
    std::vector<HistoryEntry> m_history;
    UploadList m_list;
    bool m_folderListed = true;
    CNetClient m_client;
    int m_sentPhotos = 0;
};

}  // namespace

unsigned RunExport(ExportWindow& window) {
    ExportRun(window).Run();
    return 0;
}
