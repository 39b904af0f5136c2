#include "net/inet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Every handle is one of these. The kind is checked before a handle is used as a session, a
// connection or a remote file.
struct InternetObject {
    enum class Kind { kSession, kConnection, kFtpFile, kHttpRequest };
    explicit InternetObject(Kind k) : kind(k) {}
    virtual ~InternetObject() = default;
    InternetObject(const InternetObject&) = delete;
    InternetObject& operator=(const InternetObject&) = delete;

    const Kind kind;
};

namespace {

thread_local uint32_t t_lastError = 0;
thread_local std::string t_lastErrorText;

bool Fail(uint32_t code, std::string text) {
    t_lastError = code;
    t_lastErrorText = std::move(text);
    return false;
}

std::mutex g_timeoutsMutex;  // guards g_timeouts, g_caFile and g_cancelCheck
InternetTimeouts g_timeouts;
std::string g_caFile;
InternetCancelCheck g_cancelCheck = nullptr;
thread_local std::string t_lastRefusedCommand;
// How long a deletion may still wait for its answer once a cancel is seen.
constexpr long kCancelGraceMs = 1000;

// One cookie of the process's store: sent to `host` for the paths under `path`.
struct Cookie {
    std::string host;  // lower case; an IPv6 address in brackets
    std::string path;  // the folder of the URL it was set for ("/" or "/a/b", no trailing '/')
    std::string name;  // empty for a cookie set as a bare value
    std::string value;
};
std::mutex g_cookiesMutex;
std::vector<Cookie> g_cookies;

// Bytes collected from the caller before they are handed to libcurl in one piece.
constexpr std::size_t kHandOffSize = 64 * 1024;
// Longest wait on the network between two looks at the cancel check.
constexpr long kPollMs = 100;
// Until the first read callback of a transfer: libcurl 7.88 may have no socket to wait on when
// the reply to EPSV/PASV comes during its DO phase, and would then sleep the whole wait.
constexpr long kStartPollMs = 1;

// Runs `f`; an exception (only std::bad_alloc can come) becomes failure 12004.
template <class F, class R>
R Guarded(F f, R onError) {
    try {
        return f();
    } catch (...) {
        Fail(kErrorInternetInternalError, "out of memory");
        return onError;
    }
}

template <class T>
bool SetOpt(CURL* easy, CURLoption option, T value) {
    return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

// True for the codes of NetworkCode that say the server did not answer.
bool IsNetworkCode(uint32_t code) {
    return code == kErrorInternetNameNotResolved || code == kErrorInternetCannotConnect ||
           code == kErrorInternetTimeout || code == kErrorInternetConnectionAborted;
}

uint32_t NetworkCode(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kErrorInternetNameNotResolved;
        case CURLE_COULDNT_CONNECT:
            return kErrorInternetCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return kErrorInternetTimeout;
        case CURLE_ABORTED_BY_CALLBACK:
            return kErrorInternetOperationCancelled;
        case CURLE_URL_MALFORMAT:
            return kErrorInternetInvalidUrl;
        case CURLE_OUT_OF_MEMORY:
        case CURLE_FAILED_INIT:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_UNKNOWN_OPTION:
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kErrorInternetInternalError;
        default:
            return kErrorInternetConnectionAborted;
    }
}

bool HasControlChar(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
}

bool IsHostChar(char ch, bool ipv6) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
        return true;
    return ch == '.' || (ipv6 ? ch == ':' : (ch == '-' || ch == '_'));
}

bool ParsePort(const std::string& text, uint32_t& port) {
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + static_cast<uint32_t>(ch - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = value;
    return true;
}

// Splits "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address into the host as it
// goes into a URL (IPv6 in brackets) and the port (0 when the text names none).
bool SplitServer(const std::string& server, std::string& urlHost, uint32_t& port) {
    std::string host;
    std::string portText;
    bool ipv6 = false;
    port = 0;
    if (!server.empty() && server[0] == '[') {
        std::size_t close = server.find(']');
        if (close == std::string::npos) return false;
        host = server.substr(1, close - 1);
        std::string rest = server.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            portText = rest.substr(1);
            if (!ParsePort(portText, port)) return false;
        }
        ipv6 = true;
    } else if (std::count(server.begin(), server.end(), ':') == 1) {
        std::size_t colon = server.find(':');
        host = server.substr(0, colon);
        if (!ParsePort(server.substr(colon + 1), port)) return false;
    } else {
        host = server;
        ipv6 = host.find(':') != std::string::npos;
    }
    if (host.empty() ||
        !std::all_of(host.begin(), host.end(), [ipv6](char ch) { return IsHostChar(ch, ipv6); }))
        return false;
    urlHost = ipv6 ? "[" + host + "]" : host;
    return true;
}

InternetCancelCheck CurrentCancelCheck() {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    return g_cancelCheck;
}

struct Session final : InternetObject {
    explicit Session(std::string a) : InternetObject(Kind::kSession), agent(std::move(a)) {}
    const std::string agent;
};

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
          m_sessionCancel(CurrentCancelCheck()) {}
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
    bool StoreAccepted() const { return m_storeAccepted; }
    bool Rename(const std::string& from, const std::string& to);
    InternetHandle OpenFile(const std::string& name, FtpTransferType type,
                            InternetCancelCheck cancelled);
    bool Delete(const std::string& name);
    // Runs `commands` (each "*VERB arg": a refusal does not end the operation) on the control
    // connection, logging in first when needed. True when the operation ran to its end; the
    // replies are then in Answer().
    bool Quote(const std::vector<std::string>& commands, const char* what);
    // The reply to the last `verb` sent in the current operation; 0 when none came.
    long Answer(const char* verb) const;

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
    long LastReply() const { return m_lastReply; }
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
    long m_lastReply = 0;          // the last complete reply of the server
    bool m_passwordAsked = false;  // a 331 came: a 530 now answers PASS
    bool m_cancelled = false;
    long m_graceMs = 0;
    std::chrono::steady_clock::time_point m_cancelSeen{};  // when the cancel was first seen
    bool m_cancelNoticed = false;
    // The commands sent and their replies, in order, for the current operation; a command is
    // known from libcurl's trace of what it sends on the control connection.
    std::string m_lastCommand;                     // the verb of the last command sent
    std::vector<std::pair<std::string, long>> m_answers;
    bool m_storeAccepted = false;  // a 1xx reply to the last STOR
};

