// Photos as the server sees them: names that collide (two folders, or a case difference on a
// server that ignores case), files named like photos that are none, and a stop that comes
// after the work is done.

#include <memory>

#include "export/closing_report.h"
#include "tests/support/export_run_fixture.h"
#include "tests/support/system_features.h"

namespace fs = std::filesystem;

namespace {

class RemoteNamesTest : public ExportRunTest {
  protected:
    std::string Bytes(std::size_t size) const {
        return std::string(size, static_cast<char>('a' + size % 26));
    }
    void CaseBlindServer() {
        FtpFaults faults;
        faults.ignoreCase = true;
        m_ftp.SetFaults(faults);
    }
    // A run heard by a status of its own, with the fixture's settings.
    uint32_t RunAgain() {
        m_last = std::make_unique<RecordingStatus>();
        return RunWith(*m_last);
    }
    std::string Confirmation() const { return m_last->Events("confirm").front(); }
    std::size_t Stored() const { return m_ftp.Commands("STOR").size(); }
    void EmptyFolders() {
        for (const fs::path& dir : {m_photos.Path(), m_ftp.Root()}) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        fs::remove(m_data.Path() / kHistoryFileName);
    }

    std::unique_ptr<RecordingStatus> m_last;
};

// Two photos of one remote name on a server that ignores case: one is chosen (the newest), the
// server holds exactly its bytes, the other is reported and never counted.
TEST_F(RemoteNamesTest, PhotosOfOneNameIgnoringCaseSendOneWholePhoto) {
    CaseBlindServer();
    for (int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        EmptyFolders();
        m_connections = connections;
        const std::string older = Photo("a/IMG_0001.jpg", 300000, kRecent - 100);
        Photo("b/img_0001.JPG", 200000, kRecent);
        Photo("c/other.jpg", 7);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            const std::size_t storedBefore = Stored();
            EXPECT_EQ(RunAgain(), static_cast<uint32_t>(ErrPhotoNameRepeated));
            EXPECT_EQ(m_result.repeatedName, older);
            const char* due = run == 0 ? "Do wysłania 2 plików" : "Do wysłania 0 plików";
            EXPECT_NE(Confirmation().find(due), std::string::npos) << Confirmation();
            EXPECT_EQ(Stored() - storedBefore, run == 0 ? 2u : 0u);
            EXPECT_EQ(m_ftp.Files(), (std::vector<std::string>{"img_0001.JPG", "other.jpg"}));
            EXPECT_EQ(m_ftp.ReadFile("img_0001.JPG"), Bytes(200000));
            EXPECT_EQ(Sorted(History()), (std::vector<Record>{{"img_0001.JPG", kRecent, 200000},
                                                              {"other.jpg", kRecent, 7}}));
        }
        EXPECT_NE(EndOfRunReport(m_result).find(
                      "* Pominięto zdjęcia o powtarzających się nazwach, np. " + older + "\n"),
                  std::string::npos);
    }
}

// A photo renamed only in case: sent under its new name, and its old name is forgotten without
// a DELE, which on a server that ignores case would remove the photo just sent.
TEST_F(RemoteNamesTest, APhotoRenamedOnlyInCaseIsNeverDeleted) {
    CaseBlindServer();
    for (int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        EmptyFolders();
        m_connections = connections;
        PutOnServer(m_ftp, "P1.JPG", Bytes(3));  // sent by an earlier run
        WriteHistory({{"P1.JPG", kRecent, 3}, {"gone.jpg", kRecent, 4}});
        PutOnServer(m_ftp, "gone.jpg", "gone");
        Photo("P1.jpg", 3);
        const std::size_t deletedBefore = m_ftp.Commands("DELE").size();
        EXPECT_EQ(RunAgain(), 0u);
        const std::vector<std::string> deletions = m_ftp.Commands("DELE");
        EXPECT_EQ(
            std::vector<std::string>(deletions.begin() + static_cast<std::ptrdiff_t>(deletedBefore),
                                     deletions.end()),
            std::vector<std::string>{"DELE gone.jpg"});
        EXPECT_EQ(m_ftp.Files(), std::vector<std::string>{"P1.JPG"});
        EXPECT_EQ(m_ftp.ReadFile("P1.JPG"), Bytes(3));
        EXPECT_EQ(History(), (std::vector<Record>{{"P1.jpg", kRecent, 3}}));
    }
}

