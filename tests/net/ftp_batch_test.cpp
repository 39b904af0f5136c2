// The batch of uploads over several connections, against the real test server: connections
// that fail together, a cancel while the extra connections still log in, a server whose names
// ignore case, extra connections the server will not have, connections logged in ahead of the
// batch, and an observer that is slow.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/inet.h"
#include "tests/support/ftp_fixture.h"
#include "tests/support/memory_job.h"
#include "tests/support/temp_dir.h"

namespace {

std::atomic<bool> g_stop{false};
bool StopRequested() { return g_stop.load(); }

std::string Pattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7) ^ (i >> 9));
    return bytes;
}

// `count` files "p0.jpg", "p1.jpg"... of `size` bytes, each of its own bytes.
struct Files {
    std::vector<std::string> names, contents;
};
Files PatternFiles(int count, std::size_t size) {
    Files files;
    for (int i = 0; i < count; ++i) {
        files.names.push_back(std::string("p").append(std::to_string(i)).append(".jpg"));
        files.contents.push_back(Pattern(size, i));
    }
    return files;
}

// Waits up to 20 s for the server to have seen `count` logins.
void AwaitLogins(const FtpServer& server, int count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.LoginCount() < count && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Records what the batch reports; `onStarted` runs on each start.
class Recorder : public FtpBatchObserver {
  public:
    void Started(std::size_t index) override {
        started.push_back(index);
        if (onStarted) onStarted(started.size());
    }
    bool Finished(std::size_t index, UploadOutcome outcome) override {
        finished.emplace_back(index, outcome);
        return true;
    }
    void Progress(uint64_t sent, uint64_t total) override {
        if (onProgress) onProgress(sent, total);
    }

    // The outcome of each file reported, by index; a file reported twice fails the test.
    std::map<std::size_t, UploadOutcome> Outcomes() const {
        std::map<std::size_t, UploadOutcome> out;
        for (const auto& [index, outcome] : finished)
            EXPECT_TRUE(out.emplace(index, outcome).second) << "reported twice: " << index;
        return out;
    }

    std::vector<std::size_t> started;
    std::vector<std::pair<std::size_t, UploadOutcome>> finished;
    std::function<void(std::size_t)> onStarted;
    std::function<void(uint64_t, uint64_t)> onProgress;
};

class FtpBatchTest : public FtpTest {
  protected:
    void SetUp() override {
        FtpTest::SetUp();
        g_stop = false;
        InternetSetCancelCheck(&StopRequested);
        m_session = InternetOpen("test agent");
        ASSERT_NE(m_session, nullptr);
        m_connection =
            InternetConnect(m_session, m_server.Address().c_str(), 0, m_server.User().c_str(),
                            m_server.Password().c_str(), kInternetServiceFtp);
        ASSERT_NE(m_connection, nullptr) << InternetLastErrorText();
    }
    void TearDown() override {
        if (m_canceller.joinable()) m_canceller.join();
        g_stop = false;
        if (m_connection) {
            EXPECT_TRUE(InternetCloseHandle(m_connection));
        }
        if (m_session) {
            EXPECT_TRUE(InternetCloseHandle(m_session));
        }
        InternetSetCancelCheck(nullptr);
        FtpTest::TearDown();
    }

    InternetHandle m_session = nullptr;
    InternetHandle m_connection = nullptr;
    TempDir m_local;
    std::thread m_canceller;
};

// Connections whose data connections never open fail at about the same moment. Each gives
// its file back to the others, but one always stays to report every file: a batch that lost
// all its connections at once left the rest of its files neither sent nor reported. Many
// connections, many rounds: it takes two failures at the same instant.
TEST_F(FtpBatchTest, ConnectionsFailingAtOnceLeaveOneThatReportsEveryFile) {
    const auto [names, contents] = PatternFiles(16, 1000);
    MemoryJob job(names, contents, &StopRequested);
    FtpFaults faults;
    faults.pasvDead = "refuse";
    m_server.SetFaults(faults);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Recorder recorder;
        EXPECT_GE(FtpRunBatch(m_connection, names, 8, job, recorder), 1) << InternetLastErrorText();
        auto outcomes = recorder.Outcomes();
        ASSERT_EQ(outcomes.size(), names.size());
        for (const auto& [index, outcome] : outcomes)
            EXPECT_EQ(outcome, UploadOutcome::kNetworkFailure) << names[index];
    }
    EXPECT_TRUE(m_server.Commands("STOR").empty());
}

