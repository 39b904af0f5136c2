// Many uploads at once over several FTP connections. Over a link with a long round trip a
// photo costs round trips, not bytes (a data connection, its slow start, EPSV, STOR, 226), so
// several in flight hide each other's waits.
//
// Each connection runs on a thread of its own, with its own multi handle (the first one with
// the login's, whose cached control connection it reuses). libcurl 7.88 waits for the 226 of a
// file inside curl_multi_perform; in one multi handle shared by all connections that wait held
// up every other connection's next step by a round trip. The observer is still called on the
// calling thread only.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "net/connection.h"
#include "net/local_file.h"

namespace inet_impl {
namespace {

// How often the calling thread reports the bytes in flight and looks at the cancel check.
constexpr auto kReportEvery = std::chrono::milliseconds(50);

// A server may compare names without regard to case (a Windows host): two names that differ
// only in case are one file there.
std::string FoldCase(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

class FtpBatch;

// One connection of the batch: an easy handle that sends one file at a time, then (when the
// file failed after the server took it) deletes what arrived. Used by its own thread only.
struct Slot {
    FtpBatch* batch = nullptr;
    CURLM* multi = nullptr;
    bool ownMulti = false;  // else the login's, which outlives the batch
    CURL* easy = nullptr;
    bool added = false;
    FtpExchange exchange;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> quote{nullptr,
                                                                      &curl_slist_free_all};
    std::thread thread;
    // The file being sent.
    std::size_t job = 0;
    bool holding = false;  // `job` is this slot's until it ends or goes back
    LocalFile file;
    bool reading = false;  // the read callback has been called (see kStartPollMs)
    CURLcode result = CURLE_OK;

    static size_t OnRead(char* out, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

// What a connection's thread tells the calling thread.
struct Event {
    enum class Kind { kStarted, kFinished, kNotRenamed } kind;
    std::size_t job;
    UploadOutcome outcome = UploadOutcome::kSent;
    bool sentWhole = false;  // kNotRenamed: the file stands whole under its temporary name
};

class FtpBatch {
  public:
    FtpBatch(CURLM* loginMulti, CURL* loginEasy, TlsCheck& tls, const std::string& rootUrl,
             InternetCancelCheck cancel, long closeSeconds, const std::vector<FtpBatchFile>& files,
             FtpBatchObserver& observer)
        : m_loginMulti(loginMulti),
          m_loginEasy(loginEasy),
          m_tls(tls),
          m_rootUrl(rootUrl),
          m_cancel(cancel),
          m_closeSeconds(closeSeconds),
          m_files(files),
          m_observer(observer),
          m_read(files.size()),
          m_size(files.size()) {
        for (std::size_t i = 0; i < files.size(); ++i) m_queue.push_back(i);
    }
    ~FtpBatch() {
        Halt(m_stopped);
        for (auto& s : m_slots)
            if (s->thread.joinable()) s->thread.join();
        for (auto& s : m_slots) Close(*s, s->multi);
    }
    FtpBatch(const FtpBatch&) = delete;
    FtpBatch& operator=(const FtpBatch&) = delete;

    // Sends the files over up to `connections` connections and returns how many it ended with
    // (0 when none could be prepared). The files cut off by a cancel are left for
    // PartialFiles and ReportCancelled.
    int Run(int connections);
    // The remote files of ours that a cancel left partial.
    std::vector<std::string> PartialFiles() const;
    // Reports the files cut off by a cancel, once their partial files have been dealt with.
    void ReportCancelled();

    bool CancelDue() const { return m_cancel && m_cancel(); }
    bool Halted() const { return m_stopped || m_cancelled || CancelDue(); }
    // The slot has read more of its file: the calling thread reports it before the slot reads
    // on, so that the observer sees the bytes as they go, as with one file at a time.
    void Read(const Slot& s);

  private:
    bool OpenSlot(bool first);
    // A connection's thread: file after file, until none is left or the batch halts.
    void Work(Slot& s);
    // Takes the first queued file whose name is not in flight; false when the thread is done.
    bool TakeFile(Slot& s);
    // Starts the file of `s` and drives it to its end. False when the file was cut off.
    bool SendFile(Slot& s);
    // The file of `s` was cut off by a halt: reported cancelled after a cancel (its partial
    // file deleted later, over the login connection), not at all after a stop. False.
    bool CutOff(Slot& s);
    // Runs the slot's handle to its end; false when cut off by a cancel or a stop first.
    bool Drive(Slot& s, bool starting);
    // What a STOR that ended means.
    UploadOutcome StoreEnded(Slot& s);
    // Deletes the partial file of a failed upload over the slot's own connection; false when
    // cut off.
    bool DeletePartial(Slot& s);
    void Ended(Slot& s, UploadOutcome outcome);
    // The file had a temporary name that the server would not take, or rename (`sentWhole`).
    void NotRenamed(Slot& s, bool sentWhole);
    // The file leaves the flight with `event`.
    void Leave(Slot& s, Event event);
    // Gives the file, whole under its temporary name, its own name, and asks for the size under
    // that name. False when cut off.
    bool Rename(Slot& s);
    // The server answered the rename, but the file under its own name is not ours: none there
    // (550), or one of another size. A server that does not answer SIZE is believed.
    bool RenameNotDone(const Slot& s) const;
    // The slot's connection will not do: its file goes back to the queue. The caller has
    // counted it off `m_working`.
    void Retire(Slot& s);
    void Detach(Slot& s);
    // Releases the slot's handles; `multi` is the slot's (taken from it by its thread's end).
    void Close(Slot& s, CURLM* multi);

    // The calling thread's steps.
    void ReportProgress();
    void Halt(std::atomic<bool>& flag);

    CURLM* const m_loginMulti;
    CURL* const m_loginEasy;
    TlsCheck& m_tls;  // the login's TLS rules, which every connection follows
    const std::string m_rootUrl;
    const InternetCancelCheck m_cancel;
    const long m_closeSeconds;
    const std::vector<FtpBatchFile>& m_files;
    FtpBatchObserver& m_observer;
    std::vector<std::unique_ptr<Slot>> m_slots;
    // Bytes read and size of each file, written by the file's thread.
    std::vector<std::atomic<uint64_t>> m_read;
    std::vector<std::atomic<uint64_t>> m_size;
    std::atomic<bool> m_stopped{false};    // the observer said stop
    std::atomic<bool> m_cancelled{false};  // the cancel check held

    // Shared by the threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;  // a file ended, went back, or the batch halted
    std::condition_variable m_posted;   // an event, or a thread ended
    std::deque<std::size_t> m_queue;
    std::unordered_set<std::string> m_busy;  // folded remote names in flight
    std::vector<Event> m_events;
    uint64_t m_readings = 0;  // reads of the slots so far...
    uint64_t m_reported = 0;  // ...and how many of them the observer has seen
    std::condition_variable m_seen;
    int m_inFlight = 0;
    bool m_loginTook = false;  // the login's connection has taken a file (or ended)
    int m_working = 0;         // connections not retired
    int m_running = 0;         // threads not ended

    // The calling thread's books.
    std::vector<std::size_t> m_shown;    // files started and not yet reported ended
    std::vector<std::size_t> m_cutOff;   // files ended by the cancel, reported last
    std::vector<std::string> m_partial;  // their remote files of ours
};

size_t Slot::OnRead(char* out, size_t size, size_t count, void* user) {
    auto* s = static_cast<Slot*>(user);
    s->reading = true;
    ssize_t n = s->file.Read(out, size * count);
    if (n < 0) return CURL_READFUNC_ABORT;
    if (n > 0) s->batch->Read(*s);
    return static_cast<size_t>(n);
}

// libcurl 7.88 waits for the 226 of a file inside curl_multi_perform, a second at a time; only
// this callback can end that wait.
int Slot::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Slot*>(user)->batch->Halted() ? 1 : 0;
}

bool FtpBatch::OpenSlot(bool first) {
    auto slot = std::make_unique<Slot>();
    Slot& s = *slot;
    s.batch = this;
    s.multi = first ? m_loginMulti : curl_multi_init();
    s.ownMulti = !first;
    // A copy of the login's handle: same server, user, time-outs and options.
    s.easy = s.multi ? curl_easy_duphandle(m_loginEasy) : nullptr;
    bool ok = s.easy && SetOpt(s.easy, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr)) &&
              SetOpt(s.easy, CURLOPT_HEADERFUNCTION, &FtpExchange::OnHeader) &&
              SetOpt(s.easy, CURLOPT_HEADERDATA, &s.exchange) &&
              SetOpt(s.easy, CURLOPT_DEBUGFUNCTION, &FtpExchange::OnDebug) &&
              SetOpt(s.easy, CURLOPT_DEBUGDATA, &s.exchange) &&
              SetOpt(s.easy, CURLOPT_READFUNCTION, &Slot::OnRead) &&
              SetOpt(s.easy, CURLOPT_READDATA, &s) &&
              SetOpt(s.easy, CURLOPT_XFERINFOFUNCTION, &Slot::OnProgress) &&
              SetOpt(s.easy, CURLOPT_XFERINFODATA, &s) && SetOpt(s.easy, CURLOPT_NOPROGRESS, 0L) &&
              SetOpt(s.easy, CURLOPT_TRANSFERTEXT, 0L) &&
              m_tls.ApplyToCopy(s.easy, static_cast<int>(m_slots.size()));
    s.exchange.SetTls(&m_tls);
    if (!ok) {
        Close(s, s.multi);
        return false;
    }
    m_slots.push_back(std::move(slot));
    return true;
}

int FtpBatch::Run(int connections) {
    for (int i = 0; i < std::max(1, connections); ++i)
        if (!OpenSlot(i == 0)) break;  // fewer connections, then
    if (m_slots.empty()) return 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& s : m_slots) {
            s->thread = std::thread([this, slot = s.get()] { Work(*slot); });
            ++m_working;
            ++m_running;
        }
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_posted.wait_for(lock, kReportEvery, [this] {
            return !m_events.empty() || !m_running || m_reported != m_readings;
        });
        std::vector<Event> events;
        events.swap(m_events);
        const bool over = m_running == 0;
        const uint64_t readings = m_readings;
        lock.unlock();
        for (const Event& e : events) {
            if (e.kind == Event::Kind::kStarted) {
                // A file sent back to the queue is still shown as started.
                if (std::find(m_shown.begin(), m_shown.end(), e.job) == m_shown.end())
                    m_shown.push_back(e.job);
                m_observer.Started(e.job);
                continue;
            }
            if (e.outcome == UploadOutcome::kCancelled) {
                m_cutOff.push_back(e.job);
                continue;
            }
            ReportProgress();  // the file's last bytes, just before it leaves the flight
            m_shown.erase(std::remove(m_shown.begin(), m_shown.end(), e.job), m_shown.end());
            const bool goOn = e.kind == Event::Kind::kNotRenamed
                                  ? m_observer.NotRenamed(e.job, e.sentWhole)
                                  : m_observer.Finished(e.job, e.outcome);
            if (!goOn) Halt(m_stopped);
        }
        if (!m_cancelled && CancelDue()) Halt(m_cancelled);
        ReportProgress();
        lock.lock();
        m_reported = readings;
        m_seen.notify_all();
        if (over) break;
    }
    lock.unlock();
    for (auto& s : m_slots) s->thread.join();
    return m_working;
}

void FtpBatch::ReportProgress() {
    uint64_t sent = 0, total = 0;
    for (std::size_t job : m_shown) {
        sent += m_read[job].load(std::memory_order_relaxed);
        total += m_size[job].load(std::memory_order_relaxed);
    }
    m_observer.Progress(sent, total);
}

void FtpBatch::Halt(std::atomic<bool>& flag) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        flag = true;
        for (auto& s : m_slots)
            if (s->multi) curl_multi_wakeup(s->multi);
    }
    m_changed.notify_all();
    m_seen.notify_all();
}

