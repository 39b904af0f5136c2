// The run's look at the server's folder, against the real servers in every listing form: photos
// the portal lost are sent again, a reset history is rebuilt without sending what the server has,
// photos nothing accounts for are named, and a listing that is not whole changes nothing.
#include "export/server_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "export/export_state.h"
#include "export/run_journal.h"
#include "store/journal_file.h"
#include "tests/support/export_run_fixture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/vsftpd_server.h"

namespace {

struct Form {
    const char* what;
    std::vector<std::string> refused;  // listing commands the server refuses
    bool windows;                      // LIST in a Windows server's form
    bool sizes;                        // the form gives sizes
};

const Form kForms[] = {
    {"MLSD", {}, false, true},
    {"LIST, Unix", {"MLSD"}, false, true},
    {"LIST, Windows", {"MLSD"}, true, true},
    {"NLST alone", {"MLSD", "LIST"}, false, false},
};

class ServerCheckTest : public ExportRunTest {
  protected:
    void UseForm(const Form& f) {
        FtpFaults faults;
        faults.listRefused = f.refused;
        faults.listWindows = f.windows;
        m_ftp.SetFaults(faults);
    }
    // The photo `name` of `size` bytes here, and as the server has it.
    std::string Both(const std::string& name, std::size_t size) {
        Photo(name, size);
        PutOnServer(m_ftp, name, m_photos.Read(name));
        return m_photos.Read(name);
    }
    std::vector<std::string> Stored() const {
        std::vector<std::string> out;
        for (const std::string& c : m_ftp.Commands("STOR")) out.push_back(c.substr(5));
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(ServerCheckTest, PhotosTheServerLostAreSentAgain) {
    for (const Form& form : kForms)
        for (int connections : {1, DefaultPhotoConnections()}) {
            SCOPED_TRACE(std::string(form.what) + ", connections " + std::to_string(connections));
            m_connections = connections;
            std::filesystem::remove_all(m_ftp.Root());
            std::filesystem::create_directory(m_ftp.Root());
            const std::string a = Both("a.jpg", 3000), b = Both("b.jpg", 4000),
                              c = Both("c.jpg", 5000), d = Both("d.jpg", 6000);
            WriteHistory({{"a.jpg", kRecent, 3000},
                          {"b.jpg", kRecent, 4000},
                          {"c.jpg", kRecent, 5000},
                          {"d.jpg", kRecent, 6000}});
            // The portal lost b and cut c short after it took it whole.
            std::filesystem::remove(m_ftp.Root() / "b.jpg");
            std::filesystem::resize_file(m_ftp.Root() / "c.jpg", 1000);
            UseForm(form);
            const std::size_t storesBefore = m_ftp.Commands("STOR").size();

            RecordingStatus status;
            EXPECT_EQ(RunWith(status), 0u);
            EXPECT_TRUE(m_result.serverChecked);
            // NLST names no sizes: a photo cut short is seen only where the listing gives them.
            const std::vector<std::string> resent = form.sizes
                                                        ? std::vector<std::string>{"b.jpg", "c.jpg"}
                                                        : std::vector<std::string>{"b.jpg"};
            EXPECT_EQ(Sorted(m_result.photosResent), resent);
            EXPECT_EQ(Sorted(m_result.photosSent), resent);
            EXPECT_EQ(m_ftp.Commands("STOR").size() - storesBefore,
                      resent.size());  // nothing else went up
            EXPECT_TRUE(m_ftp.ReadFile("b.jpg") == b);
            if (form.sizes) {
                EXPECT_TRUE(m_ftp.ReadFile("c.jpg") == c);
            }
            EXPECT_TRUE(m_ftp.ReadFile("a.jpg") == a);
            EXPECT_TRUE(m_ftp.ReadFile("d.jpg") == d);
            EXPECT_EQ(History().size(), 4u);
            for (const Record& r : History()) EXPECT_EQ(std::get<1>(r), kRecent) << std::get<0>(r);
            // The counters say so: every photo that went was started and counted.
            EXPECT_EQ(status.Events("start ").size(), resent.size());
            EXPECT_EQ(status.Events("prepared ").back(),
                      "prepared " + std::to_string(resent.size()) + " files " +
                          std::to_string(resent.size() == 2 ? 9000 : 4000) + " bytes");
        }
}

TEST_F(ServerCheckTest, NothingGoesTwiceWhenTheServerMatches) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.what);
        Both("a.jpg", 3000);
        Both("b.jpg", 4000);
        WriteHistory({{"a.jpg", kRecent, 3000}, {"b.jpg", kRecent, 4000}});
        UseForm(form);
        const std::size_t storesBefore = m_ftp.Commands("STOR").size();
        EXPECT_EQ(Run(), 0u);
        EXPECT_TRUE(m_result.serverChecked);
        EXPECT_TRUE(m_result.photosResent.empty());
        EXPECT_EQ(m_ftp.Commands("STOR").size(), storesBefore);
    }
}

