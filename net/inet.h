// The Internet services under the network client: a small set of calls in the manner of the
// Windows Internet client library, built on libcurl. Only the layer's own files know libcurl:
// inet_handles.cpp (the calls on handles), inet_base.cpp (process-wide state, errors, server
// texts), ftp_session.cpp (the one FTP control connection), ftp_file.cpp (a remote file being
// written), ftp_batch.cpp (several connections at once), http_request.cpp and cookie_store.cpp.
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
// FTP and TLS: every login first asks for TLS (AUTH TLS, explicit FTPS). When the server
// agrees, the control connection and every data connection are encrypted (PBSZ 0, PROT P)
// and the certificate is checked as for HTTPS (authorities, name, dates); a certificate that
// does not pass fails the login before the user name is sent. A server that refuses AUTH gets
// plain FTP. Once a handle's login went over TLS, its later logins (after a drop, and the
// extra connections of a batch) must too. See FtpSecurity for what is remembered per server.
//
// Error codes (the Windows Internet codes, so callers can tell the causes apart):
// HTTP and HTTPS: a connection handle only keeps the server, port and agent; each request
// handle (HttpOpenRequest) is sent with HttpSendRequest, or with HttpSendRequestEx,
// InternetWriteFile and HttpEndRequest, and the answer is read whole (its status is kept, its
// body dropped). Requests on one connection reuse its network connection when the server
// allows. HTTPS always verifies the server's certificate: a trusted authority, the server's
// name (or address) in the certificate, and the dates. The authorities trusted are the
// system's, or only those of the file named with InternetSetCaFile. Redirects are not
// followed: a 3xx answer is an answer like any other.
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
//   12037  HTTPS, FTP over TLS: the server's certificate has expired or is not valid yet
//   12038  HTTPS, FTP over TLS: the server's certificate names another host
//   12045  HTTPS, FTP over TLS: the server's certificate comes from no trusted authority
//          (self-signed, for one), or the authorities' file cannot be read
//   12157  HTTPS, FTP over TLS: the secure channel could not be set up for another reason
//          (for FTP also: the server agreed to AUTH TLS, then refused PBSZ or PROT P)
//   12040  FTP: TLS is required (FtpSecurity::requireTls) and the server refused AUTH TLS;
//          nothing was sent in clear, not even the user name
//   12150  HTTP: a header to replace is not in the request
//   12152  HTTP: the server's answer is not HTTP
//   12155  HTTP: a header to add only if new is in the request already
//   12005  the server text is not a host name, address or "host:port"
//   12018  the handle is of the wrong kind for the call
//   12019  the remote file's connection has been closed already; an HTTP request used out of
//          its order (a write before HttpSendRequestEx, an end without a begin...)
//      6   a null handle
//     87   an unknown service type, or a user name or password holding CR, LF or NUL; an
//          HTTP verb, version, flag, header line, referrer or cookie that cannot be sent as
//          given (a control character, a malformed line, a Content-Length that the body
//          written does not match)
//    123   a remote file name that is empty, ".", "..", or holds '/', '\\' or a control
//          character; refused before anything is sent, since it would change what the FTP
//          command does
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/upload_outcome.h"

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
inline constexpr uint32_t kErrorInternetSecCertDateInvalid = 12037;
inline constexpr uint32_t kErrorInternetSecCertCnInvalid = 12038;
inline constexpr uint32_t kErrorFtpSecureDowngrade = 12040;
inline constexpr uint32_t kErrorInternetInvalidCa = 12045;
inline constexpr uint32_t kErrorInternetSecurityChannelError = 12157;
inline constexpr uint32_t kErrorHttpHeaderNotFound = 12150;
inline constexpr uint32_t kErrorHttpInvalidServerResponse = 12152;
inline constexpr uint32_t kErrorHttpHeaderAlreadyExists = 12155;
inline constexpr uint32_t kErrorHttpRedirectNeedsConfirmation = 12168;  // never given: redirects
                                                                        // are not followed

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

// The file of certificate authorities (PEM) that HTTPS requests opened from now on trust,
// instead of the system's; an empty path goes back to the system's. Verification itself can
// never be turned off.
void InternetSetCaFile(const std::string& path);
std::string InternetGetCaFile();

// What FTP connections opened from now on do about TLS, for the server they go to (the caller
// keeps it per server and sets it before each InternetConnect).
struct FtpSecurity {
    // The server was reached over TLS before: a login on which it no longer agrees to AUTH TLS
    // fails (12040) instead of sending the user name and password in clear.
    bool requireTls = false;
    // SHA-256 of a certificate the user chose to trust ("AB:CD:...", 32 bytes as colon-separated
    // hex; case and colons do not matter). That one certificate is accepted although it does
    // not verify (unknown authority, another name, dates); any other certificate that does not
    // verify still fails. Empty: none.
    std::string trustedFingerprint;
    // The user went back to plain FTP for this server on purpose: no AUTH is sent. Wins over
    // requireTls.
    bool plainOnly = false;
};
void InternetSetFtpSecurity(const FtpSecurity& security);
FtpSecurity InternetGetFtpSecurity();

