#include "export/export_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export/export_state.h"
#include "export/export_window.h"
#include "export/history.h"
#include "export/offers_upload.h"
#include "export/photo_batch.h"
#include "export/photo_books.h"
#include "export/photo_scan.h"
#include "export/replace_whole.h"
#include "export/run_journal.h"
#include "export/server_security.h"
#include "export/status_texts.h"
#include "export/upload_file.h"
#include "net/inet.h"
#include "net/net_client.h"
#include "settings/text_field.h"
#include "store/data_lock.h"

namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; )";

void AddError(uint32_t bit) { ExportErrors.fetch_or(bit, std::memory_order_relaxed); }

// The length of an offers file that opens for reading, or nothing. Only regular files count:
// a folder opens on this platform but is no offers file.
std::optional<uint64_t> OffersFileLength(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);  // opened only to look: nothing to lose on close
    if (!regular) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

uint32_t ConnectErrorBit(uint32_t code) {
    switch (code) {
        case kErrorInternetExtendedError:
            return ErrLogin;
        case kErrorInternetIncorrectUserName:
            return ErrBadUser;
        case kErrorInternetIncorrectPassword:
            return ErrBadPassword;
        default:
            return ErrConnect;
    }
}

bool IsCertificateFailure(uint32_t code) {
    return code == kErrorInternetInvalidCa || code == kErrorInternetSecCertDateInvalid ||
           code == kErrorInternetSecCertCnInvalid;
}

std::string SecurityProblem(uint32_t code) {
    if (code == kErrorFtpSecureDowngrade)
        return "serwer, z którym łączono się już bezpiecznie, nie oferuje teraz TLS";
    return "nie udało się nawiązać szyfrowanego połączenia";
}

std::string RemoteName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

class ExportRun {
  public:
    ExportRun(const ExportRequest& request, ExportStatus& status)
        : m_request(request), m_status(status) {}

    ExportResult Run() {
        m_result.startTime = std::time(nullptr);
        ExportErrors = 0;
        PendingFileCount = 0;
        PendingByteCount = 0;
        // One of them would replace the other on the server, and the run would say all went.
        m_result.offersNameClash = OffersNameClash(m_request.offers);
        if (!m_result.offersNameClash.empty()) {
            m_result.started = false;
            m_result.endTime = std::time(nullptr);
            return m_result;
        }
        // One export per data folder: a second one would send everything again, and its
        // history would overwrite the first one's.
        auto lock = DataFolderLock::Acquire(0, &m_result.lockProblem);
        if (!lock) {
            m_result.started = false;
            return Finish();
        }
        Prepare();

        m_status.Prepared(PendingFileCount, PendingByteCount);
        if (Ask(m_request.confirm, true,
                status_text::Confirmation(PendingFileCount, PendingByteCount)) &&
            !Cancelled() && (m_result.confirmed = true) && ConfirmDeletions() && Connect()) {
            SendPhotos();
            DeleteVanished();
            m_status.DeletionsDone();
            m_result.cancelled = Cancelled();
            if (!m_result.cancelled) SendOffers();
            CloseClient();
            SaveHistory(m_list.Head());  // a failed write keeps the old history; nothing to report
        } else {
            m_result.cancelled = Cancelled();
            if (m_result.confirmed) NoteUnsent();
        }
        m_result.errors = ExportErrors.load();
        m_result.refusedName = m_refusedName;
        m_result.repeatedName = m_repeatedName;
        return Finish();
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
        p.repeatedName = m_repeatedName;
        return p;
    }

  private:
    ExportResult Finish() {
        m_result.endTime = std::time(nullptr);
        // Written while the lock is held, so two copies never trim the journal at once.
        if (!m_request.face.empty()) WriteJournal(m_result, m_request.face);
        m_status.Finished(m_result);
        return m_result;
    }

    static bool Ask(const ExportRequest::Question& question, bool unanswered,
                    const std::string& text) {
        return question ? question(text) : unanswered;
    }

    // Settings, history, scan, vanished records and the offers files: all a run knows before
    // it asks anything.
    void Prepare() {
        CopySettings(m_settings, m_request.settings);
        m_offers = m_request.offers;

        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        m_keepCutoff = now - HistoryKeepSeconds;
        PhotoCutoffTime = m_settings.onlyNewer
                              ? now - static_cast<int64_t>(m_settings.newerMonths) * SecondsPerMonth
                              : 0;

        m_history = LoadHistory();
        {
            HistoryIndex index(m_history);
            m_folderListed =
                ScanPhotoFolder(m_settings.photoFolder, m_list, index,
                                m_settings.searchSubfolders != 0, &m_refusedName, &m_repeatedName);
        }
        if (!m_folderListed) AddError(ErrPhotoFolderUnreadable);
        if (!m_refusedName.empty()) AddError(ErrPhotoNameRefused);
        if (!m_repeatedName.empty()) AddError(ErrPhotoNameRepeated);
        m_books.emplace(m_status, m_result, m_watch, PendingFileCount.load());
        // A record is vanished when no photo of the scan bears its name. When the folder could
        // not be listed every such record is carried over as it is, whatever the options.
        if (OptionsTouchVanished(m_settings) || !m_folderListed) MarkVanished(m_history, m_list);
        CountOffers();
        // Only a complete listing proves a photo gone.
        m_mayDelete = m_folderListed && OptionsDelete(m_settings);
    }