// A remote file being written. The caller's bytes collect in m_buffer; when it is full, the
// transfer is unpaused and run until the read callback has taken every byte, then paused
// again by the read callback finding the buffer empty.
class FtpFile final : public InternetObject {
public:
    FtpFile(Connection* connection, FtpTransferType type, InternetCancelCheck cancelled)
        : InternetObject(Kind::kFtpFile),
          m_connection(connection),
          m_type(type),
          m_cancelCheck(cancelled) {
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
    bool m_started = false;   // the read callback has been called
    bool m_end = false;       // the caller has written everything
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

Connection::~Connection() {
    std::vector<HttpRequest*> requests;
    requests.swap(m_requests);
    for (HttpRequest* request : requests) {
        request->Orphan();
        delete request;
    }
    if (m_httpEasy) curl_easy_cleanup(m_httpEasy);
    if (m_file) {
        m_file->Orphan();
        m_file = nullptr;
    }
    Detach();
    if (m_easy) {
        // The cached control connection is closed by the multi handle, with QUIT, using the
        // time-outs of the easy handle added last: add it once more with the short one.
        if (SetOpt(m_easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, m_timeouts.closeSeconds) &&
            curl_multi_add_handle(m_multi, m_easy) == CURLM_OK)
            curl_multi_remove_handle(m_multi, m_easy);
        curl_easy_cleanup(m_easy);
    }
    if (m_multi) curl_multi_cleanup(m_multi);
}

bool Connection::OpenFtp() {
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
    if (!m_multi || !m_easy) return Fail(kErrorInternetInternalError, "libcurl did not start");
    m_rootUrl = "ftp://" + m_urlHost + ":" + std::to_string(m_port) + "/";
    CURL* e = m_easy;
    bool ok = SetOpt(e, CURLOPT_ERRORBUFFER, m_errorText) && SetOpt(e, CURLOPT_NOSIGNAL, 1L) &&
              SetOpt(e, CURLOPT_PROTOCOLS_STR, "ftp") &&
              SetOpt(e, CURLOPT_HEADERFUNCTION, &Connection::OnReply) &&
              SetOpt(e, CURLOPT_HEADERDATA, this) &&
              SetOpt(e, CURLOPT_READFUNCTION, &Connection::OnRead) &&
              SetOpt(e, CURLOPT_READDATA, this) &&
              SetOpt(e, CURLOPT_XFERINFOFUNCTION, &Connection::OnProgress) &&
              SetOpt(e, CURLOPT_XFERINFODATA, this) && SetOpt(e, CURLOPT_NOPROGRESS, 0L) &&
              // The trace names each command sent, so every reply is known by its command.
              SetOpt(e, CURLOPT_DEBUGFUNCTION, &Connection::OnDebug) &&
              SetOpt(e, CURLOPT_DEBUGDATA, this) && SetOpt(e, CURLOPT_VERBOSE, 1L) &&
              SetOpt(e, CURLOPT_CONNECTTIMEOUT, m_timeouts.connectSeconds) &&
              SetOpt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, m_timeouts.responseSeconds) &&
              SetOpt(e, CURLOPT_LOW_SPEED_LIMIT, m_timeouts.lowSpeedBytes) &&
              SetOpt(e, CURLOPT_LOW_SPEED_TIME, m_timeouts.lowSpeedSeconds) &&
              SetOpt(e, CURLOPT_TCP_KEEPALIVE, 1L) &&
              // Keep the one control connection however long the run pauses between calls.
              SetOpt(e, CURLOPT_MAXAGE_CONN, 24L * 3600) && SetOpt(e, CURLOPT_FTP_USE_EPSV, 1L) &&
              SetOpt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD)) &&
              SetOpt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
    if (ok && m_hasUser)
        ok = SetOpt(e, CURLOPT_USERNAME, m_user.c_str()) &&
             SetOpt(e, CURLOPT_PASSWORD, m_password.c_str());
    // The login alone: no body on the root of the login folder.
    ok = ok && SetOpt(e, CURLOPT_URL, m_rootUrl.c_str()) && SetOpt(e, CURLOPT_UPLOAD, 0L) &&
         SetOpt(e, CURLOPT_NOBODY, 1L);
    if (!ok) return Fail(kErrorInternetInternalError, "libcurl refused an option");

    if (!Begin(m_sessionCancel)) return false;
    Drive([] { return false; });
    Detach();
    if (m_cancelled || m_result != CURLE_OK) return FailOperation(true, "login");
    return true;
}

bool Connection::Begin(InternetCancelCheck cancelled, long graceMs) {
    m_cancelCheck = cancelled;
    m_graceMs = graceMs;
    m_cancelNoticed = false;
    m_lastCommand.clear();
    m_answers.clear();
    m_finished = false;
    m_result = CURLE_OK;
    m_lastReply = 0;
    m_passwordAsked = false;
    m_cancelled = false;
    m_errorText[0] = '\0';
    CURLMcode mc = curl_multi_add_handle(m_multi, m_easy);
    if (mc != CURLM_OK)
        return Fail(kErrorInternetInternalError,
                    std::string("libcurl: ") + curl_multi_strerror(mc));
    m_added = true;
    return true;
}

void Connection::Detach() {
    if (!m_added) return;
    // Fails only for a handle that is not in the multi handle, which m_added rules out.
    curl_multi_remove_handle(m_multi, m_easy);
    m_added = false;
}

