// Whole export runs against a real FTP server, heard by a recording status in place of a face.
#include "export/export_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "export/export_state.h"
#include "export/history.h"
#include "export/upload_item.h"
#include "net/inet.h"
#include "settings/text_field.h"
#include "store/data_file.h"
#include "tests/support/data_folder_fixture.h"
#include "tests/support/export_run_fixture.h"
#include "tests/support/ftp_fixture.h"
#include "tests/support/offers_files.h"
#include "tests/support/recording_status.h"

namespace fs = std::filesystem;

namespace {

// The lines from the first that begins with `prefix` to the end; none when no line does.
std::vector<std::string> From(const std::vector<std::string>& events, const std::string& prefix) {
    auto it = std::find_if(events.begin(), events.end(),
                           [&](const std::string& e) { return e.starts_with(prefix); });
    return std::vector<std::string>(it, events.end());
}

TEST_F(ExportRunTest, AnswerNoSendsNothingAndKeepsTheHistory) {
    Photo("a.jpg");
    Photo("b.jpg");
    WriteHistory({{"gone.jpg", kRecent, 1}});
    std::string before = m_data.Read(kHistoryFileName);
    m_answer = false;
    EXPECT_EQ(Run(), 0u);
    // Nothing happens past the question: no connection, no cancel, no success to report.
    EXPECT_EQ(m_status.Events(),
              (std::vector<std::string>{"prepared 2 files 6 bytes",
                                        "confirm Do wysłania 2 plików ( 6 B)\nCzy kontynuować?",
                                        "finished"}));
    EXPECT_FALSE(m_result.confirmed);
    EXPECT_FALSE(m_result.cancelled);
    EXPECT_FALSE(m_result.Succeeded());
    EXPECT_EQ(m_ftp.LoginCount(), 0);
    EXPECT_EQ(m_data.Read(kHistoryFileName), before);
}

TEST_F(ExportRunTest, NothingToSendStillConnectsReportsTheOffersAndSavesTheHistory) {
    std::string missing = (m_offersDir.Path() / "oferty.xml").string();
    m_offers = {missing};
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrOffersMissing));
    EXPECT_EQ(m_status.Events("confirm"),
              std::vector<std::string>{"confirm Do wysłania 0 plików (0 B)\nCzy kontynuować?"});
    EXPECT_EQ(From(m_status.Events(), "connecting"),
              (std::vector<std::string>{"connecting", "deletions done",
                                        "offers ended " + missing + " missing", "finished"}));
    EXPECT_FALSE(m_result.Succeeded());
    EXPECT_EQ(m_data.Read(kHistoryFileName), std::string(4, '\0'));
}

TEST_F(ExportRunTest, ThreePhotosAndOneOffersFile) {
    Photo("p1.jpg", 2500);
    Photo("p2.jpg", 10);
    Photo("p3.jpg", 0);
    std::string offers = Offers("oferty.txt", "oferta 1\noferta 2\n");
    EXPECT_EQ(Run(), 0u);

    // Four files due; the photos one by one, counted 1 to 3 in the order they go (the reverse
    // of the listing order), each ended before the next starts; the deletions, then the
    // offers file.
    std::vector<std::string> order = ListingOrder();
    std::vector<std::string> expected = {"prepared 4 files 2528 bytes",
                                         "confirm Do wysłania 4 plików ( 2.4 KB)\nCzy kontynuować?",
                                         "connecting"};
    int k = 0;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        expected.push_back("start " + *it + " " + std::to_string(++k) + "/3");
        expected.push_back("end " + *it + " sent");
    }
    for (const std::string& e : {std::string("deletions done"), std::string("offers oferty.txt 18"),
                                 "offers ended " + offers + " sent", std::string("finished")})
        expected.push_back(e);
    EXPECT_EQ(m_status.Events(), expected);
    EXPECT_TRUE(m_result.Succeeded());

    EXPECT_EQ(m_ftp.Files(),
              (std::vector<std::string>{"oferty.txt", "p1.jpg", "p2.jpg", "p3.jpg"}));
    EXPECT_EQ(m_ftp.ReadFile("p1.jpg"), m_photos.Read("p1.jpg"));
    EXPECT_EQ(m_ftp.ReadFile("oferty.txt"), "oferta 1\noferta 2\n");
    EXPECT_EQ(m_ftp.LoginCount(), 1);

    // The history lists the photos in the reverse of the listing order, byte for byte.
    std::string history(4, '\0');
    history[0] = 3;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        AppendHistoryRecord(history, *it, kRecent,
                            static_cast<uint32_t>(fs::file_size(m_photos.Path() / *it)));
    EXPECT_EQ(m_data.Read(kHistoryFileName), history);

    // Nothing changed: the next run offers only the offers file.
    m_ftp.SetFaults({});
    Run();
    EXPECT_EQ(m_status.Events("confirm").back(),
              "confirm Do wysłania 1 plików ( 18 B)\nCzy kontynuować?");
}

