// Fixed-width little-endian integers on byte buffers, for the two data files, whose layout does
// not depend on the machine. Readers check the bytes left before they call Get.
#pragma once

#include <cstdint>
#include <string>

// Appends the low `bytes` bytes of `value`, least significant first.
inline void PutLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Writes them over `bytes` bytes at `at`.
inline void SetLittleEndian(char* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The value of `bytes` bytes at `at`, least significant first.
inline uint64_t GetLittleEndian(const char* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(static_cast<uint8_t>(at[i])) << (8 * i);
    return value;
}
