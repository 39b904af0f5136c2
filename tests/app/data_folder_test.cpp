/*
 * Checks how the program's folder is cut out of a command line and how the data folder is chosen:
 * shared folder first, then the user's, then the program's own. The choice tests pass in small
 * lookup functions that give or refuse a folder, so each step can be forced. ChooseDataFolder
 * changes the working directory and the data folder of the whole process, so the fixture puts both
 * back after each test.
 */
#include "app/data_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

TEST(FindProgramFolder, CommandLines) {
    // A quoted path ends at the next quote and an unquoted one at the first space; the folder is
    // what stands before the last separator in that part. So unquoted "C:\Moje Oferty\prog.exe" is
    // read as "C:\Moje" and gives "C:", and a path without a separator comes back whole.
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
    // 1 + 510 + 5 characters make exactly 516, with the second separator at index 511, inside the
    // limit. In the line above it stands at index 601, so the cut falls at index 0 and leaves an
    // empty folder.
    std::string fits = "/" + std::string(510, 'a') + "/prog";
    EXPECT_EQ(FindProgramFolder(fits), "/" + std::string(510, 'a'));
}

TEST(OwnCommandLine, NamesThisExecutable) {
    std::string line = OwnCommandLine();
    ASSERT_FALSE(line.empty());
    std::string folder = FindProgramFolder(line);
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
}

class ChooseDataFolderTest : public ::testing::Test {
protected:
    void SetUp() override { m_savedCwd = std::filesystem::current_path(); }
    void TearDown() override {
        std::filesystem::current_path(m_savedCwd);
        SetDataFolder(".", false);
    }
    // Captures the folder by value, as the returned function is called after the parameter is
    // gone.
    static std::function<bool(std::string&)> Gives(std::string folder) {
        return [folder](std::string& out) {
            out = folder;
            return true;
        };
    }
    // Has the signature of a lookup, so it can stand in for one that finds no folder.
    static bool Refuses(std::string&) { return false; }

    TempDir m_dir;
    std::filesystem::path m_savedCwd;
};

TEST_F(ChooseDataFolderTest, PrefersTheSharedFolder) {
    std::string shared = m_dir.Path().string();
    // Both lookups succeed, so only their order decides.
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

    // With both lookups refusing, the first argument, the program's folder, is what remains.
    ChooseDataFolder(user, {Refuses, Refuses});
    EXPECT_EQ(DataFolder(), user);
    EXPECT_FALSE(DataFolderIsShared());
}

TEST_F(ChooseDataFolderTest, SkipsFoldersThatCannotHoldTheFiles) {
    std::string user = m_dir.Path().string();
    // One character longer than kDataFolderWidth. The lookup itself succeeds, so this shows that a
    // folder given can still be turned down and the next one tried.
    std::string tooLong = "/" + std::string(kDataFolderWidth, 'x');
    ChooseDataFolder("/prog", {Gives(tooLong), Gives(user)});
    EXPECT_EQ(DataFolder(), user);

    if (::geteuid() != 0) {  // root may write anywhere
        std::filesystem::create_directory(m_dir / "ro");
        // Readable and searchable but not writable, so the data files could not be created in it.
        std::filesystem::permissions(m_dir / "ro", std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_exec);
        ChooseDataFolder("/prog", {Gives(m_dir / "ro"), Gives(user)});
        EXPECT_EQ(DataFolder(), user);
    }
}

TEST_F(ChooseDataFolderTest, SystemLookupCreatesTheFoldersFromTheEnvironment) {
    // Two levels that do not exist yet, so the lookup has to create the parent as well.
    std::string shared = m_dir / "shared/deep";
    ::setenv("OVR_EKSPORT_SHARED_DIR", shared.c_str(), 1);
    ::setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
    FolderLookup lookup = SystemFolderLookup();
    std::string out;
    ASSERT_TRUE(lookup.sharedFolder(out));
    EXPECT_EQ(out, shared);
    EXPECT_TRUE(std::filesystem::is_directory(shared));
    ASSERT_TRUE(lookup.userDataFolder(out));
    // The user's folder is a subfolder of XDG_DATA_HOME, not that folder itself.
    EXPECT_EQ(out, m_dir / "ovr-eksport");
    EXPECT_TRUE(std::filesystem::is_directory(out));
    ::unsetenv("OVR_EKSPORT_SHARED_DIR");
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