// True when the FTP connection's login went over TLS (so every transfer, deletion and rename
// on it does too). False for a plain login or a handle that is no FTP connection.
bool FtpConnectionSecure(InternetHandle connection);

// The certificate behind the calling thread's last failure with 12045, 12037 or 12038 (after
// other failures it says nothing useful).
struct FtpCertificate {
    // SHA-256 of the server's own certificate, "AB:CD:..." (95 characters), as
    // `openssl x509 -fingerprint -sha256` shows it; empty when none was seen (the file of
    // authorities could not be read).
    std::string fingerprint;
    // Why it did not verify, in a few words of Polish for the user.
    std::string reason;
};
FtpCertificate FtpLastCertificate();

// Prepares libcurl for the whole process; call once at start-up, before any thread starts.
// False when it cannot be prepared: nothing of this layer will work then.
bool InternetGlobalInit();
// Releases what InternetGlobalInit prepared and forgets every cookie; call once at exit,
// after every handle is closed.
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
// is finishing the file). Only one remote file may be open per connection at a time. `size`,
// when known (not -1), is the number of bytes that will be written: libcurl then ends the data
// connection right after the last one, a round trip sooner; writing more fails (87), and a
// file closed with fewer is not confirmed.
InternetHandle FtpOpenFile(InternetHandle connection, const std::string& name, FtpTransferType type,
                           InternetCancelCheck cancelled = nullptr, int64_t size = -1);

// Writes `size` bytes to a remote file or to the body of an HTTP request begun with
// HttpSendRequestEx (see there). For a remote file: bytes are collected and handed on in 64 KB
// pieces, so a write of a small block usually returns at once without touching the network; a
// failure of the transfer may therefore show only at a later write or at the closing. `*written`
// (when given) is `size` after success and 0 after failure.
bool InternetWriteFile(InternetHandle file, const void* data, std::size_t size,
                       std::size_t* written);

// Releases a handle. For a remote file it first completes the transfer (unless the cancel
// check holds, which abandons it) and returns true only when the server confirmed the whole
// file (226); the handle is released in any case. Closing a connection sends QUIT (waiting
// at most closeSeconds) and abandons a remote file still open on it, whose handle must still
// be closed. Closing an HTTP connection also releases every request handle still open on it:
// those handles must not be used, nor closed, afterwards. False for a null handle (6).
bool InternetCloseHandle(InternetHandle handle);

// True when the server accepted the last STOR made on `connection` (a 1xx reply came), so
// that a file of ours, whole or in part, may now stand on the server under that name. A STOR
// refused, unanswered, or lost with its connection before the answer leaves the server's
// earlier file untouched, and gives false here.
bool FtpFileAccepted(InternetHandle connection);

// Releases a remote file without completing its transfer: the data connection is cut, so the
// server cannot take the bytes that arrived for a whole file (it may keep them: delete the
// file). The handle is gone afterwards. False for a handle that is not a remote file.
bool FtpAbandonFile(InternetHandle file);

// Deletes the remote file `name` on an FTP connection. 12003 only when the server answered
// this DELE with an error (550 for a missing file, for instance). Anything that keeps the
// DELE from being answered (a lost connection, a refused new login or greeting, a time-out)
// gives a network code (12030, 12002...), never 12003. Cancelled (12017) when the cancel check
// of InternetSetCancelCheck holds for a second: a deletion started after a cancel still gets
// that second, since it removes the partial file of a cancelled upload.
bool FtpDeleteFile(InternetHandle connection, const std::string& name);

// Renames the remote file `from` to `to` (RNFR, then RNTO). False with 12003 when the server
// refused a step, and FtpLastRefusedCommand() then names it ("RNFR" or "RNTO"); a network code
// when a step was not answered.
bool FtpRenameFile(InternetHandle connection, const std::string& from, const std::string& to);
// The command whose error reply made the calling thread's last call fail with 12003.
std::string FtpLastRefusedCommand();
// The code of that error reply (450 for a file busy, 550...): a 4xx says "not now", a 5xx
// "not at all". Meaningful only after a failure with 12003.
long FtpLastReplyCode();
// The server's last reply in the calling thread's last failed FTP operation ("421 Too many
// connections"), without its line break, for a person to read; empty when none came.
std::string FtpLastReplyText();

