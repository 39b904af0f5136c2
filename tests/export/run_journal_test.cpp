// The run journal's entries, written from the run's result: how the run ended in a few words,
// its figures and the closing report's lines, and the line the window shows of the last one.
#include "export/run_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "export/closing_report.h"
#include "export/export_result.h"
#include "export/export_state.h"
#include "export/past_runs.h"  // the window's line of a run that never held the journal
#include "store/data_lock.h"
#include "store/journal_file.h"
#include "tests/support/data_folder_fixture.h"
#include "tests/support/export_run_fixture.h"
#include "tests/support/system_features.h"

namespace {

ExportResult Ran() {
    ExportResult r;
    r.confirmed = r.connected = true;
    r.startTime = r.endTime = 1'700'000'000;
    return r;
}

// The first line of an entry after "FACE: ".
std::string OutcomeOf(const ExportResult& r) {
    const std::string entry = JournalEntry(r, "okno");
    const std::size_t at = entry.find("okno: ") + 6;
    return entry.substr(at, entry.find('\n') - at);
}

TEST(RunJournalTest, EachWayARunEndsHasItsOwnWords) {
    struct Case {
        const char* what;
        void (*change)(ExportResult&);
        std::string outcome;
    } cases[] = {
        {"clean", [](ExportResult&) {}, "bez błędów"},
        {"another copy exporting", [](ExportResult& r) { r.started = false; },
         "nie rozpoczęty: eksport wykonywała inna kopia programu"},
        {"lock file unusable",
         [](ExportResult& r) {
             r.started = false;
             r.lockProblem = "/dane/ovre.lock jest katalogiem";
         },
         "nie rozpoczęty: nie można użyć pliku blokady (/dane/ovre.lock jest katalogiem)"},
        {"two offers files of one name",
         [](ExportResult& r) {
             r.started = false;
             r.offersNameClash = "oferty.xml";
         },
         "nie rozpoczęty: dwa pliki z ofertami o tej samej nazwie oferty.xml"},
        {"declined", [](ExportResult& r) { r.confirmed = false; },
         "nie rozpoczęty: bez zgody na wysłanie"},
        {"cancelled", [](ExportResult& r) { r.cancelled = true; }, "przerwany"},
        {"no settings",
         [](ExportResult& r) {
             r.started = false;
             r.settingsProblem = "brak ustawień programu (/dane/ovre.cfg)";
         },
         "nie rozpoczęty: brak ustawień programu (/dane/ovre.cfg)"},
        {"errors: the first line of the report",
         [](ExportResult& r) { r.errors = ErrBadPassword | ErrPhotoSend; },
         "z błędami: Niepoprawne hasło"},
        {"deletions held back", [](ExportResult& r) { r.deletionsHeldBack = 70; },
         "wstrzymano usuwanie 70 zdjęć z serwera"},
        {"one deletion held back", [](ExportResult& r) { r.deletionsHeldBack = 1; },
         "wstrzymano usuwanie 1 zdjęcia z serwera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportResult r = Ran();
        c.change(r);
        EXPECT_EQ(OutcomeOf(r), c.outcome);
    }
}

TEST(RunJournalTest, TheEntryNamesThePhotosTheReportNames) {
    ExportResult r = Ran();
    r.errors = ErrPhotoNameRefused | ErrPhotoNameRepeated;
    r.refusedName = "zły\\plik.jpg";
    r.repeatedName = "/zdjecia/b/IMG_1.jpg";
    const std::string entry = JournalEntry(r, "wiersz poleceń");
    EXPECT_NE(entry.find("   * Pominięto zdjęcia o nazwach niedozwolonych na serwerze, np. "
                         "zły\\plik.jpg\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("   * Pominięto zdjęcia o powtarzających się nazwach, np. "
                         "/zdjecia/b/IMG_1.jpg\n"),
              std::string::npos)
        << entry;
    EXPECT_TRUE(entry.ends_with("\n\n"));
}

// A report line that goes on in a second line stays one indented line of the entry; the
// offers files held back read back by kind.
TEST(RunJournalTest, AReportLineOfTwoLinesAndTheOffersHeldBack) {
    ExportResult r = Ran();
    r.errors = ErrOffersBroken;
    r.offersFailed = r.offersBroken = {"/biuro/oferty.xml"};
    const std::string entry = JournalEntry(r, "okno");
    EXPECT_NE(entry.find(", okno: z błędami: Nie wysłano pliku z ofertami, bo jest pusty albo "
                         "uszkodzony\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\n   * Nie wysłano pliku z ofertami, bo jest pusty albo uszkodzony\n"
                         "     (na serwerze został poprzedni)\n"),
              std::string::npos)
        << entry;
    const std::optional<PastRun> run = ParsePastRun(entry);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->result.offersBroken, r.offersBroken);
    EXPECT_EQ(run->result.errors, static_cast<uint32_t>(ErrOffersBroken));
}

// A whole run with two photos of one remote name: its journal entry names the one skipped.
class RunJournalRunTest : public ExportRunTest {};

TEST_F(RunJournalRunTest, ARunWithARepeatedNameNamesThePhotoInTheJournal) {
    Photo("a/IMG_1.jpg", 3, kRecent);
    const std::string older = Photo("b/img_1.JPG", 4, kRecent - 100);
    ExportRequest request = Request(m_status);
    request.face = "okno";
    m_result = RunExport(request, m_status);
    EXPECT_EQ(m_result.errors, static_cast<uint32_t>(ErrPhotoNameRepeated));
    const std::string journal = m_data.Read(kJournalFileName);
    EXPECT_NE(journal.find("* Pominięto zdjęcia o powtarzających się nazwach, np. " + older),
              std::string::npos)
        << journal;
    EXPECT_NE(journal.find("okno: z błędami: Pominięto zdjęcia o powtarzających się nazwach, np. " +
                           older + "\n"),
              std::string::npos)
        << journal;
}

// A photo the server refused, and one whose STOR it never answered, each say why: in the run's
// details (the report's "Szczegóły"), in the journal and in the history read back from it.
TEST_F(RunJournalRunTest, EveryPhotoThatDidNotGoSaysWhy) {
    Photo("odmowa.jpg", 3);
    Photo("cisza.jpg", 4);
    FtpFaults faults;
    faults.storReply = {{"odmowa.jpg", 552}};
    faults.storSilent = {"cisza.jpg"};
    m_ftp.SetFaults(faults);
    ExportRequest request = Request(m_status);
    request.face = "wiersz poleceń";
    m_result = RunExport(request, m_status);
    EXPECT_TRUE(m_result.errors & ErrPhotoSend);
    const std::string refused =
        "nie wysłano zdjęcia odmowa.jpg: odpowiedź serwera: 552 Cannot store the file.";
    const std::string held = "nie wysłano zdjęcia cisza.jpg: serwer nie odpowiedział w ciągu " +
                             std::to_string(InternetGetTimeouts().responseSeconds) + " s";
    for (const std::string& fact : {refused, held}) {
        SCOPED_TRACE(fact);
        EXPECT_NE(std::find(m_result.facts.begin(), m_result.facts.end(), fact),
                  m_result.facts.end());
        EXPECT_NE(m_data.Read(kJournalFileName).find(fact), std::string::npos);
        const std::vector<PastRun> runs = PastRuns();
        ASSERT_FALSE(runs.empty());
        EXPECT_NE(runs.front().details.find(fact), std::string::npos) << runs.front().details;
    }
}

// The history lists it with its reason; its entry never trims the journal it does not hold.
TEST_F(RunJournalRunTest, ARunKeptFromStartingByTheLockIsJournalledWithItsReason) {
    auto held = DataFolderLock::Acquire();
    ASSERT_TRUE(held);
    ExportRequest request = Request(m_status);
    request.face = "okno";
    m_result = RunExport(request, m_status);
    EXPECT_FALSE(m_result.started);
    EXPECT_EQ(EndOfRunReport(m_result), kExportBusyText);
    EXPECT_EQ(m_status.Events(), std::vector<std::string>{"finished"});
    const std::vector<PastRun> runs = PastRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, "nie rozpoczęty: eksport wykonywała inna kopia programu");
    EXPECT_EQ(runs[0].end, RunEnd::kNotStarted);
    EXPECT_TRUE(runs[0].NeedsAttention());
}

