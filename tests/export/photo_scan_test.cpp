/*
 * Runs IsPhotoName and ScanPhotoFolder against real files in a temporary folder. A test writes
 * files with a chosen size and time, adds history records if it needs them, and then scans. It
 * compares the listed names and their needsUpload marks, and often the due totals and the listed
 * flag too. Records have to be added before the scan, because the index handed to it is built from
 * them just beforehand. The cancel flag is global, so the fixture resets it around each of its
 * tests.
 */
#include "export/photo_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "export/export_state.h"
#include "tests/support/file_access.h"
#include "tests/support/system_features.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kTime = 1700000000;  // a fixed modification time for test photos

class PhotoScanTest : public ::testing::Test {
  protected:
    // A flag left raised by one test would make the next scan stop at once and list nothing, hence
    // the reset both before and after.
    void SetUp() override { CancelRequested = 0; }
    void TearDown() override { SetUp(); }

    // A file of `size` bytes dated `time`.
    std::string Photo(const std::string& rel, std::size_t size = 3, int64_t time = kTime) {
        std::string path = m_dir.Write(rel, std::string(size, 'x'));
        // Set after the write, since writing the file gives it the current time.
        SetModificationTime(path, time);
        return path;
    }

    void History(const std::string& name, int64_t modTime, uint32_t size) {
        HistoryEntry e{};
        // The entry starts zeroed and at most sizeof - 1 characters are copied, so the name stays
        // terminated; a longer one would be cut.
        std::strncpy(e.name, name.c_str(), sizeof e.name - 1);
        e.modTime = modTime;
        e.size = size;
        m_history.push_back(e);
    }

    // Scans the temporary folder; returns name -> needsUpload, fills m_list and keeps what
    // else the scan found in m_scan.
    std::multimap<std::string, uint32_t> Scan(bool recurse = true, int64_t cutoffTime = 0) {
        // A second Scan in one test would otherwise add to the items of the first.
        m_list.Clear();
        HistoryIndex index(m_history);
        m_scan = ScanPhotoFolder(m_dir.Path().string(), m_list, index, recurse, cutoffTime);
        // A multimap, so that a name listed twice shows up as two entries and fails the comparison
        // instead of merging into one.
        std::multimap<std::string, uint32_t> found;
        for (UploadItem* i = m_list.Head(); i; i = i->next) found.emplace(i->name, i->needsUpload);
        return found;
    }

    TempDir m_dir;
    std::vector<HistoryEntry> m_history;
    UploadList m_list;
    // Filled by Scan only; tests that call ScanPhotoFolder themselves keep the result in a local.
    PhotoScan m_scan;
};

