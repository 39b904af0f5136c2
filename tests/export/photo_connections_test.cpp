// Photos over several FTP connections at once: the same photos, bytes and history as one
// connection gives, servers that limit connections, logins ahead of the photos, a cancel, and
// the order of the phases.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "tests/support/export_run_fixture.h"
#include "tests/support/system_features.h"

namespace {

class PhotoConnectionsTest : public ExportRunTest {
  protected:
    void TearDown() override {
        if (m_canceller.joinable()) m_canceller.join();
        ExportRunTest::TearDown();
    }
    // Photos of random bytes, sizes from 1 byte to 300 KB, one in a subfolder under a name
    // that also stands at the top (two photos, one remote name).
    void MakePhotos(int count) {
        std::mt19937 random(7);
        for (int i = 0; i < count; ++i) {
            std::string bytes(1 + random() % (300 * 1024), '\0');
            for (char& c : bytes) c = static_cast<char>(random());
            std::string name = "IMG_" + std::to_string(i) + ".jpg";
            m_photos.Write(name, bytes);
            m_local[name] = bytes;
        }
        // The same name, another, older photo: skipped for the top one, and reported.
        const std::string older = m_photos.Write("sub/IMG_0.jpg", "the same name, another photo");
        SetModificationTime(older, kOld);
    }
    static constexpr uint32_t kRepeated = ErrPhotoNameRepeated;
    // Every photo of the folder top is on the server, byte for byte.
    void ExpectAllSent(const FtpServer& ftp) {
        for (const auto& [name, bytes] : m_local) EXPECT_TRUE(ftp.ReadFile(name) == bytes) << name;
    }

