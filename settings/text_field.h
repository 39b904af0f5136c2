// Fixed-width text fields: zero-terminated 8-bit texts in char arrays whose width includes the
// terminator. Texts are UTF-8 on this platform, so a text that does not fit is cut at a
// character boundary, never inside a multi-byte character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"

// Copies `text` into `field` (width `width`, terminator included), cut as Utf8Prefix does,
// and clears the rest of the field.
void SetTextField(char* field, std::size_t width, std::string_view text);

template <std::size_t N>
void SetTextField(char (&field)[N], std::string_view text) {
    SetTextField(field, N, text);
}

// The text of a field; stops at the terminator or at the field's end.
template <std::size_t N>
std::string_view TextOf(const char (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return std::string_view(field, n);
}