// The size in bytes the server gives for the remote file `name` (SIZE), into `*size`. False
// with 12003 when the server refused the command (no such file, SIZE not known to it, or not
// allowed in the current transfer type); a network code when it was not answered.
bool FtpGetFileSize(InternetHandle connection, const std::string& name, uint64_t* size);

// True for the codes that say the server did not answer (12002, 12007, 12029, 12030, 12019),
// as opposed to an answer that refused.
bool InternetIsNetworkError(uint32_t code);
// True for the codes of a server certificate that does not verify (12045, 12037, 12038).
bool InternetIsCertificateFailure(uint32_t code);

// The cancel check that FTP connections opened from now on consult while they log in (also
// when they log in again by themselves after a drop), delete or rename; null for none. Once
// it holds, such a wait ends within about a second with 12017.
void InternetSetCancelCheck(InternetCancelCheck check);

// Where the FTP conversation goes, line by line, for a verbose diagnosis: "* Connected to ...",
// "> COMMAND" as sent (the password of PASS always as ****) and "< REPLY" as received, from
// every connection of the process, on whichever thread drives it. Null (the default): nowhere.
using InternetTraceSink = void (*)(const std::string& line);
void InternetSetTrace(InternetTraceSink sink);

// True for a name that FtpOpenFile and FtpDeleteFile accept (see code 123 above).
bool IsSafeRemoteName(const std::string& name);

// The login folder as the server lists it.
struct FtpFileInfo {
    std::string name;
    bool isFile = true;      // else a folder, a link or something else the server names
    bool sizeKnown = false;  // the listing gave a size
    uint64_t size = 0;
};
enum class FtpListForm {
    kMlsd,   // RFC 3659: names, kinds and sizes
    kList,   // LIST in a Unix or Windows form: names, kinds and sizes
    kNames,  // NLST: names alone
};
struct FtpListing {
    FtpListForm form = FtpListForm::kMlsd;
    std::vector<FtpFileInfo> files;
};
// Lists the folder in which the login leaves the client: MLSD where the server knows it, else
// LIST where its lines read in a Unix or Windows form, else NLST. True only when a listing came
// whole: the server confirmed the end of its data connection (226 or 250) and did not say it
// cut the listing short ("truncated"). False with 12003 when every form was refused, and with
// the failure's code when a listing broke off; `*listing` is then not to be relied on.
bool FtpListFolder(InternetHandle connection, FtpListing* listing);

// Many uploads at once, for a folder of photos: the files of a list over up to N connections
// of one FTP connection handle.
//
// How far one file has gone: written by the job that sends it, on its connection's thread, and
// read by the calling thread whenever it reports progress.
struct TransferProgress {
    std::atomic<uint64_t> sent{0};   // bytes handed to the connection
    std::atomic<uint64_t> total{0};  // the file's size, once known
    void Set(uint64_t s, uint64_t t) {
        total.store(t, std::memory_order_relaxed);
        sent.store(s, std::memory_order_relaxed);
    }
};
// What the batch does with each file. Called on a connection's own thread, never on the
// caller's: it sends the file `index` of the list over `connection` (an FTP connection handle of
// the batch, logged in, this thread's alone while the call lasts, with every call of this layer
// open to it), keeps `progress` up to date, and returns how the file ended.
class FtpBatchJob {
  public:
    virtual ~FtpBatchJob() = default;
    virtual UploadOutcome Send(InternetHandle connection, std::size_t index,
                               TransferProgress& progress) = 0;
};
// What the batch reports, on the calling thread.
class FtpBatchObserver {
  public:
    virtual ~FtpBatchObserver() = default;
    // The file `index` of the list is about to go out.
    virtual void Started(std::size_t index) = 0;
    // The file `index` has ended. False stops the batch: no file is started any more, and the
    // jobs in flight are cut off (their connections refuse every call) without being reported.
    virtual bool Finished(std::size_t index, UploadOutcome outcome) = 0;
    // The bytes sent of the files in flight, and their total size; called about twenty times a
    // second, and always just before a file that was in flight ends.
    virtual void Progress(uint64_t sent, uint64_t total) = 0;
};
// Runs `job` on each file named in `remoteNames`, in list order, over up to `connections`
// connections, never more than files: the connection handle's own logged-in connection, those
// FtpLogInAhead started, and others that log in once the first file has gone out on it (so a
// batch of one file logs in no other). The extra connections are closed after the batch has
// returned, on their own threads, and the handle's close waits for them. Two files whose names
// differ at most in ASCII case never go at once (a server may take them for one file).
// An extra connection the server will not have (its login refused), or whose job got no answer
// before any STOR went out, lowers the number of connections for the rest of the batch, and its
// file goes back to the queue. Once the cancel check of InternetSetCancelCheck holds no file is
// started any more; the files in flight end as their jobs make them end, and a file shown as
// started that never went again is reported kCancelled. Returns the number of connections it
// ended with (at least 1 unless the handle is no FTP connection: 0). Files never started are
// not reported.
int FtpRunBatch(InternetHandle connection, const std::vector<std::string>& remoteNames,
                int connections, FtpBatchJob& job, FtpBatchObserver& observer);
