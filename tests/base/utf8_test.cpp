#include "base/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Test, CountsAndCutsAtCharacters) {
    const std::string text = "Zażółć";  // Z a ż ó ł ć: 6 characters, 10 bytes
    EXPECT_EQ(Utf8Length(text), 6u);
    struct Case {
        std::size_t maxBytes;
        const char* prefix;
    } cases[] = {{0, ""},      {2, "Za"},      {3, "Za"},     {4, "Zaż"},
                 {9, "Zażół"}, {10, "Zażółć"}, {50, "Zażółć"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBytes);
        EXPECT_EQ(Utf8Prefix(text, c.maxBytes), c.prefix);
    }
    EXPECT_EQ(Utf8First(text, 3), "Zaż");
    EXPECT_EQ(Utf8First(text, 6), text);
    EXPECT_EQ(Utf8First(text, 60), text);
    // A stray continuation byte belongs to the character before it.
    EXPECT_EQ(Utf8Length("a\x80z"), 2u);
}

}  // namespace