template <class Stop>
Connection::Outcome Connection::Drive(Stop stop) {
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(m_multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_easy) {
                m_finished = true;
                m_result = msg->data.result;
            }
        }
        if (mc == CURLM_OK && !m_finished && !stop()) {
            if (CancelDue()) {
                m_cancelled = true;
                Detach();
                return Outcome::kCancelled;
            }
            bool starting = m_file && !m_file->Started();
            mc = curl_multi_poll(m_multi, nullptr, 0, starting ? kStartPollMs : kPollMs, nullptr);
            if (mc == CURLM_OK) continue;
        }
        if (mc != CURLM_OK) {
            m_finished = true;
            m_result = CURLE_OUT_OF_MEMORY;
            std::snprintf(m_errorText, sizeof m_errorText, "%s", curl_multi_strerror(mc));
        }
        return m_finished ? Outcome::kFinished : Outcome::kStopped;
    }
}

bool Connection::FailOperation(bool login, const char* what) {
    uint32_t code;
    if (m_cancelled || m_result == CURLE_ABORTED_BY_CALLBACK)
        code = kErrorInternetOperationCancelled;
    else if (login && m_lastReply == 530)
        code = m_passwordAsked ? kErrorInternetIncorrectPassword : kErrorInternetIncorrectUserName;
    else if (m_lastReply >= 400 && m_lastReply < 600)
        code = kErrorInternetExtendedError;
    else if (m_result == CURLE_OK)
        code = kErrorInternetConnectionAborted;  // an end that libcurl took for success
    else
        code = NetworkCode(m_result);
    std::string text = std::string(what) + ": " + curl_easy_strerror(m_result);
    if (m_errorText[0]) text += std::string(" (") + m_errorText + ")";
    if (m_lastReply) text += ", last reply " + std::to_string(m_lastReply);
    return Fail(code, text);
}

bool Connection::CancelDue() {
    if (!m_cancelCheck || !m_cancelCheck()) return false;
    auto now = std::chrono::steady_clock::now();
    if (!m_cancelNoticed) {
        m_cancelNoticed = true;
        m_cancelSeen = now;
    }
    return now - m_cancelSeen >= std::chrono::milliseconds(m_graceMs);
}

int Connection::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_OUT) return 0;
    auto* self = static_cast<Connection*>(user);
    std::size_t end = 0;
    while (end < size && data[end] != ' ' && data[end] != '\r' && data[end] != '\n') ++end;
    self->m_lastCommand.assign(data, end);
    if (self->m_lastCommand == "STOR") self->m_storeAccepted = false;
    return 0;
}

long Connection::Answer(const char* verb) const {
    for (auto it = m_answers.rbegin(); it != m_answers.rend(); ++it)
        if (it->first == verb) return it->second;
    return 0;
}

size_t Connection::OnReply(char* text, size_t size, size_t count, void* user) {
    auto* self = static_cast<Connection*>(user);
    size_t length = size * count;
    auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    // The last line of a reply: three digits and a space (or nothing) after them.
    if (length >= 3 && digit(0) && digit(1) && digit(2) &&
        (length == 3 || text[3] == ' ' || text[3] == '\r' || text[3] == '\n')) {
        self->m_lastReply = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
        if (self->m_lastReply == 331) self->m_passwordAsked = true;
        if (!self->m_lastCommand.empty()) {
            self->m_answers.emplace_back(self->m_lastCommand, self->m_lastReply);
            if (self->m_lastCommand == "STOR" && self->m_lastReply < 200)
                self->m_storeAccepted = true;
        }
    }
    return length;
}

size_t Connection::OnRead(char* out, size_t size, size_t count, void* user) {
    auto* self = static_cast<Connection*>(user);
    if (!self->m_file) return CURL_READFUNC_ABORT;
    return self->m_file->Take(out, size * count);
}

int Connection::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Connection*>(user);
    if (self->CancelDue()) {
        self->m_cancelled = true;
        return 1;
    }
    return 0;
}

InternetHandle Connection::OpenFile(const std::string& name, FtpTransferType type,
                                    InternetCancelCheck cancelled) {
    char* escaped = curl_easy_escape(m_easy, name.data(), static_cast<int>(name.size()));
    if (!escaped) {
        Fail(kErrorInternetInternalError, "out of memory");
        return nullptr;
    }
    std::string url = m_rootUrl + escaped;
    curl_free(escaped);
    if (!(SetOpt(m_easy, CURLOPT_URL, url.c_str()) && SetOpt(m_easy, CURLOPT_NOBODY, 0L) &&
          SetOpt(m_easy, CURLOPT_UPLOAD, 1L) &&
          SetOpt(m_easy, CURLOPT_TRANSFERTEXT, type == FtpTransferType::kAscii ? 1L : 0L))) {
        Fail(kErrorInternetInternalError, "libcurl refused an option");
        return nullptr;
    }
    auto file = std::make_unique<FtpFile>(this, type, cancelled);
    m_storeAccepted = false;
    if (!Begin(cancelled)) {
        file->Orphan();
        return nullptr;
    }
    m_file = file.get();
    Outcome outcome = Drive([&file] { return file->Started(); });
    if (outcome == Outcome::kStopped) return file.release();
    Detach();
    m_file = nullptr;
    file->Orphan();
    FailOperation(false, ("STOR " + name).c_str());
    // A refused new login or greeting answered no STOR: that is the network's failure.
    uint32_t code = InternetLastError();
    if (Answer("STOR") == 0 && code != kErrorInternetOperationCancelled && !IsNetworkCode(code))
        Fail(kErrorInternetConnectionAborted, InternetLastErrorText());
    return nullptr;
}

