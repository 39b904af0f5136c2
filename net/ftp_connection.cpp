// FTP over libcurl's multi interface: the login, uploads fed by the caller a block at a time,
// deletions and renames on the one control connection, and what each failure means.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/connection.h"

namespace inet_impl {

// Runs one FTP control connection on a libcurl multi handle of its own, driven by the calling
// thread. OpenFtp logs in; after that OpenFile, and Quote for deletions, renames and sizes, set
// options on the same easy handle and go through Begin and Drive, with Detach before the next
// Begin. An upload stays attached between calls: Write fills a block, HandOff resumes the paused
// transfer until Take has given the block away, and Finish marks the end. The replies collected in
// m_exchange, not libcurl's result alone, decide the outcome.
Connection::~Connection() {
    std::vector<HttpRequest*> requests;
    // The list is emptied before the loop, so a change to m_requests during the deletions cannot
    // disturb the iteration.
    requests.swap(m_requests);
    for (HttpRequest* request : requests) {
        request->Orphan();
        delete request;
    }
    if (m_httpEasy) curl_easy_cleanup(m_httpEasy);
    // OpenFile released the file to its caller, so it is orphaned here but not deleted.
    if (m_file) {
        m_file->Orphan();
        m_file = nullptr;
    }
    // An upload may still be attached; libcurl refuses to add a handle that is already in a multi
    // handle, so it must leave before it is added again below.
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

// Sets the options that last as long as the easy handle, then runs a transfer without a body,
// which makes libcurl connect and log in. On failure the handles stay in place for the destructor
// to free.
bool Connection::OpenFtp() {
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
    if (!m_multi || !m_easy) return Fail(kErrorInternetInternalError, "libcurl did not start");
    m_rootUrl = "ftp://" + m_urlHost + ":" + std::to_string(m_port) + "/";
    CURL* e = m_easy;
    // The chain stops at the first option refused. CURLOPT_VERBOSE is what makes libcurl call the
    // debug function: without it no sent command would reach m_exchange, and Answer would find
    // nothing. The error buffer is a member because libcurl keeps the pointer.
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
              SetOpt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1)) && m_tls.Apply(e);
    // Set before Begin, so that the replies to the login already pass the TLS rules.
    m_exchange.SetTls(&m_tls);
    // Without a user name set, libcurl logs in as anonymous.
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
    // m_cancelled is tested as well because a cancel inside Drive leaves m_result at the CURLE_OK
    // that Begin put there.
    if (m_cancelled || m_result != CURLE_OK) return FailOperation(true, "login");
    // libcurl goes on in clear only after a refused AUTH; an accepted one ends in TLS or in
    // a failed login.
    long auth = Answer("AUTH");
    // A reply of 234 sets m_secure; 500, or the 0 that stands for no answer, leaves it false.
    m_secure = auth >= 200 && auth < 300;
    if (m_secure) m_tls.Reached();
    return true;
}

// Clears what the last operation left and attaches the easy handle. The options must be set by
// then and the handle detached; on failure m_added stays false, so a later Detach does nothing.
bool Connection::Begin(InternetCancelCheck cancelled, long graceMs) {
    m_cancelCheck = cancelled;
    m_graceMs = graceMs;
    m_cancelNoticed = false;
    m_exchange.Begin();
    m_finished = false;
    m_result = CURLE_OK;
    m_cancelled = false;
    // FailOperation adds this text to its message when it is not empty, so the words of an earlier
    // failure must not remain.
    m_errorText[0] = '\0';
    CURLMcode mc = curl_multi_add_handle(m_multi, m_easy);
    if (mc != CURLM_OK)
        return Fail(kErrorInternetInternalError,
                    std::string("libcurl: ") + curl_multi_strerror(mc));
    m_added = true;
    return true;
}

// Ends whatever transfer is running but keeps the easy handle and its options. It may be called
// twice: Drive detaches on a cancel, and its callers detach again.
void Connection::Detach() {
    if (!m_added) return;
    // Fails only for a handle that is not in the multi handle, which m_added rules out.
    curl_multi_remove_handle(m_multi, m_easy);
    m_added = false;
}