    // What was due when the run ended before its first transfer (no login, or a cancel).
    void NoteUnsent() {
        for (UploadItem* item = m_list.Head(); item; item = item->next)
            if (item->needsUpload) m_result.photosCutOff.push_back(item->name);
        for (const std::string& path : m_offers)
            if (OffersFileLength(path)) m_result.offersFailed.push_back(path);
    }

    int DeletionCount() const { return m_mayDelete ? VanishedCount(m_history) : 0; }

    bool MassDeletion() const {
        return IsMassDeletion(DeletionCount(), static_cast<int>(m_history.size()));
    }

    // The second question before a mass deletion. "Nie" lets the run go on without deleting.
    bool ConfirmDeletions() {
        if (!MassDeletion()) return true;
        const bool yes =
            Ask(m_request.confirmMassDeletion, false,
                MassDeletionQuestion(DeletionCount(), static_cast<int>(m_history.size())));
        if (!yes) {
            m_result.deletionsHeldBack = DeletionCount();
            m_mayDelete = false;
            m_keepVanished = true;
        }
        return !Cancelled();
    }

    void CountOffers() {
        for (const std::string& path : m_offers) {
            if (std::optional<uint64_t> length = OffersFileLength(path)) {
                PendingFileCount.fetch_add(1, std::memory_order_relaxed);
                PendingByteCount.fetch_add(static_cast<uint32_t>(*length),
                                           std::memory_order_relaxed);
            }
        }
    }

    bool Login() {
        return m_client.Connect(m_settings.server, 0, m_settings.login, m_settings.password,
                                kInternetServiceFtp, kAgent);
    }

    bool Connect() {
        m_status.Connecting();
        InternetSetCancelCheck(&Cancelled);
        ServerSecurity security(m_settings.server, m_request.trustedFingerprint);
        security.Apply();
        bool connected = Login();
        // A certificate that does not verify may be trusted by the user, once, and tried again.
        if (!connected && IsCertificateFailure(m_client.m_lastError) && !Cancelled() &&
            security.TrustPresented(m_request.trustCertificate))
            connected = Login();
        if (connected) {
            security.Remember(FtpConnectionSecure(m_client.m_hConnect));
            return m_result.connected = true;
        }
        const uint32_t code = m_client.m_lastError;
        if (ServerSecurity::IsSecurityFailure(code)) {
            AddError(ErrInsecure);
            m_result.securityProblem =
                security.Problem().empty() ? SecurityProblem(code) : security.Problem();
            m_result.presentedFingerprint = security.PresentedFingerprint();
        } else if (code != kErrorInternetOperationCancelled) {
            // A cancel during the login is no connection problem.
            AddError(ConnectErrorBit(code));
        }
        m_status.ConnectFailed();
        return false;
    }

    // Counts a file that got no answer; after a few in a row the server has to prove itself
    // with a new login.
    void NoteFile(bool noAnswer) {
        if (m_watch.Note(noAnswer)) TryNewLogin();
    }

    // A new login tells a dead server from bad luck; when it fails, the server is given up for
    // the rest of the run. So is a server whose files got no answer again since the last new
    // login: its logins work, but nothing else does.
    void TryNewLogin() {
        CloseClient();
        if (m_watch.TakeNewLogin() && LoginAgain()) return;
        m_serverGone = true;
    }

