#include "export/deletion_phase.h"

#include "export/export_result.h"
#include "export/export_state.h"
#include "export/export_status.h"
#include "export/remote_steps.h"
#include "export/run_connection.h"
#include "export/upload_item.h"
#include "net/inet.h"
#include "settings/text_field.h"

namespace {

class Deletion {
  public:
    Deletion(const DeletionRules& rules, RunConnection& connection, ExportStatus& status,
             ExportResult& result, uint32_t& errors, UploadList& list)
        : m_rules(rules),
          m_connection(connection),
          m_status(status),
          m_result(result),
          m_errors(errors),
          m_list(list) {}

    void Run(const std::vector<HistoryEntry>& history) {
        if (!m_rules.folderListed || m_rules.keepAll || m_connection.Gone()) {
            // The photos may still be there, or the user said no: delete nothing and forget
            // nothing.
            int vanished = 0;
            for (const HistoryEntry& e : history)
                if (e.vanished) Keep(e), ++vanished;
            if (m_connection.Gone() && m_rules.mayDelete && vanished > 0)
                m_errors |= ErrDeleteFailed;
            return;
        }
        if (!m_rules.touchVanished) return;
        for (const HistoryEntry& e : history)
            if (e.vanished) One(e);
    }

  private:
    void One(const HistoryEntry& e) {
        if (m_connection.Gone()) {
            if (m_rules.mayDelete) m_errors |= ErrDeleteFailed;
            return Keep(e);
        }
        m_status.DeletionStarted(e.name);
        const bool dropped = !Cancelled() && m_rules.mayDelete && Delete(e.name);
        DeletionOutcome outcome = DeletionOutcome::kDropped;
        if (!dropped && (m_connection.Gone() || static_cast<uint64_t>(e.modTime) >
                                                    static_cast<uint64_t>(m_rules.keepCutoff))) {
            Keep(e);
            outcome = m_connection.Gone() ? DeletionOutcome::kServerGone
                      : Cancelled()       ? DeletionOutcome::kCancelled
                                          : DeletionOutcome::kKept;
        }
        m_status.DeletionEnded(e.name, outcome);
    }

    // Deletes `name` from the server; true when the server no longer has it. The server's own
    // final refusal (5xx) settles it only when the file is really gone (SIZE answers 550): a
    // server may refuse to delete a file that stays. A transient refusal (450: the file is
    // busy) or no answer settles nothing. Whatever keeps the photo on the server is an error
    // of the run.
    bool Delete(const std::string& name) {
        const InternetHandle connection = m_connection.Handle();
        if (FtpDeleteFile(connection, name)) {
            m_result.deleted.push_back(name);
            m_connection.GotThrough();
            m_connection.NoteFile(UploadOutcome::kSent);
            return true;
        }
        const uint32_t code = InternetLastError();
        bool gone = false;
        if (code == kErrorInternetExtendedError) {
            m_connection.GotThrough();  // the server answers
            gone = FtpLastReplyCode() >= 500 && PresenceOf(connection, name) == Presence::kGone;
            m_connection.NoteFile(UploadOutcome::kRefused);
        } else if (InternetIsNetworkError(code)) {
            m_connection.NoteFile(code == kErrorInternetTimeout ? UploadOutcome::kTimedOut
                                                                : UploadOutcome::kNetworkFailure);
        }
        if (!gone && code != kErrorInternetOperationCancelled) m_errors |= ErrDeleteFailed;
        if (m_connection.Gone()) m_errors |= ErrDeleteFailed;  // this one and the rest
        return gone;
    }

    void Keep(const HistoryEntry& e) {
        auto* item = new UploadItem;
        SetTextField(item->name, e.name);
        item->modTime = e.modTime;
        item->size = e.size;
        m_list.PushFront(item);
        m_result.deletionsKept.push_back(e.name);
    }

    const DeletionRules& m_rules;
    RunConnection& m_connection;
    ExportStatus& m_status;
    ExportResult& m_result;
    uint32_t& m_errors;
    UploadList& m_list;
};

}  // namespace

void DeleteVanished(const std::vector<HistoryEntry>& history, const DeletionRules& rules,
                    RunConnection& connection, ExportStatus& status, ExportResult& result,
                    uint32_t& errors, UploadList& list) {
    Deletion(rules, connection, status, result, errors, list).Run(history);
}
