/*
 * Checks that a SHA-256 fingerprint has one normal form, upper-case hex pairs joined by colons,
 * and that other text normalises to an empty string.
 */
#include "base/fingerprint.h"

#include <gtest/gtest.h>

namespace {

TEST(FingerprintTest, OneWrittenFormOrNothing) {
    const std::string normal =
        "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:"
        "45:67:89";
    EXPECT_EQ(NormalFingerprint(normal), normal);
    // The same 32 bytes as 64 lower-case digits without colons must give the identical text, so
    // that fingerprints can be compared as strings.
    EXPECT_EQ(NormalFingerprint("abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"),
              normal);
    // Dropping "AB:" leaves 31 well-formed bytes, so only the length is wrong.
    const std::string cut = normal.substr(3);
    for (const std::string& bad :
         {std::string(), std::string("AB:CD"), std::string("AB CD"), cut}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(NormalFingerprint(bad), "");
    }
    EXPECT_EQ(NormalFingerprint(normal + ":00"), "");  // 33 bytes: no SHA-256
}

// Two fingerprints one above the other line up column by column: fixed lines of eight bytes.
TEST(FingerprintTest, LinesOfEightBytesEach) {
    EXPECT_EQ(FingerprintLines("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
              "00:01:02:03:04:05:06:07\n"
              "08:09:0A:0B:0C:0D:0E:0F\n"
              "10:11:12:13:14:15:16:17\n"
              "18:19:1A:1B:1C:1D:1E:1F");
    // Text that is no fingerprint comes back unchanged rather than empty.
    EXPECT_EQ(FingerprintLines("nie odcisk"), "nie odcisk");
}

}  // namespace
