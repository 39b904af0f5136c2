/*
 * Checks that characters which could steer a terminal or disguise a name come out as visible
 * escapes, while ordinary UTF-8 and backslashes stay.
 */
#include "base/visible_text.h"

#include <gtest/gtest.h>

namespace {

TEST(VisibleTextTest, ControlCharactersShowEscapedAndTheRestStays) {
    const struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Zażółć gęślą.jpg", "Zażółć gęślą.jpg"},
        {"C:\\Zdjęcia\\M001_1.jpg", "C:\\Zdjęcia\\M001_1.jpg"},
        {"a\nb\r\tc", "a\\nb\\r\\tc"},
        {"\x1b[2J\x1b]0;tytuł\x07", "\\x1B[2J\\x1B]0;tytuł\\x07"},
        {"nul\x01\x7f", "nul\\x01\\x7F"},
        {"c1\xc2\x9b"
         "31m",
         "c1\\u009B31m"},                         // CSI as a C1 code
        {"next\xc2\x85line", "next\\u0085line"},  // NEL
        {"sep\xe2\x80\xa8par\xe2\x80\xa9", "sep\\u2028par\\u2029"},
        {"gpj.\xe2\x80\xae"
         "exe",
         "gpj.\\u202Eexe"},                // the text turned around
        {"bad\xff\xc3", "bad\\xFF\\xC3"},  // no UTF-8, cut short
        {"overlong\xc0\xaf", "overlong\\xC0\\xAF"},
        {"emoji \xf0\x9f\x93\xb7", "emoji \xf0\x9f\x93\xb7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VisibleText(c.text), c.shown);
    }
    // Needs an explicit length: a plain C string, as in the table, would end at the zero byte.
    EXPECT_EQ(VisibleText(std::string("a\0b", 3)), "a\\x00b");
}

}  // namespace