TEST_F(FtpBatchTest, ACancelWhileTheExtraConnectionsLogInIsACancel) {
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) names.push_back("big" + std::to_string(i) + ".jpg");
    MemoryJob job(names, std::vector<std::string>(names.size(), std::string(4 << 20, 'b')),
                  &StopRequested);
    // The login connection's upload hangs after 256 KB; every new connection waits for a
    // greeting that never comes.
    FtpFaults faults;
    faults.stallAfter = 256 * 1024;
    faults.silentGreeting = true;
    m_server.SetFaults(faults);
    InternetTimeouts t = InternetGetTimeouts();
    t.connectSeconds = t.responseSeconds = t.lowSpeedSeconds = 30;
    InternetSetTimeouts(t);

    Recorder recorder;
    recorder.onStarted = [this](std::size_t count) {
        if (count != 1) return;
        m_canceller = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            m_server.SetFaults({});  // the deletion after the cancel may log in again
            g_stop = true;
        });
    };
    const auto start = std::chrono::steady_clock::now();
    FtpRunBatch(m_connection, names, 4, job, recorder);
    m_canceller.join();
    // The logins that wait for their greeting end with the cancel, not with their time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // An extra connection takes a file only once logged in: the file in flight is the login
    // connection's, reported cut off by the cancel, and nothing else was started.
    auto outcomes = recorder.Outcomes();
    EXPECT_EQ(recorder.started, std::vector<std::size_t>{0});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], UploadOutcome::kCancelled);
    // The one upload the server took was the login connection's; nothing else was stored.
    const auto stors = m_server.Commands("STOR");
    ASSERT_EQ(stors.size(), 1u);
    const std::string name = stors[0].substr(5);
    EXPECT_TRUE(name == "big0.jpg") << name;
}

TEST_F(FtpBatchTest, NamesThatDifferOnlyInCaseNeverGoAtOnce) {
    FtpFaults faults;
    faults.ignoreCase = true;
    m_server.SetFaults(faults);
    const std::string first = Pattern(6 << 20, 1), second = Pattern(6 << 20, 2);
    const std::vector<std::string> names = {"IMG_0001.jpg", "img_0001.JPG", "Img_0001.Jpg",
                                            "other.jpg"};
    MemoryJob job(names, {first, second, first, "other"}, &StopRequested);
    Recorder recorder;
    EXPECT_EQ(FtpRunBatch(m_connection, names, 4, job, recorder), 4) << InternetLastErrorText();
    auto outcomes = recorder.Outcomes();
    ASSERT_EQ(outcomes.size(), names.size());
    for (const auto& [index, outcome] : outcomes)
        EXPECT_EQ(outcome, UploadOutcome::kSent) << names[index];
    // One after the other, in list order: the server holds the last one, whole.
    EXPECT_EQ(m_server.Files(), (std::vector<std::string>{"IMG_0001.jpg", "other.jpg"}));
    EXPECT_TRUE(m_server.ReadFile("IMG_0001.jpg") == first);
    std::vector<std::size_t> order;
    for (const auto& [index, outcome] : recorder.finished)
        if (index < 3) order.push_back(index);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
}

// Extra connections the server will not have (it takes two at most) give their files back: every
// file is sent, over the connections the server took. The same when they logged in ahead.
TEST_F(FtpBatchTest, ExtraConnectionsTheServerRefusesGiveTheirFilesBack) {
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "logged in ahead" : "logged in by the batch");
        FtpServer server;
        FtpFaults faults;
        faults.maxConnections = 2;
        server.SetFaults(faults);
        InternetHandle connection =
            InternetConnect(m_session, server.Address().c_str(), 0, server.User().c_str(),
                            server.Password().c_str(), kInternetServiceFtp);
        ASSERT_NE(connection, nullptr) << InternetLastErrorText();
        if (ahead) {
            EXPECT_TRUE(FtpLogInAhead(connection, 3));
        }
        const auto [names, contents] = PatternFiles(12, 50 * 1024);
        MemoryJob job(names, contents, &StopRequested);
        Recorder recorder;
        EXPECT_EQ(FtpRunBatch(connection, names, 4, job, recorder), 2);
        auto outcomes = recorder.Outcomes();
        ASSERT_EQ(outcomes.size(), names.size());
        for (const auto& [index, outcome] : outcomes) {
            EXPECT_EQ(outcome, UploadOutcome::kSent) << names[index];
            EXPECT_TRUE(server.ReadFile(names[index]) == contents[index]) << names[index];
        }
        EXPECT_TRUE(InternetCloseHandle(connection));
    }
}

