// What a failing server must never cost: the portal's earlier copy of a photo or of the offers
// file, a record of a photo still on the server, or hours of a run against a dead server.
// Each case seeds the server with the copy a fault could destroy and checks it afterwards.

#include <chrono>
#include <thread>

#include "export/export_state.h"
#include "tests/support/export_run_fixture.h"
#include "tests/support/offers_files.h"

namespace {

const std::string kEarlierCopy = "the portal's earlier copy";

class ServerSafetyTest : public ExportRunTest {
  protected:
    void TearDown() override {
        if (m_canceller.joinable()) m_canceller.join();
        InternetSetTimeouts(InternetTimeouts{});
        ExportRunTest::TearDown();
    }
    // Cancels the run `ms` milliseconds after it reports `line`, as a face's cancel does.
    void CancelAfterEvent(const std::string& line, int ms) {
        m_status.onEvent = [this, line, ms](const std::string& reported) {
            if (reported != line || m_canceller.joinable()) return;
            m_canceller = std::thread([ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                CancelRequested = 1;
            });
        };
    }
    // Time-outs far longer than any bound a test checks, so only the cancel can end a wait.
    static void LongTimeouts() {
        InternetTimeouts t;
        t.connectSeconds = t.responseSeconds = t.lowSpeedSeconds = 30;
        InternetSetTimeouts(t);
    }
    double TimedRun(uint32_t* errors = nullptr) {
        auto start = std::chrono::steady_clock::now();
        uint32_t e = Run();
        if (errors) *errors = e;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::thread m_canceller;
};

TEST_F(ServerSafetyTest, APhotoWhoseStorWasNotAcceptedLeavesTheEarlierCopy) {
    struct Case {
        const char* what;
        void (*fault)(FtpFaults&);
        bool cancel;  // the STOR is never answered: the user cancels
    } cases[] = {
        // A changed photo goes up under a temporary name first: both names get the fault.
        {"550 no permission",
         [](FtpFaults& f) {
             f.storReply = {{"p.jpg", 550}, {"p.jpg.part", 550}};
         },
         false},
        {"552 quota",
         [](FtpFaults& f) {
             f.storReply = {{"p.jpg", 552}, {"p.jpg.part", 552}};
         },
         false},
        {"451 local error",
         [](FtpFaults& f) {
             f.storReply = {{"p.jpg", 451}, {"p.jpg.part", 451}};
         },
         false},
        {"no answer, cancelled",
         [](FtpFaults& f) {
             f.storSilent = {"p.jpg", "p.jpg.part"};
         },
         true},
        {"connection dropped at STOR",
         [](FtpFaults& f) {
             f.storClosed = {"p.jpg", "p.jpg.part"};
         },
         false},
    };
    for (int connections : {1, 4})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", connections " + std::to_string(connections));
            m_connections = connections;
            CancelRequested = 0;
            Photo("p.jpg", 200 * 1024);
            WriteHistory({{"p.jpg", kRecent - 50, 7}});
            PutOnServer(m_ftp, "p.jpg", kEarlierCopy);
            FtpFaults faults;
            c.fault(faults);
            m_ftp.SetFaults(faults);
            if (c.cancel) CancelAfterEvent("start p.jpg 1/1", 300);
            EXPECT_EQ(Run() & ErrPhotoSend, static_cast<uint32_t>(ErrPhotoSend));
            if (m_canceller.joinable()) m_canceller.join();
            m_status.onEvent = nullptr;
            EXPECT_EQ(m_ftp.ReadFile("p.jpg"), kEarlierCopy);
            EXPECT_TRUE(m_ftp.Commands("DELE").empty());
            // Sent again by the next run.
            EXPECT_EQ(History(), (std::vector<Record>{{"p.jpg", 0, 200 * 1024}}));
            m_ftp.SetFaults({});
        }
}

