// The handles behind the layer's calls: a connection (FTP: one control connection reused by
// every transfer, deletion and rename; HTTP: the parameters of its requests), a remote file being
// written, and an HTTP request. Only files of net/ include this header.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "net/ftp_exchange.h"
#include "net/ftp_tls.h"
#include "net/inet_internal.h"

namespace inet_impl {

// Bytes collected from the caller before they are handed to libcurl in one piece.
constexpr std::size_t kHandOffSize = 64 * 1024;
// Longest wait on the network between two looks at the cancel check.
constexpr long kPollMs = 100;
// Until the first read callback of a transfer: libcurl 7.88 may have no socket to wait on when
// the reply to EPSV/PASV comes during its DO phase, and would then sleep the whole wait.
constexpr long kStartPollMs = 1;
// How long a deletion may still wait for its answer once a cancel is seen.
constexpr long kCancelGraceMs = 1000;

class FtpFile;
class HttpRequest;

// One header line of an HTTP request.
struct Header {
    std::string name;
    std::string value;
};

// A connection handle. For FTP it owns one libcurl multi handle with one easy handle, which
// every operation reuses; the control connection lives in the multi handle's cache between
// operations. Each operation adds the easy handle, runs it to its end (or to a pause of an
// upload) and removes it again.
class Connection final : public InternetObject {
  public:
    enum class Outcome { kStopped, kFinished, kCancelled };

    Connection(int service, std::string urlHost, uint32_t port, const char* user,
               const char* password, std::string agent)
        : InternetObject(Kind::kConnection),
          m_service(service),
          m_urlHost(std::move(urlHost)),
          m_port(port),
          m_hasUser(user != nullptr),
          m_user(user ? user : ""),
          m_password(password ? password : ""),
          m_agent(std::move(agent)),
          m_timeouts(InternetGetTimeouts()),
          m_sessionCancel(CurrentCancelCheck()),
          m_tls(InternetGetFtpSecurity(), m_urlHost) {}
    ~Connection() override;

    int Service() const { return m_service; }
    bool Busy() const { return m_file != nullptr; }
    const std::string& UrlHost() const { return m_urlHost; }

    // HTTP: the request handles open on this connection, released with it.
    void Adopt(HttpRequest* request) { m_requests.push_back(request); }
    void Forget(HttpRequest* request) {
        m_requests.erase(std::remove(m_requests.begin(), m_requests.end(), request),
                         m_requests.end());
    }
    // Sends `request` with `headers` and `size` bytes of `body` and reads the answer.
    bool PerformHttp(HttpRequest& request, const std::vector<Header>& headers, const char* body,
                     std::size_t size);

    // Prepares libcurl and logs in.
    bool OpenFtp();
    bool StoreAccepted() const { return m_exchange.StoreAccepted(); }
    // The login went over TLS.
    bool Secure() const { return m_secure; }
    bool Rename(const std::string& from, const std::string& to);
    // `size`: the bytes the caller will write, when known (-1 when not).
    InternetHandle OpenFile(const std::string& name, FtpTransferType type,
                            InternetCancelCheck cancelled, int64_t size);
    bool Delete(const std::string& name);
    // The server's size of the remote file `name` (SIZE).
    bool FileSize(const std::string& name, uint64_t* size);
    // FtpUploadBatch on this connection's multi handle.
    int UploadBatch(const std::vector<FtpBatchFile>& files, int connections,
                    FtpBatchObserver& observer);
    // Runs `commands` (each "*VERB arg": a refusal does not end the operation) on the control
    // connection, logging in first when needed. True when the operation ran to its end; the
    // replies are then in Answer().
    bool Quote(const std::vector<std::string>& commands, const char* what);
    // The reply to the last `verb` sent in the current operation; 0 when none came.
    long Answer(const char* verb) const { return m_exchange.Answer(verb); }

    // Runs the current operation until `stop()` holds, the operation has ended or the cancel
    // check holds (the operation is then abandoned).
    template <class Stop>
    Outcome Drive(Stop stop);
    // Takes the easy handle out of the multi handle. Before the operation has ended this
    // abandons it, and libcurl closes the control connection.
    void Detach();
    // Records the failure of the operation that just ended; `login`: the operation was the
    // login, where a 530 tells which of user and password was refused.
    bool FailOperation(bool login, const char* what);
    CURL* Easy() const { return m_easy; }
    const FtpExchange& Exchange() const { return m_exchange; }
    CURLcode Result() const { return m_result; }
    void ForgetFile() { m_file = nullptr; }

    // libcurl callbacks; `user` is the connection.
    static size_t OnReply(char* text, size_t size, size_t count, void* user);
    static size_t OnRead(char* out, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user);

  private:
    // `graceMs`: once `cancelled` holds, the operation may still go on this long.
    bool Begin(InternetCancelCheck cancelled, long graceMs = 0);
    // The cancel check has held (for longer than the grace of the operation).
    bool CancelDue();

