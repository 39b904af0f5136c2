// The journal file: entries appended whole, the last complete one read back, the file kept
// bounded by dropping the oldest.
#include "store/journal_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/data_file.h"
#include "tests/support/data_folder_fixture.h"
#include "tests/support/system_features.h"

namespace {

class JournalFileTest : public DataFolderTest {
  protected:
    std::string Entry(int n, std::size_t pad = 0) const {
        return "== entry " + std::to_string(n) + "\n   " + std::string(pad, 'x') + "\n\n";
    }
    std::string Journal() const { return m_data.Read(kJournalFileName); }
};

TEST_F(JournalFileTest, TheLastCompleteEntryIsRead) {
    EXPECT_FALSE(LastJournalEntry());
    ASSERT_TRUE(AppendJournalEntry(Entry(1)));
    ASSERT_TRUE(AppendJournalEntry(Entry(2)));
    EXPECT_EQ(LastJournalEntry(), Entry(2));
    // A crash cut the third short: the second is the last one that counts.
    std::ofstream(m_data.Path() / kJournalFileName, std::ios::app) << "== entry 3\n   half";
    EXPECT_EQ(LastJournalEntry(), Entry(2));
}

TEST_F(JournalFileTest, PastTheLimitTheOldestEntriesGo) {
    const std::size_t pad = 100 * 1024;
    for (int n = 1; n <= 12; ++n) ASSERT_TRUE(AppendJournalEntry(Entry(n, pad)));
    const std::string text = Journal();
    EXPECT_LE(text.size(), kJournalLimit + Entry(0, pad).size());
    EXPECT_EQ(text.find("== entry 1\n"), std::string::npos);
    EXPECT_TRUE(text.starts_with("== entry "));  // whole entries only
    EXPECT_TRUE(text.ends_with(Entry(12, pad)));
}

// A journal grown far past its bound (an old version, a copied file) is trimmed from its end:
// the newest entries stay, and the file is bounded again after one entry.
TEST_F(JournalFileTest, AJournalOfAnySizeIsTrimmedFromItsEnd) {
    std::string big;
    for (int n = 1; big.size() < 5 * kJournalLimit; ++n) big += Entry(n, 2000);
    const std::string newest = big.substr(big.rfind("== entry "));
    m_data.Write(kJournalFileName, big);
    ASSERT_TRUE(AppendJournalEntry(Entry(0)));
    const std::string text = Journal();
    EXPECT_LE(text.size(), kJournalLimit);
    EXPECT_TRUE(text.starts_with("== entry "));
    EXPECT_TRUE(text.ends_with(newest + Entry(0)));
    EXPECT_EQ(LastJournalEntry(), Entry(0));
}

// A FIFO (or a folder) in the journal's place: nothing waits on it, nothing is written, and
// what stands there is named.
TEST_F(JournalFileTest, AJournalThatIsNoRegularFileIsNeverWaitedOn) {
    const std::string path = (m_data.Path() / kJournalFileName).string();
    OVR_SKIP_WITHOUT(kFifos);
    MakeFifo(path);
    EXPECT_FALSE(AppendJournalEntry(Entry(1)));
    EXPECT_FALSE(LastJournalEntry());
    const std::optional<std::string> problem = JournalProblem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(path + " nie jest zwykłym plikiem"), std::string::npos) << *problem;

    std::filesystem::remove(path);
    EXPECT_FALSE(JournalProblem());  // not there yet: no problem
    std::filesystem::create_directory(path);
    EXPECT_FALSE(AppendJournalEntry(Entry(1)));
    EXPECT_TRUE(JournalProblem());
}

}  // namespace
