// The portal's offers file is never left absent and never replaced by an empty or broken one:
// the files are judged by what they claim to be, against archives and documents built here
// byte by byte, and whole runs against a real server that holds the portal's earlier copy.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "export/offers_check.h"
#include "export/offers_record.h"
#include "store/data_file.h"
#include "tests/support/export_run_fixture.h"
#include "tests/support/offers_files.h"

namespace {

const std::string kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oferty>\n"
    "  <oferta id=\"1\"><cena>350000</cena><opis>Mieszkanie, 3 pokoje, Łódź</opis></oferta>\n"
    "  <oferta id=\"2\"><cena>520000</cena><opis>Dom &amp; ogród</opis></oferta>\n"
    "</oferty>\n";

TEST(OffersCheckTest, EachFileIsJudgedByWhatItsNameClaims) {
    const std::string zip =
        StoredZip({{"oferty.xml", kXml}, {"zdjecia/lista.csv", "id;cena\n1;350000\n"}});
    const std::string cutDirectory =
        ZipWithoutDirectory({{"oferty.xml", kXml}, {"zdjecia/lista.csv", "id;cena\n1;350000\n"}});
    struct Case {
        const char* name;
        std::string bytes;
        bool fit;
        std::string problem = {};  // the beginning of why not
    } cases[] = {
        {"oferty.xml", kXml, true},
        {"OFERTY.XML", kXml, true},
        {"oferty.xml", "", false, "plik jest pusty (0 B)"},
        {"oferty.txt", "", false, "plik jest pusty"},
        {"oferty.csv", "", false, "plik jest pusty"},
        {"oferty.zip", "", false, "plik jest pusty"},
        {"oferty.txt", "1;Mieszkanie\n", true},
        {"oferty.csv", "id;cena\n", true},
        // Cut off in the middle of an element, inside a tag, before the root closes.
        {"oferty.xml", kXml.substr(0, kXml.find("<cena>520") + 4), false,
         "plik XML urywa się przed końcem"},
        {"oferty.xml", kXml.substr(0, kXml.find("Dom")), false, "plik XML urywa się przed końcem"},
        {"oferty.xml", kXml.substr(0, kXml.rfind("</oferty>")), false,
         "plik XML urywa się przed końcem"},
        {"oferty.xml", "<?xml version=\"1.0\"?>\n", false, "plik XML urywa się przed końcem"},
        {"oferty.xml", std::string(5000, '\0'), false, "plik XML jest uszkodzony"},
        {"oferty.xml", "<oferty><a></b></oferty>", false,
         "plik XML jest uszkodzony: znacznik zamyka inny element"},
        {"oferty.xml", kXml + "<druga/>", false, "plik XML jest uszkodzony"},
        {"oferty.zip", zip, true},
        {"oferty.zip", cutDirectory, false, "to nie jest archiwum zip albo urywa się"},
        {"oferty.zip", zip.substr(0, zip.size() - 10), false,
         "to nie jest archiwum zip albo urywa się"},
        {"oferty.zip", StoredZip({}), false, "archiwum zip nie zawiera żadnego pliku"},
        {"oferty.zip", kXml, false, "to nie jest archiwum zip"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " B");
        const std::string path = dir.Write(c.name, c.bytes);
        const OffersVerdict v = CheckOffersFile(path);
        EXPECT_EQ(v.fit, c.fit) << v.problem;
        EXPECT_EQ(v.size, c.bytes.size());
        EXPECT_TRUE(v.problem.starts_with(c.problem)) << v.problem;
        EXPECT_EQ(v.problem.empty(), c.fit);
    }
}

TEST(OffersCheckTest, ALargeDocumentIsReadAsAStream) {
    // Longer than any block the check reads at once, cut one byte before its end.
    TempDir dir;
    const std::string whole = XmlOfSize(3 * 1024 * 1024);
    EXPECT_TRUE(CheckOffersFile(dir.Write("oferty.xml", whole)).fit);
    const OffersVerdict cut =
        CheckOffersFile(dir.Write("cut.xml", whole.substr(0, whole.size() - 2)));
    EXPECT_FALSE(cut.fit);
    EXPECT_TRUE(cut.problem.starts_with("plik XML urywa się przed końcem")) << cut.problem;
}

TEST(OffersCheckTest, ASuddenShrinkIsBelowAFifthAndTenKilobytesLess) {
    struct Case {
        uint64_t size, last;
        bool shrink;
    } cases[] = {
        {19'000, 100'000, true},   {20'000, 100'000, false},  {0, 100'000, true},
        {1'000, 4'000, false},     {2'000, 12'240, true},     {2'001, 12'240, false},
        {100'000, 100'000, false}, {500'000, 100'000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSuddenShrink(c.size, c.last), c.shrink) << c.size << " after " << c.last;
}

TEST(OffersRecordTest, NamesAndSizesComeBackAndDamageCostsOnlyWhatFollowsIt) {
    std::vector<OffersRecord> records;
    NoteOffersTried(records, "oferty.xml");
    EXPECT_EQ(LastSentSize(records, "oferty.xml"), std::nullopt);
    NoteOffersSent(records, "oferty.xml", 123456, 1700000000);
    NoteOffersSent(records, "Oferty.zip", 5'000'000'000ull, 1700000100);
    NoteOffersTried(records, "nowe.csv");
    const std::string bytes = EncodeOffersRecords(records);
    const std::vector<OffersRecord> back = DecodeOffersRecords(bytes);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].name, "nowe.csv");
    EXPECT_EQ(LastSentSize(back, "oferty.xml"), 123456u);
    EXPECT_EQ(LastSentSize(back, "Oferty.zip"), 5'000'000'000ull);  // 64 bits
    EXPECT_EQ(LastSentSize(back, "oferty.zip"), std::nullopt);      // the very name only
    EXPECT_EQ(LastSentSize(back, "nowe.csv"), std::nullopt);

    // Cut inside the last record; a planted count; another file altogether.
    EXPECT_EQ(DecodeOffersRecords(bytes.substr(0, bytes.size() - 3)).size(), 2u);
    std::string planted = bytes;
    SetLittleEndian(planted.data() + 5, 60000, 2);
    EXPECT_EQ(DecodeOffersRecords(planted).size(), 3u);
    EXPECT_TRUE(DecodeOffersRecords("OVRX\x01\x00\x00").empty());
    EXPECT_TRUE(DecodeOffersRecords(std::string(5000, 'x')).empty());

    // A name that could break a command or a path is never kept.
    std::vector<OffersRecord> odd{{"a\r\nDELE x.jpg", 5, 1}, {"../x.xml", 5, 1}, {"ok.xml", 5, 1}};
    const std::vector<OffersRecord> kept = DecodeOffersRecords(EncodeOffersRecords(odd));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, "ok.xml");

    // Bounded: the names used last stay.
    std::vector<OffersRecord> many;
    for (int i = 0; i < 100; ++i) NoteOffersTried(many, "o" + std::to_string(i) + ".xml");
    EXPECT_EQ(many.size(), kOffersRecordMax);
    EXPECT_EQ(many.front().name, "o99.xml");
}

const std::string kPortalCopy =
    "<?xml version=\"1.0\"?>\n<oferty><oferta id=\"1\">the portal's copy</oferta></oferty>\n";

class OffersGuardTest : public ExportRunTest {
  protected:
    FtpFaults::AtCommand At(const char* line, int nth, int reply) { return {line, nth, reply}; }
    std::vector<std::string> Asked(const char* kind) const { return m_status.Events(kind); }
};

// A run cut off between moving the portal's file aside and giving the new one its name, on a
// server that lets no new login in, leaves the portal without it. The next login puts it back
// before anything else, whatever that run sends. A dry run only says so.
TEST_F(OffersGuardTest, AFileLeftAsideIsPutBackByTheNextLoginWhateverItSends) {
    struct Case {
        const char* what;
        bool keepOffers;  // the run still names the offers file (gone from its folder meanwhile)
        uint32_t errors;
    } cases[] = {
        {"photos only", false, 0},
        {"the offers file gone from its folder", true, ErrOffersMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer ftp;  // its logins counted afresh
        SetTextField(m_settings.server, ftp.Address());
        m_offers.clear();
        const std::string path = Offers("oferty.xml", XmlOfSize(4000));
        PutOnServer(ftp, "oferty.xml", kPortalCopy);
        FtpFaults faults;
        faults.rntoNoOverwrite = true;
        faults.atCommand = {At("RNTO oferty.xml", 2, 0)};  // the third RNTO of the run
        faults.maxLogins = 1;
        ftp.SetFaults(faults);
        EXPECT_EQ(Run(), static_cast<uint32_t>(ErrOffersSend));
        ASSERT_FALSE(ftp.HasFile("oferty.xml"));
        ASSERT_EQ(ftp.ReadFile("oferty.xml.old"), kPortalCopy);

        ftp.SetFaults({});
        std::filesystem::remove(path);
        if (!c.keepOffers) m_offers.clear();
        const std::string photo = std::string("p") + (c.keepOffers ? "1" : "2") + ".jpg";
        Photo(photo, 50);
        const ExportPreview preview = PreviewExport(Request(m_status));
        EXPECT_EQ(preview.offersAside, std::vector<std::string>{"oferty.xml"});
        EXPECT_FALSE(ftp.HasFile("oferty.xml"));

        EXPECT_EQ(Run(), c.errors);
        EXPECT_EQ(ftp.ReadFile("oferty.xml"), kPortalCopy);
        EXPECT_FALSE(ftp.HasFile("oferty.xml.old"));
        EXPECT_TRUE(ftp.HasFile(photo));
        EXPECT_EQ(m_result.offersRestored, std::vector<std::string>{"oferty.xml"});
        ASSERT_FALSE(m_result.facts.empty());
        EXPECT_EQ(m_result.facts[0],
                  "przywrócono na serwerze plik z ofertami oferty.xml, który przerwany eksport "
                  "zostawił jako oferty.xml.old");
    }
    // Nothing left aside: the next run puts nothing back, and an aside file of a name no run of
    // ours sent is not ours to touch.
    SetTextField(m_settings.server, m_ftp.Address());
    PutOnServer(m_ftp, "cennik.xml.old", "someone else's");
    m_offers.clear();
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(m_result.offersRestored.empty());
    EXPECT_FALSE(m_ftp.HasFile("cennik.xml"));
}

// A file the agency's program left empty or broken is never sent: the portal keeps its copy
// byte for byte, and the photos still go.
TEST_F(OffersGuardTest, AnEmptyOrBrokenFileNeverReplacesThePortalsCopy) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string fact;
    } cases[] = {
        {"oferty.xml", "", "plik jest pusty (0 B)"},
        {"oferty.xml", kXml.substr(0, kXml.find("</cena>") + 3),
         "plik XML urywa się przed końcem (wiersz 3, kolumna"},
        {"oferty.zip", ZipWithoutDirectory({{"oferty.xml", kXml}}),
         "to nie jest archiwum zip albo urywa się przed końcem (brak spisu zawartości)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" of ") + std::to_string(c.bytes.size()) + " B");
        m_offers.clear();
        const std::string path = Offers(c.name, c.bytes);
        PutOnServer(m_ftp, c.name, kPortalCopy);
        const std::string photo = "p" + std::to_string(c.bytes.size()) + ".jpg";
        Photo(photo, 40);
        EXPECT_EQ(Run(), static_cast<uint32_t>(ErrOffersBroken));
        EXPECT_EQ(m_ftp.ReadFile(c.name), kPortalCopy);
        EXPECT_FALSE(m_ftp.HasFile(std::string(c.name) + ".part"));
        EXPECT_TRUE(m_ftp.HasFile(photo));
        EXPECT_EQ(m_result.offersBroken, std::vector<std::string>{path});
        EXPECT_EQ(m_result.offersFailed, std::vector<std::string>{path});
        ASSERT_EQ(m_result.facts.size(), 1u);
        EXPECT_TRUE(
            m_result.facts[0].starts_with("nie wysłano pliku z ofertami " + path + ": " + c.fact))
            << m_result.facts[0];
        EXPECT_TRUE(m_result.facts[0].ends_with("; na serwerze został poprzedni plik"));
        // The question counts only what will go: the photo.
        const std::vector<std::string> asked = Asked("confirm ");
        ASSERT_FALSE(asked.empty());
        EXPECT_TRUE(asked.back().starts_with("confirm Do wysłania 1 plików")) << asked.back();
    }
}

// An offers file much smaller than the last one sent under its name is asked about, "Nie" the
// default; with "Tak" it goes.
TEST_F(OffersGuardTest, ASuddenShrinkIsAskedAboutAndHeldBackUnlessConfirmed) {
    const std::string path = Offers("oferty.xml", XmlOfSize(100'000));
    ASSERT_EQ(Run(), 0u);
    ASSERT_EQ(m_ftp.ReadFile("oferty.xml").size(), 100'000u);

    Offers("oferty.xml", XmlOfSize(2'000));
    m_offers.pop_back();
    std::string shrinkAnswer;
    struct Case {
        bool answer;
        uint32_t errors;
        std::size_t onServer;
    } cases[] = {{false, ErrOffersShrunk, 100'000}, {true, 0, 2'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        RecordingStatus status;
        ExportRequest request = Request(status);
        request.confirmOffersShrink = [&](const std::string& text) {
            status.Record("shrink " + text);
            return c.answer;
        };
        m_result = RunExport(request, status);
        EXPECT_EQ(m_result.errors, c.errors);
        EXPECT_EQ(m_ftp.ReadFile("oferty.xml").size(), c.onServer);
        EXPECT_EQ(m_result.offersShrunk.size(), c.answer ? 0u : 1u);
        EXPECT_EQ(status.Events("shrink "),
                  std::vector<std::string>{
                      "shrink Plik z ofertami oferty.xml ma tylko 1.9 KB, a ostatnio "
                      "wysłany plik o tej nazwie miał 97.6 KB.\nMoże być niepełny (na "
                      "przykład program, który go zapisał, przerwał pracę).\nCzy mimo to "
                      "wysłać go na serwer w miejsce poprzedniego?"});
    }
    // Once sent, the smaller file is the measure: the same size again asks nothing.
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(m_ftp.ReadFile("oferty.xml").size(), 2'000u);
    (void)path;
}

// Without an answer (the nightly run), the shrink is held back: the request's default is No.
TEST_F(OffersGuardTest, UnansweredTheShrinkIsHeldBack) {
    Offers("oferty.xml", XmlOfSize(60'000));
    ASSERT_EQ(Run(), 0u);
    m_offers.clear();
    Offers("oferty.xml", XmlOfSize(500));
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrOffersShrunk));
    EXPECT_EQ(m_ftp.ReadFile("oferty.xml").size(), 60'000u);
    EXPECT_EQ(m_result.facts.size(), 1u);
}

}  // namespace

namespace {

// An offers file the server refuses says why, as a photo does; the portal keeps its copy.
TEST_F(OffersGuardTest, AnOffersFileTheServerRefusesSaysWhy) {
    const std::string path = Offers("oferty.xml", XmlOfSize(3000));
    PutOnServer(m_ftp, "oferty.xml", kPortalCopy);
    FtpFaults faults;
    faults.storReply = {{"oferty.xml.part", 552}, {"oferty.xml", 552}};
    m_ftp.SetFaults(faults);
    EXPECT_EQ(Run(), static_cast<uint32_t>(ErrOffersSend));
    EXPECT_EQ(m_ftp.ReadFile("oferty.xml"), kPortalCopy);
    EXPECT_EQ(m_result.facts, std::vector<std::string>{"nie wysłano pliku z ofertami " + path +
                                                       ": odpowiedź serwera: 552 Cannot store "
                                                       "the file."});
}

}  // namespace
