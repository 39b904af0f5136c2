// Files that matter are replaced whole: a temporary in the same folder is written, flushed to
// the disk and renamed over the old file, so a failure at any point leaves the old file as it
// was. Names are UTF-8.
#pragma once

#include <string>
#include <string_view>

// What goes between a file's name and the six random letters or digits of its temporary: a
// name no user would give a file, so that a clean-up can never take theirs.
inline constexpr const char* kTemporaryInfix = ".~ovr-tmp.";

// Replaces `path` with `bytes`, atomically, created with permission bits `mode` (POSIX; Windows
// files take their folder's access rules). False when any step fails, with errno saying why;
// the old file is then unchanged and no temporary file remains.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode);

// Removes the file `path`; false when it could not (errno says why).
bool RemoveFile(const std::string& path);
