// The three forms in which an FTP server lists a folder, read into names, kinds and sizes: MLSD
// (RFC 3659 facts), LIST as Unix and Windows servers write it, and NLST (names alone). Pure text
// work; only files of net/ include this header.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "net/inet.h"

namespace inet_impl {

// One MLSD line: "type=file;size=123;modify=20261217180000; name". Nothing for a line that is
// no entry; the folder's own entries (cdir, pdir) come as folders.
std::optional<FtpFileInfo> ParseMlsdLine(std::string_view line);
// One LIST line of a Unix server ("-rw-r--r-- 1 ftp ftp 123 Dec 17 18:00 a.jpg") or of a
// Windows one ("12-17-26  06:00PM  123 a.jpg", "12-17-26  06:00PM  <DIR>  zdjecia"); nothing
// for a line that is neither (a "total 12" line is not an entry either: see IsListPreamble).
std::optional<FtpFileInfo> ParseListLine(std::string_view line);
// The lines a Unix LIST puts before its entries ("total 12").
bool IsListPreamble(std::string_view line);

// The entries of a whole listing in `form`; false when a line that should be an entry does not
// read (the form is not the server's), so that another form is asked for.
bool ParseListing(FtpListForm form, std::string_view text, std::vector<FtpFileInfo>& files);

}  // namespace inet_impl