std::vector<std::string> FtpBatch::PartialFiles() const { return m_partial; }

void FtpBatch::ReportCancelled() {
    // Also a file started, then sent back to the queue just before the cancel.
    if (m_cancelled || CancelDue())
        for (std::size_t job : m_shown)
            if (std::find(m_cutOff.begin(), m_cutOff.end(), job) == m_cutOff.end())
                m_cutOff.push_back(job);
    for (std::size_t job : m_cutOff) {
        ReportProgress();
        m_shown.erase(std::remove(m_shown.begin(), m_shown.end(), job), m_shown.end());
        m_observer.Finished(job, UploadOutcome::kCancelled);
    }
    m_cutOff.clear();
}

void FtpBatch::Read(const Slot& s) {
    m_read[s.job].store(s.file.Done(), std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t mine = ++m_readings;
    m_posted.notify_one();
    m_seen.wait(lock, [&] { return m_reported >= mine || m_stopped || m_cancelled; });
}

void FtpBatch::Work(Slot& s) {
    CURLM* multi = nullptr;
    try {
        while (TakeFile(s))
            if (!SendFile(s)) break;
    } catch (...) {
        // Only an allocation can fail here; the file in hand is not lost, only not sent.
        if (s.holding) Ended(s, UploadOutcome::kLocalFailure);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        multi = s.multi;
        s.multi = nullptr;                    // Halt wakes it no more
        if (!s.ownMulti) m_loginTook = true;  // the others need not wait for it any more
        m_changed.notify_all();
    }
    // Each thread closes its own connection, so that the QUITs overlap.
    Close(s, multi);
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_running;
    m_posted.notify_one();
}

bool FtpBatch::TakeFile(Slot& s) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool login = !s.ownMulti;
    for (;;) {
        if (m_stopped || m_cancelled) return false;
        // The first file goes over the login's own connection: a batch of one file logs in no
        // other, and the others log in only while it goes.
        const bool mayTake = login || m_loginTook;
        for (auto it = m_queue.begin(); mayTake && it != m_queue.end(); ++it) {
            std::string name = FoldCase(m_files[*it].remoteName);
            if (m_busy.count(name)) continue;
            s.job = *it;
            s.holding = true;
            m_queue.erase(it);
            m_busy.insert(std::move(name));
            ++m_inFlight;
            // Reported in the order the files are taken, as when they go one by one.
            m_events.push_back({Event::Kind::kStarted, s.job});
            m_posted.notify_one();
            if (login && !m_loginTook) {
                m_loginTook = true;
                m_changed.notify_all();
            }
            return true;
        }
        // A file in flight may still come back to the queue (its connection retired).
        if (m_queue.empty() && m_inFlight == 0) return false;
        m_changed.wait_for(lock, std::chrono::milliseconds(kPollMs));
        if (CancelDue()) return false;
    }
}

