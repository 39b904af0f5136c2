// Many uploads at once over several FTP connections, all in one libcurl multi handle. Over a
// link with a long round trip a photo costs round trips, not bytes (a data connection, its
// slow start, EPSV, STOR, 226), so several in flight hide each other's waits.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "net/connection.h"

namespace inet_impl {
namespace {

// One connection of the batch: an easy handle that sends one file at a time, then (when the
// file failed after the server took it) deletes what arrived.
struct Slot {
    enum class State { kIdle, kStoring, kRenaming, kDeleting };

    ~Slot() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);  // read-only: closing loses nothing
        fd = -1;
    }

    CURL* easy = nullptr;
    bool added = false;
    bool retired = false;  // the server would not take this connection
    State state = State::kIdle;
    std::size_t job = 0;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> quote{nullptr,
                                                                      &curl_slist_free_all};
    // The file being sent.
    int fd = -1;
    uint64_t size = 0;      // when opened
    uint64_t read = 0;      // handed to libcurl so far
    bool reading = false;   // the read callback has been called (see kStartPollMs)
    bool localFailed = false;
    UploadOutcome pending = UploadOutcome::kSent;  // the outcome while the clean-up runs
    // The control connection's exchange, as for Connection.
    std::string lastCommand;
    long lastReply = 0;
    bool storSent = false;
    long storReply = 0;
    bool accepted = false;  // a 1xx reply to the STOR
    long rnfrReply = 0;
    long rntoReply = 0;
    InternetCancelCheck cancel = nullptr;

    // libcurl 7.88 waits for the 226 of a file inside curl_multi_perform, a second at a time;
    // only this callback can end that wait.
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* s = static_cast<Slot*>(user);
        return s->cancel && s->cancel() ? 1 : 0;
    }

    static size_t OnRead(char* out, size_t size, size_t count, void* user) {
        auto* s = static_cast<Slot*>(user);
        s->reading = true;
        ssize_t n;
        do n = ::read(s->fd, out, size * count);
        while (n < 0 && errno == EINTR);
        // A file that shrinks, grows or cannot be read is being rewritten: never send a mix.
        if (n < 0 || (n == 0 && s->read != s->size) ||
            s->read + static_cast<uint64_t>(n) > s->size) {
            s->localFailed = true;
            return CURL_READFUNC_ABORT;
        }
        s->read += static_cast<uint64_t>(n);
        return static_cast<size_t>(n);
    }
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        if (type != CURLINFO_HEADER_OUT) return 0;
        auto* s = static_cast<Slot*>(user);
        s->lastCommand = CommandVerb(data, size);
        if (s->lastCommand == "STOR") s->storSent = true;
        return 0;
    }
    static size_t OnReply(char* text, size_t size, size_t count, void* user) {
        auto* s = static_cast<Slot*>(user);
        size_t length = size * count;
        if (long code = FinalReplyCode(text, length)) {
            s->lastReply = code;
            if (s->lastCommand == "STOR") {
                s->storReply = s->lastReply;
                if (s->lastReply < 200) s->accepted = true;
            }
            if (s->lastCommand == "RNFR") s->rnfrReply = s->lastReply;
            if (s->lastCommand == "RNTO") s->rntoReply = s->lastReply;
        }
        return length;
    }
};

}  // namespace

