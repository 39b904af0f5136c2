// The one written form of a certificate's SHA-256 fingerprint: "AB:CD:...", 32 bytes as
// upper-case hex separated by colons, as `openssl x509 -fingerprint -sha256` shows it.
#pragma once

#include <string>
#include <string_view>

// The written form of a fingerprint given in any case, with or without colons; empty when the
// text is not one.
std::string NormalFingerprint(std::string_view text);
