#include "base/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiTest, OnlyTheLettersAToZChangeCase) {
    EXPECT_EQ(AsciiLower("IMG_0001.JPG"), "img_0001.jpg");
    // Polish letters in UTF-8, digits and signs stay as they are.
    EXPECT_EQ(AsciiLower("ŻÓŁW-Ą 09 @[`{"), "ŻÓŁw-Ą 09 @[`{");
    EXPECT_TRUE(AsciiEqualIgnoringCase("Oferty.XML", "oferty.xml"));
    EXPECT_FALSE(AsciiEqualIgnoringCase("ŻÓŁW.jpg", "żółw.jpg"));
    EXPECT_FALSE(AsciiEqualIgnoringCase("a.jpg", "a.jpg "));
}

}  // namespace
