/*
 * Checks the encoding of the upload history and the file that holds it. The encoding tests work in
 * memory: an UploadList filled by Item goes through EncodeHistory from its head, and DecodeHistory
 * turns bytes back into entries, compared with hand-written bytes in both directions. Damaged and
 * oversized inputs then show which records survive. The last tests save, load and delete the file
 * in the fixture's data folder, where a save has to come before anything can be loaded or deleted.
 */
#include "export/history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "export/upload_item.h"
#include "store/data_file.h"
#include "tests/support/data_folder_fixture.h"

namespace {

using namespace std::string_literals;

// The item is allocated on the heap and handed to a list by pointer; no test frees it afterwards.
// A name too long for the field is cut so that the field's last byte is not written here.
UploadItem* Item(const std::string& name, int64_t modTime, uint32_t size) {
    auto* item = new UploadItem;
    std::strncpy(item->name, name.c_str(), sizeof item->name - 1);
    item->modTime = modTime;
    item->size = size;
    return item;
}

// Two records: "a.jpg", 0x0102030405060708, 9 and "Zdjęcie.JPG", -1, 0xFFFFFFFF.
const std::string kTwoRecords =
    "\x02\x00\x00\x00"s
    "\x05\x00"
    "a.jpg"
    "\x08\x07\x06\x05\x04\x03\x02\x01"
    "\x09\x00\x00\x00"s
    "\x0c\x00"
    "Zdj\xc4\x99"
    "cie.JPG"
    "\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff"s;

TEST(HistoryEncoding, WritesTheExactBytesInListOrder) {
    UploadList list;
    // PushFront makes the newest item the head, so the items are pushed in reverse of the order
    // expected in the bytes.
    list.PushFront(Item("Zdjęcie.JPG", -1, 0xFFFFFFFF));
    list.PushFront(Item("a.jpg", 0x0102030405060708, 9));
    EXPECT_EQ(EncodeHistory(list.Head()), kTwoRecords);
    // A null head is an empty list, which still encodes as a four-byte count of zero.
    EXPECT_EQ(EncodeHistory(nullptr), "\0\0\0\0"s);
}

TEST(HistoryEncoding, ReadsTheExactBytes) {
    std::vector<HistoryEntry> h = DecodeHistory(kTwoRecords);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_STREQ(h[0].name, "a.jpg");
    EXPECT_EQ(h[0].modTime, 0x0102030405060708);
    EXPECT_EQ(h[0].size, 9u);
    EXPECT_STREQ(h[1].name, "Zdjęcie.JPG");
    EXPECT_EQ(h[1].modTime, -1);
    EXPECT_EQ(h[1].size, 0xFFFFFFFFu);
    EXPECT_EQ(h[0].vanished | h[1].vanished, 0u);
}

TEST(HistoryEncoding, RoundTripKeepsOrderDuplicatesZeroTimesAndLongNames) {
    // 251 + 4 = 255 bytes, the longest name that leaves room for the terminator checked at
    // name[255].
    std::string longName = std::string(251, 'n') + ".jpg";
    UploadList list;
    list.PushFront(Item(longName, 5, 6));
    list.PushFront(Item("same.jpg", 0, 2));
    list.PushFront(Item("same.jpg", 1700000000, 1));
    std::vector<HistoryEntry> h = DecodeHistory(EncodeHistory(list.Head()));
    ASSERT_EQ(h.size(), 3u);
    EXPECT_STREQ(h[0].name, "same.jpg");
    EXPECT_EQ(h[0].modTime, 1700000000);
    EXPECT_STREQ(h[1].name, "same.jpg");
    EXPECT_EQ(h[1].modTime, 0);
    EXPECT_EQ(std::string(h[2].name), longName);
    EXPECT_EQ(h[2].name[255], '\0');
}

TEST(HistoryEncoding, DamagedFilesKeepTheWholeRecordsBeforeTheDamage) {
    // One record is 2 + 5 + 8 + 4 = 19 bytes. The literal is split after the length because
    // "\x00a" would be read as a single hex escape, and the s suffix keeps the embedded zero
    // bytes.
    const std::string good =
        "\x05\x00"
        "a.jpg"
        "\x01\0\0\0\0\0\0\0"
        "\x02\0\0\0"s;
    auto count = [](uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); };
    // Two kinds of damage differ here. A cut or an impossible length ends the reading, while a
    // whole record with an unacceptable name is dropped and the next one is still read: with the
    // slash, three records give two. The length bytes 00 01 mean 256, and 300 bytes follow so that
    // only the limit can reject it.
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t records;
    } cases[] = {
        {"empty file", "", 0},
        {"short count", "\x01\x00"s, 0},
        {"zero count", count(0) + good, 0},
        {"count beyond the records", count(0xFFFFFFFF) + good + good, 2},
        {"cut inside the second record", count(2) + good + good.substr(0, 9), 1},
        {"cut inside a length", count(2) + good + "\x05"s, 1},
        {"name length above 255", count(2) + good + "\x00\x01"s + std::string(300, 'x'), 1},
        {"name with a slash",
         count(3) + good +
             "\x05\x00"
             "a/b.j"
             "\0\0\0\0\0\0\0\0"
             "\0\0\0\0"s +
             good,
         2},
        {"name with a backslash",
         count(2) +
             "\x05\x00"
             "a\\b.j"
             "\0\0\0\0\0\0\0\0"
             "\0\0\0\0"s +
             good,
         1},
        {"name with a line break",
         count(2) +
             "\x05\x00"
             "a\r\nbj"
             "\0\0\0\0\0\0\0\0"
             "\0\0\0\0"s +
             good,
         1},
        {"extra bytes after the records", count(1) + good + "junk", 1},
        {"an empty name",
         count(2) +
             "\x00\x00"
             "\0\0\0\0\0\0\0\0"
             "\0\0\0\0"s +
             good,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HistoryEntry> h = DecodeHistory(c.bytes);
        ASSERT_EQ(h.size(), c.records);
        // Each surviving record is a copy of good, so a reader that lost its place after a dropped
        // record would show up as wrong values.
        for (const HistoryEntry& e : h) {
            EXPECT_STREQ(e.name, "a.jpg");
            EXPECT_EQ(e.modTime, 1);
            EXPECT_EQ(e.size, 2u);
        }
    }
}

