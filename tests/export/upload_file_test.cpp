#include "export/upload_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "export/export_state.h"
#include "export/status_texts.h"
#include "export/status_view.h"
#include "net/net_client.h"
#include "tests/support/ftp_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records the positions of the current-file bar; can raise CancelRequested at a position.
class BarWindow : public StatusView {
  public:
    void SetStatusText(const std::string&) override {}
    void SetTotalRange(int) override {}
    void SetTotalPos(int) override {}
    void SetFileRange(int) override {}
    void SetFilePos(int position) override {
        positions.push_back(position);
        if (cancelAt > 0 && position >= cancelAt) CancelRequested = 1;
    }
    std::vector<int> positions;
    int cancelAt = 0;  // > 0: cancel once the bar reaches this position
};

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31) ^ (i >> 10));
    return bytes;
}

class UploadFileTest : public FtpTest {
  protected:
    void SetUp() override {
        FtpTest::SetUp();
        ASSERT_TRUE(m_client.Connect(m_server.Address().c_str(), 0, m_server.User().c_str(),
                                     m_server.Password().c_str(), kInternetServiceFtp,
                                     "Mozilla/4.0 (compatible; )"))
            << m_client.m_lastError;
    }
    void TearDown() override {
        EXPECT_EQ(m_client.m_hRequest, nullptr);
        if (m_client.m_hConnect) {
            EXPECT_TRUE(InternetCloseHandle(m_client.m_hConnect));
        }
        if (m_client.m_hInternet) {
            EXPECT_TRUE(InternetCloseHandle(m_client.m_hInternet));
        }
        FtpTest::TearDown();
    }

    bool Upload(const std::string& name, const std::string& bytes, ExportStatus* status = nullptr) {
        bool ok = UploadFile(status, m_client, name, m_local.Write(name, bytes), 0);
        EXPECT_EQ(m_client.m_hRequest, nullptr);
        return ok;
    }

    CNetClient m_client;
    TempDir m_local;
    BarWindow m_window;
    WindowStatus m_status{m_window};  // the window's bars, as a run draws them
};

TEST_F(UploadFileTest, EmptyFileMakesAnEmptyRemoteFile) {
    EXPECT_TRUE(Upload("empty.jpg", "", &m_status));
    EXPECT_TRUE(m_server.HasFile("empty.jpg"));
    EXPECT_EQ(m_server.ReadFile("empty.jpg"), "");
    EXPECT_EQ(m_window.positions, std::vector<int>{0});
}

TEST_F(UploadFileTest, BarMovesAfterEveryBlock) {
    std::string bytes = Pattern(2500);
    EXPECT_TRUE(Upload("photo.jpg", bytes, &m_status));
    EXPECT_EQ(m_server.ReadFile("photo.jpg"), bytes);
    // Blocks of 1024, 1024 and 452 bytes: 1.024, 2.048 and 2.5 thousand.
    EXPECT_EQ(m_window.positions, (std::vector<int>{0, 1, 2, 2}));
}

TEST_F(UploadFileTest, LargeFileArrivesWhole) {
    std::string bytes = Pattern(3 * 1024 * 1024 + 333);
    EXPECT_TRUE(Upload("big.jpg", bytes, &m_status));
    EXPECT_EQ(m_server.ReadFile("big.jpg"), bytes);
    ASSERT_EQ(m_window.positions.size(), 1 + (bytes.size() + 1023) / 1024);
    EXPECT_EQ(m_window.positions.back(), static_cast<int>(bytes.size() / 1000));
}

TEST_F(UploadFileTest, WithoutAWindow) {
    EXPECT_TRUE(Upload("a.jpg", "abc"));
    EXPECT_EQ(m_server.ReadFile("a.jpg"), "abc");
}

TEST_F(UploadFileTest, TextModeUsesAscii) {
    std::string path = m_local.Write("offers.txt", "a;b\nc;d\n");
    EXPECT_TRUE(UploadFile(nullptr, m_client, "offers.txt", path, 1));
    EXPECT_EQ(m_server.ReadFile("offers.txt"), "a;b\nc;d\n");
    EXPECT_EQ(m_server.Commands("TYPE"), std::vector<std::string>{"TYPE A"});
}

TEST_F(UploadFileTest, NameTheServerRefuses) {
    FtpFaults faults;
    faults.storRefused = {"refused.jpg"};
    m_server.SetFaults(faults);
    EXPECT_FALSE(Upload("refused.jpg", "abc", &m_status));
    EXPECT_FALSE(m_server.HasFile("refused.jpg"));
}

TEST_F(UploadFileTest, WithoutAConnectionNothingIsSent) {
    std::string path = m_local.Write("a.jpg", "abc");
    CNetClient unconnected;
    EXPECT_FALSE(UploadFile(&m_status, unconnected, "a.jpg", path, 0));
    EXPECT_EQ(m_window.positions, std::vector<int>{0});
    EXPECT_EQ(unconnected.m_hRequest, nullptr);

    // A session without a connection is no connection either.
    CNetClient half;
    half.m_hInternet = m_client.m_hInternet;
    EXPECT_FALSE(UploadFile(nullptr, half, "a.jpg", path, 0));
    half.m_hInternet = nullptr;
    EXPECT_TRUE(m_server.Commands("STOR").empty());
    EXPECT_FALSE(m_server.HasFile("a.jpg"));
}

TEST_F(UploadFileTest, MissingLocalFile) {
    EXPECT_FALSE(UploadFile(&m_status, m_client, "a.jpg", m_local / "missing.jpg", 0));
    EXPECT_EQ(m_client.m_hRequest, nullptr);
    EXPECT_FALSE(m_server.HasFile("a.jpg"));
    EXPECT_TRUE(m_server.Commands("STOR").empty());
}

