// Puts a local file on the server in place of the remote file of its name, so that the portal
// never finds part of the new file under that name, nor no file at all: the file goes up under
// a temporary name first and is renamed over the old one once whole.
//
// A server that will not rename over an existing file gets the old one moved aside first,
// removed only once the new one has its name, and put back when that rename fails. A server
// that refuses the temporary name (too long, a refused suffix) or cannot rename gets the file
// straight under its name, as a plain upload; a refused STOR then leaves the old file as it
// was. Once renamed, the server's size of the file must be the local one: a server that
// answers a rename without doing it does not pass for a file sent.
//
// The steps between moving the old file aside and putting it back do not look at the cancel:
// each is a short command, and a cancel there would leave the old file under the aside name.
#pragma once

#include <string>

#include "net/inet.h"

// The suffixes of the temporary name and of the old file moved aside.
inline constexpr const char* kPartSuffix = ".part";
inline constexpr const char* kAsideSuffix = ".old";

// Sends `localPath` to the remote file `remoteName` over the FTP connection handle `connection`
// (see SendFile for the progress and the local file's checks). kSent only when the whole file
// stands under its name; kRefused also when the size the server gives afterwards differs;
// kNetworkFailure when a step was not answered.
UploadOutcome ReplaceWhole(InternetHandle connection, const std::string& remoteName,
                           const std::string& localPath, TransferProgress* progress = nullptr);
