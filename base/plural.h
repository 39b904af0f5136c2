// Polish counted nouns: "1 zdjęcie", "2 zdjęcia", "5 zdjęć", "22 zdjęcia", "12 zdjęć".
#pragma once

#include <cstdint>
#include <string>

// The form of a noun that goes with the count `n`: `one` for 1, `few` when n ends in 2 to 4
// (but not 12 to 14), `many` otherwise.
inline const char* PluralForm(uint64_t n, const char* one, const char* few, const char* many) {
    if (n == 1) return one;
    const uint64_t tens = n % 100, units = n % 10;
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) return few;
    return many;
}

// "N noun" in the right form.
inline std::string Counted(uint64_t n, const char* one, const char* few, const char* many) {
    return std::to_string(n) + " " + PluralForm(n, one, few, many);
}
