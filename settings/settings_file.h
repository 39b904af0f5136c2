// The settings file "ovre.cfg" in the data folder.
//
// Layout, all integers 32-bit little-endian, seven items with no header and no padding:
//   1  searchSubfolders, plain                                   4 bytes
//   2  photoFolder   as a text item: key S, n XOR K, n scrambled bytes   8 + n
//   3  server        as a text item                              8 + n
//   4  login         as a text item                              8 + n
//   5  password      as a text item                              8 + n
//   6  offersFolder  as a text item                              8 + n
//   7  option block: key S, then the four option bytes scrambled 4 + 4
// Every item from 2 on has its own stored key S = (r1 << 16) | r2, two 15-bit draws of a
// generator seeded with the time in seconds; the working key is K = S XOR KeyMask. Byte i of an
// item is XORed with the low 8 bits of (i + K) % ScrambleModulus, in signed 32-bit arithmetic.
// Readers accept a file that ends after item 5 or after item 6: the missing fields keep
// their values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/export_settings.h"

// The file's bytes for `settings`, with keys drawn from a generator seeded with `seed`.
std::string EncodeSettings(const ExportSettings& settings, uint32_t seed);

// Fills `settings` from a file's bytes. A file that ends early (also inside an item) stops
// the decoding there: the field being read and every later one keep their values. A text
// longer than its field is cut to fit, at a character boundary.
void DecodeSettings(std::string_view bytes, ExportSettings& settings);

// Reads "ovre.cfg" from the data folder. False only when the file cannot be read; the record
// is then untouched.
bool LoadSettings(ExportSettings& settings);

// Replaces "ovre.cfg" in the data folder, atomically, keys seeded with the current time, holding
// the data folder's lock (waiting for it at most kSaveLockWaitMs). False when the file could
// not be written or the lock not had; an earlier file then stays as it was, and `*why` (when
// given) says why, as a text to show the user (the path and the system's reason).
inline constexpr int kSaveLockWaitMs = 2000;
bool SaveSettings(const ExportSettings& settings, std::string* why = nullptr);

// The fields a face may change, each written alone. The option block's four bytes go together:
// its rules tie them to one another.
enum SettingsField : unsigned {
    kFieldPhotoFolder = 1u << 0,
    kFieldSubfolders = 1u << 1,
    kFieldServer = 1u << 2,
    kFieldLogin = 1u << 3,
    kFieldPassword = 1u << 4,
    kFieldOffersFolder = 1u << 5,
    kFieldOptions = 1u << 6,
};

// The fields in which `after` differs from `before`.
unsigned ChangedSettingsFields(const ExportSettings& before, const ExportSettings& after);

// Writes the `fields` of `settings` over what "ovre.cfg" holds now, read afresh under the data
// folder's lock, so that a change another face (or another copy) made meanwhile stays. A file
// that is missing gives the defaults. `*saved` (when given) receives the record as written.
// False, as SaveSettings, when it could not be written; nothing changes then.
bool UpdateSettings(const ExportSettings& settings, unsigned fields, std::string* why = nullptr,
                    ExportSettings* saved = nullptr);