// The name a file goes up under: its temporary name when it has one.
const std::string& StoredName(const FtpBatchFile& f) {
    return f.tempName.empty() ? f.remoteName : f.tempName;
}

bool FtpBatch::SendFile(Slot& s) {
    const FtpBatchFile& f = m_files[s.job];
    const std::string& stored = StoredName(f);
    s.exchange.Begin();
    s.exchange.ForgetStore();
    s.reading = false;
    if (!s.file.Open(f.localPath)) {
        Ended(s, UploadOutcome::kLocalFailure);
        return true;
    }
    m_read[s.job] = 0;
    m_size[s.job] = s.file.Size();
    char* escaped = curl_easy_escape(s.easy, stored.data(), static_cast<int>(stored.size()));
    const std::string url = m_rootUrl + (escaped ? escaped : "");  // libcurl copies it
    curl_free(escaped);
    s.added = escaped && SetOpt(s.easy, CURLOPT_QUOTE, static_cast<curl_slist*>(nullptr)) &&
              SetOpt(s.easy, CURLOPT_URL, url.c_str()) && SetOpt(s.easy, CURLOPT_NOBODY, 0L) &&
              SetOpt(s.easy, CURLOPT_UPLOAD, 1L) &&
              SetOpt(s.easy, CURLOPT_INFILESIZE_LARGE, UploadSizeOption(s.file.Size(), false)) &&
              curl_multi_add_handle(s.multi, s.easy) == CURLM_OK;
    if (!s.added) {
        Ended(s, UploadOutcome::kLocalFailure);
        return true;
    }
    const bool ended = Drive(s, true);
    Detach(s);
    UploadOutcome outcome = ended ? StoreEnded(s) : UploadOutcome::kCancelled;
    // A file that failed while the batch halts was cut off, whatever libcurl made of it;
    // removing a handle mid-transfer closed its connection, so the server cannot take what
    // arrived for a whole file.
    if (outcome != UploadOutcome::kSent && Halted()) return CutOff(s);
    if (outcome != UploadOutcome::kSent && !s.exchange.StoreSent()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counted off under the lock that saw the others: two connections failing at once must
        // not both retire, or none would be left to send the queue.
        if (m_working > 1) {
            --m_working;
            lock.unlock();
            // An extra connection the server would not take: fewer connections from now on,
            // and the file goes again on one that works.
            Retire(s);
            return false;
        }
    }
    if (LeftPartialFile(outcome, s.exchange.StoreAccepted()) && !DeletePartial(s)) return CutOff(s);
    if (!f.tempName.empty()) {
        // The server would not take the temporary name: its file of the real name is as it was.
        if (outcome == UploadOutcome::kRefused && !s.exchange.StoreAccepted())
            return NotRenamed(s, false), true;
        if (outcome == UploadOutcome::kSent) return Rename(s);
    }
    Ended(s, outcome);
    return true;
}

