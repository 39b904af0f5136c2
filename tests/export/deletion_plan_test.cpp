// Which recorded photos the run deletes: the options' rules, vanished records marked as a
// server that ignores case sees names, and the mass deletion that is asked about again.
#include "export/deletion_plan.h"

#include <gtest/gtest.h>

#include <cstring>

#include "export/upload_item.h"
#include "settings/text_field.h"

namespace {

// The braces leave no field with a random value, so a vanished mark found later was set by the
// code under test. strcpy checks no length: the name and its terminating zero must fit the field.
HistoryEntry Record(const char* name) {
    HistoryEntry e{};
    std::strcpy(e.name, name);
    return e;
}

TEST(DeletionPlanTest, TheOptionsDecideWhatVanishedRecordsMean) {
    struct Case {
        uint8_t keep, multiple, newer;
        bool touch, remove;
    } cases[] = {{0, 0, 0, true, true},
                 {1, 0, 0, false, false},
                 {1, 1, 0, true, false},
                 {1, 0, 1, true, false},
                 {0, 1, 1, true, false}};
    for (const Case& c : cases) {
        // uint8_t streams as a character, so without int() the trace would show unprintable bytes
        // instead of, say, 101.
        SCOPED_TRACE(testing::Message() << int(c.keep) << int(c.multiple) << int(c.newer));
        ExportSettings s{};
        s.keepServerPhotos = c.keep;
        s.multipleFolders = c.multiple;
        s.onlyNewer = c.newer;
        // Deleting is the narrower answer: it needs all three options off, while keep alone (1, 0,
        // 0) is the row where vanished records are not touched either.
        EXPECT_EQ(OptionsTouchVanished(s), c.touch);
        EXPECT_EQ(OptionsDelete(s), c.remove);
    }
}

TEST(DeletionPlanTest, ARecordOfAPhotoRenamedOnlyInCaseIsNoVanishedPhoto) {
    UploadList found;
    for (const char* name : {"P1.JPG", "p2.jpg"}) {
        auto* item = new UploadItem;
        SetTextField(item->name, name);
        found.PushFront(item);
    }
    std::vector<HistoryEntry> history = {Record("p1.jpg"), Record("p2.jpg"), Record("p3.jpg")};
    MarkVanished(history, found);
    // P1.JPG in the folder accounts for the record p1.jpg; p3.jpg has no match in either case, so
    // the count is 1.
    EXPECT_EQ(history[0].vanished, 0u);
    EXPECT_EQ(history[1].vanished, 0u);
    EXPECT_EQ(history[2].vanished, 1u);
    EXPECT_EQ(VanishedCount(history), 1);
}

TEST(DeletionPlanTest, ManyAtOnceOrEveryOneIsAMassDeletion) {
    struct Case {
        int count, recorded;
        bool mass;
    } cases[] = {{9, 10, false}, {10, 10, true},  {1, 1, false}, {2, 2, true},  {9, 100, false},
                 {10, 49, true}, {10, 51, false}, {0, 0, false}, {70, 71, true}};
    // 10 of 49 is just over a fifth, 10 of 51 just under. 9 of 10 stays below ten and leaves one
    // record over, so neither rule applies.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " of " << c.recorded);
        EXPECT_EQ(IsMassDeletion(c.count, c.recorded), c.mass);
    }
    const std::string question = MassDeletionQuestion(70, 71);
    EXPECT_NE(question.find("70"), std::string::npos) << question;
    EXPECT_NE(question.find("71"), std::string::npos) << question;
}

}  // namespace
