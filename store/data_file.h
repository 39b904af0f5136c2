// The two data files, "ovre.cfg" and "ovre.baz", in the data folder.
//
// Files are addressed by their full path inside the data folder, so no one depends on the
// process's current directory. Writing is atomic: a temporary file in the same folder is
// written, synced and renamed over the old one, so a failure at any point leaves the old
// file as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/atomic_write.h"  // WriteFileAtomically, kTemporaryInfix

inline constexpr const char* kSettingsFileName = "ovre.cfg";
inline constexpr const char* kHistoryFileName = "ovre.baz";
// The offers files the runs have sent: their remote names and last sizes.
inline constexpr const char* kOffersRecordFileName = "ovre.ofe";
// The empty file whose lock keeps two exports from sharing the data folder.
inline constexpr const char* kLockFileName = "ovre.lock";

// Full path of `name` in the data folder.
std::string DataFilePath(std::string_view name);

// The whole content of `path`, or nothing when it cannot be opened or read, is no regular file
// (a FIFO there is never waited on), or is longer than `maxBytes` (no data file of ours is that
// long).
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes);
// The last `maxBytes` of `path` (all of it when shorter), under the same rules.
std::optional<std::string> ReadFileTail(const std::string& path, std::size_t maxBytes);

// Permission bits for a data file that may hold a secret: owner only in a user's folder,
// owner and group in the machine-wide folder that the machine's users share.
unsigned DataFileMode();

// Removes the temporary files that a write of "ovre.cfg" or "ovre.baz" leaves behind when the
// program is killed in the middle of it (the name, kTemporaryInfix, six letters or digits);
// no other file. Call it holding the data folder's lock, so that no
// write of another copy is in flight. Returns how many were removed.
int RemoveTemporaryDataFiles();
bool HasTemporaryDataFiles();
