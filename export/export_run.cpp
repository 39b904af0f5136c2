#include "export/export_run.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "export/deletion_phase.h"
#include "export/deletion_plan.h"
#include "export/export_state.h"
#include "export/history.h"
#include "export/null_status.h"
#include "export/offers_check.h"
#include "export/offers_phase.h"
#include "export/offers_record.h"
#include "export/photo_books.h"
#include "export/photo_phase.h"
#include "export/photo_scan.h"
#include "export/run_connection.h"
#include "export/run_journal.h"
#include "export/send_whole.h"
#include "export/server_check.h"
#include "export/status_texts.h"
#include "export/upload_item.h"
#include "store/data_lock.h"
#include "store/journal_file.h"

namespace {

class ExportRun {
  public:
    ExportRun(const ExportRequest& request, ExportStatus& status)
        : m_request(request), m_status(status) {}

    ExportResult Run() {
        m_result.startTime = std::time(nullptr);
        // One export per data folder: a second one would send everything again, and its
        // history would overwrite the first one's. A short wait lets a window's look at the
        // lock, or a save of the settings, go by.
        auto lock = DataFolderLock::Acquire(kRunLockWaitMs, &m_result.lockProblem);
        if (!lock) {
            m_result.started = false;
            return Finish(false);
        }
        // One of them would replace the other on the server, and the run would say all went.
        m_result.offersNameClash = OffersNameClash(m_request.offers);
        if (!m_result.offersNameClash.empty()) {
            m_result.started = false;
            return Finish(true);
        }
        Prepare();
        // An offers file a cut-off run left moved aside goes back under its name first, whatever
        // this run sends: the portal must not stay without it.
        m_connection.AfterLogin([this](InternetHandle connection) {
            for (const std::string& name : OffersNamesOfOurs(m_request.offers, m_offersRecords))
                if (PutBackAside(connection, name)) {
                    m_result.offersRestored.push_back(name);
                    m_result.facts.push_back("przywrócono na serwerze plik z ofertami " + name +
                                             ", który przerwany eksport zostawił jako " + name +
                                             kAsideSuffix);
                }
        });

        // The photos' other connections log in while the first one looks at the server.
        m_connection.LogInAhead(std::min(m_request.photoConnections, PhotosDue()) - 1);
        m_status.Prepared(m_dueFiles, m_dueBytes);
        if (Ask(m_request.confirm, true, status_text::Confirmation(m_dueFiles, m_dueBytes)) &&
            !Cancelled() && (m_result.confirmed = true) && ConfirmDeletions() && ConfirmShrinks() &&
            m_connection.Connect(m_status)) {
            CheckTheServer();
            std::vector<UploadItem*> due;
            for (UploadItem* item = m_list.Head(); item; item = item->next)
                if (item->needsUpload) due.push_back(item);
            PhotoBooks books(m_status, m_result, m_errors, m_connection.Watch(),
                             static_cast<int>(due.size()));
            SendPhotos(m_connection, books, m_status, m_result, std::move(due),
                       m_request.photoConnections);
            DeleteVanished(m_history, m_deletion, m_connection, m_status, m_result, m_errors,
                           m_list);
            m_status.DeletionsDone();
            m_result.cancelled = Cancelled();
            if (!m_result.cancelled)
                SendOffers(m_connection, m_status, m_result, m_errors, m_offersToSend,
                           m_offersRecords);
            m_connection.Close();
            SaveHistory(m_list.Head());  // a failed write keeps the old history; nothing to report
        } else {
            m_result.cancelled = Cancelled();
            if (m_result.confirmed) NoteUnsent();
        }
        return Finish(true);
    }