bool Connection::Quote(const std::vector<std::string>& commands, const char* what) {
    curl_slist* list = nullptr;
    for (const std::string& command : commands) {
        curl_slist* grown = curl_slist_append(list, command.c_str());
        if (!grown) {
            curl_slist_free_all(list);
            return Fail(kErrorInternetInternalError, "out of memory");
        }
        list = grown;
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> quote(list, &curl_slist_free_all);
    // The leading '*' keeps libcurl from treating a refusal as a failure that closes the
    // control connection; the replies tell the outcome.
    bool ok = SetOpt(m_easy, CURLOPT_URL, m_rootUrl.c_str()) &&
              SetOpt(m_easy, CURLOPT_UPLOAD, 0L) && SetOpt(m_easy, CURLOPT_NOBODY, 1L) &&
              SetOpt(m_easy, CURLOPT_QUOTE, quote.get());
    // A deletion after a cancel removes a partial file: it gets a second to be answered.
    bool began = ok && Begin(m_sessionCancel, kCancelGraceMs);
    if (began) {
        Drive([] { return false; });
        Detach();
    }
    if (!SetOpt(m_easy, CURLOPT_QUOTE, static_cast<curl_slist*>(nullptr)) || !ok)
        return Fail(kErrorInternetInternalError, "libcurl refused an option");
    if (!began) return false;  // Begin said why
    if (m_cancelled || m_result != CURLE_OK) {
        // Not answered. Whatever the server said was to the login, not to our command, so
        // the outcome is the network's, never a refusal.
        FailOperation(false, what);
        uint32_t code = InternetLastError();
        if (code != kErrorInternetOperationCancelled && !IsNetworkCode(code))
            Fail(kErrorInternetConnectionAborted, InternetLastErrorText());
        return false;
    }
    return true;
}

bool Connection::Delete(const std::string& name) {
    if (!Quote({"*DELE " + name}, ("DELE " + name).c_str())) return false;
    long reply = Answer("DELE");
    if (reply >= 200 && reply < 300) return true;
    if (reply >= 400) {
        t_lastRefusedCommand = "DELE";
        return Fail(kErrorInternetExtendedError, "DELE " + name + ": reply " + std::to_string(reply));
    }
    return Fail(kErrorInternetConnectionAborted, "DELE " + name + ": no reply");
}

bool Connection::Rename(const std::string& from, const std::string& to) {
    if (!Quote({"*RNFR " + from, "*RNTO " + to}, ("RNFR " + from).c_str())) return false;
    for (const char* verb : {"RNFR", "RNTO"}) {
        long reply = Answer(verb);
        if (reply >= 400) {
            t_lastRefusedCommand = verb;
            return Fail(kErrorInternetExtendedError,
                        std::string(verb) + ": reply " + std::to_string(reply));
        }
        if (reply == 0) return Fail(kErrorInternetConnectionAborted, std::string(verb) + ": no reply");
    }
    long reply = Answer("RNTO");
    if (reply >= 200 && reply < 300) return true;
    return Fail(kErrorInternetConnectionAborted, "RNTO: reply " + std::to_string(reply));
}

size_t FtpFile::Take(char* out, size_t room) {
    m_started = true;
    std::size_t left = m_buffer.size() - m_taken;
    if (left == 0) return m_end ? 0 : CURL_READFUNC_PAUSE;
    std::size_t n = std::min(left, room);
    std::memcpy(out, m_buffer.data() + m_taken, n);
    m_taken += n;
    return n;
}

bool FtpFile::Abandon(uint32_t code, const std::string& text) {
    if (m_connection) {
        m_connection->Detach();
        m_connection->ForgetFile();
        m_connection = nullptr;
    }
    m_error = code;
    m_errorText = text;
    return Fail(code, text);
}

bool FtpFile::Failed(Connection::Outcome outcome, const char* what) {
    if (outcome == Connection::Outcome::kCancelled)
        return Abandon(kErrorInternetOperationCancelled, std::string(what) + ": cancelled");
    m_connection->FailOperation(false, what);
    return Abandon(InternetLastError(), InternetLastErrorText());
}

bool FtpFile::HandOff() {
    if (curl_easy_pause(m_connection->Easy(), CURLPAUSE_CONT) != CURLE_OK)
        return Abandon(kErrorInternetConnectionAborted, "the transfer could not be resumed");
    auto outcome = m_connection->Drive([this] { return m_taken == m_buffer.size(); });
    if (outcome != Connection::Outcome::kStopped) return Failed(outcome, "write");
    m_buffer.clear();
    m_taken = 0;
    return true;
}

bool FtpFile::Write(const char* data, std::size_t size) {
    if (m_error) return Fail(m_error, m_errorText);
    while (size > 0) {
        std::size_t n = std::min(size, kHandOffSize - m_buffer.size());
        m_buffer.insert(m_buffer.end(), data, data + n);
        data += n;
        size -= n;
        m_total += n;
        if (m_buffer.size() == kHandOffSize && !HandOff()) return false;
    }
    return true;
}

bool FtpFile::Finish() {
    if (m_error) return Fail(m_error, m_errorText);
    if (m_cancelCheck && m_cancelCheck())
        return Abandon(kErrorInternetOperationCancelled, "close: cancelled");
    m_end = true;
    if (curl_easy_pause(m_connection->Easy(), CURLPAUSE_CONT) != CURLE_OK)
        return Abandon(kErrorInternetConnectionAborted, "the transfer could not be resumed");
    auto outcome = m_connection->Drive([] { return false; });
    if (outcome == Connection::Outcome::kCancelled || m_connection->Result() != CURLE_OK)
        return Failed(outcome, "close");
    // Succeeded only with every byte sent and the server's confirmation of the file. In ASCII
    // mode libcurl sends each line end as CR LF, which adds bytes.
    curl_off_t sent = -1;
    if (curl_easy_getinfo(m_connection->Easy(), CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK)
        sent = -1;
    auto total = static_cast<curl_off_t>(m_total);
    bool whole = m_type == FtpTransferType::kAscii ? sent >= total : sent == total;
    long reply = m_connection->LastReply();
    if (!whole || (reply != 226 && reply != 250)) {
        return Abandon(reply >= 400 ? kErrorInternetExtendedError : kErrorInternetConnectionAborted,
                       "close: " + std::to_string(sent) + " of " + std::to_string(m_total) +
                           " bytes sent, last reply " + std::to_string(reply));
    }
    m_connection->Detach();
    m_connection->ForgetFile();
    m_connection = nullptr;
    return true;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// A character of an HTTP token (header or cookie name).
bool IsTokenChar(char ch) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", ch) != nullptr && ch != '\0';
}

Header* FindHeader(std::vector<Header>& headers, const std::string& name) {
    for (Header& h : headers)
        if (EqualsNoCase(h.name, name)) return &h;
    return nullptr;
}

// Splits header text into lines ("Name: value"), separated and optionally ended by CR LF
// (a bare LF is taken too); empty lines are skipped. False (87) for a line without a name, a
// name that is no token, or a control character other than a tab.
bool ParseHeaderLines(const char* text, std::size_t length, std::vector<Header>& out) {
    std::string all(text, length);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        bool control = std::any_of(line.begin(), line.end(), [](char ch) {
            auto c = static_cast<unsigned char>(ch);
            return (c < 0x20 && c != '\t') || c == 0x7F;
        });
        std::size_t colon = line.find(':');
        if (control || colon == 0 || colon == std::string::npos ||
            !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                         IsTokenChar))
            return Fail(kErrorInvalidParameter, "not a header line: " + line);
        std::size_t first = line.find_first_not_of(" \t", colon + 1);
        std::size_t last = line.find_last_not_of(" \t");
        std::string value = first == std::string::npos || last < first
                                ? std::string()
                                : line.substr(first, last - first + 1);
        out.push_back({line.substr(0, colon), value});
    }
    return true;
}

