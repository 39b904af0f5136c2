/*
 * Fills a fixed-width text field.
 */
#include "settings/text_field.h"

#include <cstring>

void SetTextField(char* field, std::size_t width, std::string_view text) {
    if (width == 0) return;
    std::string_view fit = Utf8Prefix(text, width - 1);
    // Clearing comes first, so `text` must not point into `field`.
    std::memset(field, 0, width);
    std::memcpy(field, fit.data(), fit.size());
}