    ExportPreview Preview() {
        Prepare();
        ExportPreview p;
        // A login that failed says why the server could not be looked at, as a run would.
        NullStatus quiet;
        if (m_request.serverCheck && m_connection.Connect(quiet, false)) {
            // Reported only: a dry run changes nothing on the server.
            for (const std::string& name : OffersNamesOfOurs(m_request.offers, m_offersRecords))
                if (LeftAside(m_connection.Handle(), name)) p.offersAside.push_back(name);
            CheckTheServer();
            m_connection.Close();
        }
        p.securityProblem = m_result.securityProblem;
        p.presentedFingerprint = m_result.presentedFingerprint;
        p.serverChecked = m_result.serverChecked;
        p.resend = m_result.photosResent;
        p.adopted = m_result.photosAdopted;
        p.leftovers = m_result.serverLeftovers;
        for (const UploadItem* i = m_list.Head(); i; i = i->next)
            if (i->needsUpload) p.photos.push_back(i->path);
        for (const std::string& path : m_offersToSend)
            (OffersFileLength(path) ? p.offers : p.missing).push_back(path);
        p.offersBroken = m_result.offersBroken;
        for (const Shrink& s : m_shrinks) p.offersShrunk.push_back(s.path);
        p.facts = m_result.facts;
        if (m_deletion.mayDelete)
            for (const HistoryEntry& e : m_history)
                if (e.vanished) p.deletions.push_back(e.name);
        p.fileCount = m_dueFiles;
        p.byteCount = m_dueBytes;
        if (!p.missing.empty()) m_errors |= ErrOffersMissing;
        p.errors = m_errors;
        p.massDeletion = MassDeletion();
        p.refusedName = m_result.refusedName;
        p.repeatedName = m_result.repeatedName;
        return p;
    }

  private:
    // `locked`: the run holds the data folder's lock, so it may trim the journal (two copies
    // must never trim it at once); a run kept from starting only appends its entry.
    ExportResult Finish(bool locked) {
        m_result.errors = m_errors;
        m_result.endTime = std::time(nullptr);
        // A journal that cannot be written changes nothing of the run's outcome.
        if (!m_request.face.empty() && !WriteJournal(m_result, m_request.face, locked))
            m_result.journalProblem =
                JournalProblem().value_or("nie udało się dopisać wpisu do dziennika");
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
        const ExportSettings& s = m_request.settings;
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        const int64_t cutoff =
            s.onlyNewer ? now - static_cast<int64_t>(s.newerMonths) * SecondsPerMonth : 0;

        m_history = LoadHistory();
        PhotoScan scan;
        {
            HistoryIndex index(m_history);
            scan = ScanPhotoFolder(s.photoFolder, m_list, index, s.searchSubfolders != 0, cutoff);
        }
        if (!scan.listed) {
            m_errors |= ErrPhotoFolderUnreadable;
            m_result.facts.push_back("nie udało się odczytać katalogu ze zdjęciami " +
                                     scan.problem);
        }
        if (!scan.refusedName.empty()) m_errors |= ErrPhotoNameRefused;
        if (!scan.repeatedName.empty()) m_errors |= ErrPhotoNameRepeated;
        m_result.refusedName = scan.refusedName;
        m_result.repeatedName = scan.repeatedName;
        m_dueFiles = scan.dueCount;
        m_dueBytes = scan.dueBytes;
        // A record is vanished when no photo of the scan bears its name. When the folder could
        // not be listed every such record is carried over as it is, whatever the options.
        m_deletion.folderListed = scan.listed;
        m_deletion.touchVanished = OptionsTouchVanished(s);
        m_deletion.keepCutoff = now - HistoryKeepSeconds;
        if (m_deletion.touchVanished || !scan.listed) MarkVanished(m_history, m_list);
        m_offersRecords = LoadOffersRecords();
        for (const std::string& path : m_request.offers) PrepareOffers(path);
        // Only a complete listing proves a photo gone.
        m_deletion.mayDelete = scan.listed && OptionsDelete(s);
    }

    // The one look at the server's folder; what it changes of the photos due shows in the
    // totals at once.
    void CheckTheServer() {
        if (!m_request.serverCheck) return;
        ServerCheck check = CheckServer(m_connection.Handle(), m_list, m_history);
        m_result.serverChecked = check.listed;
        m_result.photosResent = std::move(check.resent);
        m_result.photosAdopted = std::move(check.adopted);
        m_result.serverLeftovers = std::move(check.leftovers);
        if (m_result.photosResent.empty() && m_result.photosAdopted.empty()) return;
        m_dueFiles = 0;
        m_dueBytes = 0;
        for (const UploadItem* item = m_list.Head(); item; item = item->next)
            if (item->needsUpload) ++m_dueFiles, m_dueBytes += item->size;
        for (const std::string& path : m_offersToSend)
            if (const std::optional<uint64_t> length = OffersFileLength(path))
                ++m_dueFiles, m_dueBytes += static_cast<uint32_t>(*length);
        m_status.Prepared(m_dueFiles, m_dueBytes);
    }

