// What the local side must never cost the portal: photos deleted because a folder could not be
// seen whole, a mass deletion nobody agreed to, two exports undoing each other, or a photo
// whose name the server cannot take failing on every run.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "export/closing_report.h"
#include "export/deletion_plan.h"
#include "settings/settings_file.h"
#include "store/data_lock.h"
#include "tests/support/export_run_fixture.h"
#include "tests/support/file_access.h"
#include "tests/support/system_features.h"

namespace fs = std::filesystem;

namespace {

class DeletionSafetyTest : public ExportRunTest {
  protected:
    // `count` recorded photos p0.jpg... that are on the server; the first `kept` are also in
    // the photo folder, unchanged.
    void Recorded(int count, int kept) {
        // Size and time in the record match those of the photo written below, so a kept photo is
        // not due again. Recorded(4, 1) puts p0.jpg to p3.jpg on the server and p0.jpg alone in
        // the folder: three have vanished.
        std::vector<Record> records;
        for (int i = 0; i < count; ++i) {
            std::string name = "p" + std::to_string(i) + ".jpg";
            records.emplace_back(name, kRecent, 3);
            PutOnServer(m_ftp, name, "on the portal");
            if (i < kept) Photo(name, 3, kRecent);
        }
        WriteHistory(records);
    }
    int OnServer() const {
        int n = 0;
        // Counts names that begin with "p" (a bool adds 0 or 1), so an uploaded new0.jpg does not
        // hide a deleted photo.
        for (const std::string& f : m_ftp.Files()) n += f.starts_with("p");
        return n;
    }
    void EmptyFolders() {
        // Lets several cases share one test: photos, links and uploads of the round before are
        // gone from both sides. The history is not touched here; Recorded overwrites it.
        for (const fs::path& dir : {m_photos.Path(), m_ftp.Root()}) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
    }
};

TEST_F(DeletionSafetyTest, TheSecondQuestionBeforeAMassDeletion) {
    auto question = [](int count, int recorded) {
        return "Zdjęcia do usunięcia z serwera: " + std::to_string(count) + " z " +
               std::to_string(recorded) +
               " wysłanych.\nNie ma ich już w katalogu ze zdjęciami.\n"
               "Czy na pewno usunąć je z serwera?";
    };
    // The table below stores c_str() pointers into these strings, so they must be named objects
    // that outlive it; a temporary would leave the pointer dangling.
    const std::string q40 = question(40, 100), q3 = question(3, 3), q10of50 = question(10, 50),
                      q10of20 = question(10, 20), q2 = question(2, 2);
    struct Case {
        const char* what;
        int recorded, kept;
        const char* question;  // null: none asked
        int unrelated = 0;     // new photos with no record
    } cases[] = {
        {"an empty folder with 25 recorded photos", 25, 0,
         "Zdjęcia do usunięcia z serwera: 25 z 25 wysłanych.\n"
         "Nie ma ich już w katalogu ze zdjęciami.\nCzy na pewno usunąć je z serwera?"},
        {"an empty folder with 3 recorded photos", 3, 0,
         "Zdjęcia do usunięcia z serwera: 3 z 3 wysłanych.\n"
         "Nie ma ich już w katalogu ze zdjęciami.\nCzy na pewno usunąć je z serwera?"},
        {"12 of 20 vanished", 20, 8,
         "Zdjęcia do usunięcia z serwera: 12 z 20 wysłanych.\n"
         "Nie ma ich już w katalogu ze zdjęciami.\nCzy na pewno usunąć je z serwera?"},
        {"9 of 10 vanished", 10, 1, nullptr},
        {"10 of 20 vanished: half", 20, 10, q10of20.c_str()},
        {"40 of 100 vanished: a share not mounted", 100, 60, q40.c_str()},
        {"10 of 50 vanished: a fifth", 50, 40, q10of50.c_str()},
        {"10 of 51 vanished: less than a fifth", 51, 41, nullptr},
        {"3 of 3 vanished, one new unrelated photo", 3, 0, q3.c_str(), 1},
        {"2 of 2 vanished", 2, 0, q2.c_str()},
        {"1 of 1 vanished", 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Both answers are tried on rows without a question too: there the prepared answer must
        // make no difference.
        for (bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (yes ? ", Tak" : ", Nie"));
            EmptyFolders();
            RecordingStatus status;
            m_massDeletionAnswer = yes;
            Recorded(c.recorded, c.kept);
            for (int i = 0; i < c.unrelated; ++i) Photo("new" + std::to_string(i) + ".jpg", 4);
            std::vector<Record> before = Sorted(History());
            // Answering Nie to the second question is no error: the run still ends with 0 and goes
            // on with the uploads.
            EXPECT_EQ(RunWith(status), 0u);
            std::vector<std::string> asked = status.Events("mass deletion ");
            if (!c.question) {
                EXPECT_TRUE(asked.empty());
                // Below the limits the vanished photos go without a second question, even with Nie
                // prepared: 9 of 10 leaves one on the server both times.
                EXPECT_EQ(OnServer(), c.kept);
                continue;
            }
            // Comparing the whole list also proves that the question came exactly once.
            EXPECT_EQ(asked, std::vector<std::string>{std::string("mass deletion ") + c.question});
            // Asked after the confirmation, before connecting.
            std::vector<std::string> events = status.Events();
            // The iterators returned here point into the one `events` vector, so comparing two of
            // them with < compares their places in the run.
            auto at = [&](const std::string& prefix) {
                return std::find_if(events.begin(), events.end(),
                                    [&](const std::string& e) { return e.starts_with(prefix); });
            };
            EXPECT_LT(at("confirm "), at("mass deletion "));
            EXPECT_LT(at("mass deletion "), at("connecting"));
            if (yes) {
                EXPECT_EQ(OnServer(), c.kept);
                // Records of deleted photos are dropped and the new photo gains one: 3 of 3
                // vanished plus one unrelated photo ends with 0 + 1 records.
                EXPECT_EQ(static_cast<int>(History().size()), c.kept + c.unrelated);
            } else {
                EXPECT_EQ(OnServer(), c.recorded);
                std::vector<Record> after = Sorted(History());
                // The unrelated photo is sent and recorded even after Nie, so its record is taken
                // out before the comparison; the old ones must be just as they were.
                std::erase_if(after,
                              [](const Record& r) { return std::get<0>(r).starts_with("new"); });
                EXPECT_EQ(after, before);
            }
        }
    }
}

// The rule itself, at sizes too large for a whole run; the dry run shows what it says.
TEST(MassDeletionRule, TenOrMoreAndAFifthOrEveryRecordOfTwoOrMore) {
    struct Case {
        int count, recorded;
        bool asked;
    } cases[] = {
        {25000, 50000, true}, {40, 100, true}, {10, 50, true}, {10, 51, false},
        {9, 9, true},         {9, 10, false},  {3, 3, true},   {2, 2, true},
        {1, 1, false},        {0, 0, false},   {0, 5, false},  {10000, 50000, true},
        {9999, 50000, false},
    };
    // Either rule is enough. 9999 of 50000 misses both, being a hair under a fifth, while 9 of 9
    // passes as every record. One record alone never asks, nor does an empty history (0 of 0).
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.recorded));
        EXPECT_EQ(IsMassDeletion(c.count, c.recorded), c.asked);
    }
}