bool FtpBatch::Rename(Slot& s) {
    const FtpBatchFile& f = m_files[s.job];
    s.file.Close();
    s.exchange.Begin();
    curl_slist* list = curl_slist_append(nullptr, ("*RNFR " + f.tempName).c_str());
    s.quote.reset(list);
    for (const std::string& line : {"*RNTO " + f.remoteName, "*SIZE " + f.remoteName})
        if (list && !curl_slist_append(list, line.c_str())) list = nullptr;
    s.added = list && SetOpt(s.easy, CURLOPT_URL, m_rootUrl.c_str()) &&
              SetOpt(s.easy, CURLOPT_UPLOAD, 0L) && SetOpt(s.easy, CURLOPT_NOBODY, 1L) &&
              SetOpt(s.easy, CURLOPT_QUOTE, s.quote.get()) &&
              curl_multi_add_handle(s.multi, s.easy) == CURLM_OK;
    if (!s.added) return NotRenamed(s, true), true;
    const bool ended = Drive(s, false);
    Detach(s);
    // Whole under the temporary name: a cancel leaves it there, harmless, for the next run.
    if (!ended) return Ended(s, UploadOutcome::kCancelled), false;
    const long rnfr = s.exchange.Answer("RNFR"), rnto = s.exchange.Answer("RNTO");
    if (rnfr >= 400 || rnto >= 400) return NotRenamed(s, true), true;
    if (rnto < 200 || rnto >= 300) return Ended(s, UploadOutcome::kNetworkFailure), true;
    if (RenameNotDone(s)) {
        // Its temporary file is ours to remove; the server's copy under the name is as it was.
        if (!DeletePartial(s)) return CutOff(s);
        return Ended(s, UploadOutcome::kRefused), true;
    }
    Ended(s, UploadOutcome::kSent);
    return true;
}

