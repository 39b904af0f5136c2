// The Internet services under the network client: a small set of calls in the manner of the
// Windows Internet client library, built on libcurl. This header and inet.cpp are the only
// files that know libcurl.
//
// Handles are opaque pointers; null means failure. Every handle is released with
// InternetCloseHandle, children before their parents (file, then connection, then session).
// A failed call returns null or false and leaves a code for InternetLastError().
//
// Threads: InternetGlobalInit runs once, before any other thread uses the layer. A handle
// belongs to the thread that made it; different threads may use different handles at once.
// The last error is kept per thread. The cancel check given to FtpOpenFile may read a flag set
// by another thread.
//
// FTP: passive mode (EPSV, falling back to PASV), one control connection per connection handle,
// logged in by InternetConnect and reused by every transfer and deletion made on it. Should the
// server or the network drop it, the next call logs in again by itself. Every file goes into
// the folder in which the login leaves the client, under its bare name.
//
// Error codes (the Windows Internet codes, so callers can tell the causes apart):
//   12013  the server refused the user name: 530 in answer to USER
//   12014  the server refused the password: 530 in answer to PASS
//   12003  any other error reply of the server (400..599): a refused greeting or login step,
//          a refused STOR, DELE or transfer (550, 426, 451...)
//   12007  the server's name could not be resolved
//   12029  no connection could be made (refused, unreachable)
//   12002  timed out: connecting, waiting for a reply, or a transfer that stalled
//   12030  the connection was lost or broke off, or the server sent something unreadable;
//          also a transfer the server ended before taking every byte
//   12017  cancelled through the cancel check
//   12110  the connection is busy with an open remote file
//   12004  libcurl failed internally (out of memory and the like)
//   12005  the server text is not a host name, address or "host:port"
//   12018  the handle is of the wrong kind for the call
//   12019  the remote file's connection has been closed already
//      6   a null handle
//     87   an unknown service type, or a user name or password holding CR, LF or NUL
//    123   a remote file name that is empty, ".", "..", or holds '/', '\\' or a control
//          character; refused before anything is sent, since it would change what the FTP
//          command does
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct InternetObject;
using InternetHandle = InternetObject*;

inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInvalidName = 123;
inline constexpr uint32_t kErrorInternetTimeout = 12002;
inline constexpr uint32_t kErrorInternetExtendedError = 12003;
inline constexpr uint32_t kErrorInternetInternalError = 12004;
inline constexpr uint32_t kErrorInternetInvalidUrl = 12005;
inline constexpr uint32_t kErrorInternetNameNotResolved = 12007;
inline constexpr uint32_t kErrorInternetIncorrectUserName = 12013;
inline constexpr uint32_t kErrorInternetIncorrectPassword = 12014;
inline constexpr uint32_t kErrorInternetOperationCancelled = 12017;
inline constexpr uint32_t kErrorInternetIncorrectHandleType = 12018;
inline constexpr uint32_t kErrorInternetIncorrectHandleState = 12019;
inline constexpr uint32_t kErrorInternetCannotConnect = 12029;
inline constexpr uint32_t kErrorInternetConnectionAborted = 12030;
inline constexpr uint32_t kErrorFtpTransferInProgress = 12110;

// Service types, as the network client numbers them.
inline constexpr int kInternetServiceFtp = 0;
inline constexpr int kInternetServiceHttp = 1;
inline constexpr int kInternetServiceHttps = 2;

enum class FtpTransferType { kBinary, kAscii };

// True when the current operation should stop. Called often from the thread doing the work;
// it must be cheap and must not call into this layer.
using InternetCancelCheck = bool (*)();

// Limits that keep a stalled or vanished server from hanging the caller. They apply to the
// connections opened after InternetSetTimeouts. libcurl measures the speed over the last five
// seconds, so a transfer that stalls after a fast start is abandoned up to five seconds later
// than lowSpeedSeconds.
struct InternetTimeouts {
    long connectSeconds = 20;   // TCP connection and, for FTP, greeting and login
    long responseSeconds = 30;  // any one reply of the server (150, 226, DELE...)
    long lowSpeedBytes = 1000;  // a transfer that moves fewer bytes per second than this...
    long lowSpeedSeconds = 30;  // ...for this long is abandoned
    long closeSeconds = 2;      // the reply to QUIT when a connection handle is closed
};
void InternetSetTimeouts(const InternetTimeouts& timeouts);
InternetTimeouts InternetGetTimeouts();

// Prepares libcurl for the whole process; call once at start-up, before any thread starts.
// False when it cannot be prepared: nothing of this layer will work then.
bool InternetGlobalInit();
// Releases what InternetGlobalInit prepared; call once at exit, after every handle is closed.
void InternetGlobalCleanup();

// The code of the calling thread's most recent failure (see the table above), and a short
// English text with details (for tests and diagnostics, never shown to the user).
uint32_t InternetLastError();
std::string InternetLastErrorText();

// A session handle carrying the user agent name. Sends nothing.
InternetHandle InternetOpen(const char* agent);

// A connection handle to `server` (a host name, an address, "[IPv6]", or any of these followed
// by ":port"). The port is `port`, else the one in the server text, else 21, 80 or 443 by
// service. `user` and `password` may be null (for FTP: anonymous login). For FTP this connects
// and logs in, failing with the codes above; for HTTP and HTTPS it only keeps the parameters
// for the requests made on the handle.
InternetHandle InternetConnect(InternetHandle session, const char* server, uint32_t port,
                               const char* user, const char* password, int service);

// 0 when the machine is online. A connection that reaches its server proves as much, so this
// asks nothing further and returns 0.
uint32_t InternetAttemptConnect();

// Starts storing the remote file `name` on an FTP connection: the server has accepted the STOR
// and opened the data connection when this returns a handle. `cancelled`, when given, is
// checked while this call, InternetWriteFile and the closing of the file wait on the network;
// once it holds, the transfer is abandoned (12017) within about 0.1 s (1 s while the server
// is finishing the file). Only one remote file may be open per connection at a time.
InternetHandle FtpOpenFile(InternetHandle connection, const std::string& name, FtpTransferType type,
                           InternetCancelCheck cancelled = nullptr);

// Writes `size` bytes to a remote file. Bytes are collected and handed on in 64 KB pieces, so
// a write of a small block usually returns at once without touching the network; a failure of
// the transfer may therefore show only at a later write or at the closing. `*written` (when
// given) is `size` after success and 0 after failure.
bool InternetWriteFile(InternetHandle file, const void* data, std::size_t size,
                       std::size_t* written);

// Releases a handle. For a remote file it first completes the transfer (unless the cancel
// check holds, which abandons it) and returns true only when the server confirmed the whole
// file (226); the handle is released in any case. Closing a connection sends QUIT (waiting
// at most closeSeconds) and abandons a remote file still open on it, whose handle must still
// be closed. False for a null handle (6).
bool InternetCloseHandle(InternetHandle handle);

// Deletes the remote file `name` on an FTP connection. An error reply of the server (550 for a
// missing file, for instance) gives false with 12003; a lost connection gives a network code.
// Never cancelled: it is what a cancelled upload calls to remove its partial file.
bool FtpDeleteFile(InternetHandle connection, const std::string& name);

// True for a name that FtpOpenFile and FtpDeleteFile accept (see code 123 above).
bool IsSafeRemoteName(const std::string& name);
