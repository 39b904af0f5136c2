/*
 * Scales a count down by 1024 until it fits its unit, then builds the digits from the right, three
 * at a time.
 */
#include "export/byte_count.h"

#include <cstdio>

std::string FormatByteCount(uint64_t count) {
    if (count == 0) return "0 B";
    static const char* const kUnits[] = {" B", " KB", " MB", " GB"};
    int unit = 0;
    uint64_t tenth = 0;
    // A count of exactly 1024 in some unit stays in that unit.
    while (unit < 3 && count > 1024) {
        // Taken from the last division's remainder and cut: 1048575 gives 1023 and a tenth of 9,
        // so " 1 023.9 KB".
        tenth = (count % 1024) * 10 / 1024;
        count /= 1024;
        ++unit;
    }
    std::string digits;
    char group[32];
    while (count >= 1000) {
        std::snprintf(group, sizeof group, " %03u", static_cast<unsigned>(count % 1000));
        digits.insert(0, group);
        count /= 1000;
    }
    std::snprintf(group, sizeof group, " %u", static_cast<unsigned>(count));
    digits.insert(0, group);
    if (tenth > 0) digits += '.' + std::to_string(tenth);
    return digits + kUnits[unit];
}
