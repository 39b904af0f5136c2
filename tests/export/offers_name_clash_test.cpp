// Two offers files of one remote name would replace each other on the server: the run refuses
// them before it sends, deletes or records anything.
#include "export/closing_report.h"
#include "export/offers_phase.h"
#include "tests/support/export_run_fixture.h"

namespace {

class OffersNameClashTest : public ExportRunTest {};

TEST_F(OffersNameClashTest, TwoOffersFilesOfOneNameStopTheRunBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // in the offers folder
        std::string clash;               // empty: the run goes
    } cases[] = {
        {"one name in two folders", {"a/oferty.xml", "b/oferty.xml"}, "oferty.xml"},
        {"names that differ only in case", {"a/oferty.xml", "b/Oferty.XML"}, "Oferty.XML"},
        {"the clash is found among others", {"x.csv", "a/y.zip", "b/x.csv"}, "x.csv"},
        {"different names", {"a/oferty.xml", "b/oferty.csv"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer ftp;
        SetTextField(m_settings.server, ftp.Address());
        Photo("p.jpg");
        WriteHistory({{"gone.jpg", kRecent, 1}});
        PutOnServer(ftp, "gone.jpg", "g");
        const std::string history = m_data.Read(kHistoryFileName);
        m_offers.clear();
        for (const std::string& f : c.files) Offers(f, "<oferty/>");
        EXPECT_EQ(OffersNameClash(m_offers), c.clash);

        RecordingStatus status;
        RunWith(status);
        if (c.clash.empty()) {
            EXPECT_TRUE(m_result.Clean());
            continue;
        }
        EXPECT_FALSE(m_result.started);
        EXPECT_FALSE(m_result.offersNameClash.empty());
        EXPECT_EQ(m_result.offersNameClash, c.clash);
        EXPECT_TRUE(ftp.Commands().empty());  // not even a login
        // Nothing counted, nothing asked: the run only ends.
        EXPECT_EQ(status.Events(), std::vector<std::string>{"finished"});
        EXPECT_EQ(m_data.Read(kHistoryFileName), history);
        EXPECT_EQ(EndOfRunReport(m_result),
                  "Wybrane pliki z ofertami mają tę samą nazwę: " + c.clash +
                      ".\nNa serwerze może być tylko jeden z nich.");
    }
}

}  // namespace
