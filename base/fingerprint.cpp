/*
 * Checks a fingerprint by its hex digits alone and rebuilds it in one form, which the line layout
 * then relies on.
 */
#include "base/fingerprint.h"

#include <cctype>

std::string NormalFingerprint(std::string_view text) {
    std::string hex;
    for (char ch : text) {
        if (ch == ':') continue;
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return {};
        hex += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    // 32 bytes are 64 digits, so a shorter or longer hash is refused.
    if (hex.size() != 64) return {};
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (i) out += ':';
        out += hex.substr(i, 2);
    }
    return out;
}

std::string FingerprintLines(std::string_view fingerprint) {
    const std::string normal = NormalFingerprint(fingerprint);
    if (normal.empty()) return std::string(fingerprint);
    // "AB:" is three characters a byte; each line ends without its colon.
    constexpr std::size_t kLine = 8 * 3;
    std::string out;
    // The normal form has 95 characters, so lines start at 0, 24, 48 and 72 and hold 23 each.
    for (std::size_t at = 0; at < normal.size(); at += kLine) {
        if (at) out += '\n';
        out += normal.substr(at, kLine - 1);
    }
    return out;
}