int Connection::UploadBatch(const std::vector<FtpBatchFile>& files, int connections,
                            FtpBatchObserver& observer) {
    std::vector<std::unique_ptr<Slot>> slots;
    for (int i = 0; i < std::max(1, connections); ++i) {
        auto slot = std::make_unique<Slot>();
        slot->cancel = m_sessionCancel;
        // A copy of the login's handle: same server, user, time-outs and options.
        slot->easy = curl_easy_duphandle(m_easy);
        if (!slot->easy ||
            !(SetOpt(slot->easy, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr)) &&
              SetOpt(slot->easy, CURLOPT_HEADERFUNCTION, &Slot::OnReply) &&
              SetOpt(slot->easy, CURLOPT_HEADERDATA, slot.get()) &&
              SetOpt(slot->easy, CURLOPT_READFUNCTION, &Slot::OnRead) &&
              SetOpt(slot->easy, CURLOPT_READDATA, slot.get()) &&
              SetOpt(slot->easy, CURLOPT_DEBUGFUNCTION, &Slot::OnDebug) &&
              SetOpt(slot->easy, CURLOPT_DEBUGDATA, slot.get()) &&
              SetOpt(slot->easy, CURLOPT_XFERINFOFUNCTION, &Slot::OnProgress) &&
              SetOpt(slot->easy, CURLOPT_XFERINFODATA, slot.get()) &&
              SetOpt(slot->easy, CURLOPT_NOPROGRESS, 0L) &&
              SetOpt(slot->easy, CURLOPT_QUOTE, static_cast<curl_slist*>(nullptr)))) {
            if (slot->easy) curl_easy_cleanup(slot->easy);
            slot->easy = nullptr;
            if (slots.empty()) return Fail(kErrorInternetInternalError, "libcurl did not start"), 0;
            break;  // fewer connections, then
        }
        slots.push_back(std::move(slot));
    }

    std::deque<std::size_t> queue;
    for (std::size_t i = 0; i < files.size(); ++i) queue.push_back(i);
    std::unordered_set<std::string> busy;  // remote names in flight
    // The name a file is stored under.
    auto storedName = [&](std::size_t job) -> const std::string& {
        const FtpBatchFile& f = files[job];
        return f.tempName.empty() ? f.remoteName : f.tempName;
    };
    bool stopped = false;
    bool cancelled = false;

    auto detach = [&](Slot& s) {
        if (s.added) curl_multi_remove_handle(m_multi, s.easy);
        s.added = false;
    };
    auto add = [&](Slot& s) {
        s.lastCommand.clear();
        s.lastReply = 0;
        s.added = curl_multi_add_handle(m_multi, s.easy) == CURLM_OK;
        return s.added;
    };
    auto finish = [&](Slot& s, UploadOutcome outcome) {
        s.Close();
        s.state = Slot::State::kIdle;
        busy.erase(files[s.job].remoteName);
        if (!observer.Finished(s.job, outcome)) stopped = true;
    };
    auto startDelete = [&](Slot& s, UploadOutcome outcome) {
        s.pending = outcome;
        s.state = Slot::State::kDeleting;
        s.quote.reset(curl_slist_append(nullptr, ("*DELE " + storedName(s.job)).c_str()));
        if (!s.quote || !SetOpt(s.easy, CURLOPT_URL, m_rootUrl.c_str()) ||
            !SetOpt(s.easy, CURLOPT_UPLOAD, 0L) || !SetOpt(s.easy, CURLOPT_NOBODY, 1L) ||
            !SetOpt(s.easy, CURLOPT_QUOTE, s.quote.get()) || !add(s))
            finish(s, outcome);
    };
    // A file the server refused to take or to rename under its temporary name.
    auto notRenamed = [&](Slot& s, bool sentWhole) {
        s.Close();
        s.state = Slot::State::kIdle;
        busy.erase(files[s.job].remoteName);
        if (!observer.NotRenamed(s.job, sentWhole)) stopped = true;
    };
    // A file whole under its temporary name takes its own.
    auto startRename = [&](Slot& s) {
        s.Close();
        s.state = Slot::State::kRenaming;
        s.rnfrReply = s.rntoReply = 0;
        const FtpBatchFile& f = files[s.job];
        curl_slist* list = curl_slist_append(nullptr, ("*RNFR " + f.tempName).c_str());
        s.quote.reset(list);
        if (list && !curl_slist_append(list, ("*RNTO " + f.remoteName).c_str())) list = nullptr;
        if (!list || !SetOpt(s.easy, CURLOPT_URL, m_rootUrl.c_str()) ||
            !SetOpt(s.easy, CURLOPT_UPLOAD, 0L) || !SetOpt(s.easy, CURLOPT_NOBODY, 1L) ||
            !SetOpt(s.easy, CURLOPT_QUOTE, s.quote.get()) || !add(s))
            notRenamed(s, true);
    };
    auto renamed = [&](Slot& s, CURLcode result) {
        if (s.rnfrReply >= 400 || s.rntoReply >= 400) return notRenamed(s, true);
        finish(s, result == CURLE_OK && s.rntoReply >= 200 && s.rntoReply < 300
                      ? UploadOutcome::kSent
                      : UploadOutcome::kNetworkFailure);
    };
    // Starts the first queued file whose name is not in flight; false when none can start.
    auto start = [&](Slot& s) {
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            const FtpBatchFile& f = files[*it];
            if (busy.count(f.remoteName)) continue;
            s.job = *it;
            queue.erase(it);
            s.fd = ::open(f.localPath.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st;
            if (s.fd < 0 || ::fstat(s.fd, &st) != 0) {
                s.Close();
                if (!observer.Finished(s.job, UploadOutcome::kLocalFailure)) stopped = true;
                return true;
            }
            s.size = static_cast<uint64_t>(st.st_size);
            s.read = 0;
            s.reading = s.localFailed = false;
            s.storSent = s.accepted = false;
            s.storReply = 0;
            const std::string& name = storedName(s.job);
            char* escaped =
                curl_easy_escape(s.easy, name.data(), static_cast<int>(name.size()));
            const std::string url = m_rootUrl + (escaped ? escaped : "");  // libcurl copies it
            curl_free(escaped);
            busy.insert(f.remoteName);
            s.state = Slot::State::kStoring;
            observer.Started(s.job);
            if (!SetOpt(s.easy, CURLOPT_QUOTE, static_cast<curl_slist*>(nullptr)) ||
                !SetOpt(s.easy, CURLOPT_URL, url.c_str()) || !SetOpt(s.easy, CURLOPT_NOBODY, 0L) ||
                !SetOpt(s.easy, CURLOPT_UPLOAD, 1L) || !add(s))
                finish(s, UploadOutcome::kLocalFailure);
            return true;
        }
        return false;
    };
    // What a finished STOR means.
    auto working = [&] {
        return static_cast<int>(std::count_if(slots.begin(), slots.end(),
                                              [](const auto& s) { return !s->retired; }));
    };
    auto stored = [&](Slot& s, CURLcode result) {
        curl_off_t sent = -1;
        if (curl_easy_getinfo(s.easy, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK) sent = -1;
        UploadOutcome outcome;
        if (s.localFailed) {
            outcome = UploadOutcome::kLocalFailure;
        } else if (result == CURLE_OK && (s.lastReply == 226 || s.lastReply == 250) &&
                   s.read == s.size && sent == static_cast<curl_off_t>(s.size)) {
            outcome = UploadOutcome::kSent;
        } else if (!s.storSent && working() > 1) {
            // An extra connection the server would not take: fewer connections from now on,
            // and the file goes again on one that works.
            s.retired = true;
            s.Close();
            s.state = Slot::State::kIdle;
            busy.erase(files[s.job].remoteName);
            queue.push_front(s.job);
            return;
        } else if (s.storReply >= 400) {
            outcome = UploadOutcome::kRefused;
            if (!s.accepted && !files[s.job].tempName.empty()) return notRenamed(s, false);
        } else {
            outcome = UploadOutcome::kNetworkFailure;
        }
        if (outcome != UploadOutcome::kSent && s.accepted) {
            s.Close();
            startDelete(s, outcome);  // what arrived is ours and partial
        } else if (outcome == UploadOutcome::kSent && !files[s.job].tempName.empty()) {
            startRename(s);
        } else {
            finish(s, outcome);
        }
    };

    auto cancelDue = [&] { return m_sessionCancel && m_sessionCancel(); };
    // The bytes of the files in flight. Reported also just before a file leaves the flight, so
    // that whoever adds up the rises of `sent` misses none of them.
    auto report = [&] {
        uint64_t sent = 0, total = 0;
        for (const auto& s : slots) {
            if (s->state != Slot::State::kStoring) continue;
            sent += s->read;
            total += s->size;
        }
        observer.Progress(sent, total);
    };
    for (;;) {
        if (!stopped && !cancelled) {
            for (const auto& slot : slots)
                if (!slot->retired && slot->state == Slot::State::kIdle && !start(*slot)) break;
        }
        bool active = std::any_of(slots.begin(), slots.end(),
                                  [](const auto& s) { return s->state != Slot::State::kIdle; });
        if (!active) break;
        if (stopped || cancelled) break;

        int running = 0;
        CURLMcode mc = curl_multi_perform(m_multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            for (const auto& slot : slots) {
                Slot& s = *slot;
                if (s.easy != msg->easy_handle || !s.added) continue;
                CURLcode result = msg->data.result;
                detach(s);
                if (s.state == Slot::State::kStoring) {
                    report();
                    stored(s, result);
                }
                else if (s.state == Slot::State::kRenaming)
                    renamed(s, result);
                else if (s.state == Slot::State::kDeleting)
                    finish(s, s.pending);
                break;
            }
        }
        if (mc != CURLM_OK) break;
        if (cancelDue()) {
            cancelled = true;
            break;
        }
        const bool starting = std::any_of(slots.begin(), slots.end(), [](const auto& s) {
            return s->state == Slot::State::kStoring && !s->reading;
        });
        report();
        curl_multi_poll(m_multi, nullptr, 0, starting ? kStartPollMs : kPollMs, nullptr);
    }

    // Cut off whatever is still in flight. Removing a handle mid-transfer closes its
    // connection, so the server cannot take what arrived for a whole file.
    std::vector<std::string> partial;
    for (const auto& s : slots) {
        if (s->state == Slot::State::kIdle) continue;
        detach(*s);
        if (cancelled && s->accepted) partial.push_back(storedName(s->job));
        if (cancelled) observer.Finished(s->job, UploadOutcome::kCancelled);
        s->Close();
        s->state = Slot::State::kIdle;
    }
    for (const auto& s : slots) curl_easy_cleanup(s->easy);
    const int ended = working();
    // The partial files of a cancel go over the login connection, a second each at most; a
    // server that does not answer the first gets no more (the next run replaces them).
    for (const std::string& name : partial) {
        if (!Delete(name) && InternetLastError() != kErrorInternetExtendedError) break;
    }
    return ended;
}

}  // namespace inet_impl

using namespace inet_impl;
