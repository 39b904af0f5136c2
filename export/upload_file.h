// Sends one local file to the FTP server over the export run's connection.
#pragma once

#include <string>

#include "net/inet.h"  // UploadOutcome

class CNetClient;
class ExportStatus;

// Copies `localPath` to the remote file `remoteName` in the login folder, over the connection
// that `client` holds (m_hInternet and m_hConnect must be set), in binary mode, or ASCII mode
// when `textMode` is non-zero.
//
// Progress: with a status, BytesInFlight(0, size) first, then after every 1024-byte block the
// bytes sent so far. CancelRequested is
// checked after every block and also while the network is slow to take the bytes.
//
// Sent only when the whole file reached the server and the server confirmed it, and the local
// file, a regular file, gave exactly as many bytes as it held when it was opened (LocalFile: a
// photo being rewritten is not sent half old, half new; a FIFO is never opened for reading).
// Once the server has accepted the STOR, a failure deletes the remote file, which is then ours
// and partial (a failed deletion is ignored; after a cancel the deletion waits at most about a
// second). A STOR that was refused or never answered
// deletes nothing: the server's earlier copy stays. client.m_hRequest holds the remote file
// during the call and is null after it.
UploadOutcome SendFile(ExportStatus* status, CNetClient& client, const std::string& remoteName,
                       const std::string& localPath, int textMode);

// SendFile, true for kSent.
bool UploadFile(ExportStatus* status, CNetClient& client, const std::string& remoteName,
                const std::string& localPath, int textMode);
