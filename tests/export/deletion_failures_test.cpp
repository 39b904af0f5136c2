// A deletion the server did not carry out is remembered, so that a later run deletes the photo;
// deletions cut off by a server given up are also reported. Each case seeds the server with the
// photos to delete.
#include "export/closing_report.h"
#include "tests/support/export_run_fixture.h"

namespace {

class DeletionFailuresTest : public ExportRunTest {};

TEST_F(DeletionFailuresTest, AServerLostDuringTheDeletionsIsReported) {
    Photo("kept.jpg", 3, kRecent);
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
    EXPECT_EQ(m_ftp.Files(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    const std::string report = ClosingReport(m_result.errors, "");
    EXPECT_NE(report.find("* Nie udało się usunąć z serwera niektórych zdjęć\n"), std::string::npos)
        << report;
}

TEST_F(DeletionFailuresTest, ATransientRefusalKeepsTheRecordAFinalOneDropsIt) {
    struct Case {
        const char* what;
        int reply;  // the answer to DELE a.jpg; 0: the server's own
        bool kept;  // the record and the photo stay
        uint32_t errors;
    } cases[] = {
        {"deleted", 0, false, 0},
        // Like a deletion not answered: a later run tries again.
        {"450 file busy", 450, true, 0},
        {"421 closing", 421, true, 0},
        {"550 no such file", 550, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer ftp;
        SetTextField(m_settings.server, ftp.Address());
        Photo("kept.jpg", 3, kRecent);
        WriteHistory({{"a.jpg", kRecent, 1}, {"kept.jpg", kRecent, 3}});
        PutOnServer(ftp, "a.jpg", "a");
        FtpFaults faults;
        if (c.reply) faults.atCommand = {{"DELE a.jpg", 0, c.reply}};
        ftp.SetFaults(faults);
        EXPECT_EQ(Run(), c.errors);
        EXPECT_EQ(ftp.Commands("DELE"), std::vector<std::string>{"DELE a.jpg"});
        std::vector<Record> expected = {{"kept.jpg", kRecent, 3}};
        if (c.kept) expected.insert(expected.begin(), {"a.jpg", kRecent, 1});
        EXPECT_EQ(Sorted(History()), expected);
        EXPECT_EQ(ftp.HasFile("a.jpg"), c.reply != 0);
    }
}

}  // namespace