TEST_F(ServerSafetyTest, APhotoCutOffAfterTheServerTookItIsRemovedWhole) {
    for (bool check : {false, true})
        for (int connections : {1, 4}) {
            SCOPED_TRACE(std::string(check ? "with" : "without") + " the look at the server, " +
                         std::to_string(connections) + " connections");
            m_connections = connections;
            m_serverCheck = check;
            FtpServer ftp;
            SetTextField(m_settings.server, ftp.Address());
            WriteHistory({});  // a new photo each time: a recorded one goes under a temporary name
            Photo("p.jpg", 200 * 1024);
            PutOnServer(ftp, "p.jpg", kEarlierCopy);
            FtpFaults faults;
            faults.dropAfter = 10 * 1024;
            ftp.SetFaults(faults);
            EXPECT_EQ(Run(), static_cast<uint32_t>(ErrPhotoSend));
            if (check) {
                // The look at the server found a copy of another size: it is replaced whole,
                // and what arrived under the temporary name is ours, and partial.
                EXPECT_EQ(ftp.Commands("DELE"), std::vector<std::string>{"DELE p.jpg.part"});
                EXPECT_EQ(ftp.ReadFile("p.jpg"), kEarlierCopy);
            } else {
                // The STOR had replaced the earlier copy; what arrived is ours, and partial.
                EXPECT_EQ(ftp.Commands("DELE"), std::vector<std::string>{"DELE p.jpg"});
                EXPECT_FALSE(ftp.HasFile("p.jpg"));
            }
            EXPECT_EQ(History(), (std::vector<Record>{{"p.jpg", 0, 200 * 1024}}));
        }
}

TEST_F(ServerSafetyTest, APhotoThatChangesSizeWhileSentIsNotSent) {
    // The run reports the bytes some twenty times a second, from its own thread, while the
    // photo goes on: a photo this big is still going at the first reports, and is changed then,
    // well before its end (the reading is at most a read ahead of the bytes reported).
    const uint32_t size = 64 << 20;
    const uint64_t margin = 8 << 20;
    for (int connections : {1, 4})
        for (long change : {-100 * 1024L, +100 * 1024L}) {
            SCOPED_TRACE(std::to_string(change) + ", connections " + std::to_string(connections));
            m_connections = connections;
            std::string path = Photo("p.jpg", size);
            bool done = false;
            m_status.onBytes = [&](uint64_t sent) {
                if (done || sent == 0 || sent + margin > size) return;
                done = true;  // the management program rewrites the photo meanwhile
                std::filesystem::resize_file(path, size + change);
            };
            EXPECT_EQ(Run(), static_cast<uint32_t>(ErrPhotoSend));
            m_status.onBytes = nullptr;
            ASSERT_TRUE(done) << "no report of the photo's bytes came before its last " << margin
                              << " bytes";
            // Failed for what the local file did, not for the server.
            EXPECT_EQ(m_status.Events("end ").back(), "end p.jpg local failure");
            EXPECT_FALSE(m_ftp.HasFile("p.jpg"));
            EXPECT_EQ(History(), (std::vector<Record>{{"p.jpg", 0, size}}));
        }
}

