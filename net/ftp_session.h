// One FTP control connection: its login (TLS included), the store of a remote file fed by the
// caller, and the short commands (DELE, RNFR/RNTO, SIZE, listings) on it, each run to its end on
// libcurl's multi interface. Every FTP connection handle, the login's and each extra connection
// of a batch, owns exactly one; nothing else drives a control connection.
//
// Threads: one thread at a time uses a session (the one that uses its handle). Halt() alone may
// be called from any thread. Failures are recorded for the calling thread (InternetLastError).
//
// Should the server or the network drop the control connection, the next operation logs in
// again by itself (libcurl does), with the same TLS rules.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/ftp_exchange.h"
#include "net/inet.h"

namespace inet_impl {

class TlsCheck;

// Bytes collected from the caller before they are handed to libcurl in one piece.
constexpr std::size_t kHandOffSize = 64 * 1024;
// Longest wait on the network between two looks at the cancel check.
constexpr long kPollMs = 100;
// Until the first read callback of a transfer: libcurl 7.88 may have no socket to wait on when
// the reply to EPSV/PASV comes during its DO phase, and would then sleep the whole wait.
constexpr long kStartPollMs = 1;
// How long a deletion may still wait for its answer once a cancel is seen.
constexpr long kCancelGraceMs = 1000;
// The longest listing taken.
constexpr std::size_t kMaxListingBytes = 256 * 1024 * 1024;

// Where and as whom a session logs in.
struct FtpSessionSetup {
    std::string urlHost;  // as it goes into a URL ("[v6]" in brackets)
    uint32_t port = 21;
    bool hasUser = false;  // else anonymous
    std::string user;
    std::string password;
    InternetTimeouts timeouts;
    InternetCancelCheck cancel = nullptr;  // for the login, the short commands and listings
};

// The upload under way on a session (the remote file being written): what the session's
// libcurl callbacks ask of it.
class FtpUpload {
  public:
    // libcurl has asked for the first bytes: the server accepted the STOR.
    virtual bool Started() const = 0;
    // Read callback: up to `room` bytes into `out`; 0 at the end, CURL_READFUNC_PAUSE while
    // the caller has not given more.
    virtual size_t Take(char* out, size_t room) = 0;
    // The session is being closed under it.
    virtual void Orphan() = 0;

  protected:
    ~FtpUpload() = default;
};

class FtpSession {
  public:
    enum class Outcome { kStopped, kFinished, kCancelled };

    // `tls`: the TLS rules of the connection handle and of every extra connection made from it.
    // `extra`: an extra connection of a batch, which asks for TLS only when the login got it.
    FtpSession(FtpSessionSetup setup, std::shared_ptr<TlsCheck> tls, bool extra);
    // Closes the control connection with QUIT, waiting at most timeouts.closeSeconds; a remote
    // file still open is abandoned.
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    const FtpSessionSetup& Setup() const { return m_setup; }
    const std::shared_ptr<TlsCheck>& Tls() const { return m_tls; }

    // Prepares libcurl (once); false when it cannot be prepared.
    bool Ready();
    // Prepares libcurl and logs in. False with the login's failure code.
    bool Login();
    // The login went over TLS.
    bool Secure() const { return m_secure; }
    bool Busy() const { return m_file != nullptr; }

    bool Delete(const std::string& name);
    bool Rename(const std::string& from, const std::string& to);
    // The server's size of the remote file `name` (SIZE).
    bool FileSize(const std::string& name, uint64_t* size);
    // The login folder's listing in `form`, as text, into `*text`.
    enum class ListEnd {
        kWhole,    // the server confirmed the end of the listing and did not say it cut it
        kRefused,  // the server refused the command (12003)
        kBroken,   // it broke off, or the server cut it short (the failure's code)
    };
    ListEnd List(FtpListForm form, std::string* text);
    // Runs `commands` (each "*VERB arg": a refusal does not end the operation), logging in first
    // when needed. True when the operation ran to its end; the replies are then in Answer().
    bool Quote(const std::vector<std::string>& commands, const char* what);
    // The reply to the last `verb` sent in the current operation; 0 when none came.
    long Answer(const char* verb) const { return m_exchange.Answer(verb); }
    // The server accepted the last STOR (a 1xx came).
    bool StoreAccepted() const { return m_exchange.StoreAccepted(); }
    // How many STORs this session has sent so far.
    uint64_t StoresSent() const { return m_exchange.StoresSent(); }

    // Ends the operation under way and refuses every later one (12017), at once, without the
    // grace a cancel gives a deletion. Any thread; for a batch that stops.
    void Halt();
    void Resume() { m_halted = false; }

    // For the remote file and the listing: runs the current operation until `stop()` holds, the
    // operation has ended or the cancel check holds (the operation is then abandoned).
    Outcome Drive(const std::function<bool()>& stop);
    // Adds the easy handle to the multi handle for a new operation.
    bool Begin(InternetCancelCheck cancelled, long graceMs = 0);
    // Takes the easy handle out of the multi handle. Before the operation has ended this
    // abandons it, and libcurl closes the control connection.
    void Detach();
    // Records the failure of the operation that just ended; `login`: the operation was the
    // login, where a 530 tells which of user and password was refused.
    bool FailOperation(bool login, const char* what);
    CURL* Easy() const { return m_easy; }
    const std::string& RootUrl() const { return m_rootUrl; }
    const FtpExchange& Exchange() const { return m_exchange; }
    FtpExchange& Exchange() { return m_exchange; }
    CURLcode Result() const { return m_result; }
    // The upload under way, which the read callback feeds from; null when none.
    void Attach(FtpUpload* upload) { m_file = upload; }
    void ForgetFile() { m_file = nullptr; }
    // The URL of the remote file `name` in the login folder; empty when out of memory.
    std::string FileUrl(const std::string& name) const;

  private:
    // The cancel check has held (for longer than the grace of the operation), or Halt().
    bool CancelDue();
    // After an operation that was not answered: its failure, never a refusal.
    bool NotAnswered(const char* what);

    static size_t OnReply(char* text, size_t size, size_t count, void* user);
    static size_t OnRead(char* out, size_t size, size_t count, void* user);
    static size_t OnData(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user);

    const FtpSessionSetup m_setup;
    const std::shared_ptr<TlsCheck> m_tls;
    const bool m_extra;
    bool m_secure = false;

    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    std::string m_rootUrl;
    char m_errorText[CURL_ERROR_SIZE] = {};
    bool m_added = false;
    FtpUpload* m_file = nullptr;       // the remote file being written, if any
    std::string* m_listing = nullptr;  // where a listing's data goes, if one is under way
    std::atomic<bool> m_halted{false};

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

}  // namespace inet_impl
