// Sends one local file to the FTP server: the plain upload under the file's own name, that every
// other way of putting a file on the server is built of.
#pragma once

#include <string>

#include "net/inet.h"

class CNetClient;

// Copies `localPath` to the remote file `remoteName` in the login folder over the FTP
// connection handle `connection`, in binary mode, or ASCII mode when `textMode` is non-zero.
//
// Progress: `progress` (when given) holds the file's size once it is open, and the bytes sent
// after every 1024-byte block. CancelRequested is checked after every block and also while the
// network is slow to take the bytes.
//
// Sent only when the whole file reached the server and the server confirmed it, and the local
// file, a regular file, gave exactly as many bytes as it held when it was opened (LocalFile: a
// photo being rewritten is not sent half old, half new; a FIFO is never opened for reading).
// Once the server has accepted the STOR, a failure deletes the remote file, which is then ours
// and partial (a failed deletion is ignored; after a cancel the deletion waits at most about a
// second). A STOR that was refused or never answered deletes nothing: the server's earlier copy
// stays.
UploadOutcome SendFile(InternetHandle connection, const std::string& remoteName,
                       const std::string& localPath, int textMode,
                       TransferProgress* progress = nullptr);

// Why the calling thread's last SendFile did not send its file, for a person: the server's reply
// to a refusal ("odpowiedź serwera: 552 Quota exceeded"), the time-out of a STOR never
// answered, a lost connection or the local file; empty after one that was sent or cancelled.
std::string LastUploadFailure();

// SendFile over the client's connection (m_hInternet and m_hConnect must be set; m_hRequest is
// null after the call, whatever the outcome); true for kSent.
bool UploadFile(CNetClient& client, const std::string& remoteName, const std::string& localPath,
                int textMode, TransferProgress* progress = nullptr);