bool ApplyHeader(std::vector<Header>& headers, const Header& header, uint32_t modifiers) {
    Header* existing = FindHeader(headers, header.name);
    if (modifiers & kHttpAddReqFlagReplace) {
        if (existing) {
            if (header.value.empty()) {
                headers.erase(std::remove_if(headers.begin(), headers.end(),
                                             [&](const Header& h) {
                                                 return EqualsNoCase(h.name, header.name);
                                             }),
                              headers.end());
            } else {
                existing->value = header.value;
            }
            return true;
        }
        if (!(modifiers & kHttpAddReqFlagAdd))
            return Fail(kErrorHttpHeaderNotFound, "no header " + header.name + " to replace");
        if (!header.value.empty()) headers.push_back(header);
        return true;
    }
    if ((modifiers & kHttpAddReqFlagAddIfNew) && existing)
        return Fail(kErrorHttpHeaderAlreadyExists, "the request has a header " + header.name);
    headers.push_back(header);
    return true;
}

// The host (lower case) and the path (without query or fragment, "/" when empty) of an
// "http://" or "https://" URL.
bool ParseHttpUrl(const std::string& url, std::string& host, std::string& path) {
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return false;
    std::string scheme = Lower(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return false;
    std::size_t authorityStart = schemeEnd + 3;
    std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) authorityEnd = url.size();
    std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    uint32_t port = 0;
    if (authority.find('@') != std::string::npos || !SplitServer(authority, host, port))
        return false;
    host = Lower(host);
    path = url.substr(authorityEnd);
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path[0] != '/') path = "/" + path;
    return true;
}

// The folder a cookie set for `path` belongs to, as browsers default a cookie's path: the
// path up to its last '/' ("/" when that is the first character).
std::string CookieFolder(const std::string& path) {
    std::size_t last = path.rfind('/');
    return last == 0 || last == std::string::npos ? "/" : path.substr(0, last);
}

bool PathMatches(const std::string& folder, const std::string& path) {
    if (path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

// "n1=v1; n2=v2" for the cookies of the store that go to `host` and `path`; empty for none.
std::string CookiesFor(const std::string& host, const std::string& path) {
    std::lock_guard<std::mutex> lock(g_cookiesMutex);
    std::string out;
    for (const Cookie& c : g_cookies) {
        if (c.host != host || !PathMatches(c.path, path)) continue;
        if (!out.empty()) out += "; ";
        out += c.name.empty() ? c.value : c.name + "=" + c.value;
    }
    return out;
}

size_t DiscardAnswer(char*, size_t size, size_t count, void*) { return size * count; }

// The code of a failed HTTP request.
uint32_t HttpFailureCode(CURLcode rc, CURL* easy) {
    // OpenSSL's verification results that tell the date and the name apart from the rest.
    constexpr long kNotChecked = 1;
    constexpr long kCertNotYetValid = 9;
    constexpr long kCertHasExpired = 10;
    constexpr long kHostnameMismatch = 62;
    constexpr long kIpAddressMismatch = 64;
    switch (rc) {
        case CURLE_PEER_FAILED_VERIFICATION: {
            long result = -1;
            if (curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &result) != CURLE_OK)
                result = -1;
            if (result == kCertNotYetValid || result == kCertHasExpired)
                return kErrorInternetSecCertDateInvalid;
            // A chain that fails stops the handshake with OpenSSL's reason. Once the handshake
            // has passed (the chain holds), libcurl compares the names itself, before it records
            // the chain's result: the result is then still its "not checked" value, 1.
            if (result == kNotChecked || result == 0 || result == kHostnameMismatch ||
                result == kIpAddressMismatch)
                return kErrorInternetSecCertCnInvalid;
            return kErrorInternetInvalidCa;
        }
        case CURLE_SSL_CACERT_BADFILE:
            return kErrorInternetInvalidCa;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return kErrorInternetSecurityChannelError;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP3:
            return kErrorHttpInvalidServerResponse;
        default:
            return NetworkCode(rc);
    }
}

bool Connection::PerformHttp(HttpRequest& r, const std::vector<Header>& extra, const char* body,
                             std::size_t size) {
    bool post = r.m_verb == "POST";
    if (!post && size > 0) return Fail(kErrorInvalidParameter, r.m_verb + " takes no body");
    std::vector<Header> headers = r.m_headers;
    for (const Header& h : extra)
        ApplyHeader(headers, h, kHttpAddReqFlagReplace | kHttpAddReqFlagAdd);
    if (Header* length = FindHeader(headers, "Content-Length");
        length && length->value != std::to_string(size))
        return Fail(kErrorInvalidParameter, "Content-Length " + length->value +
                                                " but the body has " + std::to_string(size) +
                                                " bytes");
    std::string path = r.m_path.substr(0, r.m_path.find_first_of("?#"));
    std::string cookies = CookiesFor(Lower(m_urlHost), path);
    if (!cookies.empty()) {
        if (Header* own = FindHeader(headers, "Cookie"))
            own->value += "; " + cookies;
        else
            headers.push_back({"Cookie", cookies});
    }

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, &curl_slist_free_all);
    auto append = [&list](const std::string& line) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (!grown) return false;
        list.release();
        list.reset(grown);
        return true;
    };
    bool ok = true;
    // libcurl writes "Name;" for a header with an empty value ("Name:" would remove it).
    for (const Header& h : headers)
        ok = ok && append(h.name + (h.value.empty() ? ";" : ": " + h.value));
    // The request carries only the headers asked for: not the ones libcurl adds by itself.
    for (const char* own : {"Accept", "Expect", "Content-Type"})
        if (!FindHeader(headers, own)) ok = ok && append(std::string(own) + ":");
    if (!ok) return Fail(kErrorInternetInternalError, "out of memory");

    if (!m_httpEasy) m_httpEasy = curl_easy_init();
    if (!m_httpEasy) return Fail(kErrorInternetInternalError, "libcurl did not start");
    CURL* e = m_httpEasy;
    // Reset keeps the caches of connections, names and TLS sessions.
    curl_easy_reset(e);
    bool secure = (r.m_flags & kInternetFlagSecure) != 0;
    std::string url = std::string(secure ? "https://" : "http://") + m_urlHost + ":" +
                      std::to_string(m_port) + r.m_path;
    std::string caFile = InternetGetCaFile();
    m_errorText[0] = '\0';
    ok = SetOpt(e, CURLOPT_ERRORBUFFER, m_errorText) && SetOpt(e, CURLOPT_NOSIGNAL, 1L) &&
         SetOpt(e, CURLOPT_PROTOCOLS_STR, "http,https") && SetOpt(e, CURLOPT_URL, url.c_str()) &&
         SetOpt(e, CURLOPT_HTTP_VERSION,
                r.m_http10 ? static_cast<long>(CURL_HTTP_VERSION_1_0)
                           : static_cast<long>(CURL_HTTP_VERSION_1_1)) &&
         SetOpt(e, CURLOPT_CONNECTTIMEOUT, m_timeouts.connectSeconds) &&
         SetOpt(e, CURLOPT_LOW_SPEED_LIMIT, m_timeouts.lowSpeedBytes) &&
         SetOpt(e, CURLOPT_LOW_SPEED_TIME, m_timeouts.lowSpeedSeconds) &&
         SetOpt(e, CURLOPT_TCP_KEEPALIVE, 1L) && SetOpt(e, CURLOPT_SSL_VERIFYPEER, 1L) &&
         SetOpt(e, CURLOPT_SSL_VERIFYHOST, 2L) &&
         SetOpt(e, CURLOPT_FORBID_REUSE, (r.m_flags & kInternetFlagKeepConnection) ? 0L : 1L) &&
         SetOpt(e, CURLOPT_WRITEFUNCTION, &DiscardAnswer) &&
         SetOpt(e, CURLOPT_HTTPHEADER, list.get());
    if (ok && !m_agent.empty()) ok = SetOpt(e, CURLOPT_USERAGENT, m_agent.c_str());
    if (ok && !caFile.empty())
        ok = SetOpt(e, CURLOPT_CAINFO, caFile.c_str()) &&
             SetOpt(e, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    if (ok && post)
        ok = SetOpt(e, CURLOPT_POST, 1L) &&
             SetOpt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size)) &&
             SetOpt(e, CURLOPT_POSTFIELDS, size ? body : "");
    else if (ok)
        ok = SetOpt(e, CURLOPT_HTTPGET, 1L);
    if (!ok) return Fail(kErrorInternetInternalError, "libcurl refused an option");

    CURLcode rc = curl_easy_perform(e);
    long status = 0;
    if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
    r.m_status = status;
    // The handle keeps pointers to the header list and the body: drop them with this call.
    // Clearing a pointer option cannot fail.
    (void)SetOpt(e, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    (void)SetOpt(e, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
    if (rc != CURLE_OK) {
        std::string text = r.m_verb + " " + url + ": " + curl_easy_strerror(rc);
        if (m_errorText[0]) text += std::string(" (") + m_errorText + ")";
        return Fail(HttpFailureCode(rc, e), text);
    }
    return true;
}

template <class T>
T* HandleAs(InternetHandle handle, InternetObject::Kind kind) {
    if (!handle) {
        Fail(kErrorInvalidHandle, "null handle");
        return nullptr;
    }
    if (handle->kind != kind) {
        Fail(kErrorInternetIncorrectHandleType, "wrong kind of handle");
        return nullptr;
    }
    return static_cast<T*>(handle);
}

Connection* FtpConnection(InternetHandle handle) {
    auto* connection = HandleAs<Connection>(handle, InternetObject::Kind::kConnection);
    if (connection && connection->Service() != kInternetServiceFtp) {
        Fail(kErrorInternetIncorrectHandleType, "not an FTP connection");
        return nullptr;
    }
    return connection;
}

Connection* HttpConnection(InternetHandle handle) {
    auto* connection = HandleAs<Connection>(handle, InternetObject::Kind::kConnection);
    if (connection && connection->Service() == kInternetServiceFtp) {
        Fail(kErrorInternetIncorrectHandleType, "not an HTTP connection");
        return nullptr;
    }
    return connection;
}

HttpRequest* RequestOf(InternetHandle handle) {
    return HandleAs<HttpRequest>(handle, InternetObject::Kind::kHttpRequest);
}

}  // namespace

void InternetSetTimeouts(const InternetTimeouts& timeouts) {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    g_timeouts = timeouts;
}

