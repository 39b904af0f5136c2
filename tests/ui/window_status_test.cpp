// The window's formatter: the run's events become the status line's texts and the two bars'
// values the export window has always shown.
#include "ui/window_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_result.h"
#include "ui/status_view.h"

namespace {

// Records each call as a line: "status TEXT", "total range N", "total pos N", "file range N",
// "file pos N".
class RecordingView : public StatusView {
  public:
    // No separator is added here, so the space after "status" in the expected lines has to come
    // from the text itself.
    void SetStatusText(const std::string& text) override { lines.push_back("status" + text); }
    void SetTotalRange(int n) override { lines.push_back("total range " + std::to_string(n)); }
    void SetTotalPos(int n) override { lines.push_back("total pos " + std::to_string(n)); }
    void SetFileRange(int n) override { lines.push_back("file range " + std::to_string(n)); }
    void SetFilePos(int n) override { lines.push_back("file pos " + std::to_string(n)); }

    // Keeps the lines that start with `prefix`, in call order. "file" takes ranges and positions
    // together, so a test sees how they interleave; "file pos" takes the positions alone.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
    std::vector<std::string> lines;
};

// The successful run the tests start from. The other fields keep their defaults, and a test
// changes one of them to get a run that must not be reported as a success.
ExportResult Succeeded() {
    ExportResult r;
    r.confirmed = r.connected = true;
    return r;
}

// Plays one whole run and compares complete lists, so an extra call fails the test just as a
// missing one does.
TEST(WindowStatusTest, ThreePhotosAndOneOffersFile) {
    RecordingView view;
    WindowStatus status(view);
    // Four files are the three photos and the offers file; 2517 is 2500 + 10 + 0 + 7 bytes. The
    // total bar's range comes out as 5, one step more than the files, for the deletions.
    status.Prepared(4, 2517);
    status.Connecting();
    const char* names[] = {"p1.jpg", "p2.jpg", "p3.jpg"};
    // 2500 bytes give a file range of 2, the fraction dropped. 10 bytes and the empty file both
    // give 0, and each still sets its range and positions.
    const uint64_t sizes[] = {2500, 10, 0};
    for (int k = 0; k < 3; ++k) {
        status.PhotoStarted(names[k], k + 1, 3, sizes[k]);
        status.BytesInFlight(sizes[k], sizes[k], 0);
        status.PhotoEnded(names[k], UploadOutcome::kSent);
    }
    // Moves the total bar from 3 to 4 even though no deletion was started.
    status.DeletionsDone();
    status.OffersStarted("oferty.txt", 7);
    status.BytesInFlight(7, 7, 0);
    status.OffersEnded("/oferty/oferty.txt", true, true);
    status.Finished(Succeeded());

    // The list is exact: preparing, a photo that was sent, the end of the deletions and an offers
    // file that went add no text.
    EXPECT_EQ(
        view.Lines("status"),
        (std::vector<std::string>{
            "status Łączenie z serwerem...", "status Wysyłanie p1.jpg (Zdjęcie 1 z 3)",
            "status Wysyłanie p2.jpg (Zdjęcie 2 z 3)", "status Wysyłanie p3.jpg (Zdjęcie 3 z 3)",
            "status Wysyłanie oferty.txt", "status Eksport zakończony pomyślnie"}));
    // Bar 1001: a step per photo as it ends, one for the deletions, one per offers file.
    EXPECT_EQ(view.Lines("total"),
              (std::vector<std::string>{"total range 5", "total pos 1", "total pos 2",
                                        "total pos 3", "total pos 4", "total pos 5"}));
    // Bar 1002: each file's thousands of bytes, from 0.
    EXPECT_EQ(view.Lines("file"),
              (std::vector<std::string>{"file range 2", "file pos 0", "file pos 2", "file range 0",
                                        "file pos 0", "file pos 0", "file range 0", "file pos 0",
                                        "file pos 0", "file range 0", "file pos 0", "file pos 0"}));
}

TEST(WindowStatusTest, TheFileBarAddsAThousandthPerByteOfEveryBlockAsAFloat) {
    // Whatever stretch of blocks each report covers, the bar shows the float sum, block by
    // block, that a copy loop of 1024-byte blocks adds up.
    const uint64_t size = 3 * 1024 * 1024 + 333;
    // Has to be a float: each addition is done in double and rounded back to float, so the
    // rounding error builds up block by block, which a single multiplication of the size would not
    // reproduce.
    float expected = 0;
    // 3146061 bytes make 3072 full blocks and a last one of 333.
    for (uint64_t at = 0; at < size; at += 1024)
        expected = static_cast<float>(expected + std::min<uint64_t>(1024, size - at) * 0.001);
    // One block per report, 64 blocks, a step that is no multiple of 1024 and so ends inside a
    // block, and the whole file at once.
    for (uint64_t step : {uint64_t{1024}, uint64_t{65536}, uint64_t{100000}, size}) {
        SCOPED_TRACE(step);
        RecordingView view;
        WindowStatus status(view);
        status.PhotoStarted("big.jpg", 1, 1, size);
        // The last step is cut to the size, and the loop leaves only after the full size has been
        // reported.
        for (uint64_t sent = std::min(step, size);; sent = std::min(sent + step, size)) {
            status.BytesInFlight(sent, size, sent);
            if (sent == size) break;
        }
        // The final report must also end with the file position, as this reads the last call of
        // any kind.
        EXPECT_EQ(view.lines.back(), "file pos " + std::to_string(static_cast<int>(expected)));
    }
    // 2500 bytes: blocks of 1024, 1024 and 452 are 1.024, 2.048 and 2.5 thousand.
    RecordingView view;
    WindowStatus status(view);
    status.PhotoStarted("a.jpg", 1, 1, 2500);
    // The leading 0 in the expected list comes from PhotoStarted. 2.048 and 2.5 both cut down to
    // 2, and the repeated value still reaches the view.
    for (uint64_t sent : {1024, 2048, 2500}) status.BytesInFlight(sent, 2500, sent);
    EXPECT_EQ(view.Lines("file pos"),
              (std::vector<std::string>{"file pos 0", "file pos 1", "file pos 2", "file pos 2"}));
}

TEST(WindowStatusTest, FailuresDeletionsAndTheEnd) {
    struct Case {
        const char* what;
        void (*events)(WindowStatus&);
        std::vector<std::string> statuses;
    } cases[] = {
        {"a photo not sent",
         [](WindowStatus& s) {
             // The refusal adds a second text, with the photo's name.
             s.PhotoStarted("bad.jpg", 1, 1, 5);
             s.PhotoEnded("bad.jpg", UploadOutcome::kRefused);
         },
         {"status Wysyłanie bad.jpg (Zdjęcie 1 z 1)", "status Nie udało się wysłać pliku bad.jpg"}},
        {"deletions",
         [](WindowStatus& s) {
             // A dropped file adds nothing after its "Usuwanie" line; a kept one gets a line of
             // its own.
             s.DeletionStarted("gone.jpg");
             s.DeletionEnded("gone.jpg", DeletionOutcome::kDropped);
             s.DeletionStarted("kept.jpg");
             s.DeletionEnded("kept.jpg", DeletionOutcome::kKept);
         },
         {"status Usuwanie pliku gone.jpg", "status Usuwanie pliku kept.jpg",
          "status Nie usunięto pliku kept.jpg"}},
        {"offers files missing and refused",
         [](WindowStatus& s) {
             // With both flags false the file is reported as not found, here without a start
             // before it. False and true report a file that was there but did not go. Both texts
             // show the path, while the start shows the bare name.
             s.OffersEnded("/o/brak.xml", false, false);
             s.OffersStarted("oferty.csv", 4);
             s.OffersEnded("/o/oferty.csv", false, true);
         },
         {"status Nie znaleziono pliku /o/brak.xml", "status Wysyłanie oferty.csv",
          "status Nie udało się wysłać pliku /o/oferty.csv"}},
        {"no connection",
         [](WindowStatus& s) {
             s.Connecting();
             s.ConnectFailed();
         },
         {"status Łączenie z serwerem...", "status Błąd połączenia z serwerem!"}},
    };
    // Each row gets a fresh view and formatter, so no text or photo carries over from the row
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingView view;
        WindowStatus status(view);
        c.events(status);
        EXPECT_EQ(view.Lines("status"), c.statuses);
    }
}

