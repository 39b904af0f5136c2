// The batch of uploads over several connections, against the real test server: files that are
// not regular, a cancel while the extra connections still log in, and a server whose names
// ignore case.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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
    void Progress(uint64_t, uint64_t) override {}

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

TEST_F(FtpBatchTest, FilesThatAreNotRegularAreNeverReadNorSent) {
    namespace fs = std::filesystem;
    const std::string fifo = m_local / "fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, m_local / "link_to_fifo.jpg");
    fs::create_symlink("/dev/zero", m_local / "device.jpg");
    const std::string socketPath = m_local / "socket.jpg";
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    m_local.Write("folder.jpg/inside", "x");

    const std::string photo = Pattern(70 * 1024, 1);
    std::vector<FtpBatchFile> files = {
        {"fifo.jpg", fifo},
        {"link_to_fifo.jpg", m_local / "link_to_fifo.jpg"},
        {"device.jpg", m_local / "device.jpg"},
        {"socket.jpg", socketPath},
        {"folder.jpg", m_local / "folder.jpg"},
        {"photo.jpg", m_local.Write("photo.jpg", photo)},
    };
    for (int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        const std::size_t stored = m_server.Commands("STOR").size();
        Recorder recorder;
        EXPECT_GE(FtpUploadBatch(m_connection, files, connections, recorder), 1)
            << InternetLastErrorText();
        auto outcomes = recorder.Outcomes();
        ASSERT_EQ(outcomes.size(), files.size());
        for (std::size_t i = 0; i + 1 < files.size(); ++i)
            EXPECT_EQ(outcomes[i], UploadOutcome::kLocalFailure) << files[i].remoteName;
        EXPECT_EQ(outcomes[files.size() - 1], UploadOutcome::kSent);
        const auto stors = m_server.Commands("STOR");
        EXPECT_EQ(std::vector<std::string>(stors.begin() + stored, stors.end()),
                  std::vector<std::string>{"STOR photo.jpg"});
        EXPECT_EQ(m_server.Files(), std::vector<std::string>{"photo.jpg"});
        EXPECT_TRUE(m_server.ReadFile("photo.jpg") == photo);
        ASSERT_TRUE(FtpDeleteFile(m_connection, "photo.jpg"));
    }
    ::close(sock);
}

// Connections whose data connections never open fail at about the same moment. Each gives
// its file back to the others, but one always stays to report every file: a batch that lost
// all its connections at once left the rest of its files neither sent nor reported. Many
// connections, many rounds: it takes two failures at the same instant.
TEST_F(FtpBatchTest, ConnectionsFailingAtOnceLeaveOneThatReportsEveryFile) {
    std::vector<FtpBatchFile> files;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        files.push_back({name, m_local.Write(name, Pattern(1000, i))});
    }
    FtpFaults faults;
    faults.pasvDead = "refuse";
    m_server.SetFaults(faults);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Recorder recorder;
        EXPECT_GE(FtpUploadBatch(m_connection, files, 8, recorder), 1) << InternetLastErrorText();
        auto outcomes = recorder.Outcomes();
        ASSERT_EQ(outcomes.size(), files.size());
        for (const auto& [index, outcome] : outcomes)
            EXPECT_EQ(outcome, UploadOutcome::kNetworkFailure) << files[index].remoteName;
    }
    EXPECT_TRUE(m_server.Commands("STOR").empty());
}

TEST_F(FtpBatchTest, ACancelWhileTheExtraConnectionsLogInIsACancel) {
    std::vector<FtpBatchFile> files;
    for (int i = 0; i < 8; ++i) {
        std::string name = "big" + std::to_string(i) + ".jpg";
        files.push_back({name, m_local.Write(name, std::string(4 << 20, 'b'))});
    }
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
        if (count != 4) return;
        m_canceller = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            m_server.SetFaults({});  // the deletion after the cancel may log in again
            g_stop = true;
        });
    };
    FtpUploadBatch(m_connection, files, 4, recorder);
    m_canceller.join();

    // Every file in flight is reported cut off by the cancel, none twice, and nothing went
    // back to the queue to be started again.
    auto outcomes = recorder.Outcomes();
    std::sort(recorder.started.begin(), recorder.started.end());
    EXPECT_EQ(recorder.started, (std::vector<std::size_t>{0, 1, 2, 3}));
    ASSERT_EQ(outcomes.size(), 4u);
    for (const auto& [index, outcome] : outcomes) {
        EXPECT_LT(index, 4u);
        EXPECT_EQ(outcome, UploadOutcome::kCancelled) << index;
    }
    // The one upload the server took is gone again; nothing else was stored.
    const auto stors = m_server.Commands("STOR");
    ASSERT_EQ(stors.size(), 1u);
    const std::string name = stors[0].substr(5);
    EXPECT_TRUE(name == "big0.jpg" || name == "big1.jpg" || name == "big2.jpg" ||
                name == "big3.jpg")
        << name;
    EXPECT_EQ(m_server.Commands("DELE"), std::vector<std::string>{"DELE " + name});
    EXPECT_TRUE(m_server.Files().empty());
}

TEST_F(FtpBatchTest, NamesThatDifferOnlyInCaseNeverGoAtOnce) {
    FtpFaults faults;
    faults.ignoreCase = true;
    m_server.SetFaults(faults);
    const std::string first = Pattern(6 << 20, 1), second = Pattern(6 << 20, 2);
    std::vector<FtpBatchFile> files = {
        {"IMG_0001.jpg", m_local.Write("a/IMG_0001.jpg", first)},
        {"img_0001.JPG", m_local.Write("b/img_0001.JPG", second)},
        {"Img_0001.Jpg", m_local.Write("c/Img_0001.Jpg", first)},
        {"other.jpg", m_local.Write("other.jpg", "other")},
    };
    Recorder recorder;
    EXPECT_EQ(FtpUploadBatch(m_connection, files, 4, recorder), 4) << InternetLastErrorText();
    auto outcomes = recorder.Outcomes();
    ASSERT_EQ(outcomes.size(), files.size());
    for (const auto& [index, outcome] : outcomes)
        EXPECT_EQ(outcome, UploadOutcome::kSent) << files[index].remoteName;
    // One after the other, in list order: the server holds the last one, whole.
    EXPECT_EQ(m_server.Files(), (std::vector<std::string>{"IMG_0001.jpg", "other.jpg"}));
    EXPECT_TRUE(m_server.ReadFile("IMG_0001.jpg") == first);
    std::vector<std::size_t> order;
    for (const auto& [index, outcome] : recorder.finished)
        if (index < 3) order.push_back(index);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace
