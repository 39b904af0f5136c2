// Puts a local file on the server in place of the remote file of its name, so that the portal
// never finds part of the new file under that name, nor no file at all: the file goes up under
// a temporary name first and is renamed over the old one once whole.
//
// A server that will not rename over an existing file gets the old one moved aside first,
// removed only once the new one has its name, and put back when that rename fails. A temporary
// name the server will not take because a stale temporary of ours holds it is cleared first. A
// server that refuses the temporary name otherwise, or cannot rename, gets the file straight
// under its name (SendWhole); a refused STOR then leaves the old file as it was.
//
// A rename is believed only when it happened: the temporary name must be gone and the file
// under its own name must have the size sent. A server that answers a rename without doing it
// never passes for one that took the file.
//
// The steps between moving the old file aside and putting it back do not look at the cancel:
// each is a short command, and a cancel there would leave the old file under the aside name.
#pragma once

#include <string>

#include "net/inet.h"

// The suffix of the temporary name.
inline constexpr const char* kPartSuffix = ".part";

// What to do when the server answered a rename without doing it.
enum class RenameLie {
    kFail,          // the upload failed (an offers file: a direct upload could be seen half-way)
    kSendDirectly,  // the file goes straight under its name (a photo, replaced in place)
};

// Sends `localPath` to the remote file `remoteName` over the FTP connection handle `connection`
// (see SendFile for the progress and the local file's checks). kSent only when the whole file
// stands under its name; kRefused also when the server's answers and its files disagree;
// kNetworkFailure or kTimedOut when a step was not answered.
UploadOutcome ReplaceWhole(InternetHandle connection, const std::string& remoteName,
                           const std::string& localPath, RenameLie onLie,
                           TransferProgress* progress = nullptr);
