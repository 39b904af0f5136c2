#include "export/offers_phase.h"

#include <algorithm>
#include <ctime>

#include "base/ascii.h"
#include "base/utf8_path.h"
#include "export/export_result.h"
#include "export/export_state.h"
#include "export/export_status.h"
#include "export/offers_check.h"
#include "export/replace_whole.h"
#include "export/run_connection.h"
#include "export/upload_file.h"
#include "net/inet.h"
#include "platform/regular_file.h"

namespace {

// One offers file through the network layer's batch, over the login's connection alone: the
// run's thread reports its progress meanwhile, as for the photos.
class OffersUpload : public FtpBatchJob, public FtpBatchObserver {
  public:
    OffersUpload(ExportStatus& status, const ExportResult& result, const std::string& path)
        : m_status(status), m_result(result), m_path(path), m_names{OffersRemoteName(path)} {}

    // The outcome; kNetworkFailure when the connection could not take it at all.
    UploadOutcome Run(InternetHandle connection) {
        FtpRunBatch(connection, m_names, 1, *this, *this);
        return m_outcome;
    }

    UploadOutcome Send(InternetHandle connection, std::size_t,
                       TransferProgress& progress) override {
        // Never straight under its name after a rename the server answered but did not do: the
        // portal could read a half-written offers file.
        const UploadOutcome outcome =
            ReplaceWhole(connection, m_names.front(), m_path, RenameLie::kFail, &progress);
        // Read on the thread that sent it.
        m_failure = outcome == UploadOutcome::kSent ? "" : LastUploadFailure();
        return outcome;
    }
    // Why the file did not go, for a person; empty when it went or nothing says.
    const std::string& Failure() const { return m_failure; }
    void Started(std::size_t) override {}
    bool Finished(std::size_t, UploadOutcome outcome) override {
        m_outcome = outcome;
        return true;
    }
    void Progress(uint64_t sent, uint64_t total) override {
        m_status.BytesInFlight(sent, total, m_result.bytesSent + sent);
    }

  private:
    ExportStatus& m_status;
    const ExportResult& m_result;
    const std::string& m_path;
    const std::vector<std::string> m_names;
    UploadOutcome m_outcome = UploadOutcome::kNetworkFailure;
    std::string m_failure;
};

}  // namespace

std::string OffersRemoteName(const std::string& path) {
    return Utf8FromPath(PathFromUtf8(path).filename());
}

std::optional<uint64_t> OffersFileLength(const std::string& path) { return RegularFileSize(path); }

std::string OffersNameClash(const std::vector<std::string>& offers) {
    for (std::size_t i = 0; i < offers.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (AsciiEqualIgnoringCase(OffersRemoteName(offers[i]), OffersRemoteName(offers[j])))
                return OffersRemoteName(offers[i]);
    return {};
}

void BookBrokenOffers(ExportResult& result, uint32_t& errors, const std::string& path,
                      const std::string& problem) {
    errors |= ErrOffersBroken;
    result.offersBroken.push_back(path);
    result.offersFailed.push_back(path);
    result.facts.push_back("nie wysłano pliku z ofertami " + path + ": " + problem +
                           "; na serwerze został poprzedni plik");
}

std::vector<std::string> OffersNamesOfOurs(const std::vector<std::string>& offers,
                                           const std::vector<OffersRecord>& records) {
    std::vector<std::string> names;
    auto add = [&names](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    for (const std::string& path : offers) add(OffersRemoteName(path));
    for (const OffersRecord& r : records) add(r.name);
    return names;
}

void SendOffers(RunConnection& connection, ExportStatus& status, ExportResult& result,
                uint32_t& errors, const std::vector<std::string>& offers,
                std::vector<OffersRecord>& records) {
    for (const std::string& path : offers) {
        const std::optional<uint64_t> length = OffersFileLength(path);
        const OffersVerdict verdict = length ? CheckOffersFile(path) : OffersVerdict{};
        if (length && !verdict.fit) {
            BookBrokenOffers(result, errors, path, verdict.problem);
            status.OffersEnded(path, false, true);
        } else if (!length) {
            errors |= ErrOffersMissing;
            result.offersFailed.push_back(path);
            result.facts.push_back("nie znaleziono pliku z ofertami " + path + ": " +
                                   RegularFileProblem(path));
            status.OffersEnded(path, false, false);
        } else if (connection.Gone()) {
            errors |= ErrOffersSend;
            result.offersFailed.push_back(path);
            continue;
        } else {
            const std::string remote = OffersRemoteName(path);
            // Known as ours before it goes: a cut-off rename leaves its copy aside for the next
            // login to put back.
            NoteOffersTried(records, remote);
            SaveOffersRecords(records);
            status.OffersStarted(remote, *length);
            OffersUpload upload(status, result, path);
            const UploadOutcome outcome = upload.Run(connection.Handle());
            // A cancel once the last transfer has ended changes nothing that was done.
            result.cancelled = Cancelled();
            const bool sent = outcome == UploadOutcome::kSent;
            if (sent) {
                connection.GotThrough();
                result.offersSent.push_back(path);
                result.bytesSent += *length;
                NoteOffersSent(records, remote, *length, static_cast<int64_t>(std::time(nullptr)));
                SaveOffersRecords(records);
            } else {
                errors |= ErrOffersSend;
                result.offersFailed.push_back(path);
                if (!upload.Failure().empty() && outcome != UploadOutcome::kCancelled)
                    result.facts.push_back("nie wysłano pliku z ofertami " + path + ": " +
                                           upload.Failure());
            }
            status.OffersEnded(path, sent, true);
            if (NoAnswer(outcome)) connection.NoteFile(outcome);
        }
        if (Cancelled()) {
            result.cancelled = result.cancelled || &path != &offers.back();
            break;
        }
    }
}
