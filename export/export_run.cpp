#include "export/export_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/data_lock.h"
#include "export/byte_count.h"
#include "export/export_state.h"
#include "export/export_window.h"
#include "export/history.h"
#include "export/photo_batch.h"
#include "export/photo_scan.h"
#include "export/upload_file.h"
#include "net/inet.h"
#include "net/net_client.h"
#include "settings/export_settings.h"
#include "settings/text_field.h"

namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; )";
// The name an offers file is sent under until it is whole; the portal imports only the
// offers file types, so it never picks this name up.
constexpr const char* kPartSuffix = ".part";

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

std::string RemoteName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

class ExportRun {
public:
    explicit ExportRun(ExportWindow& window) : m_window(window) {}

    ExportResult Run() {
        ExportErrors = 0;
        PendingFileCount = 0;
        PendingByteCount = 0;
        // One export per data folder: a second one would send everything again, and its
        // history would overwrite the first one's.
        auto lock = DataFolderLock::Acquire();
        if (!lock) return {false, {}};
        Prepare();

        m_window.SetTotalRange(PendingFileCount + 1);
        char question[256];
        std::snprintf(question, sizeof question, "Do wysłania %d plików (%s)\nCzy kontynuować?",
                      PendingFileCount.load(), FormatByteCount(PendingByteCount.load()).c_str());
        if (m_window.Confirm(question) && !Cancelled() && ConfirmDeletions() && Connect()) {
            SendPhotos();
            DeleteVanished();
            m_window.SetTotalPos(m_sentPhotos + 1);
            if (!Cancelled()) SendOffers();
            CloseClient();
            SaveHistory(m_list.Head());  // a failed write keeps the old history; nothing to report
        }
        if (Cancelled()) Status(" Eksport anulowany przez użytkownika...");
        return {true, m_refusedName};
    }

