// The rule for every file sent: a regular file, read whole, exactly the bytes it held when it
// was opened.
#include "export/local_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/system_features.h"
#include "tests/support/temp_dir.h"

namespace {

std::string ReadAll(LocalFile& file, bool* failed) {
    std::string out;
    char buffer[7];
    for (;;) {
        const int64_t n = file.Read(buffer, sizeof buffer);
        if (n < 0) {
            *failed = true;
            return out;
        }
        if (n == 0) return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

TEST(LocalFileTest, ARegularFileIsReadWhole) {
    TempDir dir;
    LocalFile file;
    ASSERT_TRUE(file.Open(dir.Write("a.jpg", "zdjęcie")));
    EXPECT_EQ(file.Size(), 8u);
    bool failed = false;
    EXPECT_EQ(ReadAll(file, &failed), "zdjęcie");
    EXPECT_FALSE(failed);
    EXPECT_EQ(file.Done(), 8u);
}

TEST(LocalFileTest, AFileRewrittenWhileReadBreaksTheRule) {
    struct Case {
        const char* what;
        std::string after;  // the file's content once it is open
    } cases[] = {{"it grew", "0123456789-more"}, {"it shrank", "0123"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Write("a.jpg", "0123456789");
        LocalFile file;
        ASSERT_TRUE(file.Open(path));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.after;
        bool failed = false;
        ReadAll(file, &failed);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(file.Failed());
        char byte;
        EXPECT_EQ(file.Read(&byte, 1), -1);  // and stays broken
    }
}

TEST(LocalFileTest, OnlyRegularFilesOpen) {
    TempDir dir;
    const std::string fifo = (dir.Path() / "fifo.jpg").string();
    OVR_SKIP_WITHOUT(kFifos);
    MakeFifo(fifo);
    std::filesystem::create_directory(dir.Path() / "folder.jpg");
    LocalFile file;
    // A FIFO without a writer would block an open for reading for ever.
    EXPECT_FALSE(file.Open(fifo));
    EXPECT_FALSE(file.Open((dir.Path() / "folder.jpg").string()));
    EXPECT_FALSE(file.Open((dir.Path() / "missing.jpg").string()));
    EXPECT_FALSE(file.IsOpen());
}

}  // namespace