bool FtpBatch::RenameNotDone(const Slot& s) const {
    uint64_t size = 0;
    if (s.exchange.SizeAnswered(&size)) return size != m_size[s.job].load();
    return s.exchange.Answer("SIZE") == 550;
}

bool FtpBatch::CutOff(Slot& s) {
    if (m_stopped) return false;  // cut off without being reported
    if (s.exchange.StoreAccepted()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_partial.push_back(StoredName(m_files[s.job]));
    }
    Ended(s, UploadOutcome::kCancelled);
    return false;
}

UploadOutcome FtpBatch::StoreEnded(Slot& s) {
    if (s.file.Failed()) return UploadOutcome::kLocalFailure;
    if (UploadConfirmed(s.easy, s.result, s.exchange, s.file.Size(), false))
        return s.file.AtEnd() ? UploadOutcome::kSent : UploadOutcome::kLocalFailure;
    if (s.exchange.Answer("STOR") >= 400) return UploadOutcome::kRefused;
    return UploadOutcome::kNetworkFailure;
}

bool FtpBatch::DeletePartial(Slot& s) {
    s.file.Close();
    s.exchange.Begin();
    s.quote.reset(curl_slist_append(nullptr, ("*DELE " + StoredName(m_files[s.job])).c_str()));
    s.added = s.quote && SetOpt(s.easy, CURLOPT_URL, m_rootUrl.c_str()) &&
              SetOpt(s.easy, CURLOPT_UPLOAD, 0L) && SetOpt(s.easy, CURLOPT_NOBODY, 1L) &&
              SetOpt(s.easy, CURLOPT_QUOTE, s.quote.get()) &&
              curl_multi_add_handle(s.multi, s.easy) == CURLM_OK;
    if (!s.added) return true;  // a failed deletion is left for the next run
    const bool ended = Drive(s, false);
    Detach(s);
    return ended && s.result != CURLE_ABORTED_BY_CALLBACK;
}

