// The photo phase reports the same whether the photos go one by one or over the build's number
// of connections: the counters and the files bar, the error bits and records after a cancel, and
// a status line that names a photo still in flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "export/export_state.h"
#include "tests/support/export_run_fixture.h"

namespace {

class PhotoPhaseTest : public ExportRunTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        ExportRunTest::SetUp();
        m_connections = GetParam();
    }
    void TearDown() override {
        if (m_canceller.joinable()) m_canceller.join();
        ExportRunTest::TearDown();
    }
    // The photo a status text names ("status Wysyłanie p1.jpg (Zdjęcie 1 z 3)" gives p1.jpg).
    static std::string Named(const std::string& status, const std::string& prefix) {
        if (!status.starts_with(prefix)) return {};
        std::string name = status.substr(prefix.size());
        return name.substr(0, name.find(" (Zdjęcie "));
    }
    // The photos the status line said were going, and those it said were not sent.
    std::pair<std::set<std::string>, std::set<std::string>> StartedAndFailed() const {
        std::set<std::string> started, failed;
        for (const std::string& s : m_window.Events("status")) {
            if (std::string n = Named(s, "status Wysyłanie "); !n.empty()) started.insert(n);
            if (std::string n = Named(s, "status Nie udało się wysłać pliku "); !n.empty())
                failed.insert(n);
        }
        return {started, failed};
    }
    // Cancels `delay` after the first time the run reports bytes of a photo.
    void CancelAfterFirstBytes(std::chrono::milliseconds delay) {
        m_window.onFilePos = [this, delay](int) {
            if (m_canceller.joinable()) return;
            m_canceller = std::thread([delay] {
                std::this_thread::sleep_for(delay);
                CancelRequested = 1;
            });
        };
    }
    std::thread m_canceller;
};

TEST_P(PhotoPhaseTest, TheCountersAndTheFilesBar) {
    Photo("p1.jpg", 2500);
    Photo("p2.jpg", 10);
    Photo("p3.jpg", 0);
    Offers("oferty.txt", "oferta\n");
    EXPECT_EQ(Run(), 0u);
    // Bar 1001: a step per photo as it ends, one for the deletions, one per offers file.
    EXPECT_EQ(m_window.Events("total"),
              (std::vector<std::string>{"total range 5", "total pos 1", "total pos 2",
                                        "total pos 3", "total pos 4", "total pos 5"}));
    // Every photo is counted once, in the order the photos start.
    std::vector<std::string> counters;
    for (const std::string& s : m_window.Events("status Wysyłanie p"))
        counters.push_back(s.substr(s.find(" (Zdjęcie ")));
    counters.erase(std::unique(counters.begin(), counters.end()), counters.end());
    EXPECT_EQ(counters.front(), " (Zdjęcie 1 z 3)");
    EXPECT_EQ(std::set<std::string>(counters.begin(), counters.end()),
              (std::set<std::string>{" (Zdjęcie 1 z 3)", " (Zdjęcie 2 z 3)", " (Zdjęcie 3 z 3)"}));
    EXPECT_EQ(m_window.Events("status").back(), "status Eksport zakończony pomyślnie");
    EXPECT_EQ(m_ftp.Files(),
              (std::vector<std::string>{"oferty.txt", "p1.jpg", "p2.jpg", "p3.jpg"}));
}

TEST_P(PhotoPhaseTest, ACancelReportsEveryPhotoCutOffAndRecordsTheUnsentWithTimeZero) {
    for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg", "p6.jpg"})
        Photo(name, 2 << 20);
    Offers("oferty.txt", "x");
    FtpFaults faults;
    faults.stallAfter = 128 * 1024;  // every upload hangs until cancelled
    m_ftp.SetFaults(faults);
    CancelAfterFirstBytes(std::chrono::milliseconds(300));
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrPhotoSend));

    const auto [started, failed] = StartedAndFailed();
    EXPECT_FALSE(started.empty());
    EXPECT_EQ(failed, started);  // each photo cut off says so
    EXPECT_EQ(m_window.Events("status").back(), "status Eksport anulowany przez użytkownika...");
    // Nothing partial stays, and every photo goes again next time.
    EXPECT_TRUE(m_ftp.Files().empty());
    ASSERT_EQ(History().size(), 6u);
    for (const Record& r : History()) EXPECT_EQ(std::get<1>(r), 0) << std::get<0>(r);
}

// The extra connections of the batch are still waiting for the server's greeting when the
// cancel comes: that is a cancel like any other, not a server refusing connections.
TEST_P(PhotoPhaseTest, ACancelWhileConnectionsLogInIsACancel) {
    for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"}) Photo(name, 2 << 20);
    FtpFaults faults;
    faults.stallAfter = 128 * 1024;
    m_window.onStatus = [&](const std::string& text) {
        // From the first photo on, new connections wait for a greeting that never comes.
        if (text.starts_with(" Wysyłanie") && !faults.silentGreeting) {
            faults.silentGreeting = true;
            m_ftp.SetFaults(faults);
        }
    };
    m_ftp.SetFaults(faults);
    CancelAfterFirstBytes(std::chrono::milliseconds(500));
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrPhotoSend));
    const auto [started, failed] = StartedAndFailed();
    EXPECT_EQ(failed, started);
    ASSERT_EQ(History().size(), 4u);
    for (const Record& r : History()) EXPECT_EQ(std::get<1>(r), 0) << std::get<0>(r);
}

// While a big photo goes on alone, the status line names it, not a small one that ended.
TEST_P(PhotoPhaseTest, TheStatusLineNamesAPhotoStillInFlight) {
    // Several small ones, so that some start after the big one whatever the listing order.
    for (int i = 1; i <= 8; ++i) Photo("MALE_" + std::to_string(i) + ".jpg", 1000);
    Photo("DUZE.jpg", 24 << 20);
    // The status at the big photo's last bytes: by then every small one has ended.
    std::string status, lastSeen;
    m_window.onStatus = [&](const std::string& text) { status = text; };
    m_window.onFilePos = [&](int) { lastSeen = status; };
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(lastSeen.starts_with(" Wysyłanie DUZE.jpg (Zdjęcie ")) << lastSeen;
}

INSTANTIATE_TEST_SUITE_P(Connections, PhotoPhaseTest,
                         ::testing::Values(1, DefaultPhotoConnections()), [](const auto& info) {
                             return std::to_string(info.param) + "_connections";
                         });

}  // namespace
