// Sends one local file to the FTP server over the export run's connection.
#pragma once

#include <string>

class CNetClient;
class ExportWindow;

// Copies `localPath` to the remote file `remoteName` in the login folder, over the connection
// that `client` holds (m_hInternet and m_hConnect must be set), in binary mode, or ASCII mode
// when `textMode` is non-zero.
//
// Progress: with a window, the current-file bar goes to 0 first, then after every 1024-byte
// block to the bytes sent so far in thousands (cut to a whole number). CancelRequested is
// checked after every block and also while the network is slow to take the bytes.
//
// True only when the whole file reached the server and the server confirmed it. False when the
// client is not connected (nothing is sent), the local file cannot be opened or read, the name
// is refused (by the server, or before sending when it holds a path separator or a control
// character), the transfer fails or is cancelled; once the remote file may exist, a false
// result deletes it (a failed deletion is ignored). client.m_hRequest holds the remote file
// during the call and is null after it.
bool UploadFile(ExportWindow* window, CNetClient& client, const std::string& remoteName,
                const std::string& localPath, int textMode);
