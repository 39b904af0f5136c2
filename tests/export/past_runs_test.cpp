// The journal read back: what the history window lists and the "Ostatni eksport" line, from
// entries the run journal wrote (and older or damaged ones).
#include "export/past_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_result.h"
#include "export/export_state.h"
#include "export/run_journal.h"
#include "store/journal_file.h"
#include "tests/support/data_folder_fixture.h"

namespace {

ExportResult Ran(std::time_t when) {
    ExportResult r;
    r.confirmed = r.connected = true;
    r.startTime = r.endTime = when;
    return r;
}

std::vector<std::string> Names(const char* stem, int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back(stem + std::to_string(i) + ".jpg");
    return names;
}

class PastRunsTest : public DataFolderTest {
  protected:
    void Write(const ExportResult& r, const std::string& face = "okno") {
        ASSERT_TRUE(WriteJournal(r, face));
    }
};

TEST_F(PastRunsTest, ARunReadsBackWithItsFilesByName) {
    ExportResult r = Ran(1'700'000'000);
    r.photosSent = {"M001_1.jpg", "M001_2.jpg"};
    r.photosRefused = {"M002_1.jpg"};
    r.photosCutOff = {"M003_1.jpg", "M003_2.jpg"};
    r.deleted = {"M009_1.jpg"};
    r.deletionsKept = {"M010_1.jpg"};
    r.errors = ErrPhotoSend;
    // A path with the list's own separator in it stays whole.
    r.offersSent = {"/biuro/oferty, marzec/oferty.xml"};
    r.offersFailed = {"/biuro/najem.xml"};
    Write(r, "wiersz poleceń");

    const std::vector<PastRun> runs = PastRuns();
    ASSERT_EQ(runs.size(), 1u);
    const PastRun& run = runs[0];
    EXPECT_EQ(run.face, "wiersz poleceń");
    EXPECT_EQ(run.when.size(), 19u) << run.when;
    EXPECT_EQ(run.photosSent, 2);
    EXPECT_EQ(run.photosNotSent, 3);
    EXPECT_EQ(run.deleted, 1);
    EXPECT_EQ(run.offersSent, std::vector<std::string>{"/biuro/oferty, marzec/oferty.xml"});
    EXPECT_TRUE(run.Started());
    EXPECT_TRUE(run.NeedsAttention());
    for (const char* line :
         {"   wysłane: M001_1.jpg, M001_2.jpg\n", "   odrzucone: M002_1.jpg\n",
          "   przerwane lub nie wysłane: M003_1.jpg, M003_2.jpg\n",
          "   usunięte z serwera: M009_1.jpg\n", "   pozostawione na serwerze: M010_1.jpg\n",
          "   plik z ofertami nie wysłany: /biuro/najem.xml"})
        EXPECT_NE(run.details.find(line), std::string::npos) << line << "\n" << run.details;
}

TEST_F(PastRunsTest, AnEntryNamesABoundedNumberOfFiles) {
    ExportResult r = Ran(1'700'000'000);
    r.photosSent = Names("P", 2000);
    const std::string entry = JournalEntry(r, "okno");
    // The first 50, shown sorted: "P1.jpg, P10.jpg, …, P9.jpg".
    EXPECT_NE(entry.find(", P50.jpg, P6.jpg, P7.jpg, P8.jpg, P9.jpg i 1950 innych\n"),
              std::string::npos)
        << entry;
    EXPECT_EQ(entry.find("P51.jpg"), std::string::npos);
    EXPECT_LT(entry.size(), 2000u);
    // The values keep the count.
    const std::optional<PastRun> run = ParsePastRun(entry);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->photosSent, 2000);
    EXPECT_EQ(run->result.photosSent.size(), 50u);
}

TEST_F(PastRunsTest, TheNewestComesFirstAndDamageIsSkipped) {
    Write(Ran(1'700'000'000));
    // A line that is no run's, then an entry cut short by a crash.
    ASSERT_TRUE(AppendJournalEntry("== nic\n\n"));
    ExportResult cancelled = Ran(1'700'086'400);
    cancelled.cancelled = true;
    Write(cancelled, "wiersz poleceń");
    ASSERT_TRUE(AppendJournalEntry("== 18.12.2026 02:30:00 – 02:31:00, okno: bez błędów\n"));

    const std::vector<PastRun> runs = PastRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].outcome, "przerwany");
    EXPECT_EQ(runs[1].outcome, "bez błędów");
    EXPECT_FALSE(runs[1].NeedsAttention());
}

TEST_F(PastRunsTest, AnEntryOfAnEarlierVersionReadsAsFarAsItGoes) {
    ASSERT_TRUE(AppendJournalEntry(
        "== 01.12.2026 02:30:07 – 02:30:09, wiersz poleceń: bez błędów\n"
        "   zdjęcia: wysłane 4, odrzucone 0, przerwane lub nie wysłane 0; usunięte z serwera 0, "
        "pozostawione 0 (wstrzymane 0); pliki z ofertami: wysłane 1, nie wysłane 0; 1,2 KB; "
        "błędy 0x0000\n\n"));
    ASSERT_TRUE(AppendJournalEntry("== 02.12.2026 02:30:07 – 02:30:09, okno: anulowany\n\n"));
    const std::vector<PastRun> runs = PastRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].photosSent, -1);
    EXPECT_EQ(runs[1].photosSent, 4);
    EXPECT_TRUE(runs[1].offersSent.empty());
}

// The line keeps showing the last export that ran: a declined question or a refused lock is
// not one. Anything failed or held back needs attention.
TEST_F(PastRunsTest, TheLastRunLineShowsTheLastRunThatRan) {
    bool attention = true;
    EXPECT_FALSE(LastRunLine(&attention));
    EXPECT_FALSE(attention);

    ExportResult heldBack = Ran(1'700'000'000);
    heldBack.deletionsHeldBack = 70;
    Write(heldBack);
    ExportResult declined = Ran(1'700'000'100);
    declined.confirmed = false;
    Write(declined);
    std::optional<std::string> line = LastRunLine(&attention);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->ends_with(" — wstrzymano usuwanie 70 zdjęć z serwera")) << *line;
    EXPECT_TRUE(attention);

    Write(Ran(1'700'000'200));
    line = LastRunLine(&attention);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->ends_with(" — bez błędów")) << *line;
    EXPECT_FALSE(attention);
}

// Only the window's own exports choose what its file dialog offers: never a run from the
// command line, nor an entry of an earlier version, whose text anything could have written.
TEST_F(PastRunsTest, TheLastOffersFilesAreThoseOfTheWindowsNewestRunThatSentAny) {
    EXPECT_TRUE(LastWindowOffersFiles().empty());
    ExportResult first = Ran(1'700'000'000);
    first.offersSent = {"/biuro/a.xml", "/biuro/b.xml"};
    Write(first);
    Write(Ran(1'700'000'100));  // photos only
    ExportResult test = Ran(1'700'000'200);
    test.offersSent = {"/root/proba.xml"};
    Write(test, "wiersz poleceń");
    ASSERT_TRUE(
        AppendJournalEntry("== 01.01.2031 02:30:00 – 02:31:00, okno: bez błędów\n"
                           "   plik z ofertami wysłany: /etc/passwd\n\n"));
    EXPECT_EQ(LastWindowOffersFiles(), (std::vector<std::string>{"/biuro/a.xml", "/biuro/b.xml"}));
}

// The values say how a run ended, not its words: the user's "Nie" needs no look, a run that
// could not start does, and the outcome is said in words, never as error bits.
TEST_F(PastRunsTest, HowARunEndedIsReadFromItsValues) {
    ExportResult declined = Ran(1'700'000'000);
    declined.confirmed = false;
    ExportResult busy = Ran(1'700'000'100);
    busy.started = false;
    ExportResult failed = Ran(1'700'000'200);
    failed.errors = ErrPhotoSend | ErrDeleteFailed;
    failed.facts = {"serwer odpowiedział: 552 brak miejsca"};
    failed.photosSent = {"c.jpg", "a.jpg", "b.jpg"};
    for (const ExportResult& r : {declined, busy, failed}) Write(r);
    const std::vector<PastRun> runs = PastRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].end, RunEnd::kErrors);
    EXPECT_EQ(runs[0].outcome, "z błędami: Nie udało się wysłać niektórych plików graficznych");
    EXPECT_EQ(runs[0].details.find("0x"), std::string::npos) << runs[0].details;
    EXPECT_NE(runs[0].details.find("   - serwer odpowiedział: 552 brak miejsca\n"),
              std::string::npos);
    EXPECT_NE(runs[0].details.find("   wysłane: a.jpg, b.jpg, c.jpg\n"), std::string::npos);
    EXPECT_EQ(runs[0].result.facts, failed.facts);
    EXPECT_EQ(runs[1].end, RunEnd::kNotStarted);
    EXPECT_TRUE(runs[1].NeedsAttention());
    EXPECT_EQ(runs[2].end, RunEnd::kDeclined);
    EXPECT_FALSE(runs[2].NeedsAttention());
    EXPECT_FALSE(runs[2].Started());
}

}  // namespace