TEST_F(DeletionSafetyTest, TheDryRunSaysWhenTheQuestionWouldCome) {
    Recorded(24, 12);  // half the recorded photos vanished: asked now, not before
    ExportRequest request;
    CopySettings(request.settings, m_settings);
    const ExportPreview preview = PreviewExport(request);
    EXPECT_EQ(preview.deletions.size(), 12u);
    EXPECT_TRUE(preview.massDeletion);
    // The preview lists 12 deletions but carries none out: the 12 vanished photos are still on the
    // server beside the 12 kept ones.
    EXPECT_EQ(OnServer(), 24);
}

TEST_F(DeletionSafetyTest, AFolderNotSeenWholeDeletesNothingAndKeepsEveryRecord) {
    OVR_SKIP_WITHOUT(kPermissionBits);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"the folder listed but not searchable", [](const fs::path& d) { SetMode(d, 0444); }},
        {"a subfolder that links to a share not mounted",
         [](const fs::path& d) {
             fs::create_directory_symlink("/nonexistent/share", d / "share");
         }},
        {"a photo that links to nothing",
         [](const fs::path& d) { fs::create_symlink(d / "gone.jpg", d / "p1.jpg"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolders();
        RecordingStatus status;
        m_massDeletionAnswer = true;
        // Three of four vanished is under ten and not every record, so no second question would
        // hold these deletions back. What must stop them is the folder not being seen whole.
        Recorded(4, 1);
        std::vector<Record> before = Sorted(History());
        // The damage comes after Recorded has written its photo: a folder with mode 0444 takes no
        // new files from an ordinary user.
        c.make(m_photos.Path());
        uint32_t errors = 0;
        RunWithoutPermissionOverride([&] { errors = RunWith(status); });
        // Full access comes back before the next round, whose EmptyFolders has to list and remove
        // what is inside.
        SetMode(m_photos.Path(), 0700);
        EXPECT_EQ(errors, static_cast<uint32_t>(ErrPhotoFolderUnreadable));
        EXPECT_EQ(OnServer(), 4);
        // The count above shows that nothing was lost; this shows that no deletion was even tried.
        EXPECT_TRUE(m_ftp.Commands("DELE").empty());
        EXPECT_EQ(Sorted(History()), before);
        EXPECT_TRUE(status.Events("mass deletion").empty());
    }
}

// Holds a run's confirmation until the test lets it go on.
class HeldQuestion {
  public:
    // `answer`, asked only once the test has released the question.
    ExportRequest::Question Holding(ExportRequest::Question answer) {
        // The callback keeps `this`, so the HeldQuestion must outlive the run that uses it.
        // `answer` is copied into the callback.
        return [this, answer](const std::string& text) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_asked = true;
                m_changed.notify_all();
                // Waiting gives up the mutex, so WaitUntilAsked and Release can get in. The
                // predicate covers spurious wake-ups and a Release that came before the question.
                m_changed.wait(lock, [this] { return m_released; });
            }
            // Called after the inner block has dropped the lock, so a slow answer does not block
            // the other methods.
            return answer(text);
        };
    }
    void WaitUntilAsked() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The flag stays set, so this returns at once when the question came before the wait
        // began.
        m_changed.wait(lock, [this] { return m_asked; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Both flags are guarded by m_mutex and are never set back: one object holds one question, and
    // a later one would pass straight through.
    bool m_asked = false;
    bool m_released = false;
};

TEST_F(DeletionSafetyTest, OneExportAtATimePerDataFolder) {
    Photo("a.jpg", 10);
    Photo("b.jpg", 20);
    RecordingStatus first;
    HeldQuestion held;
    ExportRequest request = Request(first);
    // Holding takes the old callback by value before the assignment replaces it, so the new
    // callback wraps the original answer and not itself.
    request.confirm = held.Holding(request.confirm);
    ExportResult firstResult;
    // The thread writes firstResult and `first` by reference; the test may read them only after
    // the join. Until then the checks must be EXPECT and not ASSERT: leaving the test early would
    // destroy a joinable thread and end the program.
    std::thread running([&] { firstResult = RunExport(request, first); });
    held.WaitUntilAsked();

    // A second copy starts while the first waits for its answer: it does nothing at all but
    // end, and says why.
    RecordingStatus second;
    // RunWith leaves its outcome in m_result, apart from firstResult, so the two runs cannot be
    // mixed up.
    RunWith(second);
    EXPECT_FALSE(m_result.started);
    EXPECT_EQ(EndOfRunReport(m_result), kExportBusyText);
    EXPECT_EQ(EndOfRunReport(m_result), kExportBusyText);
    EXPECT_EQ(second.Events(), std::vector<std::string>{"finished"});
    // Zero for both runs: the first is still held at its question, which comes before connecting.
    EXPECT_EQ(m_ftp.LoginCount(), 0);
    // Nor can the settings be saved under it (after a short wait).
    ExportSettings settings;
    SetDefaults(settings);
    EXPECT_FALSE(SaveSettings(settings));

    // Must come before the join, or the run would wait for its answer and the join for the run,
    // forever.
    held.Release();
    running.join();
    EXPECT_TRUE(firstResult.started);
    EXPECT_EQ(m_ftp.Files(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(Sorted(History()),
              (std::vector<Record>{{"a.jpg", kRecent, 10}, {"b.jpg", kRecent, 20}}));
    // Once the first has ended, the next export runs.
    RecordingStatus next;
    RunWith(next);
    EXPECT_TRUE(m_result.started);
    EXPECT_TRUE(SaveSettings(settings));
}

// A lock file that is no plain file is named as the problem it is, never taken for another
// copy's export; nothing is sent, and what the link points at is left alone.
TEST_F(DeletionSafetyTest, ALockFileThatIsNoPlainFileIsNamed) {
    OVR_SKIP_WITHOUT(kLinks);
    Photo("a.jpg", 4);
    const std::string lock = (m_data.Path() / kLockFileName).string();
    // Lies outside the data folder, so a changed text at the end of a round would mean that the
    // lock was opened through the link.
    const std::string target = m_offersDir.Write("elsewhere.txt", "someone's file");
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* problem;
    } cases[] = {
        {"a link to a file", [&] { fs::create_symlink(target, lock); },
         "jest dowiązaniem symbolicznym, a nie zwykłym plikiem"},
        {"a dangling link", [&] { fs::create_symlink(m_data.Path() / "nothing", lock); },
         "jest dowiązaniem symbolicznym, a nie zwykłym plikiem"},
        {"a folder", [&] { fs::create_directory(lock); }, "jest katalogiem, a nie zwykłym plikiem"},
        {"a FIFO", [&] { MakeFifo(lock); }, "nie jest zwykłym plikiem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the round before left. remove_all deletes a symbolic link itself and not its
        // target, and finding nothing there is no error.
        fs::remove_all(lock);
        c.make();
        RecordingStatus status;
        RunWith(status);
        EXPECT_FALSE(m_result.started);
        // This is what tells the case from a busy lock: both leave `started` false, but here the
        // report must give the path and the reason.
        EXPECT_FALSE(m_result.lockProblem.empty());
        const std::string report = EndOfRunReport(m_result);
        EXPECT_NE(report, kExportBusyText);
        EXPECT_NE(report.find("Plik blokady eksportu " + lock + " " + c.problem), std::string::npos)
            << report;
        EXPECT_EQ(m_ftp.LoginCount(), 0);
        EXPECT_EQ(status.Events(), std::vector<std::string>{"finished"});
        std::string why;
        ExportSettings settings;
        SetDefaults(settings);
        EXPECT_FALSE(SaveSettings(settings, &why));
        // Saving needs the same lock, so it fails too and names the same path in its reason.
        EXPECT_NE(why.find(lock), std::string::npos) << why;
        EXPECT_EQ(m_offersDir.Read("elsewhere.txt"), "someone's file");
        // Opening a dangling link for creation would make the file it points at; its absence shows
        // that the link was not followed.
        EXPECT_FALSE(fs::exists(m_data.Path() / "nothing"));
    }
    // Once the user has removed it, the next export makes a new one and runs.
    fs::remove_all(lock);
    RecordingStatus status;
    RunWith(status);
    EXPECT_TRUE(m_result.started);
    EXPECT_EQ(m_ftp.Files(), std::vector<std::string>{"a.jpg"});
    // symlink_status does not follow links, so a link to a plain file would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
}

TEST_F(DeletionSafetyTest, APhotoNameTheServerCannotTakeIsSkippedAndNamed) {
    OVR_SKIP_WITHOUT(kAnyByteInNames);
    Photo("ok.jpg", 4);
    Photo("a\\b.jpg", 5);
    // The recorded time is nine off the photo's, so ok.jpg is due in the first run. That run
    // records kRecent, and the second finds nothing to send.
    WriteHistory({{"ok.jpg", kRecent - 9, 4}});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        RecordingStatus status;
        // The second run reports the refused name again: skipping it leaves no record that would
        // silence it.
        EXPECT_EQ(RunWith(status), static_cast<uint32_t>(ErrPhotoNameRefused));
        EXPECT_EQ(m_result.refusedName, "a\\b.jpg");
        // Never counted, never sent, never failed, never recorded.
        EXPECT_EQ(status.Events("confirm").front(),
                  run == 0 ? "confirm Do wysłania 1 plików ( 4 B)\nCzy kontynuować?"
                           : "confirm Do wysłania 0 plików (0 B)\nCzy kontynuować?");
        EXPECT_EQ(m_ftp.Files(), std::vector<std::string>{"ok.jpg"});
        EXPECT_EQ(History(), (std::vector<Record>{{"ok.jpg", kRecent, 4}}));
        EXPECT_NE(
            ClosingReport(m_result.errors, m_result.refusedName)
                .find("* Pominięto zdjęcia o nazwach niedozwolonych na serwerze, np. a\\b.jpg\n"),
            std::string::npos);
    }
}

}  // namespace
