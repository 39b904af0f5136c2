/*
 * Sends local files to a test FTP server through UploadFile and checks each result from both ends:
 * the return value, progress counts and request handle here, the stored files and received
 * commands there. The fixture logs in once for each test, and its Upload helper writes a local
 * file, sends it and checks that no request handle is left behind. Faults set on the server before
 * an upload make it refuse, drop or stall. Cancels come from a second thread that watches the
 * shared progress counter and raises the global CancelRequested; that thread must be joined before
 * its results are read.
 */
#include "export/upload_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "export/export_state.h"
#include "net/net_client.h"
#include "tests/support/ftp_fixture.h"
#include "tests/support/system_features.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The low byte of i * 31 repeats every 256 bytes, so i >> 10 is mixed in to make neighbouring
// blocks of 1024 differ: byte 0 is 0, while byte 1024 is 0 ^ 1 = 1. A block lost, doubled or
// swapped with its neighbour therefore shows up in a comparison.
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
    // GoogleTest runs this even when the assertion in SetUp failed, hence the null checks. The
    // connection is closed before the session it was opened from.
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

    // Sends in mode 0 and reports into m_progress. The handle check runs after failures as well as
    // successes, so every test that uses this helper also covers the clean-up.
    bool Upload(const std::string& name, const std::string& bytes) {
        bool ok = UploadFile(m_client, name, m_local.Write(name, bytes), 0, &m_progress);
        EXPECT_EQ(m_client.m_hRequest, nullptr);
        return ok;
    }
    // Raises CancelRequested once `bytes` are sent (from another thread, as the window's cancel
    // comes); the bytes sent then, read after the flag went up, go to `*sentAtCancel`.
    std::thread CancelAfter(uint64_t bytes, std::atomic<uint64_t>* sentAtCancel) {
        return std::thread([this, bytes, sentAtCancel] {
            // If the upload never reaches `bytes`, the wait ends after 30 seconds and the flag is
            // raised anyway, so join() in the test cannot hang.
            const auto give_up = Clock::now() + std::chrono::seconds(30);
            while (m_progress.sent.load() < bytes && Clock::now() < give_up)
                std::this_thread::yield();
            // The flag goes up before the count is read. The other way round, blocks sent between
            // the two steps would be missing from the count, and a test that allows only one more
            // block could fail without cause.
            CancelRequested = 1;
            *sentAtCancel = m_progress.sent.load();
        });
    }

    CNetClient m_client;
    TempDir m_local;
    TransferProgress m_progress;
};

TEST_F(UploadFileTest, EmptyFileMakesAnEmptyRemoteFile) {
    EXPECT_TRUE(Upload("empty.jpg", ""));
    EXPECT_TRUE(m_server.HasFile("empty.jpg"));
    EXPECT_EQ(m_server.ReadFile("empty.jpg"), "");
    EXPECT_EQ(m_progress.sent, 0u);
    EXPECT_EQ(m_progress.total, 0u);
}

TEST_F(UploadFileTest, FilesArriveWholeAndTheProgressCountsEveryByte) {
    // In blocks of 1024, 2500 bytes are two whole blocks and a rest of 452; the larger size is
    // 3072 blocks and a rest of 333. Both go up under one name, so the second must replace the
    // first, and the progress must start again from zero instead of adding up.
    for (std::size_t size : {std::size_t{2500}, std::size_t{3 * 1024 * 1024 + 333}}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        EXPECT_TRUE(Upload("photo.jpg", bytes));
        EXPECT_EQ(m_server.ReadFile("photo.jpg"), bytes);
        EXPECT_EQ(m_progress.sent, size);
        EXPECT_EQ(m_progress.total, size);
    }
}

TEST_F(UploadFileTest, WithoutProgress) {
    EXPECT_TRUE(UploadFile(m_client, "a.jpg", m_local.Write("a.jpg", "abc"), 0));
    EXPECT_EQ(m_server.ReadFile("a.jpg"), "abc");
}

TEST_F(UploadFileTest, TextModeUsesAscii) {
    std::string path = m_local.Write("offers.txt", "a;b\nc;d\n");
    EXPECT_TRUE(UploadFile(m_client, "offers.txt", path, 1));
    EXPECT_EQ(m_server.ReadFile("offers.txt"), "a;b\nc;d\n");
    // Exactly one TYPE command may appear: a binary transfer, or a switch back and forth, would
    // change this list.
    EXPECT_EQ(m_server.Commands("TYPE"), std::vector<std::string>{"TYPE A"});
}

TEST_F(UploadFileTest, NameTheServerRefuses) {
    FtpFaults faults;
    faults.storRefused = {"refused.jpg"};
    m_server.SetFaults(faults);
    EXPECT_FALSE(Upload("refused.jpg", "abc"));
    EXPECT_FALSE(m_server.HasFile("refused.jpg"));
}