TEST_F(ExportRunTest, ACancelDuringTheScanSendsNothing) {
    Photo("a.jpg");
    Offers("oferty.txt", "x");
    WriteHistory({{"a.jpg", 0, 3}});
    std::string before = m_data.Read(kHistoryFileName);
    CancelRequested = 1;
    Run();
    // Asked, then nothing but the end.
    EXPECT_EQ(m_status.Events(),
              (std::vector<std::string>{"prepared 1 files 1 bytes",
                                        "confirm Do wysłania 1 plików ( 1 B)\nCzy kontynuować?",
                                        "finished"}));
    EXPECT_TRUE(m_result.cancelled);
    EXPECT_EQ(m_ftp.LoginCount(), 0);
    EXPECT_EQ(m_data.Read(kHistoryFileName), before);
}

TEST_F(ExportRunTest, ACancelDuringThePhotosKeepsTheSentOnesAndResendsTheRest) {
    Photo("p1.jpg", 300 * 1024);
    Photo("p2.jpg", 300 * 1024);
    Photo("p3.jpg", 300 * 1024);
    Offers("oferty.txt", "x");
    WriteHistory({{"gone.jpg", kRecent, 5}, {"old.jpg", kOld, 5}});
    PutOnServer(m_ftp, "gone.jpg", "g");
    m_massDeletionAnswer = true;  // every record vanished: asked, and Tak
    // The order the photos go in is the reverse of the listing order.
    std::vector<std::string> order = ListingOrder();
    const std::string first = order[2], second = order[1], third = order[0];
    // The second photo's STOR is never answered, so the cancel that comes as it starts surely
    // comes before the server has taken any of it.
    FtpFaults faults;
    faults.storSilent = {second};
    m_ftp.SetFaults(faults);
    m_status.onEvent = [second](const std::string& line) {
        if (line == "start " + second + " 2/3") CancelRequested = 1;
    };
    uint32_t errors = Run();
    m_status.onEvent = nullptr;
    EXPECT_EQ(errors, static_cast<uint32_t>(ErrPhotoSend));
    EXPECT_TRUE(m_result.cancelled);
    // The third photo never starts. After the cut-off photo the deletion phase only walks the
    // records, deleting nothing: the recent one is kept, the old one forgotten. No offers file.
    EXPECT_EQ(
        From(m_status.Events(), "start " + second),
        (std::vector<std::string>{"start " + second + " 2/3", "end " + second + " cancelled",
                                  "delete gone.jpg", "deleted gone.jpg cancelled", "delete old.jpg",
                                  "deleted old.jpg dropped", "deletions done", "finished"}));
    EXPECT_EQ(m_ftp.Files(), (std::vector<std::string>{"gone.jpg", first}));
    // Nothing of ours can be on the server, so nothing is deleted.
    EXPECT_TRUE(m_ftp.Commands("DELE").empty());
    // The sent photo keeps its time, the cut-off ones get 0, the recent vanished record stays.
    EXPECT_EQ(History(), (std::vector<Record>{{"gone.jpg", kRecent, 5},
                                              {first, kRecent, 300 * 1024},
                                              {second, 0, 300 * 1024},
                                              {third, 0, 300 * 1024}}));
}

TEST_F(ExportRunTest, AFailedPhotoIsRememberedWithTimeZeroAndSentByTheNextRun) {
    Photo("bad.jpg", 5);
    Photo("good.jpg", 6);
    FtpFaults faults;
    faults.storRefused = {"bad.jpg"};
    m_ftp.SetFaults(faults);
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrPhotoSend));
    std::vector<std::string> ends = m_status.Events("end ");
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::string>{"end bad.jpg refused", "end good.jpg sent"}));
    EXPECT_EQ(Sorted(History()),
              (std::vector<Record>{{"bad.jpg", 0, 5}, {"good.jpg", kRecent, 6}}));

    m_ftp.SetFaults({});
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(m_status.Events("confirm").back(),
              "confirm Do wysłania 1 plików ( 5 B)\nCzy kontynuować?");
    EXPECT_TRUE(m_ftp.HasFile("bad.jpg"));
    EXPECT_EQ(Sorted(History()),
              (std::vector<Record>{{"bad.jpg", kRecent, 5}, {"good.jpg", kRecent, 6}}));
}