// Runs the transfer until it ends, stop() holds or a cancel is due. kStopped leaves it attached
// for a later Drive to continue; kFinished says only that it ended, so the caller must still look
// at m_result.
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
        // The end of the transfer is looked at before stop(): when the last block both empties the
        // buffer and ends the upload in one pass, the caller gets kFinished, which HandOff needs
        // to set m_done.
        if (mc == CURLM_OK && !m_finished && !stop()) {
            if (CancelDue()) {
                m_cancelled = true;
                Detach();
                return Outcome::kCancelled;
            }
            // Until libcurl first asks for file data, the wait is bounded by kStartPollMs. The
            // poll returns earlier on socket activity; its limit is how long a cancel can wait to
            // be seen here.
            bool starting = m_file && !m_file->Started();
            mc = curl_multi_poll(m_multi, nullptr, 0, starting ? kStartPollMs : kPollMs, nullptr);
            if (mc == CURLM_OK) continue;
        }
        // An error of the multi handle is turned into a finished, failed transfer, so callers need
        // one failure path; the multi handle's own words go where FailOperation picks them up.
        if (mc != CURLM_OK) {
            m_finished = true;
            m_result = CURLE_OUT_OF_MEMORY;
            std::snprintf(m_errorText, sizeof m_errorText, "%s", curl_multi_strerror(mc));
        }
        return m_finished ? Outcome::kFinished : Outcome::kStopped;
    }
}

// Chooses the code from the most specific cause to the most general: cancel, TLS, login, the
// server's refusal, then libcurl's result. The order matters, since a cancelled or TLS-stopped
// transfer may also have a reply of 400 or more on record. At login, 530 after a 331 means the
// password was wrong, and 530 without one the user name.
bool Connection::FailOperation(bool login, const char* what) {
    const long lastReply = m_exchange.LastReply();
    uint32_t code;
    if (m_cancelled || m_result == CURLE_ABORTED_BY_CALLBACK)
        code = kErrorInternetOperationCancelled;
    else if (uint32_t tls = m_tls.FailureCode(m_result, Answer("AUTH")))
        code = tls;
    else if (login && lastReply == 530)
        code = m_exchange.PasswordAsked() ? kErrorInternetIncorrectPassword
                                          : kErrorInternetIncorrectUserName;
    else if (lastReply >= 400 && lastReply < 600)
        code = kErrorInternetExtendedError;
    else if (m_result == CURLE_OK)
        code = kErrorInternetConnectionAborted;  // an end that libcurl took for success
    else
        code = NetworkCode(m_result);
    std::string text = std::string(what) + ": " + curl_easy_strerror(m_result);
    if (m_errorText[0]) text += std::string(" (") + m_errorText + ")";
    if (lastReply) text += ", last reply " + std::to_string(lastReply);
    return Fail(code, text);
}

// True once a cancel has been seen for at least m_graceMs. With a grace of 1000, a cancel first
// noticed at 5.0 s is due at 6.0 s; with 0 it is due at once. A null check never cancels.
bool Connection::CancelDue() {
    if (!m_cancelCheck || !m_cancelCheck()) return false;
    auto now = std::chrono::steady_clock::now();
    if (!m_cancelNoticed) {
        m_cancelNoticed = true;
        m_cancelSeen = now;
    }
    return now - m_cancelSeen >= std::chrono::milliseconds(m_graceMs);
}

// The login's callbacks are set where the connection is prepared; the record behind them is
// the connection's.
int Connection::OnDebug(CURL* easy, curl_infotype type, char* data, size_t size, void* user) {
    auto* self = static_cast<Connection*>(user);
    return FtpExchange::OnDebug(easy, type, data, size, &self->m_exchange);
}

size_t Connection::OnReply(char* text, size_t size, size_t count, void* user) {
    auto* self = static_cast<Connection*>(user);
    return FtpExchange::OnHeader(text, size, count, &self->m_exchange);
}

size_t Connection::OnRead(char* out, size_t size, size_t count, void* user) {
    auto* self = static_cast<Connection*>(user);
    // Returning 0 would tell libcurl that the file ended there, and an empty file could be stored;
    // the abort makes the transfer fail.
    if (!self->m_file) return CURL_READFUNC_ABORT;
    return self->m_file->Take(out, size * count);
}

// A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK, so a cancel also takes effect
// inside curl_multi_perform, between the checks that Drive makes.
int Connection::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Connection*>(user);
    if (self->CancelDue()) {
        self->m_cancelled = true;
        return 1;
    }
    return 0;
}