TEST_F(ServerSafetyTest, TheOffersFileReplacesTheOldOneOnlyWhenWhole) {
    const std::string offers = XmlOfSize(20 * 1024);
    struct Case {
        const char* what;
        void (*fault)(FtpFaults&);  // null: none
        std::string leftover;       // a temporary of an earlier run, if any
        bool sent;
        std::vector<std::string> renames;  // the RNFR/RNTO commands, in order
        std::vector<std::string> stors;
    } cases[] = {
        {"a server that renames over the old file",
         nullptr,
         "",
         true,
         {"RNFR oferty.xml.part", "RNTO oferty.xml"},
         {"STOR oferty.xml.part"}},
        {"an earlier run's temporary is overwritten",
         nullptr,
         "stale part",
         true,
         {"RNFR oferty.xml.part", "RNTO oferty.xml"},
         {"STOR oferty.xml.part"}},
        {"a server that renames only onto a free name: the old one moves aside meanwhile",
         [](FtpFaults& f) { f.rntoNoOverwrite = true; },
         "",
         true,
         {"RNFR oferty.xml.part", "RNTO oferty.xml", "RNFR oferty.xml", "RNTO oferty.xml.old",
          "RNFR oferty.xml.part", "RNTO oferty.xml"},
         {"STOR oferty.xml.part"}},
        {"a server that cannot rename",
         [](FtpFaults& f) { f.rnfrReply = 502; },
         "",
         true,
         {"RNFR oferty.xml.part", "RNTO oferty.xml"},
         {"STOR oferty.xml.part", "STOR oferty.xml"}},
        {"a disk that fills during the transfer",
         [](FtpFaults& f) { f.diskFullAfter = 4096; },
         "",
         false,
         {},
         {"STOR oferty.xml.part"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer ftp;
        SetTextField(m_settings.server, ftp.Address());
        m_offers.clear();
        Offers("oferty.xml", offers);
        PutOnServer(ftp, "oferty.xml", kEarlierCopy);
        if (!c.leftover.empty()) PutOnServer(ftp, "oferty.xml.part", c.leftover);
        FtpFaults faults;
        if (c.fault) c.fault(faults);
        ftp.SetFaults(faults);
        EXPECT_EQ(Run(), c.sent ? 0u : static_cast<uint32_t>(ErrOffersSend));
        EXPECT_EQ(ftp.ReadFile("oferty.xml"), c.sent ? offers : kEarlierCopy);
        EXPECT_FALSE(ftp.HasFile("oferty.xml.part"));
        EXPECT_EQ(ftp.Commands("STOR"), c.stors);
        std::vector<std::string> renames = ftp.Commands("RNFR");
        for (const std::string& r : ftp.Commands("RNTO")) renames.push_back(r);
        std::sort(renames.begin(), renames.end());
        std::vector<std::string> expected = c.renames;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(renames, expected);
    }
}

TEST_F(ServerSafetyTest, ADeletionNotAnsweredKeepsTheRecord) {
    Photo("kept.jpg", 3, kRecent);
    PutOnServer(m_ftp, "kept.jpg", m_photos.Read("kept.jpg"));  // sent before
    WriteHistory({{"a.jpg", kRecent, 1},
                  {"b.jpg", kRecent, 2},
                  {"c.jpg", kRecent, 3},
                  {"kept.jpg", kRecent, 3}});
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) PutOnServer(m_ftp, name, kEarlierCopy);
    Offers("oferty.xml", "<oferty/>");
    // The connection drops at the first DELE, and the new login is refused: "421 too many
    // connections" answers the login, not the DELE.
    FtpFaults faults;
    faults.deleClosed = {"a.jpg"};
    faults.maxLogins = 1;
    m_ftp.SetFaults(faults);
    uint32_t errors = Run();
    EXPECT_EQ(errors & ErrOffersSend, static_cast<uint32_t>(ErrOffersSend));

    EXPECT_EQ(Sorted(History()), (std::vector<Record>{{"a.jpg", kRecent, 1},
                                                      {"b.jpg", kRecent, 2},
                                                      {"c.jpg", kRecent, 3},
                                                      {"kept.jpg", kRecent, 3}}));
    EXPECT_EQ(m_ftp.Files(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "kept.jpg"}));
}

TEST_F(ServerSafetyTest, ACancelEndsAStalledLoginAtOnce) {
    LongTimeouts();
    Photo("p.jpg");
    FtpFaults faults;
    faults.silentGreeting = true;
    m_ftp.SetFaults(faults);
    CancelAfterEvent("connecting", 300);
    uint32_t errors = 0;
    double seconds = TimedRun(&errors);
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(errors, 0u);  // a cancel, not a connection problem
    EXPECT_TRUE(m_result.cancelled);
}

TEST_F(ServerSafetyTest, ACancelEndsTheRunAgainstAFrozenServer) {
    LongTimeouts();
    for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"}) Photo(name, 300 * 1024);
    Offers("oferty.xml", "<oferty/>");
    PutOnServer(m_ftp, "oferty.xml", kEarlierCopy);
    // The server freezes while the second photo goes; the user cancels soon after. The photos
    // go in the reverse of the listing order; the second one's STOR is never answered, so the
    // freeze surely comes before the server has taken it.
    const std::string second = ListingOrder()[1];
    FtpFaults faults;
    faults.storSilent = {second};
    m_ftp.SetFaults(faults);
    m_status.onEvent = [this, second](const std::string& line) {
        if (line != "start " + second + " 2/3" || m_canceller.joinable()) return;
        FtpFaults frozen;
        frozen.frozen = true;
        frozen.storSilent = {second};
        m_ftp.SetFaults(frozen);
        m_canceller = std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            CancelRequested = 1;
        });
    };
    double seconds = TimedRun();
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(m_ftp.ReadFile("oferty.xml"), kEarlierCopy);
    // The photos not sent are sent by the next run.
    for (const Record& r : History())
        if (std::get<0>(r) != ListingOrder()[2]) {
            EXPECT_EQ(std::get<1>(r), 0) << std::get<0>(r);
        }
}

