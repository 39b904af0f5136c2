// Many uploads at once over several FTP connections: a scheduler. Over a link with a long round
// trip a photo costs round trips, not bytes (a data connection, its slow start, EPSV, STOR,
// 226), so several in flight hide each other's waits.
//
// Each connection runs on a thread of its own with a session of its own (the first one is the
// login's), takes the next file whose name is not in flight and runs the caller's job on it.
// What a file is and how it goes up is the job's affair; the scheduler only hands out files,
// gives up connections the server will not have, and reports. The observer is called on the
// calling thread only, which reads each file's progress at its own pace: a connection never
// waits for whoever shows the progress.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/ascii.h"
#include "net/ftp_connection.h"
#include "net/inet.h"
#include "net/inet_internal.h"

namespace inet_impl {
namespace {

// How often the calling thread reports the bytes in flight.
constexpr auto kReportEvery = std::chrono::milliseconds(50);

class Scheduler {
  public:
    Scheduler(FtpConnection& login, const std::vector<std::string>& names, FtpBatchJob& job,
              FtpBatchObserver& observer)
        : m_login(login),
          m_names(names),
          m_job(job),
          m_observer(observer),
          m_cancel(login.Session().Setup().cancel),
          m_progress(names.size()) {
        for (std::size_t i = 0; i < names.size(); ++i) m_queue.push_back(i);
    }
    ~Scheduler() {
        for (std::size_t i = 0; i < m_workers.size(); ++i) {
            std::thread& thread = m_workers[i]->thread;
            if (!thread.joinable()) continue;
            // An extra connection's thread may still be saying goodbye to the server.
            if (i > 0)
                m_login.KeepClosing(std::move(thread));
            else
                thread.join();
        }
        m_login.Session().Resume();
    }
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Sends the files over up to `connections` connections; returns how many it ended with.
    int Run(int connections);

  private:
    struct Worker {
        FtpConnection* connection = nullptr;  // null once its thread has given it up
        std::unique_ptr<FtpConnection> own;   // an extra connection; none for the login's
        std::future<bool> spareLogin;         // its login, when it started ahead of the batch
        std::thread thread;
    };
    struct Event {
        bool started;
        std::size_t index;
        UploadOutcome outcome;
    };

    bool Cancelled() const { return m_cancel && m_cancel(); }
    bool Halted() const { return m_stopped || Cancelled(); }

    // A connection's thread.
    void Work(Worker& w);
    // An extra connection that is not logged in yet waits until the login's has taken the first
    // file and another one waits (a batch of one file logs in no other connection), then logs
    // in; one whose login started ahead of the batch waits for that. False when it is not
    // wanted or not had.
    bool LogIn(Worker& w);
    // The first queued file whose name is not in flight; false when the thread is done.
    bool Take(bool login, std::size_t* index);
    // The file's connection will not do: the file goes back to the queue, the connection is
    // given up. False when it is the last one, which must report the file instead.
    bool GiveBack(std::size_t index);
    void Post(Event event);
    void Leave(std::size_t index);
    void Halt();

    // The calling thread's steps.
    void Report(const Event& e);
    void ReportProgress();

    FtpConnection& m_login;
    const std::vector<std::string>& m_names;
    FtpBatchJob& m_job;
    FtpBatchObserver& m_observer;
    const InternetCancelCheck m_cancel;
    std::vector<TransferProgress> m_progress;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::atomic<bool> m_stopped{false};  // the observer said stop

    // Shared by the threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;  // a file ended or went back, the login took, a halt
    std::condition_variable m_posted;   // an event, or a thread ended
    std::deque<std::size_t> m_queue;
    std::unordered_set<std::string> m_busy;  // folded names in flight
    std::vector<Event> m_events;
    int m_inFlight = 0;
    bool m_loginTook = false;  // the login's connection took a file, or ended
    int m_working = 0;         // connections not given up
    int m_running = 0;         // threads not ended

    // The calling thread's books: files started and not reported ended.
    std::vector<std::size_t> m_shown;
};

int Scheduler::Run(int connections) {
    connections = std::max(1, connections);
    // No more connections than files: one more would log in to find nothing to send.
    const int used = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(connections), std::max<std::size_t>(1, m_names.size())));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < used; ++i) {
            auto w = std::make_unique<Worker>();
            if (i == 0) {
                w->connection = &m_login;
            } else {
                FtpConnection::Spare spare;
                if (m_login.TakeSpare(&spare)) {
                    w->own = std::move(spare.connection);
                    w->spareLogin = std::move(spare.login);
                } else {
                    w->own = m_login.Sibling();
                }
                w->connection = w->own.get();
            }
            m_workers.push_back(std::move(w));
        }
        for (auto& w : m_workers) {
            w->thread = std::thread([this, worker = w.get()] { Work(*worker); });
            ++m_working;
            ++m_running;
        }
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_posted.wait_for(lock, kReportEvery, [this] { return !m_events.empty() || !m_running; });
        std::vector<Event> events;
        events.swap(m_events);
        const bool over = m_running == 0;
        lock.unlock();
        for (const Event& e : events) Report(e);
        ReportProgress();
        lock.lock();
        if (over) break;
    }
    lock.unlock();
    // The login's thread is done with its connection, which the caller uses next; the others
    // may still be closing theirs.
    m_workers.front()->thread.join();
    // A file shown as started that a cancel kept from going again (its connection was given up
    // just before) was cut off like the files in flight.
    if (!m_stopped && Cancelled())
        for (std::size_t index : std::vector<std::size_t>(m_shown))
            Report({false, index, UploadOutcome::kCancelled});
    return m_working + (connections - used);  // those not needed this time were not given up
}