    const int m_service;
    const std::string m_urlHost;
    const uint32_t m_port;
    const bool m_hasUser;
    const std::string m_user;
    const std::string m_password;
    const std::string m_agent;  // kept for the HTTP requests
    const InternetTimeouts m_timeouts;
    const InternetCancelCheck m_sessionCancel;  // for the login, deletions and renames
    // FTP: the TLS rules, also of the batch's copies of m_easy, which point at it.
    TlsCheck m_tls;
    bool m_secure = false;

    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    std::string m_rootUrl;
    char m_errorText[CURL_ERROR_SIZE] = {};
    bool m_added = false;
    FtpFile* m_file = nullptr;  // the remote file being written, if any

    // HTTP: one easy handle for every request, so that its cache of network connections,
    // names and TLS sessions serves them all.
    CURL* m_httpEasy = nullptr;
    std::vector<HttpRequest*> m_requests;

    // The current operation.
    InternetCancelCheck m_cancelCheck = nullptr;
    bool m_finished = false;
    CURLcode m_result = CURLE_OK;
    bool m_cancelled = false;
    long m_graceMs = 0;
    std::chrono::steady_clock::time_point m_cancelSeen{};  // when the cancel was first seen
    bool m_cancelNoticed = false;
    FtpExchange m_exchange;  // the current operation's commands and replies
};

// A remote file being written. The caller's bytes collect in m_buffer; when it is full, the
// transfer is unpaused and run until the read callback has taken every byte, then paused
// again by the read callback finding the buffer empty.
class FtpFile final : public InternetObject {
  public:
    FtpFile(Connection* connection, FtpTransferType type, InternetCancelCheck cancelled,
            int64_t size)
        : InternetObject(Kind::kFtpFile),
          m_connection(connection),
          m_type(type),
          m_cancelCheck(cancelled),
          m_size(size) {
        m_buffer.reserve(kHandOffSize);
    }
    ~FtpFile() override {
        if (m_connection) Abandon(kErrorInternetIncorrectHandleState, "file closed");
    }

    bool Write(const char* data, std::size_t size);
    bool Finish();
    // The connection is being closed under the file.
    void Orphan() {
        m_connection = nullptr;
        if (!m_error) {
            m_error = kErrorInternetIncorrectHandleState;
            m_errorText = "the connection was closed while the file was open";
        }
    }

    bool Started() const { return m_started; }
    // Read callback: up to `room` bytes into `out`; 0 at the end, CURL_READFUNC_PAUSE while
    // the caller has not given more.
    size_t Take(char* out, size_t room);

  private:
    bool HandOff();
    // Stops the transfer for good: the file keeps `code`, the connection is free again.
    bool Abandon(uint32_t code, const std::string& text);
    bool Failed(Connection::Outcome outcome, const char* what);

    Connection* m_connection;
    const FtpTransferType m_type;
    const InternetCancelCheck m_cancelCheck;
    std::vector<char> m_buffer;
    std::size_t m_taken = 0;  // bytes of m_buffer that libcurl has taken
    const int64_t m_size;     // announced by the caller; -1: unknown
    bool m_started = false;   // the read callback has been called
    bool m_end = false;       // the caller has written everything
    bool m_done = false;      // libcurl ended the transfer after the last announced byte
    uint64_t m_total = 0;     // bytes accepted from the caller
    uint32_t m_error = 0;
    std::string m_errorText;
};

// An HTTP request: its line and headers, collected until it is sent; the body of a request
// begun with HttpSendRequestEx; the status of the last answer.
class HttpRequest final : public InternetObject {
  public:
    HttpRequest(Connection* connection, std::string verb, std::string path, bool http10,
                uint32_t flags)
        : InternetObject(Kind::kHttpRequest),
          m_connection(connection),
          m_verb(std::move(verb)),
          m_path(std::move(path)),
          m_http10(http10),
          m_flags(flags) {}
    ~HttpRequest() override {
        if (m_connection) m_connection->Forget(this);
    }
    // The connection is being closed and releases this request.
    void Orphan() { m_connection = nullptr; }

    Connection* m_connection;
    const std::string m_verb;
    const std::string m_path;  // begins with '/'
    const bool m_http10;
    const uint32_t m_flags;
    std::vector<Header> m_headers;
    bool m_begun = false;  // between HttpSendRequestEx and HttpEndRequest
    std::string m_body;    // the body written since HttpSendRequestEx
    long m_status = 0;
};

// Splits header text into lines ("Name: value"), separated and optionally ended by CR LF
// (a bare LF is taken too); empty lines are skipped. False (87) for a line without a name, a
// name that is no token, or a control character other than a tab.
bool ParseHeaderLines(const char* text, std::size_t length, std::vector<Header>& out);
// Adds, replaces or removes `header` in `headers` as `modifiers` (kHttpAddReqFlag...) say.
bool ApplyHeader(std::vector<Header>& headers, const Header& header, uint32_t modifiers);

}  // namespace inet_impl
