// Fixed-width text fields: a text that does not fit is cut at a character, never inside one,
// and the rest of the field is cleared.
#include "settings/text_field.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TextFieldTest, ATextThatDoesNotFitIsCutAtACharacter) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    SetTextField(field, "Zażółć gęślą");  // 7 bytes fit: "Zażó" is 6, "ł" would make 8
    EXPECT_EQ(TextOf(field), "Zażó");
    for (std::size_t i = 6; i < sizeof field; ++i) EXPECT_EQ(field[i], '\0') << i;
    SetTextField(field, "abc");
    EXPECT_EQ(TextOf(field), "abc");
    SetTextField(field, "");
    EXPECT_EQ(TextOf(field), "");
}

TEST(TextFieldTest, AFieldWithoutTerminatorEndsAtItsWidth) {
    char field[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(TextOf(field), "abcd");
}

}  // namespace