    ExportPreview Preview() {
        ExportErrors = 0;
        PendingFileCount = 0;
        PendingByteCount = 0;
        Prepare();
        ExportPreview p;
        for (const UploadItem* i = m_list.Head(); i; i = i->next)
            if (i->needsUpload) p.photos.push_back(i->path);
        for (const std::string& path : m_offers)
            (OffersFileLength(path) ? p.offers : p.missing).push_back(path);
        if (m_mayDelete)
            for (const HistoryEntry& e : m_history)
                if (e.vanished) p.deletions.push_back(e.name);
        p.fileCount = PendingFileCount;
        p.byteCount = PendingByteCount;
        if (!p.missing.empty()) AddError(ErrOffersMissing);
        p.errors = ExportErrors;
        p.massDeletion = MassDeletion();
        p.refusedName = m_refusedName;
        return p;
    }

private:
    // Settings, history, scan, vanished records and the offers files: all a run knows before
    // it asks anything.
    void Prepare() {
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
            m_folderListed = ScanPhotoFolder(m_settings.photoFolder, m_list, index,
                                             m_settings.searchSubfolders != 0, &m_refusedName);
        }
        if (!m_folderListed) AddError(ErrPhotoFolderUnreadable);
        if (!m_refusedName.empty()) AddError(ErrPhotoNameRefused);
        m_photoTotal = PendingFileCount;
        MarkVanished();
        CountOffers();
        // Only a complete listing proves a photo gone.
        m_mayDelete = m_folderListed && !m_settings.keepServerPhotos &&
                      !m_settings.multipleFolders && !m_settings.onlyNewer;
    }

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

    int DeletionCount() const {
        int count = 0;
        if (m_mayDelete)
            for (const HistoryEntry& e : m_history) count += e.vanished ? 1 : 0;
        return count;
    }

    // Many photos to delete at once, or every one while none was found: the mark of a photo
    // folder that is not what it was (a share not mounted, a new folder), not of photos
    // removed one by one.
    bool MassDeletion() const {
        const int count = DeletionCount();
        const int recorded = static_cast<int>(m_history.size());
        if (count >= MassDeletionMinimum && count * 2 > recorded) return true;
        return count > 0 && count == recorded && m_list.Head() == nullptr;
    }

    // The second question before a mass deletion. "Nie" lets the run go on without deleting.
    bool ConfirmDeletions() {
        if (!MassDeletion()) return true;
        bool yes = m_window.ConfirmMassDeletion(
            MassDeletionQuestion(DeletionCount(), static_cast<int>(m_history.size())));
        if (!yes) m_mayDelete = false, m_keepVanished = true;
        return !Cancelled();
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
        InternetSetCancelCheck(&Cancelled);
        if (m_client.Connect(m_settings.server, 0, m_settings.login, m_settings.password,
                             kInternetServiceFtp, kAgent))
            return true;
        // A cancel during the login is no connection problem.
        if (m_client.m_lastError != kErrorInternetOperationCancelled)
            AddError(ConnectErrorBit(m_client.m_lastError));
        Status(" Błąd połączenia z serwerem!");
        return false;
    }

    // Counts a file that got no answer; after a few in a row the server has to prove itself
    // with a new login.
    void NoteNetworkFailure() {
        if (++m_failuresInRow < kDeadServerFailures) return;
        m_failuresInRow = 0;
        TryNewLogin();
    }

    // A new login tells a dead server from bad luck; when it fails, the server is given up for
    // the rest of the run.
    void TryNewLogin() {
        CloseClient();
        if (!Cancelled() && m_client.Connect(m_settings.server, 0, m_settings.login,
                                             m_settings.password, kInternetServiceFtp, kAgent))
            return;
        m_serverGone = true;
    }

    void SendPhotos() {
        if (PhotoConnections.load() > 1) return SendPhotosAtOnce(PhotoConnections.load());
        for (UploadItem* item = m_list.Head(); item; item = item->next) {
            if (!item->needsUpload) continue;
            if (Cancelled() || m_serverGone) {
                item->modTime = 0;  // a later run sends it
                if (m_serverGone) AddError(ErrPhotoSend);
                continue;
            }
            ++m_sentPhotos;
            char counter[64];
            std::snprintf(counter, sizeof counter, " (Zdjęcie %d z %d)", m_sentPhotos, m_photoTotal);
            Status(std::string(" Wysyłanie ") + item->name + counter);
            m_window.SetFileRange(static_cast<int>(item->size / 1000));
            UploadOutcome outcome = SendFile(&m_window, m_client, item->name, item->path, 0);
            if (outcome != UploadOutcome::kSent) {
                Status(std::string(" Nie udało się wysłać pliku ") + item->name);
                item->modTime = 0;
                AddError(ErrPhotoSend);
            }
            if (outcome == UploadOutcome::kNetworkFailure) {
                NoteNetworkFailure();
            } else {
                m_failuresInRow = 0;
            }
            m_window.SetTotalPos(m_sentPhotos);
        }
    }

    // The photos over several connections at once. Every photo has ended (sent or failed)
    // when this returns; the records are the same as when they go one by one.
    void SendPhotosAtOnce(int connections) {
        std::vector<UploadItem*> pending;
        for (UploadItem* item = m_list.Head(); item; item = item->next)
            if (item->needsUpload) pending.push_back(item);
        int finished = 0;
        while (!pending.empty() && !Cancelled() && !m_serverGone) {
            PhotoBatch batch(m_window, pending, m_sentPhotos, m_photoTotal, finished);
            connections = std::max(1, FtpUploadBatch(m_client.m_hConnect, batch.Files(),
                                                     connections, batch));
            pending = batch.Unfinished();
            if (!batch.GaveUp()) break;
            TryNewLogin();  // files in a row got no answer
        }
        for (UploadItem* item : pending) {
            item->modTime = 0;  // a later run sends it
            if (!Cancelled()) AddError(ErrPhotoSend);
        }
    }

    void DeleteVanished() {
        if (!m_folderListed || m_keepVanished || m_serverGone) {
            // The photos may still be there, or the user said no: delete nothing and forget
            // nothing.
            for (const HistoryEntry& e : m_history)
                if (e.vanished) Keep(e);
            return;
        }
        if (!Deleting()) return;
        for (const HistoryEntry& e : m_history) {
            if (!e.vanished) continue;
            bool dropped = false;
            if (!m_serverGone) {
                Status(std::string(" Usuwanie pliku ") + e.name);
                m_window.SetFileRange(10);
                m_window.SetFilePos(0);
                if (!Cancelled() && m_mayDelete) {
                    // The server's own answer to the DELE, even a refusal (the file is not
                    // there, say), settles it; no answer at all settles nothing.
                    dropped = FtpDeleteFile(m_client.m_hConnect, e.name) ||
                              InternetLastError() == kErrorInternetExtendedError;
                    if (!dropped && InternetIsNetworkError(InternetLastError())) {
                        NoteNetworkFailure();
                    } else {
                        m_failuresInRow = 0;
                    }
                }
            }
            if (!dropped && (m_serverGone || static_cast<uint64_t>(e.modTime) >
                                                 static_cast<uint64_t>(m_keepCutoff))) {
                if (!Cancelled() && !m_serverGone)
                    Status(std::string(" Nie usunięto pliku ") + e.name);
                Keep(e);
            }
            if (!m_serverGone) m_window.SetFilePos(10);
        }
    }

    void Keep(const HistoryEntry& e) {
        auto* item = new UploadItem;
        SetTextField(item->name, e.name);
        item->modTime = e.modTime;
        item->size = e.size;
        m_list.PushFront(item);
    }

    // Sends an offers file so that the portal never sees part of one under its real name: up
    // under a temporary name first, renamed over the real one once whole. A server that cannot
    // rename gets the file as before, straight under its name.
    bool SendOffersFile(const std::string& remote, const std::string& path) {
        const std::string part = remote + kPartSuffix;
        UploadOutcome outcome = SendFile(&m_window, m_client, part, path, 0);
        if (outcome == UploadOutcome::kNetworkFailure) NoteNetworkFailure();
        if (outcome != UploadOutcome::kSent) return false;
        if (FtpRenameFile(m_client.m_hConnect, part, remote)) return true;
        if (InternetLastError() != kErrorInternetExtendedError) {
            if (InternetIsNetworkError(InternetLastError())) NoteNetworkFailure();
            return false;  // the old offers file stays; the next run sends the new one again
        }
        if (FtpLastRefusedCommand() == "RNTO") {
            // Some servers do not rename over an existing file.
            FtpDeleteFile(m_client.m_hConnect, remote);
            if (FtpRenameFile(m_client.m_hConnect, part, remote)) return true;
        }
        FtpDeleteFile(m_client.m_hConnect, part);
        return !Cancelled() &&
               SendFile(&m_window, m_client, remote, path, 0) == UploadOutcome::kSent;
    }

    void SendOffers() {
        int sent = 0;
        int position = m_sentPhotos + 1;
        for (const std::string& path : m_offers) {
            const std::string remote = RemoteName(path);
            if (std::optional<uint64_t> length = OffersFileLength(path)) {
                if (m_serverGone) {
                    AddError(ErrOffersSend);
                    ++sent;
                    continue;
                }
                Status(" Wysyłanie " + remote);
                m_window.SetFileRange(static_cast<int>(static_cast<uint32_t>(*length) / 1000));
                m_window.SetFilePos(0);
                if (!SendOffersFile(remote, path)) {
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
    bool m_mayDelete = false;     // vanished photos are deleted from the server
    bool m_keepVanished = false;  // the user refused the mass deletion
    std::string m_refusedName;
    CNetClient m_client;
    int m_photoTotal = 0;
    int m_sentPhotos = 0;
    int m_failuresInRow = 0;
    bool m_serverGone = false;  // no answer and no new login: nothing more is tried
};

}  // namespace

std::string MassDeletionQuestion(int count, int recorded) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Zdjęcia do usunięcia z serwera: %d z %d wysłanych.\n"
                  "Nie ma ich już w katalogu ze zdjęciami.\n"
                  "Czy na pewno usunąć je z serwera?",
                  count, recorded);
    return text;
}

ExportResult RunExport(ExportWindow& window) { return ExportRun(window).Run(); }

ExportPreview PreviewExport(ExportWindow& window) { return ExportRun(window).Preview(); }
