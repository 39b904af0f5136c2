/*
 * Checks that integers are written lowest byte first at a given width and read back to the same
 * value.
 */
#include "base/little_endian.h"

#include <gtest/gtest.h>

namespace {

TEST(LittleEndianTest, LowByteFirstWhateverTheMachine) {
    std::string out;
    PutLittleEndian(out, 0x0102030405060708ull, 8);
    // Put appends, so these two bytes land at offset 8, where the read below looks for them.
    PutLittleEndian(out, 0xA1B2, 2);
    EXPECT_EQ(out, std::string("\x08\x07\x06\x05\x04\x03\x02\x01\xB2\xA1", 10));
    EXPECT_EQ(GetLittleEndian(out.data(), 8), 0x0102030405060708ull);
    EXPECT_EQ(GetLittleEndian(out.data() + 8, 2), 0xA1B2u);
    // Negative times are stored as their two's complement.
    std::string time;
    PutLittleEndian(time, static_cast<uint64_t>(int64_t{-1}), 8);
    EXPECT_EQ(time, std::string(8, '\xFF'));
    EXPECT_EQ(static_cast<int64_t>(GetLittleEndian(time.data(), 8)), -1);
    char count[4];
    // Set writes into a fixed buffer instead: 300 is 0x12C, giving 2C 01 and two zero bytes.
    SetLittleEndian(count, 300, 4);
    EXPECT_EQ(std::string(count, 4), std::string("\x2C\x01\x00\x00", 4));
}

}  // namespace
