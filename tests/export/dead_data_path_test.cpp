// A server whose logins work but whose files get no answer ends the run after one new login; a
// server that is down for a moment is waited for. Both for one connection and for several.
#include <set>

#include "export/dead_server.h"
#include "tests/support/export_run_fixture.h"

namespace {

const std::string kEarlierCopy = "the portal's earlier copy";

class DeadDataPathTest : public ExportRunTest {
  protected:
    void TearDown() override {
        InternetSetTimeouts(InternetTimeouts{});
        ExportRunTest::TearDown();
    }
    // The photos a run started, each once however often it went out.
    static std::set<std::string> PhotosStarted(const RecordingStatus& status) {
        std::set<std::string> names;
        for (const std::string& e : status.Events("start ")) names.insert(PhotoOf(e));
        return names;
    }
};

TEST_F(DeadDataPathTest, DataConnectionsThatNeverOpenEndTheRunAfterOneNewLogin) {
    for (int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        m_connections = connections;
        FtpServer ftp;
        SetTextField(m_settings.server, ftp.Address());
        m_offers.clear();
        for (int i = 0; i < 15; ++i) Photo("p" + std::to_string(i) + ".jpg", 1000);
        WriteHistory({{"gone.jpg", kRecent, 1}});
        PutOnServer(ftp, "gone.jpg", kEarlierCopy);
        Offers("oferty.xml", "<oferty/>");
        PutOnServer(ftp, "oferty.xml", kEarlierCopy);
        FtpFaults faults;
        faults.pasvDead = "refuse";  // the login works, no data connection ever opens
        ftp.SetFaults(faults);

        RecordingStatus status;
        EXPECT_EQ(RunWith(status),
                  static_cast<uint32_t>(ErrPhotoSend | ErrOffersSend | ErrDeleteFailed));
        // Files in a row without an answer, a new login, as many again: the end. Before, every
        // photo was tried, with a new login after every few. Each connection may have begun
        // one more file by the time the run hears of the last failure: the connections never
        // wait for the run.
        const std::size_t started = PhotosStarted(status).size();
        EXPECT_GE(started, static_cast<std::size_t>(2 * kDeadServerFailures));
        EXPECT_LE(started, static_cast<std::size_t>(2 * kDeadServerFailures + connections));
        EXPECT_TRUE(ftp.Commands("STOR").empty());
        EXPECT_EQ(ftp.ReadFile("oferty.xml"), kEarlierCopy);
        EXPECT_EQ(ftp.ReadFile("gone.jpg"), kEarlierCopy);
        // Every photo is sent by the next run; the vanished one is still recorded.
        std::vector<Record> history = History();
        EXPECT_EQ(history.size(), 16u);
        for (const Record& r : history)
            EXPECT_EQ(std::get<1>(r), std::get<0>(r) == "gone.jpg" ? kRecent : 0) << std::get<0>(r);
    }
}

TEST_F(DeadDataPathTest, AServerDownForTwoSecondsIsLoggedInAgain) {
    // A new login may take as long as a reply may: here ten seconds, the server is back in two.
    InternetTimeouts t;
    t.connectSeconds = 2;
    t.responseSeconds = 10;
    t.lowSpeedSeconds = 2;
    t.closeSeconds = 1;
    InternetSetTimeouts(t);
    for (int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        m_connections = connections;
        FtpServer ftp;
        SetTextField(m_settings.server, ftp.Address());
        m_offers.clear();
        WriteHistory({});
        for (int i = 0; i < 10; ++i) Photo("p" + std::to_string(i) + ".jpg", 1000);
        Offers("oferty.xml", "<oferty/>");
        PutOnServer(ftp, "oferty.xml", kEarlierCopy);
        std::string last;
        // Once: over several connections photo 3 may go back to the queue when its connection
        // fails, and start again after the new login.
        bool wentDown = false;
        RecordingStatus status;
        status.onEvent = [&ftp, &last, &wentDown](const std::string& line) {
            if (!line.starts_with("start ")) return;
            if (line.ends_with(" 3/10") && !wentDown) {
                wentDown = true;
                FtpFaults down;
                down.downSeconds = 2;  // a restart: connections reset, open ones closed
                ftp.SetFaults(down);
            }
            if (line.ends_with(" 10/10")) last = PhotoOf(line);
        };
        const uint32_t errors = RunWith(status);
        // The photos of the moment it was down are sent by the next run; the rest went.
        EXPECT_EQ(errors, static_cast<uint32_t>(ErrPhotoSend));
        EXPECT_EQ(ftp.ReadFile("oferty.xml"), "<oferty/>");
        ASSERT_FALSE(last.empty());
        EXPECT_TRUE(ftp.HasFile(last)) << last;
        EXPECT_GE(m_result.photosSent.size(), 3u);
        EXPECT_EQ(m_result.photosSent.size() + m_result.photosCutOff.size(), 10u);
    }
}

}  // namespace
