// Whole export runs against a real FTP server, with a recording window in place of the GUI.
#include "export/export_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
#include "tests/support/recording_window.h"

namespace fs = std::filesystem;

namespace {

TEST_F(ExportRunTest, AnswerNoSendsNothingAndKeepsTheHistory) {
    Photo("a.jpg");
    Photo("b.jpg");
    WriteHistory({{"gone.jpg", kRecent, 1}});
    std::string before = m_data.Read(kHistoryFileName);
    m_window.answer = false;
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(m_window.Events("confirm"),
              std::vector<std::string>{"confirm Do wysłania 2 plików ( 6 B)\nCzy kontynuować?"});
    EXPECT_TRUE(m_window.Events("status").empty());
    EXPECT_EQ(m_ftp.LoginCount(), 0);
    EXPECT_EQ(m_data.Read(kHistoryFileName), before);
}

TEST_F(ExportRunTest, NothingToSendStillConnectsReportsTheOffersAndSavesTheHistory) {
    std::string missing = (m_offersDir.Path() / "oferty.xml").string();
    m_window.offers = {missing};
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrOffersMissing));
    EXPECT_EQ(m_window.Events("confirm"),
              std::vector<std::string>{"confirm Do wysłania 0 plików (0 B)\nCzy kontynuować?"});
    EXPECT_EQ(m_window.Events("status"),
              (std::vector<std::string>{"status Łączenie z serwerem...",
                                        "status Nie znaleziono pliku " + missing}));
    EXPECT_EQ(m_data.Read(kHistoryFileName), std::string(4, '\0'));
}

TEST_F(ExportRunTest, ThreePhotosAndOneOffersFile) {
    Photo("p1.jpg", 2500);
    Photo("p2.jpg", 10);
    Photo("p3.jpg", 0);
    std::string offers = Offers("oferty.txt", "oferta 1\noferta 2\n");
    EXPECT_EQ(Run(), 0u);

    std::vector<std::string> statuses = m_window.Events("status");
    ASSERT_EQ(statuses.size(), 6u);
    EXPECT_EQ(statuses[0], "status Łączenie z serwerem...");
    for (int k = 1; k <= 3; ++k) {
        std::string suffix = " (Zdjęcie " + std::to_string(k) + " z 3)";
        EXPECT_TRUE(statuses[k].starts_with("status Wysyłanie p")) << statuses[k];
        EXPECT_TRUE(statuses[k].ends_with(suffix)) << statuses[k];
    }
    EXPECT_EQ(statuses[4], "status Wysyłanie oferty.txt");
    EXPECT_EQ(statuses[5], "status Eksport zakończony pomyślnie");
    EXPECT_EQ(m_window.Events("total"),
              (std::vector<std::string>{"total range 5", "total pos 1", "total pos 2",
                                        "total pos 3", "total pos 4", "total pos 5"}));
    EXPECT_EQ(m_window.Events("confirm")[0],
              "confirm Do wysłania 4 plików ( 2.4 KB)\nCzy kontynuować?");

    EXPECT_EQ(m_ftp.Files(),
              (std::vector<std::string>{"oferty.txt", "p1.jpg", "p2.jpg", "p3.jpg"}));
    EXPECT_EQ(m_ftp.ReadFile("p1.jpg"), m_photos.Read("p1.jpg"));
    EXPECT_EQ(m_ftp.ReadFile("oferty.txt"), "oferta 1\noferta 2\n");
    EXPECT_EQ(m_ftp.LoginCount(), 1);

    // The history lists the photos in the reverse of the listing order, byte for byte.
    std::vector<std::string> order = ListingOrder();
    std::string expected(4, '\0');
    expected[0] = 3;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        AppendHistoryRecord(expected, *it, kRecent,
                            static_cast<uint32_t>(fs::file_size(m_photos.Path() / *it)));
    EXPECT_EQ(m_data.Read(kHistoryFileName), expected);

    // Nothing changed: the next run offers only the offers file.
    m_ftp.SetFaults({});
    Run();
    EXPECT_EQ(m_window.Events("confirm").back(),
              "confirm Do wysłania 1 plików ( 18 B)\nCzy kontynuować?");
}