// Returns as soon as libcurl first asks for data, so a refused STOR is reported here and not by
// the first Write. The caller owns the file returned; null means the last error is set.
InternetHandle Connection::OpenFile(const std::string& name, FtpTransferType type,
                                    InternetCancelCheck cancelled, int64_t size) {
    // Escaping keeps characters of the name from being read as URL syntax: "a#1" becomes "a%231",
    // where a bare '#' would cut the name short.
    char* escaped = curl_easy_escape(m_easy, name.data(), static_cast<int>(name.size()));
    if (!escaped) {
        Fail(kErrorInternetInternalError, "out of memory");
        return nullptr;
    }
    std::string url = m_rootUrl + escaped;
    curl_free(escaped);
    // The easy handle remembers the options of the last operation, so each one that matters is set
    // again. A binary upload of 500 bytes passes 500 as its size; an unknown size, an empty file
    // or ASCII mode passes -1.
    if (!(SetOpt(m_easy, CURLOPT_URL, url.c_str()) && SetOpt(m_easy, CURLOPT_NOBODY, 0L) &&
          SetOpt(m_easy, CURLOPT_UPLOAD, 1L) &&
          SetOpt(m_easy, CURLOPT_TRANSFERTEXT, type == FtpTransferType::kAscii ? 1L : 0L) &&
          SetOpt(m_easy, CURLOPT_INFILESIZE_LARGE,
                 size < 0 ? curl_off_t{-1}
                          : UploadSizeOption(static_cast<uint64_t>(size),
                                             type == FtpTransferType::kAscii)))) {
        Fail(kErrorInternetInternalError, "libcurl refused an option");
        return nullptr;
    }
    auto file = std::make_unique<FtpFile>(this, type, cancelled, size);
    // Begin leaves the STOR flag alone, so without this call an open that fails before sending
    // STOR would still show the previous file's acceptance.
    m_exchange.ForgetStore();
    if (!Begin(cancelled)) {
        file->Orphan();
        return nullptr;
    }
    // Must precede Drive: OnRead aborts the transfer while m_file is null. The pointer does not
    // own the file.
    m_file = file.get();
    Outcome outcome = Drive([&file] { return file->Started(); });
    if (outcome == Outcome::kStopped) return file.release();
    Detach();
    m_file = nullptr;
    file->Orphan();
    FailOperation(false, ("STOR " + name).c_str());
    // A refused new login or greeting answered no STOR: that is the network's failure.
    uint32_t code = InternetLastError();
    // If libcurl had to log in again and got 530, FailOperation reports an extended error, as if
    // the file had been refused; this replaces the code and keeps the text. A STOR answered 550
    // keeps its extended error.
    if (Answer("STOR") == 0 && code != kErrorInternetOperationCancelled &&
        !InternetIsNetworkError(code))
        Fail(kErrorInternetConnectionAborted, InternetLastErrorText());
    return nullptr;
}

// Sends the commands in order within a transfer that has no body. True means only that the
// exchange ran to its end: a refused command also gives true, so the caller must check Answer for
// each verb.
bool Connection::Quote(const std::vector<std::string>& commands, const char* what) {
    curl_slist* list = nullptr;
    for (const std::string& command : commands) {
        // On failure curl_slist_append returns null and leaves the old list as it was, so that
        // list is still ours to free.
        curl_slist* grown = curl_slist_append(list, command.c_str());
        if (!grown) {
            curl_slist_free_all(list);
            return Fail(kErrorInternetInternalError, "out of memory");
        }
        list = grown;
    }
    // libcurl keeps the pointer to the list and does not copy it, so the list must live until the
    // option is cleared below.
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
    // Cleared on success and failure alike, before the list is freed; otherwise the next operation
    // would send these commands again from freed memory.
    if (!SetOpt(m_easy, CURLOPT_QUOTE, static_cast<curl_slist*>(nullptr)) || !ok)
        return Fail(kErrorInternetInternalError, "libcurl refused an option");
    if (!began) return false;  // Begin said why
    if (m_cancelled || m_result != CURLE_OK) {
        // Not answered. Whatever the server said was to the login, not to our command, so
        // the outcome is the network's, never a refusal.
        FailOperation(false, what);
        uint32_t code = InternetLastError();
        if (code != kErrorInternetOperationCancelled && !InternetIsNetworkError(code))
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
        SetLastRefusedCommand("DELE", reply);
        return Fail(kErrorInternetExtendedError,
                    "DELE " + name + ": reply " + std::to_string(reply));
    }
    return Fail(kErrorInternetConnectionAborted, "DELE " + name + ": no reply");
}

// With the '*' prefix RNTO goes out even after a refused RNFR. The loop checks RNFR first, so a
// 550 to it is reported rather than the 503 that RNTO may then get.
bool Connection::Rename(const std::string& from, const std::string& to) {
    if (!Quote({"*RNFR " + from, "*RNTO " + to}, ("RNFR " + from).c_str())) return false;
    for (const char* verb : {"RNFR", "RNTO"}) {
        long reply = Answer(verb);
        if (reply >= 400) {
            SetLastRefusedCommand(verb, reply);
            return Fail(kErrorInternetExtendedError,
                        std::string(verb) + ": reply " + std::to_string(reply));
        }
        if (reply == 0)
            return Fail(kErrorInternetConnectionAborted, std::string(verb) + ": no reply");
    }
    // The loop lets 350 pass, the normal answer to RNFR; for RNTO only a 2xx means the file was
    // renamed.
    long reply = Answer("RNTO");
    if (reply >= 200 && reply < 300) return true;
    return Fail(kErrorInternetConnectionAborted, "RNTO: reply " + std::to_string(reply));
}