bool FtpBatch::Drive(Slot& s, bool starting) {
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(s.multi, &running);
        int queued = 0;
        bool done = false;
        while (CURLMsg* msg = curl_multi_info_read(s.multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == s.easy) {
                done = true;
                s.result = msg->data.result;
            }
        }
        if (done) return true;
        if (mc != CURLM_OK) {
            s.result = CURLE_OUT_OF_MEMORY;
            return true;
        }
        if (Halted()) return false;
        // Until the first read callback, see kStartPollMs.
        const long wait = starting && !s.reading ? kStartPollMs : kPollMs;
        curl_multi_poll(s.multi, nullptr, 0, static_cast<int>(wait), nullptr);
    }
}

void FtpBatch::Ended(Slot& s, UploadOutcome outcome) {
    Leave(s, {Event::Kind::kFinished, s.job, outcome});
}

void FtpBatch::NotRenamed(Slot& s, bool sentWhole) {
    Leave(s, {Event::Kind::kNotRenamed, s.job, UploadOutcome::kRefused, sentWhole});
}

void FtpBatch::Leave(Slot& s, Event event) {
    s.file.Close();
    s.holding = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy.erase(FoldCase(m_files[s.job].remoteName));
        --m_inFlight;
        m_events.push_back(event);
    }
    m_posted.notify_one();
    m_changed.notify_all();
}

void FtpBatch::Retire(Slot& s) {
    s.file.Close();
    s.holding = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy.erase(FoldCase(m_files[s.job].remoteName));
        --m_inFlight;
        m_queue.push_front(s.job);
        // It was shown as started; it starts again elsewhere.
        m_read[s.job] = 0;
    }
    m_changed.notify_all();
}

void FtpBatch::Detach(Slot& s) {
    if (s.added) curl_multi_remove_handle(s.multi, s.easy);  // fails only when not added
    s.added = false;
}

void FtpBatch::Close(Slot& s, CURLM* multi) {
    if (s.added && multi) curl_multi_remove_handle(multi, s.easy);
    s.added = false;
    if (s.ownMulti && multi && s.easy) {
        // The cached control connection is closed with QUIT, using the time-outs of the easy
        // handle added last: add it once more with the short one.
        if (SetOpt(s.easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, m_closeSeconds) &&
            curl_multi_add_handle(multi, s.easy) == CURLM_OK)
            curl_multi_remove_handle(multi, s.easy);
    }
    if (s.ownMulti && multi) curl_multi_cleanup(multi);
    if (s.easy) curl_easy_cleanup(s.easy);
    s.easy = nullptr;
}

}  // namespace

int Connection::UploadBatch(const std::vector<FtpBatchFile>& files, int connections,
                            FtpBatchObserver& observer) {
    FtpBatch batch(m_multi, m_easy, m_tls, m_rootUrl, m_sessionCancel, m_timeouts.closeSeconds,
                   files, observer);
    const int ended = batch.Run(connections);
    if (ended == 0) return Fail(kErrorInternetInternalError, "libcurl did not start"), 0;
    // The partial files of a cancel go over the login connection, a second each at most; a
    // server that does not answer the first gets no more (the next run replaces them).
    for (const std::string& name : batch.PartialFiles())
        if (!Delete(name) && InternetLastError() != kErrorInternetExtendedError) break;
    batch.ReportCancelled();
    return ended;
}

}  // namespace inet_impl