// "Zresetuj historię wysyłania" costs one listing, not a whole upload: the photos the server
// holds at their size are recorded as sent, only the others go up.
TEST_F(ServerCheckTest, AResetHistoryIsRebuiltFromTheServer) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.what);
        std::filesystem::remove_all(m_ftp.Root());
        std::filesystem::create_directory(m_ftp.Root());
        std::filesystem::remove(m_data.Path() / kHistoryFileName);
        Both("a.jpg", 3000);
        Both("b.jpg", 4000);
        const std::string changed = Photo("c.jpg", 5000);
        PutOnServer(m_ftp, "c.jpg", "an older, other c.jpg");
        Photo("new.jpg", 100);
        UseForm(form);
        const std::size_t storesBefore = m_ftp.Commands("STOR").size();
        EXPECT_EQ(Run(), 0u);
        EXPECT_EQ(Sorted(m_result.photosAdopted), (std::vector<std::string>{"a.jpg", "b.jpg"}));
        EXPECT_EQ(Sorted(m_result.photosSent), (std::vector<std::string>{"c.jpg", "new.jpg"}));
        EXPECT_EQ(m_ftp.Commands("STOR").size() - storesBefore, 2u);
        EXPECT_EQ(m_ftp.ReadFile("c.jpg"), m_photos.Read("c.jpg"));
        // Every photo is in the history, with its own time, as a run that sent it records it.
        EXPECT_EQ(History().size(), 4u);
        for (const Record& r : History()) EXPECT_EQ(std::get<1>(r), kRecent) << std::get<0>(r);
        // A photo removed here now is deleted from the server, as after any run that sent it.
        std::filesystem::remove(m_photos.Path() / "a.jpg");
        m_ftp.SetFaults({});
        EXPECT_EQ(Run(), 0u);
        EXPECT_EQ(m_result.deleted, std::vector<std::string>{"a.jpg"});
        EXPECT_FALSE(m_ftp.HasFile("a.jpg"));
        std::filesystem::remove(m_photos.Path() / "b.jpg");
        std::filesystem::remove(m_photos.Path() / "c.jpg");
        std::filesystem::remove(m_photos.Path() / "new.jpg");
    }
}

