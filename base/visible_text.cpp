/*
 * Walks a text one character at a time and writes an escape for whatever would break a line,
 * change how the text reads or fail to decode, so the result stays on one line. Sequence decides
 * what counts as a character, and VisibleText copies it only after the control and hidden ranges
 * are ruled out.
 */
#include "base/visible_text.h"

#include <cstdint>
#include <cstdio>

namespace {

void Hex(std::string& out, const char* format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

// The length of the valid UTF-8 sequence at `at` and its code point; 0 when there is none.
std::size_t Sequence(std::string_view s, std::size_t at, uint32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    std::size_t length;
    uint32_t min;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; checking here keeps the loop within
    // it.
    if (s.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // For the bytes C5 82 the lead gives 5, and 5 * 64 + 2 makes 0x142.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, UTF-16 halves and code points past Unicode are no characters.
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

// Characters that break a line or change how the text around them reads.
bool Hidden(uint32_t code) {
    return (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 || code == 0x200E ||
           code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string VisibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        const std::size_t length = Sequence(text, at, code);
        if (length == 0) {
            // Only the one byte is consumed, so a valid character right after a stray byte is
            // still read: C5 41 gives \xC5A.
            Hex(out, "\\x%02X", static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code < 0x20 || code == 0x7F) {
            Hex(out, "\\x%02X", code);
        } else if (Hidden(code)) {
            Hex(out, "\\u%04X", code);
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}
