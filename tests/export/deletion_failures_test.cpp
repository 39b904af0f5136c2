// A deletion the server did not carry out is remembered, so that a later run deletes the photo;
// deletions cut off by a server given up are also reported. Each case seeds the server with the
// photos to delete.
#include "export/closing_report.h"
#include "export/export_state.h"
#include "tests/support/export_run_fixture.h"

namespace {

class DeletionFailuresTest : public ExportRunTest {};

TEST_F(DeletionFailuresTest, AServerLostDuringTheDeletionsIsReported) {
    Photo("kept.jpg", 3, kRecent);
    PutOnServer(m_ftp, "kept.jpg", m_photos.Read("kept.jpg"));  // sent before
    const std::vector<Record> records = {{"a.jpg", kRecent, 1},
                                         {"b.jpg", kRecent, 2},
                                         {"c.jpg", kRecent, 3},
                                         {"kept.jpg", kRecent, 3}};
    WriteHistory(records);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) PutOnServer(m_ftp, name, name);
    // No offers file: the deletions are the last thing the run does.
    FtpFaults faults;
    faults.deleClosed = {"a.jpg"};
    faults.maxLogins = 1;  // and no new login is let in
    m_ftp.SetFaults(faults);
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrDeleteFailed));
    EXPECT_EQ(Sorted(History()), Sorted(records));
    EXPECT_EQ(m_ftp.Files(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "kept.jpg"}));
    const std::string report = ClosingReport(m_result.errors, "");
    EXPECT_NE(report.find("* Nie udało się usunąć z serwera niektórych zdjęć\n"), std::string::npos)
        << report;
}

// A record is dropped only when the photo is gone from the server: deleted, or refused with a
// final answer for a file that is really not there. Whatever leaves the photo on the server
// keeps the record (a later run tries again) and is reported.
TEST_F(DeletionFailuresTest, ARecordGoesOnlyWhenThePhotoIsGone) {
    struct Case {
        const char* what;
        bool onServer;  // a.jpg is on the server before the run
        int reply;      // the answer to DELE a.jpg, which then deletes nothing; 0: the server's own
        bool kept;      // the record stays
        uint32_t errors;
        std::vector<std::string> deleted;  // as the result counts them
    } cases[] = {
        {"deleted", true, 0, false, 0, {"a.jpg"}},
        {"450 file busy", true, 450, true, ErrDeleteFailed, {}},
        {"421 closing", true, 421, true, ErrDeleteFailed, {}},
        {"550 permission denied, the photo still there", true, 550, true, ErrDeleteFailed, {}},
        {"550 no such file", false, 0, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int connections : {1, DefaultPhotoConnections()}) {
            SCOPED_TRACE(connections);
            m_connections = connections;
            FtpServer ftp;
            SetTextField(m_settings.server, ftp.Address());
            Photo("kept.jpg", 3, kRecent);
            PutOnServer(ftp, "kept.jpg", m_photos.Read("kept.jpg"));  // sent before
            WriteHistory({{"a.jpg", kRecent, 1}, {"kept.jpg", kRecent, 3}});
            if (c.onServer) PutOnServer(ftp, "a.jpg", "a");
            FtpFaults faults;
            if (c.reply) faults.atCommand = {{"DELE a.jpg", 0, c.reply}};
            ftp.SetFaults(faults);
            EXPECT_EQ(Run(), c.errors);
            EXPECT_EQ(m_result.deleted, c.deleted);
            EXPECT_EQ(m_result.Succeeded(), c.errors == 0);
            EXPECT_EQ(ftp.Commands("DELE"), std::vector<std::string>{"DELE a.jpg"});
            std::vector<Record> expected = {{"kept.jpg", kRecent, 3}};
            if (c.kept) expected.insert(expected.begin(), {"a.jpg", kRecent, 1});
            EXPECT_EQ(Sorted(History()), expected);
            EXPECT_EQ(ftp.HasFile("a.jpg"), c.kept);
        }
    }
}

// Two vanished photos, no offers file; the control connection drops at the first DELE and the
// server lets no new login in: the server was lost with deletions due, and the run says so.
TEST_F(DeletionFailuresTest, AServerLostAtTheFirstDeletionIsNoSuccess) {
    Photo("kept.jpg", 3, kRecent);
    PutOnServer(m_ftp, "kept.jpg", m_photos.Read("kept.jpg"));  // sent before
    WriteHistory(
        {{"IMG_000001.jpg", kRecent, 1}, {"IMG_000002.jpg", kRecent, 2}, {"kept.jpg", kRecent, 3}});
    PutOnServer(m_ftp, "IMG_000001.jpg", "1");
    PutOnServer(m_ftp, "IMG_000002.jpg", "2");
    FtpFaults faults;
    faults.deleClosed = {"IMG_000001.jpg"};
    faults.maxLogins = 1;
    m_ftp.SetFaults(faults);
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrDeleteFailed));
    EXPECT_FALSE(m_result.Succeeded());
    EXPECT_TRUE(m_result.deleted.empty());
    EXPECT_EQ(m_ftp.Files(),
              (std::vector<std::string>{"IMG_000001.jpg", "IMG_000002.jpg", "kept.jpg"}));
}

}  // namespace