void Scheduler::Report(const Event& e) {
    if (e.started) {
        // A file given back to the queue is still shown as started.
        if (std::find(m_shown.begin(), m_shown.end(), e.index) == m_shown.end())
            m_shown.push_back(e.index);
        m_observer.Started(e.index);
        return;
    }
    ReportProgress();  // the file's last bytes, just before it leaves the flight
    m_shown.erase(std::remove(m_shown.begin(), m_shown.end(), e.index), m_shown.end());
    if (!m_observer.Finished(e.index, e.outcome)) Halt();
}

void Scheduler::ReportProgress() {
    uint64_t sent = 0, total = 0;
    for (std::size_t index : m_shown) {
        sent += m_progress[index].sent.load(std::memory_order_relaxed);
        total += m_progress[index].total.load(std::memory_order_relaxed);
    }
    m_observer.Progress(sent, total);
}

void Scheduler::Halt() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        for (auto& w : m_workers)
            if (w->connection) w->connection->Session().Halt();
    }
    m_changed.notify_all();
}

void Scheduler::Work(Worker& w) {
    const bool login = !w.own;
    if (login || LogIn(w)) {
        FtpSession& session = w.connection->Session();
        std::size_t index = 0;
        while (Take(login, &index)) {
            const uint64_t stores = session.StoresSent();
            UploadOutcome outcome;
            try {
                outcome = m_job.Send(w.connection, index, m_progress[index]);
            } catch (...) {
                outcome = UploadOutcome::kLocalFailure;  // only an allocation can fail
            }
            // Cut off by a stop: not reported, the caller sends it again later.
            if (m_stopped) {
                Leave(index);
                break;
            }
            // Nothing of the file reached the server: a connection the server will not have
            // (it refused a new login, or stopped answering before the STOR). The file goes on
            // another one.
            if (NoAnswer(outcome) && session.StoresSent() == stores && GiveBack(index)) break;
            Leave(index);
            Post({false, index, outcome});
        }
    }
    std::unique_ptr<FtpConnection> closing;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (login) m_loginTook = true;  // the others need not wait for it any more
        closing = std::move(w.own);
        w.connection = nullptr;  // Halt reaches it no more
        --m_running;
        m_changed.notify_all();
        m_posted.notify_one();
    }
    // Each thread closes its own connection, so that the QUITs overlap, and after the batch
    // has ended, so that the run goes on meanwhile. Nothing of the scheduler is touched here.
    closing.reset();
}

bool Scheduler::LogIn(Worker& w) {
    if (w.spareLogin.valid()) {
        if (w.spareLogin.get()) return true;
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_working;
        return false;
    }
    {
        // Not before a file waits for it: a connection that would find nothing to send is not
        // logged in at all.
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!Halted() && (!m_loginTook || m_queue.empty())) {
            if (m_loginTook && m_queue.empty() && m_inFlight == 0) return false;
            m_changed.wait_for(lock, std::chrono::milliseconds(kPollMs));
        }
        if (Halted()) return false;
    }
    if (w.connection->Session().Login()) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_working;  // fewer connections from now on
    return false;
}

bool Scheduler::Take(bool login, std::size_t* index) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (Halted()) return false;
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            std::string name = AsciiLower(m_names[*it]);
            if (m_busy.count(name)) continue;
            *index = *it;
            m_queue.erase(it);
            m_busy.insert(std::move(name));
            ++m_inFlight;
            m_progress[*index].Set(0, 0);
            // Reported in the order the files are taken, as when they go one by one.
            m_events.push_back({true, *index, UploadOutcome::kSent});
            m_posted.notify_one();
            if (login && !m_loginTook) {
                m_loginTook = true;
                m_changed.notify_all();
            }
            return true;
        }
        // A file in flight may still come back to the queue (its connection given up).
        if (m_queue.empty() && m_inFlight == 0) return false;
        m_changed.wait_for(lock, std::chrono::milliseconds(kPollMs));
    }
}

bool Scheduler::GiveBack(std::size_t index) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted off under the lock that saw the others: two connections failing at once must
        // not both go, or none would be left to send the queue.
        if (m_working <= 1) return false;
        --m_working;
        m_busy.erase(AsciiLower(m_names[index]));
        --m_inFlight;
        m_queue.push_front(index);
    }
    m_changed.notify_all();
    return true;
}

void Scheduler::Leave(std::size_t index) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy.erase(AsciiLower(m_names[index]));
        --m_inFlight;
    }
    m_changed.notify_all();
}

void Scheduler::Post(Event event) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    m_posted.notify_one();
}

}  // namespace

FtpConnection::~FtpConnection() {
    // A spare still logging in gives up at once; one logged in says goodbye.
    for (Spare& spare : m_spares) spare.connection->Session().Halt();
    m_spares.clear();
    for (std::thread& t : m_closing) t.join();
}

void FtpConnection::LogInSpares(int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < count; ++i) {
        Spare spare;
        spare.connection = Sibling();
        FtpConnection* connection = spare.connection.get();
        spare.login =
            std::async(std::launch::async, [connection] { return connection->Session().Login(); });
        m_spares.push_back(std::move(spare));
    }
}

bool FtpConnection::TakeSpare(Spare* spare) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_spares.empty()) return false;
    *spare = std::move(m_spares.front());
    m_spares.erase(m_spares.begin());
    return true;
}

void FtpConnection::KeepClosing(std::thread thread) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closing.push_back(std::move(thread));
}

int RunBatch(FtpConnection& login, const std::vector<std::string>& names, int connections,
             FtpBatchJob& job, FtpBatchObserver& observer) {
    return Scheduler(login, names, job, observer).Run(connections);
}

}  // namespace inet_impl
