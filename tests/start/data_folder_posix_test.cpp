/*
 * Checks how the program's folder is cut out of a command line and how the data folder is then
 * chosen at start-up. The choice tries a shared folder, then the user's, then the program's own,
 * and passes over a candidate that is too long, cannot be written or is open to every user. It
 * changes state of the whole process, the current directory and the data folder setting, which the
 * fixture puts back after each test. Settings, history and lock files are then found through that
 * setting, and leftovers of interrupted writes are removed only while no one holds the folder's
 * lock.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/export_settings.h"
#include "settings/settings_file.h"
#include "start/data_folder.h"
#include "store/data_file.h"
#include "store/data_lock.h"
#include "tests/support/system_features.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FindProgramFolder, CommandLines) {
    // An unquoted program name ends at the first space, so "C:\Moje Oferty\prog.exe" is read as
    // "C:\Moje" and gives "C:". A quoted one ends at the next quote: "/opt/a" gives "/opt". With
    // no separator at all the name comes back whole.
    struct Case {
        const char* commandLine;
        const char* folder;
    } cases[] = {
        {"\"C:\\Program Files\\Oferty\\prog.exe\" /x", "C:\\Program Files\\Oferty"},
        {"\"C:\\Oferty\\prog.exe\"", "C:\\Oferty"},
        {"C:\\Oferty\\prog.exe /x", "C:\\Oferty"},
        {"C:\\Moje Oferty\\prog.exe", "C:"},
        {"C:/Oferty/prog.exe", "C:/Oferty"},
        {"prog.exe", "prog.exe"},
        {"/usr/local/bin/ovr-eksport", "/usr/local/bin"},
        {"\"/opt/Moje Oferty/ovr-eksport\"", "/opt/Moje Oferty"},
        {"\"/opt/a\"b/ovr\" -x", "/opt"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(FindProgramFolder(c.commandLine), c.folder);
    }
}

TEST(FindProgramFolder, LooksAtMost516BytesOfTheCommandLine) {
    std::string longLine = "/" + std::string(600, 'a') + "/prog";
    // The separator beyond the limit is never seen, the one at the front is.
    EXPECT_EQ(FindProgramFolder(longLine), "");
    // 1 + 510 + 5 bytes make exactly 516, so the second separator is still within the limit. In
    // the line above, the first 516 bytes hold just the leading slash, and nothing stands before
    // it.
    std::string fits = "/" + std::string(510, 'a') + "/prog";
    EXPECT_EQ(FindProgramFolder(fits), "/" + std::string(510, 'a'));
}

TEST(OwnCommandLine, NamesThisExecutable) {
    std::string line = OwnCommandLine();
    ASSERT_FALSE(line.empty());
    // The two functions are used as a pair: what OwnCommandLine returns must be quoted so that
    // FindProgramFolder can cut it, even if the path contains spaces.
    std::string folder = FindProgramFolder(line);
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
}

class ChooseDataFolderTest : public ::testing::Test {
  protected:
    void SetUp() override { m_savedCwd = std::filesystem::current_path(); }
    // The current directory is moved back first, while m_dir still exists; the temporary folder is
    // a member and is destroyed after TearDown. The data folder setting is reset so that later
    // tests do not inherit it.
    void TearDown() override {
        std::filesystem::current_path(m_savedCwd);
        SetDataFolder(".", false);
    }
    // Builds a lookup that succeeds with the given folder. The lambda holds its own copy of the
    // text, so it may be called after the argument is gone.
    static std::function<bool(std::string&)> Gives(std::string folder) {
        return [folder](std::string& out) {
            out = folder;
            return true;
        };
    }
    // A lookup that finds nothing: it returns false and leaves its output alone.
    static bool Refuses(std::string&) { return false; }

    TempDir m_dir;
    std::filesystem::path m_savedCwd;
};

TEST_F(ChooseDataFolderTest, PrefersTheSharedFolder) {
    std::string shared = m_dir.Path().string();
    // The second lookup would succeed as well, so this shows that order decides. The current
    // directory must follow the choice.
    ChooseDataFolder("/nonexistent-program-folder", {Gives(shared), Gives("/tmp")});
    EXPECT_EQ(DataFolder(), shared);
    EXPECT_TRUE(DataFolderIsShared());
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(shared));
}

TEST_F(ChooseDataFolderTest, FallsBackToTheUserFolderThenTheProgramFolder) {
    std::string user = m_dir.Path().string();
    ChooseDataFolder("/prog", {Refuses, Gives(user)});
    EXPECT_EQ(DataFolder(), user);
    EXPECT_FALSE(DataFolderIsShared());

    // With both lookups refusing, the first argument is used, and it does not count as shared.
    ChooseDataFolder(user, {Refuses, Refuses});
    EXPECT_EQ(DataFolder(), user);
    EXPECT_FALSE(DataFolderIsShared());
}

TEST_F(ChooseDataFolderTest, SkipsFoldersThatCannotHoldTheFiles) {
    std::string user = m_dir.Path().string();
    // One byte longer than kDataFolderWidth. The lookup itself reports success, so
    // ChooseDataFolder has to turn the path down and go on to the next one.
    std::string tooLong = "/" + std::string(kDataFolderWidth, 'x');
    ChooseDataFolder("/prog", {Gives(tooLong), Gives(user)});
    EXPECT_EQ(DataFolder(), user);

    if (::geteuid() != 0) {  // root may write anywhere
        std::filesystem::create_directory(m_dir / "ro");
        // Readable and searchable but not writable: existing is not enough for a data folder.
        std::filesystem::permissions(
            m_dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        ChooseDataFolder("/prog", {Gives(m_dir / "ro"), Gives(user)});
        EXPECT_EQ(DataFolder(), user);
    }
}

TEST_F(ChooseDataFolderTest, SystemLookupCreatesTheFoldersFromTheEnvironment) {
    std::string shared = m_dir / "shared/deep";
    ::setenv("OVR_EKSPORT_SHARED_DIR", shared.c_str(), 1);
    ::setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
    FolderLookup lookup = SystemFolderLookup();
    std::string out;
    // Neither "shared" nor "deep" exists yet, so missing parents are created too. The shared path
    // is used as given, while the user's folder gets "ovr-eksport" added below XDG_DATA_HOME.
    ASSERT_TRUE(lookup.sharedFolder(out));
    EXPECT_EQ(out, shared);
    EXPECT_TRUE(std::filesystem::is_directory(shared));
    ASSERT_TRUE(lookup.userDataFolder(out));
    EXPECT_EQ(out, m_dir / "ovr-eksport");
    EXPECT_TRUE(std::filesystem::is_directory(out));
    ::unsetenv("OVR_EKSPORT_SHARED_DIR");
    ::unsetenv("XDG_DATA_HOME");
}

// The environment as a test sets it, put back as it was afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may not stay
        // valid after it. An empty m_old means the variable was not set, which differs from being
        // set to an empty text.
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

  private:
    // Just the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Returns the permission bits with setuid, setgid and sticky, without the file type. A failed stat
// is reported by EXPECT, since ASSERT cannot be used in a function that returns a value, and the
// zeroed struct then yields 0.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST_F(ChooseDataFolderTest, FoldersGetTheirOwnModesWhateverTheUmask) {
    ScopedEnv shared("OVR_EKSPORT_SHARED_DIR", m_dir / "var/shared");
    ScopedEnv xdg("XDG_DATA_HOME", m_dir / "home/.local/share");
    // With a umask of 0 nothing is masked away, so a folder created with too wide a mode would
    // show. The old umask returns before the first ASSERT, because a failing ASSERT leaves the
    // test at once and would pass the 0 on to later tests.
    mode_t old = ::umask(0);
    FolderLookup lookup = SystemFolderLookup();
    std::string sharedOut, userOut;
    bool sharedMade = lookup.sharedFolder(sharedOut);
    bool userMade = lookup.userDataFolder(userOut);
    ::umask(old);
    ASSERT_TRUE(sharedMade);
    ASSERT_TRUE(userMade);
    // Shared through a group, never with every user of the machine.
    EXPECT_EQ(ModeOf(sharedOut), static_cast<mode_t>(S_ISGID | 0770));
    EXPECT_EQ(ModeOf(userOut), 0700u);
    // Parents made on the way have no exact mode to meet; they just must not be writable by
    // others.
    for (auto parent : {m_dir / "var", m_dir / "home", m_dir / "home/.local"})
        EXPECT_EQ(ModeOf(parent) & S_IWOTH, 0u) << parent;
}

TEST_F(ChooseDataFolderTest, AFolderOtherUsersCanWriteIsNotUsed) {
    OVR_SKIP_WITHOUT(kPermissionBits);
    std::filesystem::create_directory(m_dir / "open");
    // Set separately because the mode create_directory gives is reduced by the umask.
    SetMode(m_dir / "open", 0777);
    std::string user = m_dir / "user";
    std::filesystem::create_directory(user);
    ChooseDataFolder("/prog", {Gives(m_dir / "open"), Gives(user)});
    EXPECT_EQ(DataFolder(), user);
    EXPECT_FALSE(DataFolderIsShared());
}

TEST_F(ChooseDataFolderTest, ARelativeFolderFromTheEnvironmentBecomesAbsolute) {
    std::filesystem::current_path(m_dir.Path());
    ScopedEnv shared("OVR_EKSPORT_SHARED_DIR", "dane/ovr");
    ChooseDataFolder("/prog", SystemFolderLookup());
    // The path must be made absolute before the current directory changes; kept relative, it would
    // afterwards point to "dane/ovr" inside "dane/ovr".
    EXPECT_EQ(DataFolder(), m_dir / "dane/ovr");
    // The start-up moved into the folder; the settings still save and load from there.
    ExportSettings settings;
    SetDefaults(settings);
    ASSERT_TRUE(SaveSettings(settings));
    ExportSettings back;
    EXPECT_TRUE(LoadSettings(back));
    EXPECT_TRUE(std::filesystem::exists(m_dir.Path() / "dane/ovr" / kSettingsFileName));
}

TEST_F(ChooseDataFolderTest, TemporaryFilesOfAKilledWriteAreRemovedAtStartUp) {
    std::string folder = m_dir.Path().string();
    // What a write killed before its rename leaves: mkstemp's file beside the real one.
    std::vector<std::string> debris;
    for (const char* name : {kSettingsFileName, kHistoryFileName}) {
        std::string tmpl = folder + "/" + name + ".~ovr-tmp.XXXXXX";
        // mkstemp replaces the six X in place, so tmpl holds the real file name when it is added
        // to debris.
        int fd = ::mkstemp(tmpl.data());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "half", 4), 4);
        ::close(fd);
        debris.push_back(tmpl);
    }
    m_dir.Write(kHistoryFileName, "kept");
    // The user's own copies, whatever they look like, are theirs.
    const char* users[] = {"ovre.baz.old",
                           "ovre.cfg.backup",
                           "ovre.baz.bak001",
                           "ovre.cfg.kopia1",
                           "ovre.cfg.Ab12Cd",
                           "ovre.baz.~ovr-tmp.abc",
                           "ovre.cfg~ovr-tmp.abcdef",
                           "ovre.lock.~ovr-tmp.abcdef"};
    // These are near misses: a suffix of three characters instead of six, no dot before the
    // marker, no marker at all, or a temporary name beside ovre.lock. The clean-up has to match
    // the full pattern beside the settings or history file.
    for (const char* name : users) m_dir.Write(name, "not ours");
    ChooseDataFolder("/prog", {Gives(folder), Refuses});
    for (const std::string& path : debris) EXPECT_FALSE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(m_dir.Read(kHistoryFileName), "kept");
    for (const char* name : users) EXPECT_EQ(m_dir.Read(name), "not ours") << name;
}

TEST_F(ChooseDataFolderTest, DebrisIsLeftAloneWhileAnotherCopyExports) {
    std::string folder = m_dir.Path().string();
    // Acquire takes no folder, so the data folder must be set before the lock is taken.
    SetDataFolder(folder, false);
    m_dir.Write(std::string(kHistoryFileName) + ".~ovr-tmp.Ab12Cd", "in flight");
    auto lock = DataFolderLock::Acquire();
    ASSERT_TRUE(lock);
    // The lock is held until the test ends. The file's name fits the pattern of a leftover in
    // full, so the held lock is what spares it.
    ChooseDataFolder("/prog", {Gives(folder), Refuses});
    EXPECT_EQ(m_dir.Read(std::string(kHistoryFileName) + ".~ovr-tmp.Ab12Cd"), "in flight");
}

}  // namespace