TEST_F(UploadFileTest, WithoutAConnectionNothingIsSent) {
    std::string path = m_local.Write("a.jpg", "abc");
    CNetClient unconnected;
    EXPECT_FALSE(UploadFile(unconnected, "a.jpg", path, 0, &m_progress));
    EXPECT_EQ(m_progress.sent, 0u);
    EXPECT_EQ(unconnected.m_hRequest, nullptr);

    // A session without a connection is no connection either.
    CNetClient half;
    // The session handle is only borrowed from m_client. It is taken out again below, so that
    // `half` does not still hold it when it goes out of scope; TearDown closes it through
    // m_client.
    half.m_hInternet = m_client.m_hInternet;
    EXPECT_FALSE(UploadFile(half, "a.jpg", path, 0));
    half.m_hInternet = nullptr;
    EXPECT_TRUE(m_server.Commands("STOR").empty());
    EXPECT_FALSE(m_server.HasFile("a.jpg"));
}

TEST_F(UploadFileTest, MissingLocalFile) {
    EXPECT_FALSE(UploadFile(m_client, "a.jpg", m_local / "missing.jpg", 0));
    EXPECT_EQ(m_client.m_hRequest, nullptr);
    EXPECT_FALSE(m_server.HasFile("a.jpg"));
    // The local file has to be opened before the server hears of the upload, otherwise an empty
    // remote file could be left behind.
    EXPECT_TRUE(m_server.Commands("STOR").empty());
}

TEST_F(UploadFileTest, UnreadableLocalFileLeavesNoRemoteFile) {
    m_local.Write("folder.jpg/inside", "x");  // a folder opens, but cannot be read
    // Here the failure comes at the first read and not at the open. The test asks only that no
    // remote file remains, and leaves open whether a STOR was sent.
    EXPECT_FALSE(UploadFile(m_client, "folder.jpg", m_local / "folder.jpg", 0));
    EXPECT_EQ(m_client.m_hRequest, nullptr);
    EXPECT_FALSE(m_server.HasFile("folder.jpg"));
}

TEST_F(UploadFileTest, FilesThatAreNotRegularAreNeverReadNorSent) {
    namespace fs = std::filesystem;
    const std::string fifo = m_local / "fifo.jpg";
    OVR_SKIP_WITHOUT(kFifos);
    MakeFifo(fifo);
    // The link shows that the check looks at what a name leads to: the link itself is harmless,
    // its target would block.
    fs::create_symlink(fifo, m_local / "link_to_fifo.jpg");
    // /dev/zero opens and reads without error but never ends, so a check that only tried to read
    // would send zeros without limit.
    fs::create_symlink("/dev/zero", m_local / "device.jpg");
    const std::shared_ptr<void> socket = MakeSocketFile(m_local / "socket.jpg");
    // SendFile is called directly because it returns the kind of failure, where UploadFile gives
    // only true or false.
    for (const char* name : {"fifo.jpg", "link_to_fifo.jpg", "device.jpg", "socket.jpg"}) {
        SCOPED_TRACE(name);
        // A FIFO without a writer would block an open for reading for ever.
        EXPECT_EQ(SendFile(m_client.m_hConnect, name, m_local / name, 0),
                  UploadOutcome::kLocalFailure);
        EXPECT_EQ(m_client.m_hRequest, nullptr);
    }
    EXPECT_TRUE(m_server.Commands("STOR").empty());
    EXPECT_TRUE(m_server.Files().empty());
    // The refusals must leave the connection usable for an ordinary file.
    EXPECT_TRUE(Upload("photo.jpg", "still works"));
}