// The extension matches in any case and may be the whole name, but a second ".jpg", a trailing
// space or a missing dot rules the name out. Letters outside ASCII do no harm.
TEST(IsPhotoName, Rule) {
    struct Case {
        const char* name;
        bool photo;
    } cases[] = {
        {"IMG_1.JPG", true}, {"a.Jpg", true},      {".jpg", true},        {"a.jpg", true},
        {"a.jpeg", false},   {"a.jpg.txt", false}, {"a.jpg.jpg", false},  {"ajpg", false},
        {"a.JPG ", false},   {"", false},          {"zdjęcie.jpg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPhotoName(c.name), c.photo);
    }
}

TEST_F(PhotoScanTest, ListsPhotosOnlyAndDescendsIntoFoldersOfAnyName) {
    Photo("IMG_1.JPG");
    Photo("a.jpeg");
    Photo("a.jpg.txt");
    Photo("a.jpg.jpg");
    Photo(".jpg");
    Photo("x.jpg/inner.jpg");  // a folder named like a photo
    auto found = Scan(true);
    EXPECT_TRUE(m_scan.listed);
    EXPECT_EQ(found, (std::multimap<std::string, uint32_t>{
                         {"IMG_1.JPG", 1}, {".jpg", 1}, {"inner.jpg", 1}}));
    // Three photos of the default 3 bytes make 9; the files that are no photos add to neither
    // total.
    EXPECT_EQ(m_scan.dueCount, 3);
    EXPECT_EQ(m_scan.dueBytes, 9u);
}

TEST_F(PhotoScanTest, ItemsCarryPathTimeAndSizeInReverseOrderOfListing) {
    std::string path = Photo("sub/p.jpg", 1234, kTime + 5);
    Scan();
    ASSERT_NE(m_list.Head(), nullptr);
    const UploadItem& item = *m_list.Head();
    EXPECT_STREQ(item.name, "p.jpg");
    EXPECT_EQ(item.path, fs::path(path).lexically_normal().string());
    EXPECT_EQ(item.modTime, kTime + 5);
    EXPECT_EQ(item.size, 1234u);
    EXPECT_EQ(item.next, nullptr);
}

// Each photo differs from its record in one respect at most, so a wrong mark points to the
// comparison that failed. The record of resend.jpg has time 0, which differs from the file's time
// and so makes the photo due again.
TEST_F(PhotoScanTest, ComparesWithTheHistoryByExactNameTimeAndSize) {
    Photo("same.jpg", 3);
    Photo("size.jpg", 4);
    Photo("time.jpg", 3, kTime + 1);
    Photo("Case.jpg", 3);
    Photo("new.jpg", 3);
    Photo("resend.jpg", 3);
    History("same.jpg", kTime, 3);
    History("size.jpg", kTime, 3);
    History("time.jpg", kTime, 3);
    History("case.jpg", kTime, 3);
    History("resend.jpg", 0, 3);
    History("same.jpg", 1, 1);  // a later entry of the same name is not looked at
    auto found = Scan();
    EXPECT_EQ(found, (std::multimap<std::string, uint32_t>{{"same.jpg", 0},
                                                           {"size.jpg", 1},
                                                           {"time.jpg", 1},
                                                           {"Case.jpg", 1},
                                                           {"new.jpg", 1},
                                                           {"resend.jpg", 1}}));
    EXPECT_EQ(m_scan.dueCount, 5);
    // size.jpg gives 4 bytes and the other four due photos 3 each: 4 + 4 * 3 = 16. The unchanged
    // same.jpg is listed but not counted.
    EXPECT_EQ(m_scan.dueBytes, 16u);
}

TEST_F(PhotoScanTest, TimesBeyond2038AreComparedWhole) {
    // Above 2147483647, the largest signed 32-bit value. If times were capped there, the photo and
    // its record, one second apart, would look equal and the photo would not go.
    const int64_t t2040 = 2208988800;  // 2040-01-01
    Photo("late.jpg", 3, t2040);
    History("late.jpg", t2040 + 1, 3);
    EXPECT_EQ(Scan(), (std::multimap<std::string, uint32_t>{{"late.jpg", 1}}));
    EXPECT_EQ(m_list.Head()->modTime, t2040);
}

// The comparison is strict: with the cutoff at 1700000000, a photo of that very second is left out
// and one of 1700000001 stays.
TEST_F(PhotoScanTest, CutoffLeavesOutPhotosNotNewerThanIt) {
    Photo("equal.jpg", 3, kTime);
    Photo("later.jpg", 3, kTime + 1);
    Photo("older.jpg", 3, kTime - 100);
    EXPECT_EQ(Scan(true, kTime), (std::multimap<std::string, uint32_t>{{"later.jpg", 1}}));
}

// One remote name, one photo: the newest is listed and compared with the record of its name;
// the other is neither listed nor counted, and named.
TEST_F(PhotoScanTest, SameNameInTwoFoldersGivesTheNewestAloneMatchedWithItsRecord) {
    struct Case {
        const char* what;
        int64_t timeA, timeB;
        const char* chosen;
        uint32_t needsUpload;
    } cases[] = {
        {"b is newer and differs from the record", kTime, kTime + 9, "b", 1},
        {"a is newer and is the recorded photo", kTime + 9, kTime, "a", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_dir.Path());
        fs::create_directories(m_dir.Path());
        m_history.clear();
        m_list.Clear();
        const std::string a = Photo("a/p.jpg", 3, c.timeA);
        const std::string b = Photo("B/P.JPG", 5, c.timeB);
        // The record takes the exact spelling of the chosen photo, because history names are
        // matched with case. In the first case it holds time kTime and size 3 against the photo's
        // kTime + 9 and 5, so the photo is due; in the second both agree and nothing is due.
        History(c.chosen == std::string("a") ? "p.jpg" : "P.JPG", c.timeA, 3);
        HistoryIndex index(m_history);
        const PhotoScan scan = ScanPhotoFolder(m_dir.Path().string(), m_list, index, true);
        ASSERT_TRUE(scan.listed);
        ASSERT_NE(m_list.Head(), nullptr);
        EXPECT_EQ(m_list.Head()->next, nullptr);
        EXPECT_EQ(fs::path(m_list.Head()->path).parent_path().filename().string(),
                  c.chosen == std::string("a") ? "a" : "B");
        EXPECT_EQ(m_list.Head()->needsUpload, c.needsUpload);
        EXPECT_EQ(scan.dueCount, static_cast<int>(c.needsUpload));
        // The full path of the photo left out, not of the one listed.
        EXPECT_EQ(scan.repeatedName, c.chosen == std::string("a") ? b : a);
    }
}

TEST_F(PhotoScanTest, WithoutRecursionSubfoldersAreNotListed) {
    Photo("top.jpg");
    Photo("sub/deep.jpg");
    EXPECT_EQ(Scan(false), (std::multimap<std::string, uint32_t>{{"top.jpg", 1}}));
}

TEST_F(PhotoScanTest, AMissingFolderIsReportedAndAddsNothing) {
    UploadList list;
    HistoryIndex index(m_history);
    const PhotoScan scan = ScanPhotoFolder((m_dir.Path() / "missing").string(), list, index, true);
    // The list is as empty as for a folder without photos; this flag is what tells the two apart.
    EXPECT_FALSE(scan.listed);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(scan.dueCount, 0);
    EXPECT_EQ(scan.dueBytes, 0u);
}

TEST_F(PhotoScanTest, AnUnreadableSubfolderIsReportedAndTheRestStillListed) {
    OVR_SKIP_WITHOUT(kPermissionBits);
    Photo("ok.jpg");
    Photo("locked/hidden.jpg");
    SetMode(m_dir.Path() / "locked", 0);
    std::multimap<std::string, uint32_t> found;
    // A process allowed to ignore permission bits, such as root, would read the locked folder and
    // the test would prove nothing.
    RunWithoutPermissionOverride([&] { found = Scan(true); });
    EXPECT_FALSE(m_scan.listed);
    EXPECT_EQ(found, (std::multimap<std::string, uint32_t>{{"ok.jpg", 1}}));
}

TEST_F(PhotoScanTest, ALinkBackToAnAncestorIsNotFollowedForever) {
    OVR_SKIP_WITHOUT(kLinks);
    Photo("a/p.jpg");
    // Both links lead back to the scanned folder, one by a relative target and one by an absolute
    // one. Skipping them does not count as a failed listing.
    fs::create_directory_symlink("..", m_dir.Path() / "a" / "up");
    fs::create_directory_symlink(m_dir.Path(), m_dir.Path() / "a" / "root");
    auto found = Scan(true);
    EXPECT_TRUE(m_scan.listed);
    EXPECT_EQ(found, (std::multimap<std::string, uint32_t>{{"p.jpg", 1}}));
}

TEST_F(PhotoScanTest, ACancelStopsTheScanBeforeTheNextEntry) {
    Photo("a.jpg");
    Photo("sub/b.jpg");
    CancelRequested = 1;
    EXPECT_TRUE(Scan(true).empty());
    // The flag stays true after a cancel, so an empty list with it set does not prove that the
    // folder is empty.
    EXPECT_TRUE(m_scan.listed);
    EXPECT_EQ(m_scan.dueCount, 0);
}

TEST_F(PhotoScanTest, LongestNamesFitAndLinkedPhotosCount) {
    OVR_SKIP_WITHOUT(kLinks);
    // 251 + 4 = 255 bytes, the usual longest file name.
    std::string longName = std::string(251, 'n') + ".jpg";
    Photo(longName, 2);
    Photo("real/target.jpg", 7);
    fs::create_symlink(m_dir.Path() / "real" / "target.jpg", m_dir.Path() / "link.jpg");
    auto found = Scan(true);
    EXPECT_EQ(found, (std::multimap<std::string, uint32_t>{
                         {longName, 1}, {"target.jpg", 1}, {"link.jpg", 1}}));
    // 2 + 7 + 7: the link is listed under its own name but with the size of its target.
    EXPECT_EQ(m_scan.dueBytes, 16u);
}

TEST_F(PhotoScanTest, AnEntryThatCannotBeExaminedMakesTheListingIncomplete) {
    OVR_SKIP_WITHOUT(kPermissionBits);
    // Each state hides a photo the scan cannot see; the listing must then say it is
    // incomplete, so that no recorded photo is taken for deleted.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        // Without descending, a broken link matters only if its own name is a photo's:
        // dangling.jpg and loop.jpg make the listing incomplete, while share would not have been
        // listed anyway.
        bool recurse;
        bool complete;
    } cases[] = {
        {"a subfolder listed but not searchable",
         [](const fs::path& d) {
             fs::create_directories(d / "share");
             std::ofstream(d / "share" / "x.jpg") << "x";
             // Read without search permission: the names inside can be listed, but no entry can be
             // examined.
             SetMode(d / "share", 0444);
         },
         true, false},
        {"the folder itself listed but not searchable", [](const fs::path& d) { SetMode(d, 0444); },
         true, false},
        {"a link to a share that is not mounted",
         [](const fs::path& d) { fs::create_directory_symlink("/nonexistent/share", d / "share"); },
         true, false},
        {"a link to a photo that is gone",
         [](const fs::path& d) { fs::create_symlink(d / "nowhere.jpg", d / "dangling.jpg"); },
         false, false},
        {"a link loop",
         [](const fs::path& d) { fs::create_symlink(d / "loop.jpg", d / "loop.jpg"); }, false,
         false},
        {"a dangling link that names no photo, without descending",
         [](const fs::path& d) { fs::create_symlink("/nonexistent/share", d / "share"); }, false,
         true},
        {"a plain subfolder", [](const fs::path& d) { fs::create_directories(d / "sub"); }, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // A folder below the temporary one, so that a case can change its mode and leave the
        // temporary folder itself alone.
        fs::path root = dir.Path() / "photos";
        fs::create_directories(root);
        std::ofstream(root / "ok.jpg") << "ok";
        c.make(root);
        // Starts as the wrong answer, so the case fails if the scan's result never reaches it.
        bool ok = !c.complete;
        UploadList list;
        HistoryIndex index(m_history);
        RunWithoutPermissionOverride(
            [&] { ok = ScanPhotoFolder(root.string(), list, index, c.recurse).listed; });
        // The root comes first: until it can be searched again, the check for share below would
        // itself fail. A dangling share counts as not existing, so its mode is left alone.
        SetMode(root, 0700);
        if (fs::exists(root / "share")) SetMode(root / "share", 0700);
        EXPECT_EQ(ok, c.complete);
    }
}

TEST_F(PhotoScanTest, NamesTheServerCannotTakeAreSkippedAndTheFirstIsNamed) {
    OVR_SKIP_WITHOUT(kAnyByteInNames);
    Photo("ok.jpg");
    // The sizes 3, 5 and 7 differ, so a refused photo that slipped into the byte total would show.
    Photo("sub/a\\b.jpg", 5);
    Photo("tab\there.jpg", 7);
    auto found = Scan(true);
    EXPECT_TRUE(m_scan.listed);
    EXPECT_EQ(found, (std::multimap<std::string, uint32_t>{{"ok.jpg", 1}}));
    const std::string& refused = m_scan.refusedName;
    // Which one is met first depends on the order the folders are read in, so either will do. It
    // is the bare name, without the subfolder.
    EXPECT_TRUE(refused == "a\\b.jpg" || refused == "tab\there.jpg") << refused;
    // Never counted: the confirmation speaks of the photo that goes.
    EXPECT_EQ(m_scan.dueCount, 1);
    EXPECT_EQ(m_scan.dueBytes, 3u);
}

}  // namespace
