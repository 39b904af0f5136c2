// What the runs remember of the offers files they put on the server, in the data folder's
// "ovre.ofe": per remote name, the size last sent whole, which a much smaller successor is
// compared with, and that a run of ours sends that name at all, so that a copy of it moved
// aside (NAME.old) is ours to put back at the next login, whatever that run sends.
//
// Binary and little-endian like the history: "OVRO", a version byte, a 16-bit count, then per
// name a 16-bit length, the name, the 64-bit size, the 64-bit time of that send (seconds since
// 1970, 0 while none went whole) and a flag byte. A damaged file reads as the records before
// the damage; a missing one as none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct OffersRecord {
    std::string name;    // the remote name
    uint64_t size = 0;   // the size last sent whole
    int64_t sentAt = 0;  // when; 0: never sent whole (only tried)
};

// At most this many names are kept, the most recently used ones: each is looked for at every
// login.
inline constexpr std::size_t kOffersRecordMax = 16;

std::vector<OffersRecord> DecodeOffersRecords(std::string_view bytes);
std::string EncodeOffersRecords(const std::vector<OffersRecord>& records);

std::vector<OffersRecord> LoadOffersRecords();
// Replaces the file atomically; false when it could not be written.
bool SaveOffersRecords(const std::vector<OffersRecord>& records);

// The size last sent whole under `name`; nothing when none was.
std::optional<uint64_t> LastSentSize(const std::vector<OffersRecord>& records,
                                     const std::string& name);
// `name` is about to go up: it becomes ours, first in the list.
void NoteOffersTried(std::vector<OffersRecord>& records, const std::string& name);
// `name` went up whole with `size` bytes at `when`.
void NoteOffersSent(std::vector<OffersRecord>& records, const std::string& name, uint64_t size,
                    int64_t when);