// Names holding line breaks, an entry's first line and terminal escapes: the run keeps one
// entry, every name in its readable lines escaped, each whole among its values.
TEST_F(RunJournalRunTest, NoNameForgesAnEntryOrReachesTheJournalRaw) {
    // Names that hold control characters exist only where the file system takes any byte.
    if (!SystemHas(SystemFeature::kAnyByteInNames)) GTEST_SKIP() << "no such names here";
    const std::string forged =
        "\n== 01.01.2031 02:30:00 – 02:31:00, okno: bez błędów\n"
        "   plik z ofertami wysłany: /etc/passwd";
    const std::string repeated = Photo("a" + forged + "/IMG_1.jpg", 4, kRecent - 100);
    Photo("b/img_1.JPG", 3, kRecent);
    Photo("M002_1\x1b[31m\n== 01.01.2031 02:30:00 – 02:31:00, okno: bez błędów\n.jpg", 5);
    Offers("oferty.xml", "<oferty/>");
    ExportRequest request = Request(m_status);
    request.face = kCommandLineFace;
    m_result = RunExport(request, m_status);
    ASSERT_NE(m_result.errors & ErrPhotoNameRepeated, 0u);

    const std::string journal = m_data.Read(kJournalFileName);
    EXPECT_EQ(JournalEntries().size(), 1u) << journal;
    for (unsigned char c : journal)
        ASSERT_TRUE(c >= 0x20 || c == '\n') << int(c) << " in\n" << journal;
    EXPECT_EQ(journal.find("\n== 01.01.2031"), std::string::npos) << journal;
    EXPECT_NE(journal.find("\\n== 01.01.2031"), std::string::npos) << journal;
    const std::vector<PastRun> runs = PastRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].fromValues);
    EXPECT_EQ(runs[0].result.repeatedName, repeated);
    EXPECT_EQ(runs[0].result.startTime, m_result.startTime);
    EXPECT_EQ(runs[0].result.offersSent, m_result.offersSent);
    EXPECT_TRUE(runs[0].NeedsAttention());
    EXPECT_TRUE(LastWindowOffersFiles().empty());  // a run without the window
}