TEST_F(ServerSafetyTest, AFrozenServerEndsTheRunInSeconds) {
    for (int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        m_connections = connections;
        FtpServer ftp;
        SetTextField(m_settings.server, ftp.Address());
        m_offers.clear();
        // The tests' time-outs are two seconds. Ten photos at two to four time-outs each took a
        // minute; now a few failures in a row and a failed new login end the sending.
        for (int i = 0; i < 10; ++i) Photo("p" + std::to_string(i) + ".jpg", 100 * 1024);
        WriteHistory({{"gone.jpg", kRecent, 1}});
        Offers("oferty.xml", "<oferty/>");
        PutOnServer(ftp, "oferty.xml", kEarlierCopy);
        PutOnServer(ftp, "gone.jpg", kEarlierCopy);
        // The server freezes as the second photo starts. The photos go in the reverse of the
        // listing order; no STOR but the first one's is answered, so the freeze surely comes
        // before the server has taken any other.
        FtpFaults faults;
        const std::vector<std::string> order = ListingOrder();
        faults.storSilent.assign(order.begin(), order.end() - 1);
        ftp.SetFaults(faults);
        m_status.onEvent = [&ftp, faults](const std::string& line) {
            if (line.starts_with("start ") && line.ends_with(" 2/10")) {
                FtpFaults frozen = faults;
                frozen.frozen = true;
                ftp.SetFaults(frozen);
            }
        };
        uint32_t errors = 0;
        double seconds = TimedRun(&errors);
        m_status.onEvent = nullptr;
        EXPECT_LT(seconds, 20.0);
        EXPECT_EQ(errors, static_cast<uint32_t>(ErrPhotoSend | ErrOffersSend | ErrDeleteFailed));
        // Nothing deleted, the offers file not sent, every unsent photo at time 0 for the next run.
        EXPECT_EQ(ftp.ReadFile("oferty.xml"), kEarlierCopy);
        EXPECT_TRUE(ftp.HasFile("gone.jpg"));
        int sent = 0;
        for (const Record& r : History()) {
            if (std::get<0>(r) == "gone.jpg") {
                EXPECT_EQ(std::get<1>(r), kRecent);
            } else {
                sent += std::get<1>(r) != 0;
            }
        }
        // The first photo may have gone before the freeze (one by one it has).
        if (connections == 1) {
            EXPECT_EQ(sent, 1);
        } else {
            EXPECT_LE(sent, 1);
        }
        EXPECT_EQ(History().size(), 11u);
    }
}

// A server frozen at the second of six photos, no cancel: the first photo that waits out the
// time-outs brings a new login at once, and a new login whose greeting never comes gives the
// server up without retries. Scaled to the program's own time-outs (a tenth: 2 s to connect
// and greet, 3 s for a reply or a stalled transfer), the bound is the 90 s a frozen portal may
// cost a night at most; waiting out three photos and then retrying the login took 136 s.
TEST_F(ServerSafetyTest, AFrozenServerIsGivenUpAfterOneWait) {
    InternetTimeouts t;
    t.connectSeconds = 2;
    t.responseSeconds = t.lowSpeedSeconds = 3;
    t.closeSeconds = 1;
    for (int connections : {1, DefaultPhotoConnections()}) {
        SCOPED_TRACE(connections);
        InternetSetTimeouts(t);
        m_connections = connections;
        FtpServer ftp;
        SetTextField(m_settings.server, ftp.Address());
        m_offers.clear();
        WriteHistory({});  // six new photos each time
        for (int i = 0; i < 6; ++i) Photo("p" + std::to_string(i) + ".jpg", 100 * 1024);
        Offers("oferty.xml", "<oferty/>");
        const std::vector<std::string> order = ListingOrder();
        FtpFaults faults;
        // No STOR but the first photo's is answered, so the freeze surely comes before the
        // server takes another.
        faults.storSilent.assign(order.begin(), order.end() - 1);
        ftp.SetFaults(faults);
        m_status.onEvent = [&ftp, faults](const std::string& line) {
            if (line.starts_with("start ") && line.ends_with(" 2/6")) {
                FtpFaults frozen = faults;
                frozen.frozen = true;
                ftp.SetFaults(frozen);
            }
        };
        uint32_t errors = 0;
        const double seconds = TimedRun(&errors);
        m_status.onEvent = nullptr;
        EXPECT_LT(seconds, 9.0);
        EXPECT_EQ(errors, static_cast<uint32_t>(ErrPhotoSend | ErrOffersSend));
        // Every photo unsent is reported: cut off, or never tried.
        EXPECT_EQ(m_result.photosSent.size() + m_result.photosCutOff.size(), 6u);
        EXPECT_LE(m_result.photosSent.size(), 1u);
        EXPECT_EQ(m_result.offersFailed, m_offers);
    }
}

}  // namespace
