// UTF-8 texts measured in characters and cut at characters, never inside one. Bytes that are
// no valid UTF-8 count each as they come: a continuation byte belongs to the character before.
#pragma once

#include <cstddef>
#include <string_view>

inline bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The number of characters of `text`.
inline std::size_t Utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if (!IsUtf8Continuation(c)) ++n;
    return n;
}

// The longest prefix of `text` of at most `maxBytes` bytes that does not split a character.
inline std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t n = maxBytes;
    while (n > 0 && IsUtf8Continuation(text[n])) --n;
    return text.substr(0, n);
}

// The first `count` characters of `text`.
inline std::string_view Utf8First(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsUtf8Continuation(text[i])) continue;
        if (seen++ == count) return text.substr(0, i);
    }
    return text;
}
