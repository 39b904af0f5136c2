#include "settings/text_field.h"

#include <cstring>

std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t n = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

void SetTextField(char* field, std::size_t width, std::string_view text) {
    if (width == 0) return;
    std::string_view fit = Utf8Prefix(text, width - 1);
    std::memset(field, 0, width);
    std::memcpy(field, fit.data(), fit.size());
}
