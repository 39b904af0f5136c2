// A file the portal already has (the offers file, a changed photo) is replaced only by a whole
// new one and is never absent meanwhile, whatever the server does to renames, temporary names
// or the connection. Each case seeds the server with the earlier copy and reads it back.
#include <filesystem>
#include <iterator>

#include "tests/support/export_run_fixture.h"
#include "tests/support/offers_files.h"

namespace {

// These 25 bytes also serve as a length: a case below sizes its new offers file to match them.
const std::string kEarlierCopy = "the portal's earlier copy";

class ReplaceWholeTest : public ExportRunTest {
  protected:
    // Only the address is changed. Each case builds its own FtpServer, so files and recorded
    // commands of one case can't reach the next.
    void UseServer(const FtpServer& ftp) { SetTextField(m_settings.server, ftp.Address()); }
};

using Fault = void (*)(FtpFaults&);

// The nth arrival of a command line answered with `reply`, or the connection closed (0).
FtpFaults::AtCommand At(const char* line, int nth, int reply) { return {line, nth, reply}; }

// The cases follow one upload: STOR to oferty.xml.part, then a rename to oferty.xml. When the
// server refuses to rename over a file, the earlier copy moves to oferty.xml.old, the rename is
// tried again, and .old is deleted last. Each fault hits another step, and after it the real name
// must hold either the complete new file or the complete earlier one.
TEST_F(ReplaceWholeTest, TheOffersFileIsNeverAbsent) {
    const std::string offers = XmlOfSize(20 * 1024);
    struct Case {
        const char* what;
        Fault fault;
        bool sent;
        // Compared exactly, so an empty list means that the run may send no DELE at all.
        std::vector<std::string> deletions;  // the DELE commands, in order
        const char* stale = nullptr;         // a file of ours a killed run left on the server
    } cases[] = {
        {"a server that will not rename over a file: the old one moves aside until the new one "
         "has its name",
         [](FtpFaults& f) { f.rntoNoOverwrite = true; },
         true,
         {"DELE oferty.xml.old"}},
        {"the connection drops at the move aside",
         [](FtpFaults& f) {
             f.rntoNoOverwrite = true;
             // The drop comes before the move is done, so the earlier copy still has its own name
             // and there is nothing to put back.
             f.atCommand = {At("RNTO oferty.xml.old", 1, 0)};
         },
         false,
         {}},
        {"the connection drops at the rename into place: the old one is put back",
         [](FtpFaults& f) {
             f.rntoNoOverwrite = true;
             // It is the second arrival because the first RNTO to this name is refused while the
             // earlier copy holds it. By the second, that copy sits under oferty.xml.old, so the
             // run must rename it back over a new connection, the old one being closed.
             f.atCommand = {At("RNTO oferty.xml", 2, 0)};
         },
         false,
         {}},
        {"the rename into place and the direct upload are both refused",
         [](FtpFaults& f) {
             f.rntoNoOverwrite = true;
             // With 550 the connection survives, so the run can still try the direct upload,
             // restore the earlier copy and delete its temporary, which gives the single DELE
             // expected.
             f.atCommand = {At("RNTO oferty.xml", 2, 550)};
             f.storRefused = {"oferty.xml"};
         },
         false,
         {"DELE oferty.xml.part"}},
        {"a stale aside copy of a run that stopped halfway",
         [](FtpFaults& f) {
             f.rntoNoOverwrite = true;
             // The refusal plays the part of the stale file; none is put on the server. The first
             // DELE clears the name for a second try at the move, and the second removes the
             // earlier copy once the new file is in place.
             f.atCommand = {At("RNTO oferty.xml.old", 1, 550)};
         },
         true,
         {"DELE oferty.xml.old", "DELE oferty.xml.old"}},
        {"a stale temporary of a killed run, on a server that will not write over a file",
         [](FtpFaults& f) { f.storNoOverwrite = true; },
         true,
         {"DELE oferty.xml.part"},
         "oferty.xml.part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer ftp;
        UseServer(ftp);
        // The list belongs to the fixture and outlives the case, so without this the file of the
        // case before would still be in it.
        m_offers.clear();
        Offers("oferty.xml", offers);
        PutOnServer(ftp, "oferty.xml", kEarlierCopy);
        if (c.stale) PutOnServer(ftp, c.stale, "stale");
        FtpFaults faults;
        c.fault(faults);
        ftp.SetFaults(faults);
        EXPECT_EQ(Run(), c.sent ? 0u : static_cast<uint32_t>(ErrOffersSend));
        EXPECT_EQ(ftp.ReadFile("oferty.xml"), c.sent ? offers : kEarlierCopy);
        EXPECT_FALSE(ftp.HasFile("oferty.xml.old"));
        EXPECT_EQ(ftp.Commands("DELE"), c.deletions);
        if (c.sent) {
            // Checked only after success, since a run cut off by a lost connection may leave its
            // temporary behind.
            EXPECT_EQ(ftp.Files(), std::vector<std::string>{"oferty.xml"});
        }
    }
}

// If the temporary can't be stored at all, the offers file is sent straight to its final name, and
// the run counts as a success.
TEST_F(ReplaceWholeTest, ARefusedTemporaryNameFallsBackToTheDirectUpload) {
    const std::string offers = XmlOfSize(5000);
    // 251 bytes: with ".part" the name is 256, more than the server's file system takes.
    const std::string longName = std::string(247, 'o') + ".xml";
    struct Case {
        const char* what;
        std::string name;
        Fault fault;
    } cases[] = {
        {"a temporary name too long", longName, [](FtpFaults&) {}},
        {"the temporary suffix refused", "oferty.xml",
         [](FtpFaults& f) { f.storRefused = {"oferty.xml.part"}; }},
        {"the temporary name refused with a 4xx", "oferty.xml",
         [](FtpFaults& f) {
             f.storReply = {{"oferty.xml.part", 450}};
         }},
        {"the temporary suffix refused by a server that will not write over a file", "oferty.xml",
         [](FtpFaults& f) {
             // The two faults together block both ways: .part is refused by name, and a direct
             // STOR is refused as long as the earlier copy holds the name. The upload passes only
             // once that name has been freed.
             f.storRefused = {"oferty.xml.part"};
             f.storNoOverwrite = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer ftp;
        UseServer(ftp);
        m_offers.clear();
        Offers(c.name, offers);
        PutOnServer(ftp, c.name, kEarlierCopy);
        FtpFaults faults;
        c.fault(faults);
        ftp.SetFaults(faults);
        EXPECT_EQ(Run(), 0u);
        EXPECT_EQ(ftp.ReadFile(c.name), offers);
        EXPECT_EQ(ftp.Files(), std::vector<std::string>{c.name});
        // The last STOR naming the final file shows that it arrived by direct upload and not by a
        // rename.
        EXPECT_EQ(ftp.Commands("STOR").back(), "STOR " + c.name);
    }
}

// A server whose RNTO answers 250 but renames nothing: the offers file is not sent (a direct
// upload could let the portal read half of one), whatever its length, and our temporary is gone.
TEST_F(ReplaceWholeTest, ARenameAnsweredButNotDoneIsAFailedOffersUpload) {
    struct Case {
        const char* what;
        bool earlier;  // an earlier copy on the server
        // In the second case this equals the earlier copy's 25 bytes, so comparing the size under
        // the final name can't reveal that the rename did nothing.
        std::size_t length;
    } cases[] = {
        {"an earlier copy of another length", true, 3000},
        {"an earlier copy of the same length", true, kEarlierCopy.size()},
        {"no earlier copy", false, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer ftp;
        UseServer(ftp);
        m_offers.clear();
        Offers("oferty.xml", XmlOfSize(c.length));
        if (c.earlier) PutOnServer(ftp, "oferty.xml", kEarlierCopy);
        FtpFaults faults;
        faults.atCommand = {At("RNTO oferty.xml", 0, 250)};
        ftp.SetFaults(faults);
        EXPECT_EQ(Run(), static_cast<uint32_t>(ErrOffersSend));
        EXPECT_FALSE(m_result.Succeeded());
        EXPECT_EQ(m_result.offersFailed, m_offers);
        // Without an earlier copy the name must still be missing, which shows that no direct
        // upload was made in place of the failed rename.
        EXPECT_EQ(ftp.HasFile("oferty.xml"), c.earlier);
        if (c.earlier) {
            EXPECT_EQ(ftp.ReadFile("oferty.xml"), kEarlierCopy);
        }
        EXPECT_FALSE(ftp.HasFile("oferty.xml.part"));
    }
}

TEST_F(ReplaceWholeTest, AChangedPhotoReplacesTheServersCopyOnlyWhenWhole) {
    struct Case {
        const char* what;
        Fault fault;
        bool sent;
        // Tells the two routes apart: p.jpg.part means that the run relied on the rename, p.jpg
        // that it fell back to a direct upload.
        const char* lastStor;         // the last STOR the server saw
        bool tempLeft = false;        // our temporary stays, whole, for the next run to replace
        bool sameSize = false;        // the earlier copy has the new photo's byte count
        const char* stale = nullptr;  // a file of ours a killed run left on the server
    } cases[] = {
        {"sent whole", [](FtpFaults&) {}, true, "STOR p.jpg.part"},
        {"a server that will not rename over a file",
         [](FtpFaults& f) { f.rntoNoOverwrite = true; }, true, "STOR p.jpg.part"},
        {"the temporary name refused", [](FtpFaults& f) { f.storRefused = {"p.jpg.part"}; }, true,
         "STOR p.jpg"},
        {"the transfer breaks off after the server took it",
         [](FtpFaults& f) { f.dropAfter = 10 * 1024; }, false, "STOR p.jpg.part"},
        {"the disk fills", [](FtpFaults& f) { f.diskFullAfter = 10 * 1024; }, false,
         "STOR p.jpg.part"},
        {"the connection drops at the rename",
         [](FtpFaults& f) { f.atCommand = {At("RNTO p.jpg", 0, 0)}; }, false, "STOR p.jpg.part",
         true},
        // The photo may replace its copy in place: the server still gets the new one.
        {"a rename answered but not done",
         [](FtpFaults& f) { f.atCommand = {At("RNTO p.jpg", 0, 250)}; }, true, "STOR p.jpg"},
        {"a rename answered but not done, over a copy of the same byte count",
         [](FtpFaults& f) { f.atCommand = {At("RNTO p.jpg", 0, 250)}; }, true, "STOR p.jpg", false,
         true},
        {"a stale temporary of a killed run, on a server that will not write over a file",
         [](FtpFaults& f) { f.storNoOverwrite = true; }, true, "STOR p.jpg.part", false, false,
         "p.jpg.part"},
        {"the temporary name refused by a server that will not write over a file",
         [](FtpFaults& f) {
             f.storRefused = {"p.jpg.part"};
             f.storNoOverwrite = true;
         },
         true, "STOR p.jpg"},
    };
    // Each case runs with one connection and with four, and the outcome must be the same.
    for (int connections : {1, 4})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", connections " + std::to_string(connections));
            m_connections = connections;
            FtpServer ftp;
            UseServer(ftp);
            const std::string path = Photo("p.jpg", 200 * 1024);
            std::ifstream in(path, std::ios::binary);
            const std::string photo((std::istreambuf_iterator<char>(in)), {});
            // The recorded time and size (7 bytes) differ from those of the 204800-byte photo on
            // disk, so the run takes it for a changed photo already on the server. That is what
            // selects the upload through a temporary name.
            WriteHistory({{"p.jpg", kRecent - 50, 7}});
            PutOnServer(ftp, "p.jpg", c.sameSize ? std::string(photo.size(), 'e') : kEarlierCopy);
            if (c.stale) PutOnServer(ftp, c.stale, "stale");
            FtpFaults faults;
            c.fault(faults);
            ftp.SetFaults(faults);
            EXPECT_EQ(Run(), c.sent ? 0u : static_cast<uint32_t>(ErrPhotoSend));
            if (c.sent) {
                // A plain comparison inside EXPECT_TRUE keeps 200 KB of photo bytes out of the
                // failure message.
                EXPECT_TRUE(ftp.ReadFile("p.jpg") == photo);
            } else {
                // No failing case sets sameSize, so the seeded content here is kEarlierCopy.
                EXPECT_EQ(ftp.ReadFile("p.jpg"), kEarlierCopy);
            }
            EXPECT_EQ(ftp.HasFile("p.jpg.part"), c.tempLeft);
            const std::vector<std::string> stors = ftp.Commands("STOR");
            ASSERT_FALSE(stors.empty());
            EXPECT_EQ(stors.front(), "STOR p.jpg.part");
            EXPECT_EQ(stors.back(), c.lastStor);
            EXPECT_FALSE(ftp.HasFile("p.jpg.old"));
            // After a failure the record has the new size but time 0 in place of kRecent, so it
            // doesn't pass for a photo that was sent.
            EXPECT_EQ(History(),
                      (std::vector<Record>{{"p.jpg", c.sent ? kRecent : 0, 200 * 1024}}));
        }
}

// With nothing on the server to protect, a photo missing from the history needs neither a
// temporary nor a rename.
TEST_F(ReplaceWholeTest, ANewPhotoGoesStraightToItsName) {
    for (int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        m_connections = connections;
        FtpServer ftp;
        UseServer(ftp);
        // Emptied on each pass, because the first run records new.jpg and the second would then no
        // longer see it as new.
        WriteHistory({});
        Photo("new.jpg", 1000);
        EXPECT_EQ(Run(), 0u);
        EXPECT_EQ(ftp.Commands("STOR"), std::vector<std::string>{"STOR new.jpg"});
        EXPECT_TRUE(ftp.Commands("RNFR").empty());
        EXPECT_EQ(ftp.Files(), std::vector<std::string>{"new.jpg"});
    }
}

}  // namespace
