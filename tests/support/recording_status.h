// Hears an export run's events as a face would and records each as a line, in words of the
// tests' own (the faces' wording is the faces' tests' affair):
//   "prepared F files B bytes", "connecting", "connect failed",
//   "start NAME N/T", "end NAME OUTCOME" (sent, refused, local failure, no answer, cancelled),
//   "delete NAME", "deleted NAME HOW" (dropped, kept, cancelled, server gone), "deletions done",
//   "offers REMOTE SIZE", "offers ended PATH HOW" (sent, failed, missing), "finished".
// The bytes in flight are kept as the last report (they come at the run's pace, not the
// files'). A test may act on each line as it comes (onEvent, on the run's thread).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "export/export_status.h"

inline const char* OutcomeWord(UploadOutcome outcome) {
    switch (outcome) {
        case UploadOutcome::kSent:
            return "sent";
        case UploadOutcome::kLocalFailure:
            return "local failure";
        case UploadOutcome::kRefused:
            return "refused";
        case UploadOutcome::kNetworkFailure:
            return "no answer";
        case UploadOutcome::kCancelled:
            return "cancelled";
        case UploadOutcome::kTimedOut:
            return "timed out";
    }
    return "?";
}

class RecordingStatus : public ExportStatus {
  public:
    void Prepared(int files, uint32_t bytes) override {
        Record("prepared " + std::to_string(files) + " files " + std::to_string(bytes) + " bytes");
    }
    void Connecting() override { Record("connecting"); }
    void ConnectFailed() override { Record("connect failed"); }
    void PhotoStarted(const std::string& name, int number, int total, uint64_t) override {
        Record("start " + name + " " + std::to_string(number) + "/" + std::to_string(total));
    }
    void BytesInFlight(uint64_t sent, uint64_t total, uint64_t runSent) override {
        std::function<void(uint64_t)> hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            lastSent = sent;
            lastTotal = total;
            lastRunSent = runSent;
            hook = onBytes;
        }
        if (hook) hook(sent);
    }
    void PhotoEnded(const std::string& name, UploadOutcome outcome) override {
        Record("end " + name + " " + OutcomeWord(outcome));
    }
    void DeletionStarted(const std::string& name) override { Record("delete " + name); }
    void DeletionEnded(const std::string& name, DeletionOutcome outcome) override {
        static const char* const kWords[] = {"dropped", "kept", "cancelled", "server gone"};
        Record("deleted " + name + " " + kWords[static_cast<int>(outcome)]);
    }
    void DeletionsDone() override { Record("deletions done"); }
    void OffersStarted(const std::string& remote, uint64_t size) override {
        Record("offers " + remote + " " + std::to_string(size));
    }
    void OffersEnded(const std::string& path, bool sent, bool found) override {
        Record("offers ended " + path + (!found ? " missing" : sent ? " sent" : " failed"));
    }
    void Finished(const ExportResult&) override { Record("finished"); }

    // A line of the test's own (a question the run asked, say).
    void Record(std::string line) {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(line);
            hook = onEvent;
        }
        if (hook) hook(line);
    }

    // Every recorded line, in order; or those that begin with `prefix`.
    std::vector<std::string> Events(const std::string& prefix = {}) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        for (const std::string& e : m_events)
            if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
        return out;
    }

    std::function<void(const std::string& line)> onEvent;
    std::function<void(uint64_t sent)> onBytes;
    uint64_t lastSent = 0, lastTotal = 0, lastRunSent = 0;

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};