    // Logs in again, trying for as long as a reply may take (30 s unless the time-outs say
    // otherwise): a server that restarts is back within that. A refused user name or password
    // is not tried again.
    bool LoginAgain() {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::seconds(InternetGetTimeouts().responseSeconds);
        for (;;) {
            if (Cancelled()) return false;
            if (Login()) return true;
            const uint32_t code = m_client.m_lastError;
            if (code == kErrorInternetOperationCancelled ||
                code == kErrorInternetIncorrectUserName || code == kErrorInternetIncorrectPassword)
                return false;
            for (int i = 0; i < 10 && !Cancelled() && Clock::now() < end; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (Clock::now() >= end) return false;
        }
    }

    void SendPhotos() {
        std::vector<UploadItem*> pending;
        for (UploadItem* item = m_list.Head(); item; item = item->next)
            if (item->needsUpload) pending.push_back(item);
        if (m_request.photoConnections > 1)
            pending = SendPhotosAtOnce(std::move(pending));
        else
            pending = SendPhotosOneByOne(std::move(pending));
        for (UploadItem* item : pending) m_books->NotTried(*item, m_serverGone || !Cancelled());
    }

    // Returns the photos not tried.
    std::vector<UploadItem*> SendPhotosOneByOne(std::vector<UploadItem*> pending) {
        std::size_t next = 0;
        for (; next < pending.size() && !Cancelled() && !m_serverGone; ++next) {
            UploadItem& item = *pending[next];
            m_books->Started(item);
            // A photo sent before replaces the server's copy only once whole.
            const UploadOutcome outcome =
                item.onServer ? ReplaceWhole(&m_status, m_client, item.name, item.path)
                              : SendFile(&m_status, m_client, item.name, item.path, 0);
            if (!m_books->Ended(item, outcome)) TryNewLogin();
        }
        return {pending.begin() + static_cast<std::ptrdiff_t>(next), pending.end()};
    }

    // The photos over several connections at once; the records are the same as when they go
    // one by one. Returns the photos not tried.
    std::vector<UploadItem*> SendPhotosAtOnce(std::vector<UploadItem*> pending) {
        int connections = m_request.photoConnections;
        while (!pending.empty() && !Cancelled() && !m_serverGone) {
            PhotoBatch batch(*m_books, m_status, pending);
            connections =
                std::max(1, FtpUploadBatch(m_client.m_hConnect, batch.Files(), connections, batch));
            pending = batch.Unfinished();
            // Changed photos the server would not take or rename under their temporary names
            // go over the login connection, with every fallback; their bytes were counted once.
            for (const auto& [item, whole] : batch.NotRenamedPhotos()) {
                if (Cancelled() || m_serverGone) {
                    pending.push_back(item);
                    continue;
                }
                const UploadOutcome outcome =
                    ReplaceWhole(nullptr, m_client, item->name, item->path, whole);
                if (!m_books->Ended(*item, outcome)) TryNewLogin();
            }
            if (!batch.GaveUp()) break;
            if (!m_serverGone) TryNewLogin();  // files in a row got no answer
        }
        return pending;
    }

    void DeleteVanished() {
        if (!m_folderListed || m_keepVanished || m_serverGone) {
            // The photos may still be there, or the user said no: delete nothing and forget
            // nothing.
            for (const HistoryEntry& e : m_history)
                if (e.vanished) Keep(e);
            if (m_serverGone && DeletionCount() > 0) AddError(ErrDeleteFailed);
            return;
        }
        if (!OptionsTouchVanished(m_settings)) return;
        for (const HistoryEntry& e : m_history)
            if (e.vanished) DeleteOne(e);
    }

    void DeleteOne(const HistoryEntry& e) {
        if (m_serverGone) {
            if (m_mayDelete) AddError(ErrDeleteFailed);
            return Keep(e);
        }
        m_status.DeletionStarted(e.name);
        bool dropped = false;
        if (!Cancelled() && m_mayDelete) {
            // The server's own final answer to the DELE, even a refusal (the file is not there,
            // say), settles it; a transient one (450: the file is busy) or no answer at all
            // settles nothing.
            const bool deleted = FtpDeleteFile(m_client.m_hConnect, e.name);
            const uint32_t code = deleted ? 0 : InternetLastError();
            const bool answered = deleted || code == kErrorInternetExtendedError;
            dropped = deleted || (answered && FtpLastReplyCode() >= 500);
            if (dropped) m_result.deleted.push_back(e.name);
            if (answered) m_watch.GotThrough();
            NoteFile(!answered && InternetIsNetworkError(code));
            if (m_serverGone) AddError(ErrDeleteFailed);  // this one and the rest are cut off
        }
        DeletionOutcome outcome = DeletionOutcome::kDropped;
        if (!dropped && (m_serverGone ||
                         static_cast<uint64_t>(e.modTime) > static_cast<uint64_t>(m_keepCutoff))) {
            Keep(e);
            outcome = m_serverGone  ? DeletionOutcome::kServerGone
                      : Cancelled() ? DeletionOutcome::kCancelled
                                    : DeletionOutcome::kKept;
        }
        m_status.DeletionEnded(e.name, outcome);
    }

    void Keep(const HistoryEntry& e) {
        auto* item = new UploadItem;
        SetTextField(item->name, e.name);
        item->modTime = e.modTime;
        item->size = e.size;
        m_list.PushFront(item);
        m_result.deletionsKept.push_back(e.name);
    }

    void SendOffers() {
        for (const std::string& path : m_offers) {
            const std::string remote = RemoteName(path);
            std::optional<uint64_t> length = OffersFileLength(path);
            if (!length) {
                AddError(ErrOffersMissing);
                m_result.offersFailed.push_back(path);
                m_status.OffersEnded(path, false, false);
            } else if (m_serverGone) {
                AddError(ErrOffersSend);
                m_result.offersFailed.push_back(path);
                continue;
            } else {
                m_status.OffersStarted(remote, *length);
                const OffersUpload upload = SendOffersFile(m_client, &m_status, remote, path);
                // A cancel once the last transfer has ended changes nothing that was done.
                m_result.cancelled = Cancelled();
                if (upload.noAnswer) NoteFile(true);
                if (upload.sent) {
                    m_watch.GotThrough();
                    m_result.offersSent.push_back(path);
                    m_result.bytesSent += *length;
                } else {
                    AddError(ErrOffersSend);
                    m_result.offersFailed.push_back(path);
                }
                m_status.OffersEnded(path, upload.sent, true);
            }
            if (Cancelled()) {
                m_result.cancelled = m_result.cancelled || &path != &m_offers.back();
                break;
            }
        }
    }

    void CloseClient() {
        for (InternetHandle* handle :
             {&m_client.m_hRequest, &m_client.m_hConnect, &m_client.m_hInternet}) {
            if (*handle) {
                InternetCloseHandle(*handle);
                *handle = nullptr;
            }
        }
    }

    const ExportRequest& m_request;
    ExportStatus& m_status;
    ExportResult m_result;
    ExportSettings m_settings;
    std::vector<std::string> m_offers;
    int64_t m_keepCutoff = 0;
    std::vector<HistoryEntry> m_history;
    UploadList m_list;
    bool m_folderListed = true;
    bool m_mayDelete = false;     // vanished photos are deleted from the server
    bool m_keepVanished = false;  // the user refused the mass deletion
    std::string m_refusedName;
    std::string m_repeatedName;
    CNetClient m_client;
    DeadServerWatch m_watch;
    std::optional<PhotoBooks> m_books;  // once the photos are counted
    bool m_serverGone = false;          // no answer and no new login: nothing more is tried
};

// The window's side of a request: its questions go to the window.
ExportRequest RequestOf(ExportWindow& window, int photoConnections) {
    ExportRequest request;
    CopySettings(request.settings, window.Settings());
    request.offers = window.OffersFiles();
    request.photoConnections = photoConnections;
    request.confirm = [&window](const std::string& text) { return window.Confirm(text); };
    request.confirmMassDeletion = [&window](const std::string& text) {
        return window.ConfirmMassDeletion(text);
    };
    request.trustCertificate = [&window](const std::string& text) {
        return window.TrustCertificate(text);
    };
    return request;
}

class NoStatus : public ExportStatus {
    void Prepared(int, uint32_t) override {}
    void Connecting() override {}
    void ConnectFailed() override {}
    void PhotoStarted(const std::string&, int, int, uint64_t) override {}
    void BytesInFlight(uint64_t, uint64_t) override {}
    void PhotoEnded(const std::string&, UploadOutcome) override {}
    void DeletionStarted(const std::string&) override {}
    void DeletionEnded(const std::string&, DeletionOutcome) override {}
    void DeletionsDone() override {}
    void OffersStarted(const std::string&, uint64_t) override {}
    void OffersEnded(const std::string&, bool, bool) override {}
    void Finished(const ExportResult&) override {}
};

}  // namespace

ExportResult RunExport(const ExportRequest& request, ExportStatus& status) {
    return ExportRun(request, status).Run();
}

ExportResult RunExport(ExportWindow& window, int photoConnections) {
    WindowStatus status(window);
    return RunExport(RequestOf(window, photoConnections), status);
}

std::string OffersNameClash(const std::vector<std::string>& offers) {
    // Compared as a server of Windows compares names: ignoring the case of ASCII letters.
    auto lower = [](std::string name) {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return name;
    };
    for (std::size_t i = 0; i < offers.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (lower(RemoteName(offers[i])) == lower(RemoteName(offers[j])))
                return RemoteName(offers[i]);
    return {};
}

std::string OffersNameClashText(const std::string& name) {
    return "Wybrane pliki z ofertami mają tę samą nazwę: " + name +
           ".\nNa serwerze może być tylko jeden z nich.";
}

ExportPreview PreviewExport(const ExportRequest& request) {
    NoStatus status;
    return ExportRun(request, status).Preview();
}