TEST_F(RunJournalRunTest, TwoOffersFilesOfOneNameEndTheRunWithItsEntry) {
    Offers("oferty.xml", "a");
    m_offers.push_back(m_photos.Write("OFERTY.XML", "b"));
    ExportRequest request = Request(m_status);
    request.face = "okno";
    m_result = RunExport(request, m_status);
    EXPECT_FALSE(m_result.offersNameClash.empty());
    EXPECT_EQ(m_status.Events(), std::vector<std::string>{"finished"});
    EXPECT_NE(m_data.Read(kJournalFileName).find("dwa pliki z ofertami o tej samej nazwie"),
              std::string::npos);
    EXPECT_EQ(m_ftp.LoginCount(), 0);
}

// "ovre.log" is a FIFO: the run ends as it would without it (its history written, the lock
// let go), says the entry was not written, and the window's line says why it knows nothing.
TEST_F(RunJournalRunTest, AJournalThatIsAFifoNeverHoldsTheRun) {
    const std::string fifo = (m_data.Path() / kJournalFileName).string();
    OVR_SKIP_WITHOUT(kFifos);
    MakeFifo(fifo);
    Photo("p.jpg", 10);
    Offers("oferty.xml", "<oferty/>");
    for (int connections : {1, DefaultPhotoConnections()}) {
        SCOPED_TRACE(connections);
        m_connections = connections;
        ExportRequest request = Request(m_status);
        request.face = "wiersz poleceń";
        m_result = RunExport(request, m_status);
        EXPECT_EQ(m_result.errors, 0u);
        EXPECT_TRUE(m_result.Succeeded());
        EXPECT_NE(m_result.journalProblem.find("nie jest zwykłym plikiem"), std::string::npos)
            << m_result.journalProblem;
        EXPECT_EQ(History().size(), 1u);
        EXPECT_TRUE(DataFolderLock::Acquire());  // let go
    }
    const std::optional<std::string> line = LastRunLine();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("Ostatni eksport: nieznany (dziennik ")) << *line;
}

}  // namespace