bool Connection::FileSize(const std::string& name, uint64_t* size) {
    if (!Quote({"*SIZE " + name}, ("SIZE " + name).c_str())) return false;
    long reply = Answer("SIZE");
    if (reply == 213) {
        // *size is written only on success. A 213 without a usable number counts as a broken
        // exchange, not as a refusal.
        if (m_exchange.SizeAnswered(size)) return true;
        return Fail(kErrorInternetConnectionAborted, "SIZE: no number that fits");
    }
    if (reply >= 400) {
        SetLastRefusedCommand("SIZE", reply);
        return Fail(kErrorInternetExtendedError,
                    "SIZE " + name + ": reply " + std::to_string(reply));
    }
    return Fail(kErrorInternetConnectionAborted, "SIZE " + name + ": no reply");
}

size_t FtpFile::Take(char* out, size_t room) {
    m_started = true;
    std::size_t left = m_buffer.size() - m_taken;
    // The pause means more may come, and HandOff or Finish lifts it; 0 means the end of the file
    // and is given only after Finish has set m_end.
    if (left == 0) return m_end ? 0 : CURL_READFUNC_PAUSE;
    std::size_t n = std::min(left, room);
    std::memcpy(out, m_buffer.data() + m_taken, n);
    m_taken += n;
    return n;
}

// The error is kept, so later calls to Write and Finish repeat it without touching the connection,
// which is free for other work from here on.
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
    // FailOperation needs the connection, so it runs before Abandon lets go of it; its code and
    // text are then read back to be kept in the file.
    m_connection->FailOperation(false, what);
    return Abandon(InternetLastError(), InternetLastErrorText());
}

bool FtpFile::HandOff() {
    if (curl_easy_pause(m_connection->Easy(), CURLPAUSE_CONT) != CURLE_OK)
        return Abandon(kErrorInternetConnectionAborted, "the transfer could not be resumed");
    auto outcome = m_connection->Drive([this] { return m_taken == m_buffer.size(); });
    // With the size known, libcurl ends the transfer as soon as it has the last byte.
    m_done = outcome == Connection::Outcome::kFinished && m_taken == m_buffer.size() &&
             m_size >= 0 && m_total == static_cast<uint64_t>(m_size);
    // A transfer that ended before the announced size was reached has failed, even if libcurl
    // reports success. One that ended with the last byte is left for Finish to judge.
    if (outcome != Connection::Outcome::kStopped && !m_done) return Failed(outcome, "write");
    m_buffer.clear();
    m_taken = 0;
    return true;
}

// Returning true means the bytes were accepted, not sent: with blocks of 65536, a first write of
// 100000 hands off one block and keeps 34464 for the next Write or for Finish.
bool FtpFile::Write(const char* data, std::size_t size) {
    if (m_error) return Fail(m_error, m_errorText);
    if (m_size >= 0 && m_total + size > static_cast<uint64_t>(m_size))
        return Abandon(kErrorInvalidParameter, "more bytes than the size announced");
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
    // With m_done set no Drive runs below, so this is the last place where a cancel is noticed.
    if (m_cancelCheck && m_cancelCheck())
        return Abandon(kErrorInternetOperationCancelled, "close: cancelled");
    if (!m_done) {
        // Set before the transfer resumes; otherwise Take would answer the empty buffer with
        // another pause and the upload would not end.
        m_end = true;
        if (curl_easy_pause(m_connection->Easy(), CURLPAUSE_CONT) != CURLE_OK)
            return Abandon(kErrorInternetConnectionAborted, "the transfer could not be resumed");
        auto outcome = m_connection->Drive([] { return false; });
        if (outcome == Connection::Outcome::kCancelled) return Failed(outcome, "close");
    }
    if (m_connection->Result() != CURLE_OK) return Failed(Connection::Outcome::kFinished, "close");
    const FtpExchange& exchange = m_connection->Exchange();
    // A final reply such as 552 becomes an extended error; a 226 with too few bytes sent becomes
    // an aborted connection.
    if (!UploadConfirmed(m_connection->Easy(), m_connection->Result(), exchange, m_total,
                         m_type == FtpTransferType::kAscii)) {
        const long reply = exchange.LastReply();
        return Abandon(reply >= 400 ? kErrorInternetExtendedError : kErrorInternetConnectionAborted,
                       "close: " + std::to_string(m_total) +
                           " bytes not confirmed whole, last reply " + std::to_string(reply));
    }
    m_connection->Detach();
    m_connection->ForgetFile();
    m_connection = nullptr;
    return true;
}

}  // namespace inet_impl