TEST_F(ExportRunTest, VanishedPhotosUnderTheThreeOptionCombinations) {
    struct Case {
        const char* what;
        uint8_t keep, multiple, newer;
        std::vector<std::string> deleted;  // DELE commands sent
        std::vector<Record> history;       // records after the run, sorted
        uint32_t errors = 0;
    } cases[] = {
        {"deleting",
         0,
         0,
         0,
         {"DELE gone.jpg", "DELE old.jpg", "DELE refused.jpg", "DELE broken.jpg"},
         // deleted: dropped; still on the server (refused, or the connection lost): kept while
         // recent, and reported
         {{"broken.jpg", kRecent, 4}, {"here.jpg", kRecent, 3}, {"refused.jpg", kRecent, 2}},
         ErrDeleteFailed},
        {"keeping server photos", 1, 0, 0, {}, {{"here.jpg", kRecent, 3}}},
        {"several folders",
         1,
         1,
         0,
         {},
         {{"broken.jpg", kRecent, 4},
          {"gone.jpg", kRecent, 1},
          {"here.jpg", kRecent, 3},
          {"refused.jpg", kRecent, 2}}},
        {"only newer",
         1,
         0,
         1,
         {},
         {{"broken.jpg", kRecent, 4},
          {"gone.jpg", kRecent, 1},
          {"here.jpg", kRecent, 3},
          {"refused.jpg", kRecent, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer ftp;
        for (const char* name : {"gone.jpg", "old.jpg", "refused.jpg", "broken.jpg"})
            PutOnServer(ftp, name, "x");
        FtpFaults faults;
        faults.deleRefused = {"refused.jpg"};
        faults.deleClosed = {"broken.jpg"};
        ftp.SetFaults(faults);
        SetTextField(m_settings.server, ftp.Address());
        Photo("here.jpg", 3);
        WriteHistory({{"here.jpg", kRecent, 3},
                      {"gone.jpg", kRecent, 1},
                      {"old.jpg", kOld, 1},
                      {"refused.jpg", kRecent, 2},
                      {"broken.jpg", kRecent, 4}});
        m_settings.keepServerPhotos = c.keep;
        m_settings.multipleFolders = c.multiple;
        m_settings.onlyNewer = c.newer;
        m_settings.newerMonths = c.newer ? 6 : 0;

        EXPECT_EQ(Run(), c.errors);
        EXPECT_EQ(ftp.Commands("DELE"), c.deleted);
        EXPECT_EQ(Sorted(History()), c.history);
    }
}

TEST_F(ExportRunTest, ConnectionFailuresSetOneBitEach) {
    struct Case {
        const char* what;
        int greeting, userReply, passReply;
        bool listening;
        uint32_t bit;
    } cases[] = {
        {"user refused", 0, 530, 0, true, ErrBadUser},
        {"password refused", 0, 0, 530, true, ErrBadPassword},
        {"server error", 421, 0, 0, true, ErrLogin},
        {"nothing listening", 0, 0, 0, false, ErrConnect},
    };
    Photo("a.jpg");
    WriteHistory({{"gone.jpg", kRecent, 1}});
    std::string before = m_data.Read(kHistoryFileName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpFaults faults;
        faults.greeting = c.greeting;
        faults.userReply = c.userReply;
        faults.passReply = c.passReply;
        m_ftp.SetFaults(faults);
        if (!c.listening) SetTextField(m_settings.server, "127.0.0.1:1");
        RecordingStatus status;
        EXPECT_EQ(RunWith(status), c.bit);
        // The login failed, and nothing came after it but the end.
        EXPECT_EQ(From(status.Events(), "connecting"),
                  (std::vector<std::string>{"connecting", "connect failed", "finished"}));
        EXPECT_EQ(m_data.Read(kHistoryFileName), before);
    }
    EXPECT_TRUE(m_ftp.Files().empty());
}

TEST_F(ExportRunTest, AMissingAndARefusedOffersFile) {
    std::string missing = (m_offersDir.Path() / "brak.xml").string();
    m_offers.push_back(missing);
    std::string refused = Offers("oferty.csv", "a;b\n");
    std::string good = Offers("oferty.zip", StoredZip({{"oferty.xml", "<oferty/>"}}));
    FtpFaults faults;
    // Refused under its temporary name and under its own: a refused temporary name alone
    // falls back to sending the file straight.
    faults.storRefused = {"oferty.csv.part", "oferty.csv"};
    m_ftp.SetFaults(faults);
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrOffersMissing | ErrOffersSend));
    EXPECT_EQ(From(m_status.Events(), "connecting"),
              (std::vector<std::string>{
                  "connecting", "deletions done", "offers ended " + missing + " missing",
                  "offers oferty.csv 4", "offers ended " + refused + " failed",
                  "offers oferty.zip " + std::to_string(std::filesystem::file_size(good)),
                  "offers ended " + good + " sent", "finished"}));
    EXPECT_FALSE(m_result.Succeeded());
    EXPECT_EQ(m_ftp.Files(), std::vector<std::string>{"oferty.zip"});
}

TEST_F(ExportRunTest, AnUnreadablePhotoFolderDeletesNothingAndForgetsNothing) {
    SetTextField(m_settings.photoFolder, (m_photos.Path() / "unmounted").string());
    std::vector<Record> records = {{"a.jpg", kRecent, 1}, {"old.jpg", kOld, 2}, {"z.jpg", 0, 3}};
    WriteHistory(records);
    PutOnServer(m_ftp, "a.jpg", "x");
    Offers("oferty.txt", "o");
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrPhotoFolderUnreadable));
    EXPECT_TRUE(m_ftp.Commands("DELE").empty());
    EXPECT_TRUE(m_ftp.HasFile("a.jpg"));
    EXPECT_TRUE(m_ftp.HasFile("oferty.txt"));
    EXPECT_EQ(Sorted(History()), Sorted(records));
}

}  // namespace