InternetTimeouts InternetGetTimeouts() {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    return g_timeouts;
}

bool InternetGlobalInit() {
    CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) return Fail(kErrorInternetInternalError, curl_easy_strerror(rc));
    return true;
}

void InternetGlobalCleanup() {
    {
        std::lock_guard<std::mutex> lock(g_cookiesMutex);
        g_cookies.clear();
    }
    curl_global_cleanup();
}

void InternetSetCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    g_caFile = path;
}

std::string InternetGetCaFile() {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    return g_caFile;
}

uint32_t InternetLastError() { return t_lastError; }

std::string InternetLastErrorText() { return t_lastErrorText; }

bool IsSafeRemoteName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && !HasControlChar(name);
}

InternetHandle InternetOpen(const char* agent) {
    return Guarded([&]() -> InternetHandle { return new Session(agent ? agent : ""); },
                   InternetHandle{nullptr});
}

InternetHandle InternetConnect(InternetHandle session, const char* server, uint32_t port,
                               const char* user, const char* password, int service) {
    return Guarded(
        [&]() -> InternetHandle {
            auto* s = HandleAs<Session>(session, InternetObject::Kind::kSession);
            if (!s) return nullptr;
            if (service != kInternetServiceFtp && service != kInternetServiceHttp &&
                service != kInternetServiceHttps) {
                Fail(kErrorInvalidParameter, "unknown service type");
                return nullptr;
            }
            std::string urlHost;
            uint32_t textPort = 0;
            if (!server || !SplitServer(server, urlHost, textPort)) {
                Fail(kErrorInternetInvalidUrl, "not a server name");
                return nullptr;
            }
            if ((user && HasControlChar(user)) || (password && HasControlChar(password))) {
                Fail(kErrorInvalidParameter, "control character in the user name or password");
                return nullptr;
            }
            if (port > 65535) {
                Fail(kErrorInvalidParameter, "port out of range");
                return nullptr;
            }
            if (port == 0) port = textPort;
            if (port == 0)
                port = service == kInternetServiceFtp    ? 21
                       : service == kInternetServiceHttp ? 80
                                                         : 443;
            auto connection =
                std::make_unique<Connection>(service, urlHost, port, user, password, s->agent);
            if (service == kInternetServiceFtp && !connection->OpenFtp()) {
                uint32_t code = InternetLastError();
                std::string text = InternetLastErrorText();
                connection.reset();  // closing may touch the last error; keep the login's
                Fail(code, text);
                return nullptr;
            }
            return connection.release();
        },
        InternetHandle{nullptr});
}

uint32_t InternetAttemptConnect() { return 0; }

InternetHandle FtpOpenFile(InternetHandle connection, const std::string& name, FtpTransferType type,
                           InternetCancelCheck cancelled) {
    return Guarded(
        [&]() -> InternetHandle {
            Connection* c = FtpConnection(connection);
            if (!c) return nullptr;
            if (!IsSafeRemoteName(name)) {
                Fail(kErrorInvalidName, "unsafe remote file name");
                return nullptr;
            }
            if (c->Busy()) {
                Fail(kErrorFtpTransferInProgress, "a remote file is open on the connection");
                return nullptr;
            }
            return c->OpenFile(name, type, cancelled);
        },
        InternetHandle{nullptr});
}

bool InternetWriteFile(InternetHandle file, const void* data, std::size_t size,
                       std::size_t* written) {
    if (written) *written = 0;
    if (file && file->kind == InternetObject::Kind::kHttpRequest) {
        auto* r = static_cast<HttpRequest*>(file);
        if (!r->m_begun)
            return Fail(kErrorInternetIncorrectHandleState, "the request is not begun");
        if (size > 0 && !data) return Fail(kErrorInvalidParameter, "no bytes to write");
        bool ok = Guarded(
            [&] {
                r->m_body.append(static_cast<const char*>(data), size);
                return true;
            },
            false);
        if (ok && written) *written = size;
        return ok;
    }
    auto* f = HandleAs<FtpFile>(file, InternetObject::Kind::kFtpFile);
    if (!f) return false;
    bool ok = Guarded([&] { return f->Write(static_cast<const char*>(data), size); }, false);
    if (ok && written) *written = size;
    return ok;
}

bool InternetCloseHandle(InternetHandle handle) {
    if (!handle) return Fail(kErrorInvalidHandle, "null handle");
    bool ok = true;
    if (handle->kind == InternetObject::Kind::kFtpFile)
        ok = Guarded([&] { return static_cast<FtpFile*>(handle)->Finish(); }, false);
    delete handle;
    return ok;
}

bool FtpFileAccepted(InternetHandle connection) {
    Connection* c = FtpConnection(connection);
    return c && c->StoreAccepted();
}

bool FtpAbandonFile(InternetHandle file) {
    if (!HandleAs<FtpFile>(file, InternetObject::Kind::kFtpFile)) return false;
    delete file;  // a file still open abandons its transfer
    return true;
}

bool FtpRenameFile(InternetHandle connection, const std::string& from, const std::string& to) {
    return Guarded(
        [&] {
            Connection* c = FtpConnection(connection);
            if (!c) return false;
            if (!IsSafeRemoteName(from) || !IsSafeRemoteName(to))
                return Fail(kErrorInvalidName, "unsafe remote file name");
            if (c->Busy())
                return Fail(kErrorFtpTransferInProgress, "a remote file is open on the connection");
            return c->Rename(from, to);
        },
        false);
}

std::string FtpLastRefusedCommand() { return t_lastRefusedCommand; }

void InternetSetCancelCheck(InternetCancelCheck check) {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    g_cancelCheck = check;
}

bool FtpDeleteFile(InternetHandle connection, const std::string& name) {
    return Guarded(
        [&] {
            Connection* c = FtpConnection(connection);
            if (!c) return false;
            if (!IsSafeRemoteName(name)) return Fail(kErrorInvalidName, "unsafe remote file name");
            if (c->Busy())
                return Fail(kErrorFtpTransferInProgress, "a remote file is open on the connection");
            return c->Delete(name);
        },
        false);
}