TEST(HistoryEncoding, MemoryFollowsTheRecordsNotTheClaimedCount) {
    // A planted file: a count of four billion, then a megabyte of the smallest records there
    // are (empty names, dropped) and one good record.
    std::string bytes = "\xFF\xFF\xFF\xFF"s;
    const std::string empty =
        "\x00\x00"
        "\0\0\0\0\0\0\0\0"
        "\0\0\0\0"s;
    // 1048576 / 14 gives 74898 empty records, each 2 + 8 + 4 bytes long.
    for (int i = 0; i < 1024 * 1024 / 14; ++i) bytes += empty;
    bytes +=
        "\x05\x00"
        "a.jpg"
        "\x01\0\0\0\0\0\0\0"
        "\x02\0\0\0"s;
    std::vector<HistoryEntry> h = DecodeHistory(bytes);
    ASSERT_EQ(h.size(), 1u);
    // Before, the count made the loader reserve 272 bytes for every 14 bytes of file (19 MB
    // here); now one record costs one slot.
    EXPECT_LE(h.capacity(), 1u);
}

class HistoryFileTest : public DataFolderTest {};

TEST_F(HistoryFileTest, MissingFileIsAnEmptyHistory) {
    EXPECT_TRUE(LoadHistory().empty());
    EXPECT_FALSE(HistoryExists());
}

TEST_F(HistoryFileTest, SaveLoadDeleteAndAFailedSaveKeepsTheOldFile) {
    UploadList list;
    list.PushFront(Item("a.jpg", 7, 8));
    ASSERT_TRUE(SaveHistory(list.Head()));
    EXPECT_TRUE(HistoryExists());
    ASSERT_EQ(LoadHistory().size(), 1u);
    std::string before = m_data.Read(kHistoryFileName);

    // A folder we cannot write into: the save fails and the file stays whole.
    SetDataFolder((m_data.Path() / "gone").string(), false);
    // A null list would save as an empty history, so a write that reached the old file would
    // change the bytes compared below.
    EXPECT_FALSE(SaveHistory(nullptr));
    SetDataFolder(m_data.Path().string(), false);
    EXPECT_EQ(m_data.Read(kHistoryFileName), before);

    EXPECT_TRUE(DeleteHistory());
    EXPECT_FALSE(HistoryExists());
    // With the file already gone, a second delete reports false.
    EXPECT_FALSE(DeleteHistory());
}

}  // namespace
