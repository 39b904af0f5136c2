/*
 * Checks the text made from a byte count: units grow by 1024 up to GB, 1024 of a unit still stay
 * in it, and thousands are set apart by spaces.
 */
#include "export/byte_count.h"

#include <gtest/gtest.h>

namespace {

// Decimals are cut, not rounded: 2047 bytes are 1.999 KB and read 1.9. A zero decimal is dropped,
// as in 1 KB for 1025.
TEST(FormatByteCount, Table) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1, " 1 B"},
        {999, " 999 B"},
        {1000, " 1 000 B"},
        {1024, " 1 024 B"},
        {1025, " 1 KB"},
        {1536, " 1.5 KB"},
        {2047, " 1.9 KB"},
        {1000000, " 976.5 KB"},
        {1048576, " 1 024 KB"},
        {1049600, " 1 MB"},
        {123456789, " 117.7 MB"},
        {4294967295, " 3.9 GB"},
        {1099511627776, " 1 024 GB"},
        {1234567890123, " 1 149.7 GB"},
        {18446744073709551615ull, " 17 179 869 183.9 GB"},
        {1000 * 1000 * 1024ull * 1024 * 1024, " 1 000 000 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatByteCount(c.bytes), c.text);
    }
}

}  // namespace