InternetHandle HttpOpenRequest(InternetHandle connection, const char* verb, const char* objectName,
                               const char* version, const char* referrer,
                               const char* const* acceptTypes, uint32_t flags) {
    return Guarded(
        [&]() -> InternetHandle {
            Connection* c = HttpConnection(connection);
            if (!c) return nullptr;
            std::string method = verb ? verb : "";
            if (method != "GET" && method != "POST") {
                Fail(kErrorInvalidParameter, "verb not supported: " + method);
                return nullptr;
            }
            std::string path = objectName ? objectName : "/";
            if (HasControlChar(path) || path.find(' ') != std::string::npos) {
                Fail(kErrorInternetInvalidUrl, "a blank or control character in the object name");
                return nullptr;
            }
            if (path.empty() || path[0] != '/') path = "/" + path;
            std::string v = version ? version : "HTTP/1.1";
            if (v != "HTTP/1.0" && v != "HTTP/1.1") {
                Fail(kErrorInvalidParameter, "version not supported: " + v);
                return nullptr;
            }
            constexpr uint32_t kKnownFlags =
                kInternetFlagSecure | kInternetFlagKeepConnection | kInternetFlagNoCacheWrite;
            if (flags & ~kKnownFlags) {
                Fail(kErrorInvalidParameter, "unknown request flags");
                return nullptr;
            }
            std::string accept;
            for (const char* const* type = acceptTypes; type && *type; ++type) {
                if (HasControlChar(*type)) {
                    Fail(kErrorInvalidParameter, "a control character in an accept type");
                    return nullptr;
                }
                accept += (accept.empty() ? "" : ", ") + std::string(*type);
            }
            if (referrer && HasControlChar(referrer)) {
                Fail(kErrorInvalidParameter, "a control character in the referrer");
                return nullptr;
            }
            auto request = std::make_unique<HttpRequest>(c, method, path, v == "HTTP/1.0", flags);
            if (!accept.empty()) request->m_headers.push_back({"Accept", accept});
            if (referrer && *referrer) request->m_headers.push_back({"Referer", referrer});
            c->Adopt(request.get());
            return request.release();
        },
        InternetHandle{nullptr});
}

bool HttpAddRequestHeaders(InternetHandle request, const char* headers, std::size_t length,
                           uint32_t modifiers) {
    return Guarded(
        [&] {
            HttpRequest* r = RequestOf(request);
            if (!r) return false;
            if (!headers) return Fail(kErrorInvalidParameter, "no header text");
            std::vector<Header> lines;
            if (!ParseHeaderLines(headers, length, lines)) return false;
            for (const Header& h : lines)
                if (!ApplyHeader(r->m_headers, h, modifiers)) return false;
            return true;
        },
        false);
}

bool InternetSetCookie(const char* url, const char* name, const char* data) {
    return Guarded(
        [&] {
            std::string host;
            std::string path;
            if (!url || !ParseHttpUrl(url, host, path))
                return Fail(kErrorInternetInvalidUrl, "not an http or https URL");
            if (!data || HasControlChar(data))
                return Fail(kErrorInvalidParameter, "no cookie data, or a control character in it");
            std::string text = data;
            text = text.substr(0, text.find(';'));  // the attributes are not kept
            Cookie cookie{host, CookieFolder(path), "", text};
            if (name) {
                cookie.name = name;
                if (cookie.name.empty())
                    return Fail(kErrorInvalidParameter, "an empty cookie name");
            } else if (std::size_t eq = text.find('='); eq != std::string::npos) {
                cookie.name = text.substr(0, eq);
                cookie.value = text.substr(eq + 1);
            }
            if (!std::all_of(cookie.name.begin(), cookie.name.end(),
                             [](char ch) { return IsTokenChar(ch) && ch != ','; }))
                return Fail(kErrorInvalidParameter, "not a cookie name: " + cookie.name);
            std::lock_guard<std::mutex> lock(g_cookiesMutex);
            for (Cookie& c : g_cookies) {
                if (c.host == cookie.host && c.path == cookie.path && c.name == cookie.name) {
                    c.value = cookie.value;
                    return true;
                }
            }
            g_cookies.push_back(std::move(cookie));
            return true;
        },
        false);
}

bool HttpSendRequest(InternetHandle request, const char* headers, std::size_t headersLength,
                     const void* body, std::size_t bodyLength) {
    return Guarded(
        [&] {
            HttpRequest* r = RequestOf(request);
            if (!r) return false;
            if (r->m_begun)
                return Fail(kErrorInternetIncorrectHandleState, "the request is begun already");
            std::vector<Header> extra;
            if (headers && !ParseHeaderLines(headers, headersLength, extra)) return false;
            if (!body && bodyLength > 0) return Fail(kErrorInvalidParameter, "no body bytes");
            return r->m_connection->PerformHttp(*r, extra, static_cast<const char*>(body),
                                                bodyLength);
        },
        false);
}

bool HttpSendRequestEx(InternetHandle request) {
    HttpRequest* r = RequestOf(request);
    if (!r) return false;
    if (r->m_begun) return Fail(kErrorInternetIncorrectHandleState, "the request is begun already");
    r->m_begun = true;
    r->m_body.clear();
    return true;
}

bool HttpEndRequest(InternetHandle request) {
    return Guarded(
        [&] {
            HttpRequest* r = RequestOf(request);
            if (!r) return false;
            if (!r->m_begun)
                return Fail(kErrorInternetIncorrectHandleState, "the request is not begun");
            r->m_begun = false;
            std::string body;
            body.swap(r->m_body);
            return r->m_connection->PerformHttp(*r, {}, body.data(), body.size());
        },
        false);
}

long HttpQueryStatusCode(InternetHandle request) {
    HttpRequest* r = RequestOf(request);
    return r ? r->m_status : 0;
}