// Two different photos of one name in two folders: the newest goes, and no run sends it again;
// once the user deletes it, the other one goes.
TEST_F(RemoteNamesTest, TheOtherPhotoOfANameGoesOnceTheChosenOneIsDeleted) {
    Photo("a/salon.jpg", 5, kRecent - 50);
    const std::string newest = Photo("b/salon.jpg", 7, kRecent);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(RunAgain(), static_cast<uint32_t>(ErrPhotoNameRepeated));
        EXPECT_EQ(Stored(), 1u);
        EXPECT_EQ(m_ftp.ReadFile("salon.jpg"), Bytes(7));
        EXPECT_EQ(History(), (std::vector<Record>{{"salon.jpg", kRecent, 7}}));
    }
    fs::remove(newest);
    EXPECT_EQ(RunAgain(), 0u);
    EXPECT_EQ(m_ftp.Commands("STOR").size(), 2u);
    EXPECT_EQ(m_ftp.ReadFile("salon.jpg"), Bytes(5));
    EXPECT_EQ(History(), (std::vector<Record>{{"salon.jpg", kRecent - 50, 5}}));
}

// Of photos of one name and one time, the one the folder lists first goes.
TEST_F(RemoteNamesTest, OnATieTheFirstListedGoes) {
    OVR_SKIP_WITHOUT(kCaseSensitiveNames);
    Photo("Dom.jpg", 5);
    Photo("dom.JPG", 6);
    Photo("DOM.jpg", 8);
    const std::string first = ListingOrder().front();
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrPhotoNameRepeated));
    EXPECT_EQ(m_ftp.Files(), std::vector<std::string>{first});
    EXPECT_EQ(m_ftp.ReadFile(first).size(), fs::file_size(m_photos.Path() / first));
}

// A FIFO, a link to one, or a device named like a photo is no photo: the run neither opens
// nor waits for it, and the real photos go.
TEST_F(RemoteNamesTest, FilesThatAreNoRegularFilesAreSkippedWithoutBlocking) {
    fs::create_directories(m_photos.Path() / "sub");
    OVR_SKIP_WITHOUT(kFifos);
    MakeFifo(m_photos.Path() / "fifo.jpg");
    MakeFifo(m_photos.Path() / "sub/deep.jpg");
    fs::create_symlink(m_photos.Path() / "fifo.jpg", m_photos.Path() / "link.jpg");
    fs::create_symlink("/dev/zero", m_photos.Path() / "zero.jpg");
    Photo("a.jpg", 4);
    Photo("sub/b.jpg", 6);
    for (int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        fs::remove(m_data.Path() / kHistoryFileName);
        m_connections = connections;
        EXPECT_EQ(RunAgain(), 0u);
        EXPECT_EQ(m_ftp.Files(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
        EXPECT_EQ(Sorted(History()),
                  (std::vector<Record>{{"a.jpg", kRecent, 4}, {"b.jpg", kRecent, 6}}));
    }
}

// The stop signal's handler raises CancelRequested; here it comes once the last file is on the
// server, while the run closes and writes its history.
class StopAfterTheWork : public RecordingStatus {
  public:
    void OffersEnded(const std::string& path, bool sent, bool found) override {
        RecordingStatus::OffersEnded(path, sent, found);
        CancelRequested = 1;
    }
};

TEST_F(RemoteNamesTest, AStopAfterTheLastTransferLeavesTheRunGood) {
    Photo("a.jpg", 4);
    Photo("b.jpg", 5);
    const std::string offers = Offers("oferty.xml", "<oferty/>");
    StopAfterTheWork status;
    RunWith(status);
    EXPECT_FALSE(m_result.cancelled);
    EXPECT_TRUE(m_result.Clean());
    EXPECT_TRUE(m_result.Succeeded());
    EXPECT_EQ(status.Events("offers ended"),
              std::vector<std::string>{"offers ended " + offers + " sent"});
    EXPECT_EQ(status.Events().back(), "finished");
    EXPECT_EQ(m_ftp.Files(), (std::vector<std::string>{"a.jpg", "b.jpg", "oferty.xml"}));
    EXPECT_EQ(Sorted(History()),
              (std::vector<Record>{{"a.jpg", kRecent, 4}, {"b.jpg", kRecent, 5}}));
}

}  // namespace