// Starts logging in `count` extra connections of the FTP connection handle now, in the
// background, for its next batch to take instead of logging in its own: their logins overlap
// what the caller does meanwhile (a listing, say). Those no batch takes are closed with the
// handle. False when the handle is no FTP connection.
bool FtpLogInAhead(InternetHandle connection, int count);

// HTTP requests. Flags of HttpOpenRequest:
inline constexpr uint32_t kInternetFlagSecure = 0x00800000;          // HTTPS
inline constexpr uint32_t kInternetFlagKeepConnection = 0x00400000;  // the network connection
                                                                     // may serve later requests
inline constexpr uint32_t kInternetFlagNoCacheWrite = 0x04000000;    // accepted; nothing is cached
// How HttpAddRequestHeaders treats a header whose name is in the request already (names
// compare without regard to case):
inline constexpr uint32_t kHttpAddReqFlagAdd = 0x20000000;       // with kHttpAddReqFlagReplace: add
                                                                 // the header when it is missing
inline constexpr uint32_t kHttpAddReqFlagAddIfNew = 0x10000000;  // add; fail (12155) if present
inline constexpr uint32_t kHttpAddReqFlagReplace = 0x80000000;   // replace the value (an empty
                                                                 // value removes the header);
                                                                 // fail (12150) if missing
// Without any of these flags a header is added, next to any of the same name.

// A request handle on an HTTP connection; nothing is sent yet. `verb`: "GET" or "POST".
// `objectName`: the path on the server with any query, sent as given ("/" when null; a "/" is
// put before a name without one); a space or control character in it is refused (12005).
// `version`: "HTTP/1.0" or "HTTP/1.1"; null means HTTP/1.1. `referrer` (may be null) goes out
// as the Referer header. `acceptTypes`: a null-terminated list of media types sent as one
// Accept header (none when the list is null or empty). `flags`: the kInternetFlag values;
// with kInternetFlagSecure the request goes over HTTPS, else over plain HTTP, whatever the
// service type of the connection. The handle belongs to the connection: close it with
// InternetCloseHandle, or let the closing of the connection release it.
InternetHandle HttpOpenRequest(InternetHandle connection, const char* verb, const char* objectName,
                               const char* version, const char* referrer,
                               const char* const* acceptTypes, uint32_t flags);

// Adds header lines ("Name: value", separated and optionally ended by CR LF) to a request,
// `length` bytes of `headers`, each line as `modifiers` says (the kHttpAddReqFlag values). The
// first line refused fails the call (87, 12150 or 12155); the lines before it stay added.
bool HttpAddRequestHeaders(InternetHandle request, const char* headers, std::size_t length,
                           uint32_t modifiers);

// Sets the cookie `name` = `data` for `url` ("http://" or "https://", host, optional port,
// path) in the process's cookie store; a null `name` takes "name=value" from `data`. Anything
// in `data` after a ';' (cookie attributes) is dropped. The cookie goes with every later
// request to the same host (any port, either scheme) whose path lies under the URL's folder
// (the path up to its last '/', as browsers default a cookie's path). Setting a name again for
// the same host and folder replaces its value. Cookies go out in the order they were first
// set, in one Cookie header. Refused: a URL that is not http or https or names no host (12005),
// a name holding '=', ';', ',', a blank or a control character, or data holding a control
// character (87). The store lives until InternetGlobalCleanup.
bool InternetSetCookie(const char* url, const char* name, const char* data);

// Sends the request with `headersLength` bytes of extra header lines (added as with
// kHttpAddReqFlagReplace | kHttpAddReqFlagAdd; may be null) and `bodyLength` bytes of body
// (may be null), and reads the whole answer. True whenever an answer came, whatever its
// status (see HttpQueryStatusCode). A request may be sent again.
bool HttpSendRequest(InternetHandle request, const char* headers, std::size_t headersLength,
                     const void* body, std::size_t bodyLength);

// Begins a request whose body is then given with InternetWriteFile and which HttpEndRequest
// sends and answers. The body is collected in memory and goes out as a whole, with a
// Content-Length of its size unless the request carries one already, which must then be the
// size of the body written (else HttpEndRequest fails with 87 and sends nothing).
bool HttpSendRequestEx(InternetHandle request);
bool HttpEndRequest(InternetHandle request);

// The status code of the last answer to the request (404...); 0 before any answer.
long HttpQueryStatusCode(InternetHandle request);