TEST_F(ExportRunTest, ACancelDuringTheScanSendsNothing) {
    Photo("a.jpg");
    Offers("oferty.txt", "x");
    WriteHistory({{"a.jpg", 0, 3}});
    std::string before = m_data.Read(kHistoryFileName);
    CancelRequested = 1;
    Run();
    EXPECT_EQ(m_window.Events("confirm")[0],
              "confirm Do wysłania 1 plików ( 1 B)\nCzy kontynuować?");
    EXPECT_EQ(m_window.Events("status"),
              std::vector<std::string>{"status Eksport anulowany przez użytkownika..."});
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
    m_window.massDeletionAnswer = true;  // every record vanished: asked, and Tak
    m_window.onStatus = [](const std::string& text) {
        if (text.ends_with("(Zdjęcie 2 z 3)")) CancelRequested = 1;
    };
    uint32_t errors = Run();
    EXPECT_EQ(errors, static_cast<uint32_t>(ErrPhotoSend));
    // The order the photos went in is the reverse of the listing order.
    std::vector<std::string> order = ListingOrder();
    const std::string first = order[2], second = order[1], third = order[0];
    // After the cut-off photo the deletion phase only walks the records, deleting nothing.
    std::vector<std::string> statuses = m_window.Events("status");
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(statuses.end() - 4, statuses.end()),
        (std::vector<std::string>{"status Nie udało się wysłać pliku " + second,
                                  "status Usuwanie pliku gone.jpg", "status Usuwanie pliku old.jpg",
                                  "status Eksport anulowany przez użytkownika..."}));
    EXPECT_EQ(m_ftp.Files(), (std::vector<std::string>{"gone.jpg", first}));
    // The cancel came before the second photo's STOR was answered: nothing of ours can be on
    // the server, so nothing is deleted.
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
    EXPECT_EQ(m_window.Events("status").back(), "status Nie udało się wysłać pliku bad.jpg");
    EXPECT_EQ(Sorted(History()),
              (std::vector<Record>{{"bad.jpg", 0, 5}, {"good.jpg", kRecent, 6}}));

    m_ftp.SetFaults({});
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(m_window.Events("confirm").back(),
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
    } cases[] = {
        {"deleting",
         0,
         0,
         0,
         {"DELE gone.jpg", "DELE old.jpg", "DELE refused.jpg", "DELE broken.jpg"},
         // deleted or refused with an error reply: dropped; a lost connection: kept while recent
         {{"broken.jpg", kRecent, 4}, {"here.jpg", kRecent, 3}}},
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
        SetTextField(m_window.settings().server, ftp.Address());
        Photo("here.jpg", 3);
        WriteHistory({{"here.jpg", kRecent, 3},
                      {"gone.jpg", kRecent, 1},
                      {"old.jpg", kOld, 1},
                      {"refused.jpg", kRecent, 2},
                      {"broken.jpg", kRecent, 4}});
        m_window.settings().keepServerPhotos = c.keep;
        m_window.settings().multipleFolders = c.multiple;
        m_window.settings().onlyNewer = c.newer;
        m_window.settings().newerMonths = c.newer ? 6 : 0;

        EXPECT_EQ(Run(), 0u);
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
        if (!c.listening) SetTextField(m_window.settings().server, "127.0.0.1:1");
        EXPECT_EQ(Run(), c.bit);
        EXPECT_EQ(m_window.Events("status").back(), "status Błąd połączenia z serwerem!");
        EXPECT_EQ(m_data.Read(kHistoryFileName), before);
    }
    EXPECT_TRUE(m_ftp.Files().empty());
}

TEST_F(ExportRunTest, AMissingAndARefusedOffersFile) {
    std::string missing = (m_offersDir.Path() / "brak.xml").string();
    m_window.offers.push_back(missing);
    std::string refused = Offers("oferty.csv", "a;b\n");
    std::string good = Offers("oferty.zip", "PK");
    FtpFaults faults;
    // Refused under its temporary name and under its own: a refused temporary name alone
    // falls back to sending the file straight.
    faults.storRefused = {"oferty.csv.part", "oferty.csv"};
    m_ftp.SetFaults(faults);
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrOffersMissing | ErrOffersSend));
    EXPECT_EQ(m_window.Events("status"),
              (std::vector<std::string>{
                  "status Łączenie z serwerem...", "status Nie znaleziono pliku " + missing,
                  "status Wysyłanie oferty.csv", "status Nie udało się wysłać pliku " + refused,
                  "status Wysyłanie oferty.zip"}));
    EXPECT_EQ(m_ftp.Files(), std::vector<std::string>{"oferty.zip"});
}

TEST_F(ExportRunTest, AnUnreadablePhotoFolderDeletesNothingAndForgetsNothing) {
    SetTextField(m_window.settings().photoFolder, (m_photos.Path() / "unmounted").string());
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