TEST_F(UploadFileTest, UnsafeNameIsRefusedWithoutSending) {
    // In turn: a step up out of the folder, a separator, a line break that would end the STOR
    // command and begin a DELE, and no name at all. The local file is always the valid x.jpg, so
    // only the remote name can cause the refusal.
    for (const char* name : {"../up.jpg", "a/b.jpg", "a\r\nDELE b.jpg", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(UploadFile(m_client, name, m_local.Write("x.jpg", "x"), 0));
        EXPECT_EQ(m_client.m_hRequest, nullptr);
    }
    EXPECT_TRUE(m_server.Commands("STOR").empty());
    EXPECT_TRUE(m_server.Commands("DELE").empty());
}

TEST_F(UploadFileTest, DroppedDataConnectionLeavesNoPartialFile) {
    FtpFaults faults;
    // The connection breaks after 102400 of 1048576 bytes, when the server already holds part of
    // the file. The single DELE expected below is what removes it.
    faults.dropAfter = 100 * 1024;
    m_server.SetFaults(faults);
    EXPECT_FALSE(Upload("a.jpg", Pattern(1024 * 1024)));
    EXPECT_FALSE(m_server.HasFile("a.jpg"));
    EXPECT_EQ(m_server.Commands("DELE"), std::vector<std::string>{"DELE a.jpg"});
}

TEST_F(UploadFileTest, CancelDuringTransferStopsWithinABlockAndRemovesTheRemoteFile) {
    // Over a server that reads slowly, so that the transfer is surely still going.
    FtpFaults faults;
    faults.stallAfter = 4 * 1024 * 1024;
    m_server.SetFaults(faults);
    std::atomic<uint64_t> sentAtCancel{0};
    // The thread has to start first, because Upload blocks until the transfer ends.
    std::thread canceller = CancelAfter(100 * 1024, &sentAtCancel);
    EXPECT_FALSE(Upload("a.jpg", Pattern(8 * 1024 * 1024)));
    canceller.join();
    // The flag is read after every block of 1024 bytes.
    EXPECT_GE(m_progress.sent.load(), 100u * 1024);
    // The flag may go up just after it was read, so one more block can still leave: with 102400
    // bytes counted at the cancel, at most 103424 may be sent in the end.
    EXPECT_LE(m_progress.sent.load(), sentAtCancel.load() + 1024);
    EXPECT_FALSE(m_server.HasFile("a.jpg"));
    EXPECT_EQ(m_server.Commands("DELE"), std::vector<std::string>{"DELE a.jpg"});
}

TEST_F(UploadFileTest, CancelAfterTheLastBlockStillRemovesTheFile) {
    // The cancel comes while the server has every byte but has not confirmed the file.
    FtpFaults faults;
    faults.stallAfter = 2500;
    m_server.SetFaults(faults);
    std::atomic<uint64_t> sentAtCancel{0};
    std::thread canceller = CancelAfter(2500, &sentAtCancel);
    // All 2500 bytes were sent, yet the result must be a failure: the cancel counts until the
    // server confirms the file.
    EXPECT_FALSE(Upload("a.jpg", Pattern(2500)));
    canceller.join();
    EXPECT_FALSE(m_server.HasFile("a.jpg"));
}

TEST_F(UploadFileTest, CancelWhileTheServerStallsTakesEffectWithinASecond) {
    FtpFaults faults;
    faults.stallAfter = 256 * 1024;
    m_server.SetFaults(faults);
    // The 32 MB are written before the thread starts, so that the 700 ms are spent on the transfer
    // and not on the local disk.
    std::string path = m_local.Write("big.jpg", Pattern(32 * 1024 * 1024));
    std::atomic<int64_t> cancelledAt{0};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        // The time is taken before the flag goes up, so the delay measured covers the whole
        // reaction. It is stored as plain clock ticks because it crosses threads in an atomic, and
        // is turned back into a duration below.
        cancelledAt = Clock::now().time_since_epoch().count();
        CancelRequested = 1;
    });
    bool ok = UploadFile(m_client, "big.jpg", path, 0, &m_progress);
    // Taken before the join, so that waiting for the thread does not count as delay.
    auto returned = Clock::now();
    canceller.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(m_client.m_hRequest, nullptr);
    double late = std::chrono::duration<double>(returned.time_since_epoch() -
                                                Clock::duration(cancelledAt.load()))
                      .count();
    EXPECT_LT(late, 1.0);                            // including the deletion over a new login
    EXPECT_GT(m_progress.sent.load(), 200u * 1000);  // the server took something first
    EXPECT_LT(m_progress.sent.load(), 32u * 1024 * 1024);
    EXPECT_FALSE(m_server.HasFile("big.jpg"));
}

TEST_F(UploadFileTest, StalledServerFailsWithoutCancel) {
    FtpFaults faults;
    // The server takes no data from the start, and nobody cancels: only the client's own low-speed
    // limit can end this upload.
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
        // Sizes run from 0 to 4000 bytes, so the empty file p0.jpg is among those sharing the
        // connection.
        EXPECT_TRUE(Upload(name, Pattern(1000 * i)));
    }
    EXPECT_TRUE(FtpDeleteFile(m_client.m_hConnect, "p1.jpg"));
    EXPECT_TRUE(FtpDeleteFile(m_client.m_hConnect, "p3.jpg"));
    EXPECT_TRUE(Upload("offers.xml", "<oferty/>"));
    EXPECT_EQ(m_server.Files(),
              (std::vector<std::string>{"offers.xml", "p0.jpg", "p2.jpg", "p4.jpg"}));
    // Six uploads and two deletions ran, all over the login made in SetUp.
    EXPECT_EQ(m_server.LoginCount(), 1);
}

}  // namespace