// A listing refused, capped or broken off is no proof of anything: the run goes on from its
// history alone, sends nothing again and deletes nothing it would not have, and says so.
TEST_F(ServerCheckTest, AListingNotWholeChangesNothing) {
    const struct {
        const char* what;
        void (*fault)(FtpFaults&);
    } cases[] = {
        {"refused",
         [](FtpFaults& f) {
             f.listRefused = {"MLSD", "LIST", "NLST"};
         }},
        {"capped", [](FtpFaults& f) { f.listCap = 1; }},
        {"broken off", [](FtpFaults& f) { f.listCut = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Both("a.jpg", 3000);
        Photo("b.jpg", 4000);  // recorded as sent, not on the server
        WriteHistory({{"a.jpg", kRecent, 3000}, {"b.jpg", kRecent, 4000}});
        std::filesystem::remove(m_ftp.Root() / "b.jpg");
        FtpFaults faults;
        c.fault(faults);
        m_ftp.SetFaults(faults);
        const std::size_t storesBefore = m_ftp.Commands("STOR").size();
        ExportRequest request = Request(m_status);
        request.face = "okno";
        m_result = RunExport(request, m_status);
        EXPECT_EQ(m_result.errors, 0u);
        EXPECT_FALSE(m_result.serverChecked);
        EXPECT_TRUE(m_result.photosResent.empty());
        EXPECT_EQ(m_ftp.Commands("STOR").size(), storesBefore);
        EXPECT_TRUE(m_ftp.Commands("DELE").empty());
        EXPECT_NE(LastJournalEntry().value_or("").find("sprawdzenie plików na serwerze pominięte"),
                  std::string::npos);
    }
}

// Photo files on the server that no photo here and no record accounts for are named, in the
// journal too, and never deleted.
TEST_F(ServerCheckTest, LeftoversAreNamedNotDeleted) {
    Both("a.jpg", 3000);
    WriteHistory({{"a.jpg", kRecent, 3000}, {"gone.jpg", kRecent, 10}});
    PutOnServer(m_ftp, "gone.jpg", "g");            // recorded: the deletion's, not a leftover
    PutOnServer(m_ftp, "IMG_OLD.JPG", "leftover");  // nothing accounts for it
    PutOnServer(m_ftp, "oferty.xml", "<oferty/>");  // no photo
    ExportRequest request = Request(m_status);
    request.face = "okno";
    m_settings.keepServerPhotos = 1;
    request.settings.keepServerPhotos = 1;
    m_result = RunExport(request, m_status);
    EXPECT_EQ(m_result.serverLeftovers, std::vector<std::string>{"IMG_OLD.JPG"});
    EXPECT_TRUE(m_ftp.HasFile("IMG_OLD.JPG"));
    EXPECT_NE(LastJournalEntry().value_or("").find(
                  "zdjęcia na serwerze bez odpowiednika w katalogu: IMG_OLD.JPG\n"),
              std::string::npos);
}

// The dry run shows what the look would send again, and changes nothing.
TEST_F(ServerCheckTest, TheDryRunShowsWhatWouldGoAgain) {
    Both("a.jpg", 3000);
    Photo("b.jpg", 4000);
    WriteHistory({{"a.jpg", kRecent, 3000}, {"b.jpg", kRecent, 4000}});
    const std::string history = m_data.Read(kHistoryFileName);
    const ExportPreview p = PreviewExport(Request(m_status));
    EXPECT_TRUE(p.serverChecked);
    EXPECT_EQ(p.resend, std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(p.photos.size(), 1u);
    EXPECT_EQ(p.fileCount, 1);
    EXPECT_TRUE(m_ftp.Commands("STOR").empty());
    EXPECT_EQ(m_data.Read(kHistoryFileName), history);
    ExportRequest unchecked = Request(m_status);
    unchecked.serverCheck = false;
    EXPECT_TRUE(PreviewExport(unchecked).resend.empty());
}

// vsftpd lists in the Unix form over TLS (it knows no MLSD): the same look works there.
TEST_F(ServerCheckTest, OnVsftpdOverTls) {
    if (std::string why = VsftpdServer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    TestCertificates certificates;
    VsftpdServer vs(certificates.ServerCert(), certificates.ServerKey());
    InternetSetCaFile(certificates.CaFile());
    SetTextField(m_settings.server, vs.Address());
    SetTextField(m_settings.login, vs.User());
    SetTextField(m_settings.password, vs.Password());
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Photo(name, 3000);
    EXPECT_EQ(Run(), 0u);
    ASSERT_EQ(m_result.photosSent.size(), 3u);
    // The portal loses b and cuts c short; a reset follows.
    std::filesystem::remove(vs.Root() / "b.jpg");
    std::filesystem::resize_file(vs.Root() / "c.jpg", 10);
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(m_result.serverChecked);
    EXPECT_EQ(Sorted(m_result.photosResent), (std::vector<std::string>{"b.jpg", "c.jpg"}));
    EXPECT_EQ(vs.ReadFile("c.jpg"), m_photos.Read("c.jpg"));
    std::filesystem::remove(m_data.Path() / kHistoryFileName);
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(Sorted(m_result.photosAdopted),
              (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_TRUE(m_result.photosSent.empty());
    InternetSetCaFile("");
    InternetSetFtpSecurity({});
}

}  // namespace
