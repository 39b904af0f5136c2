/*
 * Checks which of three Polish noun forms follows a number.
 */
#include "base/plural.h"

#include <gtest/gtest.h>

namespace {

TEST(PluralTest, PolishCountedNouns) {
    // Last digits 2 to 4 take "zdjęcia" unless the last two are 12 to 14: 22 and 124 do, 112 does
    // not. Only 1 itself is singular; 21 is not.
    const std::pair<uint64_t, const char*> rows[] = {
        {0, "0 zdjęć"},   {1, "1 zdjęcie"},   {2, "2 zdjęcia"},   {4, "4 zdjęcia"},
        {5, "5 zdjęć"},   {11, "11 zdjęć"},   {12, "12 zdjęć"},   {14, "14 zdjęć"},
        {21, "21 zdjęć"}, {22, "22 zdjęcia"}, {112, "112 zdjęć"}, {124, "124 zdjęcia"},
    };
    for (const auto& [n, text] : rows)
        EXPECT_EQ(Counted(n, "zdjęcie", "zdjęcia", "zdjęć"), text) << n;
}

}  // namespace