    // What was due when the run ended before its first transfer (no login, or a cancel).
    void NoteUnsent() {
        for (UploadItem* item = m_list.Head(); item; item = item->next)
            if (item->needsUpload) m_result.photosCutOff.push_back(item->name);
        for (const std::string& path : m_offersToSend)
            if (OffersFileLength(path)) m_result.offersFailed.push_back(path);
    }

    // An offers file found is checked before it counts: one that could not replace the portal's
    // copy is booked at once and never goes; one much smaller than the last one sent under its
    // name waits for its question. A missing one is reported when its turn comes.
    void PrepareOffers(const std::string& path) {
        const std::optional<uint64_t> length = OffersFileLength(path);
        if (length) {
            const OffersVerdict verdict = CheckOffersFile(path);
            if (!verdict.fit) {
                BookBrokenOffers(m_result, m_errors, path, verdict.problem);
                return;
            }
            ++m_dueFiles;
            m_dueBytes += static_cast<uint32_t>(*length);
            const std::optional<uint64_t> last =
                LastSentSize(m_offersRecords, OffersRemoteName(path));
            if (last && IsSuddenShrink(*length, *last)) m_shrinks.push_back({path, *length, *last});
        }
        m_offersToSend.push_back(path);
    }

    // The question for each offers file much smaller than its predecessor. "Nie" keeps the
    // portal's copy; the rest of the run goes on.
    bool ConfirmShrinks() {
        for (const Shrink& s : m_shrinks) {
            if (Ask(m_request.confirmOffersShrink, false,
                    OffersShrinkQuestion(OffersRemoteName(s.path), s.size, s.lastSent)))
                continue;
            m_errors |= ErrOffersShrunk;
            m_result.offersShrunk.push_back(s.path);
            m_result.offersFailed.push_back(s.path);
            m_result.facts.push_back(OffersShrinkFact(s.path, s.size, s.lastSent));
            std::erase(m_offersToSend, s.path);
            m_dueFiles -= 1;
            m_dueBytes -= static_cast<uint32_t>(s.size);
        }
        return !Cancelled();
    }

    int PhotosDue() const {
        int due = 0;
        for (const UploadItem* item = m_list.Head(); item; item = item->next)
            if (item->needsUpload) ++due;
        return due;
    }

    int DeletionCount() const { return m_deletion.mayDelete ? VanishedCount(m_history) : 0; }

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
            m_deletion.mayDelete = false;
            m_deletion.keepAll = true;
        }
        return !Cancelled();
    }

    const ExportRequest& m_request;
    ExportStatus& m_status;
    ExportResult m_result;
    uint32_t m_errors = 0;    // ExportError bits
    int m_dueFiles = 0;       // photos and offers files to send...
    uint32_t m_dueBytes = 0;  // ...and their size, wrapping above 4 GiB as the question counts
    struct Shrink {
        std::string path;
        uint64_t size;
        uint64_t lastSent;
    };
    std::vector<OffersRecord> m_offersRecords;
    std::vector<std::string> m_offersToSend;  // the request's, less those that must not go
    std::vector<Shrink> m_shrinks;            // found much smaller than their predecessors
    std::vector<HistoryEntry> m_history;
    UploadList m_list;
    DeletionRules m_deletion;
    RunConnection m_connection{m_request.settings, m_request, m_result, m_errors};
};

}  // namespace

ExportResult RunExport(const ExportRequest& request, ExportStatus& status) {
    return ExportRun(request, status).Run();
}

ExportPreview PreviewExport(const ExportRequest& request) {
    NullStatus status;
    return ExportRun(request, status).Preview();
}
