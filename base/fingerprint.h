// The one written form of a certificate's SHA-256 fingerprint: "AB:CD:...", 32 bytes as
// upper-case hex separated by colons, as `openssl x509 -fingerprint -sha256` shows it.
#pragma once

#include <string>
#include <string_view>

// The written form of a fingerprint given in any case, with or without colons; empty when the
// text is not one.
std::string NormalFingerprint(std::string_view text);

// The written form for a person comparing it with another: four lines of eight bytes each,
// so that two fingerprints shown one above the other line up column by column. A text that is
// no fingerprint comes back as it is.
std::string FingerprintLines(std::string_view fingerprint);