    std::map<std::string, std::string> m_local;
    std::thread m_canceller;
};

TEST_F(PhotoConnectionsTest, FourConnectionsSendWhatOneSendsAndWriteTheSameHistory) {
    MakePhotos(24);
    WriteHistory({{"gone.jpg", kRecent, 1}});
    std::string history;
    for (int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        m_connections = connections;
        FtpServer ftp;
        SetTextField(m_settings.server, ftp.Address());
        PutOnServer(ftp, "gone.jpg", "x");
        WriteHistory({{"gone.jpg", kRecent, 1}});
        EXPECT_EQ(Run(), kRepeated);
        ExpectAllSent(ftp);
        EXPECT_FALSE(ftp.HasFile("gone.jpg"));
        if (connections == 1) {
            history = m_data.Read(kHistoryFileName);
            EXPECT_EQ(ftp.LoginCount(), 1);
        } else {
            EXPECT_EQ(m_data.Read(kHistoryFileName), history);
            EXPECT_GT(ftp.LoginCount(), 1);  // it did use several connections
        }
        EXPECT_EQ(History().size(), 24u);
    }
}

TEST_F(PhotoConnectionsTest, AServerThatLimitsConnectionsGetsEveryPhotoOverTheOnesItTakes) {
    MakePhotos(16);
    for (int limit : {2, 1}) {
        SCOPED_TRACE(limit);
        m_connections = 4;
        FtpServer ftp;
        FtpFaults faults;
        faults.maxConnections = limit;
        ftp.SetFaults(faults);
        SetTextField(m_settings.server, ftp.Address());
        DeleteHistory();
        m_offers.clear();
        Offers("oferty.xml", "<oferty/>");
        EXPECT_EQ(Run(), kRepeated);
        ExpectAllSent(ftp);
        EXPECT_EQ(ftp.ReadFile("oferty.xml"), "<oferty/>");
        for (const Record& r : History()) EXPECT_NE(std::get<1>(r), 0) << std::get<0>(r);
    }
}

// The other connections log in while the first one reads the server's folder (a slow listing
// here), not once the first photo has gone: over a long round trip that hides their logins.
TEST_F(PhotoConnectionsTest, TheOtherConnectionsLogInWhileTheFirstReadsTheServersFolder) {
    m_connections = 4;
    MakePhotos(8);
    FtpFaults faults;
    faults.atCommand = {{"MLSD", 1, 0, 1.5}};
    m_ftp.SetFaults(faults);
    EXPECT_EQ(Run(), kRepeated);
    ExpectAllSent(m_ftp);
    EXPECT_EQ(m_ftp.LoginCount(), 4);
    const std::vector<std::string> commands = m_ftp.Commands();
    const auto firstStore = std::find_if(commands.begin(), commands.end(),
                                         [](const auto& c) { return c.starts_with("STOR "); });
    EXPECT_EQ(std::count_if(commands.begin(), firstStore,
                            [](const auto& c) { return c.starts_with("PASS "); }),
              4);
}

// Logging in ahead never multiplies a login that fails, and never makes a connection that has
// nothing to do.
TEST_F(PhotoConnectionsTest, TheOtherConnectionsLogInOnlyAfterTheFirstAndOnlyForPhotos) {
    m_connections = 4;
    const struct {
        const char* what;
        int photos;
        int passReply;
        uint32_t errors;
        int passes;
    } cases[] = {
        {"a wrong password", 8, 530, ErrBadPassword, 1},
        {"one photo due", 1, 0, 0, 1},
        {"two photos due", 2, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer ftp;
        FtpFaults faults;
        faults.passReply = c.passReply;
        ftp.SetFaults(faults);
        SetTextField(m_settings.server, ftp.Address());
        DeleteHistory();
        std::filesystem::remove_all(m_photos.Path());
        std::filesystem::create_directories(m_photos.Path());
        for (int i = 0; i < c.photos; ++i) m_photos.Write("p" + std::to_string(i) + ".jpg", "x");
        EXPECT_EQ(Run(), c.errors);
        EXPECT_EQ(ftp.Commands("PASS").size(), static_cast<std::size_t>(c.passes));
    }
}

TEST_F(PhotoConnectionsTest, ACancelStopsEveryConnectionAndLeavesNoPartialFile) {
    m_connections = 4;
    for (int i = 0; i < 8; ++i)
        m_photos.Write("big" + std::to_string(i) + ".jpg", std::string(4 << 20, 'b'));
    FtpFaults faults;
    faults.stallAfter = 256 * 1024;  // every upload hangs until cancelled
    m_ftp.SetFaults(faults);
    m_status.onEvent = [this](const std::string& line) {
        if (!line.starts_with("start ") || !line.ends_with(" 4/8") || m_canceller.joinable())
            return;
        m_canceller = std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            CancelRequested = 1;
        });
    };
    InternetTimeouts t;
    t.connectSeconds = t.responseSeconds = t.lowSpeedSeconds = 30;
    InternetSetTimeouts(t);
    auto start = std::chrono::steady_clock::now();
    Run();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    InternetSetTimeouts(InternetTimeouts{});
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(m_ftp.Files().empty());
    EXPECT_EQ(m_ftp.Commands("DELE").size(), 4u);  // the four the server had accepted
    for (const Record& r : History()) EXPECT_EQ(std::get<1>(r), 0) << std::get<0>(r);
    EXPECT_EQ(History().size(), 8u);
}

TEST_F(PhotoConnectionsTest, TheOffersFileGoesAfterEveryPhotoAndEveryDeletion) {
    m_connections = 4;
    MakePhotos(12);
    WriteHistory({{"gone1.jpg", kRecent, 1}, {"gone2.jpg", kRecent, 1}});
    PutOnServer(m_ftp, "gone1.jpg", "x");
    PutOnServer(m_ftp, "gone2.jpg", "x");
    Offers("oferty.xml", "<oferty/>");
    m_massDeletionAnswer = true;  // every record vanished: asked, and Tak
    EXPECT_EQ(Run(), kRepeated);
    std::vector<std::string> commands = m_ftp.Commands();
    std::size_t lastPhoto = 0, lastDele = 0, offers = commands.size();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].starts_with("STOR IMG_")) lastPhoto = i;
        if (commands[i].starts_with("DELE ")) lastDele = i;
        if (commands[i] == "STOR oferty.xml.part" && offers == commands.size()) offers = i;
    }
    ASSERT_LT(offers, commands.size());
    EXPECT_LT(lastPhoto, lastDele);
    EXPECT_LT(lastDele, offers);
    // The server's replies came in order per connection; the last photo's 226 came before the
    // offers file's STOR as well, since the deletions wait for every photo to end.
    EXPECT_EQ(m_ftp.ReadFile("oferty.xml"), "<oferty/>");
}

}  // namespace
