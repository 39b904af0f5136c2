// The data folder's lock in a folder that the users of one group share: any of them can take
// it, whoever made the file and whatever their umask.
#include "store/data_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "store/data_file.h"
#include "store/data_folder_path.h"
#include "tests/support/file_access.h"
#include "tests/support/system_features.h"
#include "tests/support/temp_dir.h"

namespace {

class DataLockTest : public ::testing::Test {
  protected:
    void TearDown() override { SetDataFolder(".", false); }
    unsigned LockMode() const { return ModeOf(m_dir.Path() / kLockFileName); }
    TempDir m_dir;
};

TEST_F(DataLockTest, TheLockFileGetsItsModeWhateverTheUmask) {
    OVR_SKIP_WITHOUT(kPermissionBits);
    struct Case {
        bool shared;
        mode_t umask;
        unsigned mode;
    } cases[] = {
        {true, 022, 0660}, {true, 077, 0660}, {true, 0, 0660}, {false, 022, 0600}, {false, 0, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shared) + " umask " + std::to_string(c.umask));
        std::filesystem::remove(m_dir.Path() / kLockFileName);
        SetDataFolder(m_dir.Path().string(), c.shared);
        const mode_t old = ::umask(c.umask);
        auto lock = DataFolderLock::Acquire();
        ::umask(old);
        ASSERT_TRUE(lock);
        EXPECT_EQ(LockMode(), c.mode);
    }
}

// Another user of the group made the file and they may only read it (an earlier version made
// it 0640 under umask 022): the lock still works, and still keeps a second holder out.
TEST_F(DataLockTest, ALockFileThatMayOnlyBeReadStillLocks) {
    OVR_SKIP_WITHOUT(kPermissionBits);
    SetDataFolder(m_dir.Path().string(), true);
    m_dir.Write(kLockFileName, "");
    SetMode(m_dir.Path() / kLockFileName, 0440);
    RunWithoutPermissionOverride([&] {
        std::string problem = "?";
        auto first = DataFolderLock::Acquire(0, &problem);
        EXPECT_TRUE(first);
        EXPECT_EQ(problem, "");
        problem = "?";
        EXPECT_FALSE(DataFolderLock::Acquire(0, &problem));
        EXPECT_EQ(problem, "") << "another holder is no problem of the file";
    });
    EXPECT_EQ(LockMode(), 0440u);  // not ours to change
}

}  // namespace