TEST_F(UploadFileTest, UnreadableLocalFileLeavesNoRemoteFile) {
    m_local.Write("folder.jpg/inside", "x");  // a folder opens, but cannot be read
    EXPECT_FALSE(UploadFile(&m_status, m_client, "folder.jpg", m_local / "folder.jpg", 0));
    EXPECT_EQ(m_client.m_hRequest, nullptr);
    EXPECT_FALSE(m_server.HasFile("folder.jpg"));
}

TEST_F(UploadFileTest, FilesThatAreNotRegularAreNeverReadNorSent) {
    namespace fs = std::filesystem;
    const std::string fifo = m_local / "fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, m_local / "link_to_fifo.jpg");
    fs::create_symlink("/dev/zero", m_local / "device.jpg");
    for (const char* name : {"fifo.jpg", "link_to_fifo.jpg", "device.jpg"}) {
        SCOPED_TRACE(name);
        // A FIFO without a writer would block an open for reading for ever.
        EXPECT_EQ(SendFile(&m_status, m_client, name, m_local / name, 0),
                  UploadOutcome::kLocalFailure);
        EXPECT_EQ(m_client.m_hRequest, nullptr);
    }
    EXPECT_TRUE(m_server.Commands("STOR").empty());
    EXPECT_TRUE(m_server.Files().empty());
    EXPECT_TRUE(Upload("photo.jpg", "still works"));
}

TEST_F(UploadFileTest, UnsafeNameIsRefusedWithoutSending) {
    for (const char* name : {"../up.jpg", "a/b.jpg", "a\r\nDELE b.jpg", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(UploadFile(nullptr, m_client, name, m_local.Write("x.jpg", "x"), 0));
        EXPECT_EQ(m_client.m_hRequest, nullptr);
    }
    EXPECT_TRUE(m_server.Commands("STOR").empty());
    EXPECT_TRUE(m_server.Commands("DELE").empty());
}

TEST_F(UploadFileTest, DroppedDataConnectionLeavesNoPartialFile) {
    FtpFaults faults;
    faults.dropAfter = 100 * 1024;
    m_server.SetFaults(faults);
    EXPECT_FALSE(Upload("a.jpg", Pattern(1024 * 1024), &m_status));
    EXPECT_FALSE(m_server.HasFile("a.jpg"));
    EXPECT_EQ(m_server.Commands("DELE"), std::vector<std::string>{"DELE a.jpg"});
}

TEST_F(UploadFileTest, CancelDuringTransferRemovesTheRemoteFile) {
    m_window.cancelAt = 100;
    EXPECT_FALSE(Upload("a.jpg", Pattern(1024 * 1024), &m_status));
    // Stopped right after the block that reached position 100.
    EXPECT_EQ(m_window.positions.back(), 100);
    EXPECT_FALSE(m_server.HasFile("a.jpg"));
    EXPECT_EQ(m_server.Commands("DELE"), std::vector<std::string>{"DELE a.jpg"});
}

TEST_F(UploadFileTest, CancelAfterTheLastBlockStillRemovesTheFile) {
    m_window.cancelAt = 2;
    EXPECT_FALSE(Upload("a.jpg", Pattern(2500), &m_status));
    EXPECT_FALSE(m_server.HasFile("a.jpg"));
}

TEST_F(UploadFileTest, CancelWhileTheServerStallsTakesEffectWithinASecond) {
    FtpFaults faults;
    faults.stallAfter = 256 * 1024;
    m_server.SetFaults(faults);
    std::string path = m_local.Write("big.jpg", Pattern(32 * 1024 * 1024));
    std::atomic<int64_t> cancelledAt{0};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        cancelledAt = Clock::now().time_since_epoch().count();
        CancelRequested = 1;
    });
    bool ok = UploadFile(&m_status, m_client, "big.jpg", path, 0);
    auto returned = Clock::now();
    canceller.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(m_client.m_hRequest, nullptr);
    double late = std::chrono::duration<double>(returned.time_since_epoch() -
                                                Clock::duration(cancelledAt.load()))
                      .count();
    EXPECT_LT(late, 1.0);                       // including the deletion over a new login
    EXPECT_GT(m_window.positions.back(), 200);  // the server took something first
    EXPECT_LT(m_window.positions.back(), 32 * 1024);
    EXPECT_FALSE(m_server.HasFile("big.jpg"));
}

TEST_F(UploadFileTest, StalledServerFailsWithoutCancel) {
    FtpFaults faults;
    faults.stallAfter = 0;
    m_server.SetFaults(faults);
    auto start = Clock::now();
    EXPECT_FALSE(Upload("a.jpg", Pattern(16 * 1024 * 1024)));
    // libcurl averages the speed over the last five seconds, which lengthens the 2 s limit.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 10.0);
    EXPECT_FALSE(m_server.HasFile("a.jpg"));
}

TEST_F(UploadFileTest, OneControlConnectionForManyUploadsAndDeletes) {
    for (int i = 0; i < 5; ++i) {
        std::string name = "p" + std::to_string(i) + ".jpg";
        EXPECT_TRUE(Upload(name, Pattern(1000 * i)));
    }
    EXPECT_TRUE(FtpDeleteFile(m_client.m_hConnect, "p1.jpg"));
    EXPECT_TRUE(FtpDeleteFile(m_client.m_hConnect, "p3.jpg"));
    EXPECT_TRUE(Upload("offers.xml", "<oferty/>"));
    EXPECT_EQ(m_server.Files(),
              (std::vector<std::string>{"offers.xml", "p0.jpg", "p2.jpg", "p4.jpg"}));
    EXPECT_EQ(m_server.LoginCount(), 1);
}

}  // namespace
