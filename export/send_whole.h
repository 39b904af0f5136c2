// Puts a local file on the server under its own name in one upload (a photo the portal does not
// have yet, or the way left when renaming is not to be had). A server that will not write over
// a file already there (ProFTPD's "AllowOverwrite off") gets the old file moved aside first,
// removed once the new one is whole and put back when the upload fails.
#pragma once

#include <string>

#include "net/inet.h"

// The suffix of an old file moved aside while its successor goes up.
inline constexpr const char* kAsideSuffix = ".old";

// Sends `localPath` to `remoteName` over the FTP connection handle `connection` (see SendFile
// for the progress and the local file's checks).
UploadOutcome SendWhole(InternetHandle connection, const std::string& remoteName,
                        const std::string& localPath, TransferProgress* progress = nullptr);

// Whether a run cut off between moving a file aside and giving the new one its name left the
// portal with `remoteName`.old and no `remoteName`. False also when the server does not tell.
bool LeftAside(InternetHandle connection, const std::string& remoteName);
// Such a file goes back under its name; true when it did. Nothing when the server has the file,
// has no aside copy, or does not tell.
bool PutBackAside(InternetHandle connection, const std::string& remoteName);