// Extra connections logged in ahead do so without the batch, while the caller does other things;
// the next batch takes them instead of logging in its own.
TEST_F(FtpBatchTest, ConnectionsLoggedInAheadAreTheNextBatchs) {
    ASSERT_TRUE(FtpLogInAhead(m_connection, 3)) << InternetLastErrorText();
    AwaitLogins(m_server, 4);
    ASSERT_EQ(m_server.LoginCount(), 4);
    EXPECT_TRUE(m_server.Commands("STOR").empty());

    const auto [names, contents] = PatternFiles(12, 50 * 1024);
    MemoryJob job(names, contents, &StopRequested);
    Recorder recorder;
    EXPECT_EQ(FtpRunBatch(m_connection, names, 4, job, recorder), 4);
    ASSERT_EQ(recorder.Outcomes().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(m_server.ReadFile(names[i]) == contents[i]) << names[i];
    EXPECT_EQ(m_server.LoginCount(), 4);
    // Each of the four took a file, the moment the batch began.
    for (const auto& session : m_server.Sessions())
        EXPECT_NE(std::find_if(session.begin(), session.end(),
                               [](const std::string& l) { return l.rfind("> STOR ", 0) == 0; }),
                  session.end());
}

// Connections logged in ahead that no batch takes end with the handle: those logged in say
// goodbye, and one still waiting for its greeting gives up at once, not at its time-out.
TEST_F(FtpBatchTest, ConnectionsLoggedInAheadThatNoBatchTakesEndWithTheHandle) {
    InternetTimeouts t = InternetGetTimeouts();
    t.connectSeconds = t.responseSeconds = 30;
    InternetSetTimeouts(t);
    for (bool greeted : {true, false}) {
        SCOPED_TRACE(greeted ? "logged in" : "waiting for the greeting");
        FtpServer server;
        InternetHandle connection =
            InternetConnect(m_session, server.Address().c_str(), 0, server.User().c_str(),
                            server.Password().c_str(), kInternetServiceFtp);
        ASSERT_NE(connection, nullptr) << InternetLastErrorText();
        FtpFaults faults;
        faults.silentGreeting = !greeted;
        server.SetFaults(faults);
        ASSERT_TRUE(FtpLogInAhead(connection, 2));
        if (greeted) AwaitLogins(server, 3);
        const std::vector<std::string> names = {"a.jpg"};
        MemoryJob job(names, {"a"}, &StopRequested);
        Recorder recorder;
        EXPECT_EQ(FtpRunBatch(connection, names, 1, job, recorder), 1);
        EXPECT_EQ(server.ReadFile("a.jpg"), "a");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(InternetCloseHandle(connection));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(server.LoginCount(), greeted ? 3 : 1);
        if (greeted) {
            // Every connection's last word was its goodbye.
            const auto sessions = server.Sessions();
            ASSERT_EQ(sessions.size(), 3u);
            for (const auto& session : sessions) {
                auto quit = std::find(session.begin(), session.end(), "> QUIT");
                EXPECT_NE(quit, session.end());
            }
        }
    }
}

// The observer is the face's: a window or terminal that is slow to draw must never slow the
// uploads. Here the first report of progress does not return until the server has every file.
TEST_F(FtpBatchTest, AConnectionNeverWaitsForTheObserver) {
    const auto [names, contents] = PatternFiles(8, 300 * 1024);
    MemoryJob job(names, contents, &StopRequested);
    for (int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        job.sent = 0;
        bool waited = false, allSentMeanwhile = false;
        Recorder recorder;
        recorder.onProgress = [&](uint64_t, uint64_t) {
            if (waited) return;
            waited = true;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (job.sent < static_cast<int>(names.size()) &&
                   std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            allSentMeanwhile = job.sent == static_cast<int>(names.size());
        };
        EXPECT_GE(FtpRunBatch(m_connection, names, connections, job, recorder), 1);
        EXPECT_TRUE(allSentMeanwhile);
        EXPECT_EQ(recorder.Outcomes().size(), names.size());
    }
}

// The progress reported is the sum over the files in flight, and just before a file is
// reported ended its last bytes are in it.
TEST_F(FtpBatchTest, TheProgressCountsTheFilesInFlight) {
    struct AtEnd : Recorder {
        bool Finished(std::size_t index, UploadOutcome outcome) override {
            seenAtEnd.emplace_back(lastSent, lastTotal);
            return Recorder::Finished(index, outcome);
        }
        std::vector<std::pair<uint64_t, uint64_t>> seenAtEnd;
        uint64_t lastSent = 0, lastTotal = 0;
    } recorder;
    recorder.onProgress = [&recorder](uint64_t sent, uint64_t total) {
        recorder.lastSent = sent;
        recorder.lastTotal = total;
    };
    const std::vector<std::string> names = {"a.jpg", "b.jpg"};
    MemoryJob job(names, {Pattern(700 * 1024, 1), Pattern(300 * 1024, 2)}, &StopRequested);
    EXPECT_EQ(FtpRunBatch(m_connection, names, 1, job, recorder), 1);
    ASSERT_EQ(recorder.Outcomes().size(), 2u);
    // One connection: one file at a time, whole when it ends.
    EXPECT_EQ(recorder.seenAtEnd, (std::vector<std::pair<uint64_t, uint64_t>>{
                                      {700 * 1024, 700 * 1024}, {300 * 1024, 300 * 1024}}));
    EXPECT_EQ(recorder.lastSent, 0u);  // nothing in flight at the end
    EXPECT_EQ(recorder.lastTotal, 0u);
}

}  // namespace
