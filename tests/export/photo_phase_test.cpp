// The photo phase reports the same whether the photos go one by one or over the build's number
// of connections: the photos counted as they start and each end in its place, the error bits and
// records after a cancel, and a big photo still in flight after the small ones have ended.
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
    // The photos the run said were going, and those it said ended without being sent.
    std::pair<std::set<std::string>, std::set<std::string>> StartedAndFailed() const {
        std::set<std::string> started, failed;
        for (const std::string& e : m_status.Events("start ")) started.insert(PhotoOf(e));
        for (const std::string& e : m_status.Events("end "))
            if (!e.ends_with(" sent")) failed.insert(PhotoOf(e));
        return {started, failed};
    }
    // Cancels `delay` after the first time the run reports bytes of a photo.
    void CancelAfterFirstBytes(std::chrono::milliseconds delay) {
        m_status.onBytes = [this, delay](uint64_t) {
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
    const std::string offers = Offers("oferty.txt", "oferta\n");
    EXPECT_EQ(Run(), 0u);
    // Four files due; then a step as each photo ends, one for the deletions, one per offers
    // file, in that order.
    EXPECT_EQ(m_status.Events("prepared"), std::vector<std::string>{"prepared 4 files 2517 bytes"});
    std::vector<std::string> steps;
    for (const std::string& e : m_status.Events())
        if (e.starts_with("end ") || e == "deletions done" || e.starts_with("offers ended "))
            steps.push_back(e);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(std::set<std::string>(steps.begin(), steps.begin() + 3),
              (std::set<std::string>{"end p1.jpg sent", "end p2.jpg sent", "end p3.jpg sent"}));
    EXPECT_EQ(steps[3], "deletions done");
    EXPECT_EQ(steps[4], "offers ended " + offers + " sent");
    // Every photo is counted once, in the order the photos start.
    std::vector<std::string> counters;
    for (const std::string& e : m_status.Events("start p"))
        counters.push_back(e.substr(e.rfind(' ')));
    EXPECT_EQ(counters, (std::vector<std::string>{" 1/3", " 2/3", " 3/3"}));
    EXPECT_TRUE(m_result.Succeeded());
    EXPECT_EQ(m_status.Events().back(), "finished");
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
    EXPECT_TRUE(m_result.cancelled);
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
    m_status.onEvent = [&](const std::string& line) {
        // From the first photo on, new connections wait for a greeting that never comes.
        if (line.starts_with("start ") && !faults.silentGreeting) {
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

// While a big photo goes on alone, the run has said that the small ones ended: what is in
// flight is the big one, and the bytes it reports are its own.
TEST_P(PhotoPhaseTest, ABigPhotoGoesOnAloneOnceTheSmallOnesHaveEnded) {
    // Several small ones, so that some start after the big one whatever the listing order.
    for (int i = 1; i <= 8; ++i) Photo("MALE_" + std::to_string(i) + ".jpg", 1000);
    const uint64_t big = 24 << 20;
    Photo("DUZE.jpg", big);
    // The photos in flight (started, not ended) at the big photo's last report of bytes: by
    // then every small one has ended. Both hooks come on the run's thread.
    std::set<std::string> inFlight, lastSeen;
    uint64_t lastTotal = 0;
    bool bigEnded = false;
    m_status.onEvent = [&](const std::string& line) {
        if (line.starts_with("start ")) inFlight.insert(PhotoOf(line));
        if (line.starts_with("end ")) {
            inFlight.erase(PhotoOf(line));
            bigEnded = bigEnded || PhotoOf(line) == "DUZE.jpg";
        }
    };
    m_status.onBytes = [&](uint64_t) {
        if (bigEnded || !inFlight.count("DUZE.jpg")) return;
        lastSeen = inFlight;
        lastTotal = m_status.lastTotal;
    };
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(bigEnded);
    EXPECT_EQ(lastSeen, std::set<std::string>{"DUZE.jpg"});
    EXPECT_EQ(lastTotal, big);
}

INSTANTIATE_TEST_SUITE_P(Connections, PhotoPhaseTest,
                         ::testing::Values(1, DefaultPhotoConnections()), [](const auto& info) {
                             return std::to_string(info.param) + "_connections";
                         });

}  // namespace