TEST(WindowStatusTest, SuccessIsSaidOnlyOfARunThatSucceeded) {
    struct Case {
        const char* what;
        void (*change)(ExportResult&);
        const char* last;  // the last status text
    } cases[] = {
        {"all went", [](ExportResult&) {}, "status Eksport zakończony pomyślnie"},
        {"a photo failed", [](ExportResult& r) { r.errors = 0x0002; }, "status Wysyłanie o.txt"},
        {"deletions held back", [](ExportResult& r) { r.deletionsHeldBack = 12; },
         "status Wysyłanie o.txt"},
        {"cancelled", [](ExportResult& r) { r.cancelled = true; },
         "status Eksport anulowany przez użytkownika..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingView view;
        WindowStatus status(view);
        // Leaves a known text on the line first. When Finished has nothing to say, as with errors
        // or held-back deletions, that text must still be the last one.
        status.OffersStarted("o.txt", 1);
        status.OffersEnded("/o.txt", true, true);
        ExportResult r = Succeeded();
        c.change(r);
        status.Finished(r);
        EXPECT_EQ(view.Lines("status").back(), c.last);
    }
}

// When the photo named on the line ends, the line goes back to one still in flight: with a and b
// left, it names b, which started later.
TEST(WindowStatusTest, TheLineNamesAPhotoStillInFlight) {
    RecordingView view;
    WindowStatus status(view);
    status.PhotoStarted("a.jpg", 1, 3, 10);
    status.PhotoStarted("b.jpg", 2, 3, 10);
    status.PhotoStarted("c.jpg", 3, 3, 10);
    status.PhotoEnded("c.jpg", UploadOutcome::kSent);  // the line named it
    status.PhotoEnded("a.jpg", UploadOutcome::kSent);  // it did not
    EXPECT_EQ(view.Lines("status").back(), "status Wysyłanie b.jpg (Zdjęcie 2 z 3)");
    // Three starts and the change back to b make four; the end of a adds none.
    EXPECT_EQ(view.Lines("status").size(), 4u);
}

}  // namespace
