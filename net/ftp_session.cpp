// The FTP control connection over libcurl's multi interface: the login, the short commands and
// what each failure means. The remote file being written is in ftp_file.cpp.
#include "net/ftp_session.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "net/ftp_tls.h"
#include "net/inet_internal.h"

namespace inet_impl {

// Makes no libcurl handle yet; Ready() does that at the first operation.
FtpSession::FtpSession(FtpSessionSetup setup, std::shared_ptr<TlsCheck> tls, bool extra)
    : m_setup(std::move(setup)), m_tls(std::move(tls)), m_extra(extra) {}

FtpSession::~FtpSession() {
    // The file is told first, so that it drops its pointer to this session, and m_file is cleared
    // so that no read callback reaches it during the steps below.
    if (m_file) {
        m_file->Orphan();
        m_file = nullptr;
    }
    Detach();
    if (m_easy && m_multi) {
        // The cached control connection is closed by the multi handle, with QUIT, using the
        // time-outs of the easy handle added last: add it once more with the short one.
        if (SetOpt(m_easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, m_setup.timeouts.closeSeconds) &&
            curl_multi_add_handle(m_multi, m_easy) == CURLM_OK)
            curl_multi_remove_handle(m_multi, m_easy);
    }
    // The easy handle goes before the multi handle, which holds the connection cache.
    if (m_easy) curl_easy_cleanup(m_easy);
    if (m_multi) curl_multi_cleanup(m_multi);
}

// Escaping keeps the name a single part of the URL: "a b#1.jpg" becomes "a%20b%231.jpg", where a
// bare '#' would cut the name short. The escaped text is libcurl's memory and goes back through
// curl_free.
std::string FtpSession::FileUrl(const std::string& name) const {
    char* escaped = curl_easy_escape(m_easy, name.data(), static_cast<int>(name.size()));
    if (!escaped) return {};
    std::string url = m_rootUrl + escaped;
    curl_free(escaped);
    return url;
}

bool FtpSession::Ready() {
    // One pair of handles serves the session for life, which is what lets later operations reuse
    // the logged-in control connection.
    if (m_easy) return true;
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
    if (!m_multi || !m_easy) return Fail(kErrorInternetInternalError, "libcurl did not start");
    m_rootUrl = "ftp://" + m_setup.urlHost + ":" + std::to_string(m_setup.port) + "/";
    const InternetTimeouts& t = m_setup.timeouts;
    CURL* e = m_easy;
    // libcurl keeps `this` and the address of m_errorText, so the session must stay where it is
    // while the handle lives; its copy operations are deleted. The chain stops at the first option
    // refused. NOSIGNAL matters because sessions may run on several threads, and signals belong to
    // the whole process.
    bool ok = SetOpt(e, CURLOPT_ERRORBUFFER, m_errorText) && SetOpt(e, CURLOPT_NOSIGNAL, 1L) &&
              SetOpt(e, CURLOPT_PROTOCOLS_STR, "ftp") &&
              SetOpt(e, CURLOPT_HEADERFUNCTION, &FtpSession::OnReply) &&
              SetOpt(e, CURLOPT_HEADERDATA, this) &&
              SetOpt(e, CURLOPT_READFUNCTION, &FtpSession::OnRead) &&
              SetOpt(e, CURLOPT_READDATA, this) &&
              SetOpt(e, CURLOPT_WRITEFUNCTION, &FtpSession::OnData) &&
              SetOpt(e, CURLOPT_WRITEDATA, this) &&
              SetOpt(e, CURLOPT_XFERINFOFUNCTION, &FtpSession::OnProgress) &&
              SetOpt(e, CURLOPT_XFERINFODATA, this) && SetOpt(e, CURLOPT_NOPROGRESS, 0L) &&
              // The trace names each command sent, so every reply is known by its command.
              SetOpt(e, CURLOPT_DEBUGFUNCTION, &FtpSession::OnDebug) &&
              SetOpt(e, CURLOPT_DEBUGDATA, this) && SetOpt(e, CURLOPT_VERBOSE, 1L) &&
              SetOpt(e, CURLOPT_CONNECTTIMEOUT, t.connectSeconds) &&
              SetOpt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, t.responseSeconds) &&
              SetOpt(e, CURLOPT_LOW_SPEED_LIMIT, t.lowSpeedBytes) &&
              SetOpt(e, CURLOPT_LOW_SPEED_TIME, t.lowSpeedSeconds) &&
              SetOpt(e, CURLOPT_TCP_KEEPALIVE, 1L) &&
              // Keep the one control connection however long the run pauses between calls.
              SetOpt(e, CURLOPT_MAXAGE_CONN, 24L * 3600) && SetOpt(e, CURLOPT_FTP_USE_EPSV, 1L) &&
              SetOpt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD)) &&
              SetOpt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1)) &&
              m_tls->Apply(e, m_extra);
    // The exchange gets a bare pointer; m_tls, held for the life of the session, keeps the object
    // alive.
    m_exchange.SetTls(m_tls.get());
    if (ok && m_setup.hasUser)
        ok = SetOpt(e, CURLOPT_USERNAME, m_setup.user.c_str()) &&
             SetOpt(e, CURLOPT_PASSWORD, m_setup.password.c_str());
    if (!ok) return Fail(kErrorInternetInternalError, "libcurl refused an option");
    return true;
}

bool FtpSession::Login() {
    if (!Ready()) return false;
    // The login alone: no body on the root of the login folder.
    if (!(SetOpt(m_easy, CURLOPT_URL, m_rootUrl.c_str()) && SetOpt(m_easy, CURLOPT_UPLOAD, 0L) &&
          SetOpt(m_easy, CURLOPT_NOBODY, 1L)))
        return Fail(kErrorInternetInternalError, "libcurl refused an option");
    if (!Begin(m_setup.cancel)) return false;
    // A stop condition that never holds runs the operation to its end, unless it is cancelled.
    // Detaching afterwards leaves the control connection in the cache of the multi handle for the
    // next operation.
    Drive([] { return false; });
    Detach();
    if (m_cancelled || m_result != CURLE_OK) return FailOperation(true, "login");
    // libcurl goes on in clear only after a refused AUTH; an accepted one ends in TLS or in
    // a failed login.
    const long auth = Answer("AUTH");
    // A 234 to AUTH makes the session secure; a refusal such as 500, or 0 when AUTH was not
    // answered, leaves it marked as clear.
    m_secure = auth >= 200 && auth < 300;
    if (m_secure) m_tls->Reached();
    return true;
}

void FtpSession::Halt() {
    // The flag is set before the wake-up, so that a Drive() roused from its poll finds it on its
    // next pass. Without the wake-up it could sleep out the rest of the wait.
    m_halted = true;
    if (m_multi) curl_multi_wakeup(m_multi);
}

// Everything kept per operation is reset here, before anything can fail, so that Answer(),
// Result() and the failure text never speak of the operation before. Each successful Begin is
// paired with a Detach.
bool FtpSession::Begin(InternetCancelCheck cancelled, long graceMs) {
    m_cancelCheck = cancelled;
    m_graceMs = graceMs;
    m_cancelNoticed = false;
    m_exchange.Begin();
    m_finished = false;
    m_result = CURLE_OK;
    m_cancelled = false;
    // libcurl writes this buffer only when it has an error to tell, so old text would otherwise
    // turn up in a later failure.
    m_errorText[0] = '\0';
    // Refused before libcurl is touched, and so is each later operation until Resume() clears the
    // flag.
    if (m_halted) {
        m_cancelled = true;
        return Fail(kErrorInternetOperationCancelled, "the batch has stopped");
    }
    CURLMcode mc = curl_multi_add_handle(m_multi, m_easy);
    if (mc != CURLM_OK)
        return Fail(kErrorInternetInternalError,
                    std::string("libcurl: ") + curl_multi_strerror(mc));
    m_added = true;
    return true;
}

// Harmless when nothing is added, so callers may detach after Drive() has already done so on a
// cancel.
void FtpSession::Detach() {
    if (!m_added) return;
    // Fails only for a handle that is not in the multi handle, which m_added rules out.
    curl_multi_remove_handle(m_multi, m_easy);
    m_added = false;
}

// Each pass lets libcurl do what it can without blocking, collects the result if the transfer
// ended, and otherwise tests `stop`, then the cancel, before waiting for the network. An ended
// transfer therefore wins over both, and a stop over a cancel.
FtpSession::Outcome FtpSession::Drive(const std::function<bool()>& stop) {
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(m_multi, &running);
        int queued = 0;
        // The end of a transfer is reported only through this queue. The result is copied at once,
        // because the message does not outlive the removal of the handle.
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
            const bool starting = m_file && !m_file->Started();
            mc = curl_multi_poll(m_multi, nullptr, 0, starting ? kStartPollMs : kPollMs, nullptr);
            if (mc == CURLM_OK) continue;
        }
        // Reached when either perform or poll fails. The multi handle then gives no transfer
        // result, so one is put in its place to make callers see a failure, with the real reason
        // in the error text.
        if (mc != CURLM_OK) {
            m_finished = true;
            m_result = CURLE_OUT_OF_MEMORY;
            std::snprintf(m_errorText, sizeof m_errorText, "%s", curl_multi_strerror(mc));
        }
        return m_finished ? Outcome::kFinished : Outcome::kStopped;
    }
}

bool FtpSession::FailOperation(bool login, const char* what) {
    const long lastReply = m_exchange.LastReply();
    SetLastReplyText(m_exchange.LastReplyText());
    // The order of the tests decides. A cancel comes first, since it also makes libcurl report an
    // error of its own; then TLS, then what the server replied, and the network last. So a 530 at
    // login blames the password if one was asked for, else the user name; a 550 elsewhere is the
    // server's refusal; and a time-out with no error reply falls through to NetworkCode.
    uint32_t code;
    if (m_cancelled || m_result == CURLE_ABORTED_BY_CALLBACK)
        code = kErrorInternetOperationCancelled;
    else if (uint32_t tls = m_tls->FailureCode(m_result, Answer("AUTH")))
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

bool FtpSession::NotAnswered(const char* what) {
    // Whatever the server said was to the login, not to our command, so the outcome is the
    // network's, never a refusal.
    FailOperation(false, what);
    // Only the code is replaced, the text stays. If the control connection dropped and the new
    // login met a 530, the caller of a deletion is told that the connection was lost, not that its
    // command was refused. Cancels and network codes pass unchanged.
    const uint32_t code = InternetLastError();
    if (code != kErrorInternetOperationCancelled && !InternetIsNetworkError(code))
        Fail(kErrorInternetConnectionAborted, InternetLastErrorText());
    return false;
}

// The first look that finds a cancel starts the clock. With a grace of 0 the cancel is due on that
// same look; with 1000 it is due on the first look at least a second later. A halt skips the
// clock.
bool FtpSession::CancelDue() {
    if (m_halted) return true;
    if (!m_cancelCheck || !m_cancelCheck()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!m_cancelNoticed) {
        m_cancelNoticed = true;
        m_cancelSeen = now;
    }
    return now - m_cancelSeen >= std::chrono::milliseconds(m_graceMs);
}

int FtpSession::OnDebug(CURL* easy, curl_infotype type, char* data, size_t size, void* user) {
    auto* self = static_cast<FtpSession*>(user);
    return FtpExchange::OnDebug(easy, type, data, size, &self->m_exchange);
}

size_t FtpSession::OnReply(char* text, size_t size, size_t count, void* user) {
    auto* self = static_cast<FtpSession*>(user);
    return FtpExchange::OnHeader(text, size, count, &self->m_exchange);
}

// With no file attached there is nothing to send; aborting makes the transfer fail, where
// returning 0 would end it as a complete, empty file.
size_t FtpSession::OnRead(char* out, size_t size, size_t count, void* user) {
    auto* self = static_cast<FtpSession*>(user);
    if (!self->m_file) return CURL_READFUNC_ABORT;
    return self->m_file->Take(out, size * count);
}

// Taking fewer bytes than offered makes libcurl end the transfer with a write error, which is how
// an overlong listing is stopped.
size_t FtpSession::OnData(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<FtpSession*>(user);
    const std::size_t n = size * count;
    if (!self->m_listing) return n;  // nothing else downloads
    // No folder of photos lists near this; a server sending more is not listing a folder.
    if (self->m_listing->size() + n > kMaxListingBytes) return 0;
    self->m_listing->append(data, n);
    return n;
}

// Also looks for a cancel while libcurl is at work inside perform, where Drive() cannot. A
// non-zero return aborts the transfer, and m_cancelled has it recorded as a cancel.
int FtpSession::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<FtpSession*>(user);
    if (self->CancelDue()) {
        self->m_cancelled = true;
        return 1;
    }
    return 0;
}

bool FtpSession::Quote(const std::vector<std::string>& commands, const char* what) {
    if (!Ready()) return false;
    curl_slist* list = nullptr;
    for (const std::string& command : commands) {
        // On failure libcurl returns null and leaves the old list as it was, so `list` is
        // overwritten only after the test and can still be freed.
        curl_slist* grown = curl_slist_append(list, command.c_str());
        if (!grown) {
            curl_slist_free_all(list);
            return Fail(kErrorInternetInternalError, "out of memory");
        }
        list = grown;
    }
    // libcurl keeps the pointer and does not copy the list, so the list must live until the option
    // is cleared below.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> quote(list, &curl_slist_free_all);
    // The leading '*' keeps libcurl from treating a refusal as a failure that closes the
    // control connection; the replies tell the outcome.
    const bool ok = SetOpt(m_easy, CURLOPT_URL, m_rootUrl.c_str()) &&
                    SetOpt(m_easy, CURLOPT_UPLOAD, 0L) && SetOpt(m_easy, CURLOPT_NOBODY, 1L) &&
                    SetOpt(m_easy, CURLOPT_QUOTE, quote.get());
    // A deletion after a cancel removes a partial file: it gets a second to be answered.
    const bool began = ok && Begin(m_setup.cancel, kCancelGraceMs);
    if (began) {
        Drive([] { return false; });
        Detach();
    }
    // Cleared on every path that set it: the handle is reused, and a list left behind would send
    // its commands, a DELE perhaps, again with the next operation.
    if (!SetOpt(m_easy, CURLOPT_QUOTE, static_cast<curl_slist*>(nullptr)) || !ok)
        return Fail(kErrorInternetInternalError, "libcurl refused an option");
    if (!began) return false;  // Begin said why
    if (m_cancelled || m_result != CURLE_OK) return NotAnswered(what);
    return true;
}

// Quote() returning true means only that the command ran its course; the reply decides. A 250 is
// success, a 550 a refusal kept with its command, and 0 means that the answer was lost, so the
// file may or may not be gone.
bool FtpSession::Delete(const std::string& name) {
    if (!Quote({"*DELE " + name}, ("DELE " + name).c_str())) return false;
    const long reply = Answer("DELE");
    if (reply >= 200 && reply < 300) return true;
    if (reply >= 400) {
        SetLastRefusedCommand("DELE", reply);
        return Fail(kErrorInternetExtendedError,
                    "DELE " + name + ": reply " + std::to_string(reply));
    }
    return Fail(kErrorInternetConnectionAborted, "DELE " + name + ": no reply");
}

bool FtpSession::Rename(const std::string& from, const std::string& to) {
    if (!Quote({"*RNFR " + from, "*RNTO " + to}, ("RNFR " + from).c_str())) return false;
    // Because of the '*', RNTO is sent even after a refused RNFR. Looking at RNFR first reports
    // the cause: with 550 to RNFR and 503 to RNTO, the 550 is the one recorded. The usual 350 to
    // RNFR passes both tests.
    for (const char* verb : {"RNFR", "RNTO"}) {
        const long reply = Answer(verb);
        if (reply >= 400) {
            SetLastRefusedCommand(verb, reply);
            return Fail(kErrorInternetExtendedError,
                        std::string(verb) + ": reply " + std::to_string(reply));
        }
        if (reply == 0)
            return Fail(kErrorInternetConnectionAborted, std::string(verb) + ": no reply");
    }
    // The loop leaves only replies from 1 to 399 here; of these just a 2xx says that the rename
    // was done.
    const long reply = Answer("RNTO");
    if (reply >= 200 && reply < 300) return true;
    return Fail(kErrorInternetConnectionAborted, "RNTO: reply " + std::to_string(reply));
}

bool FtpSession::FileSize(const std::string& name, uint64_t* size) {
    std::vector<std::string> commands = {"*SIZE " + name};
    if (!Ready()) return false;
    // SIZE counts bytes as the current transfer type would send them, so binary is set first
    // unless the connection is in it already.
    if (!m_exchange.Binary()) commands.insert(commands.begin(), "*TYPE I");
    if (!Quote(commands, ("SIZE " + name).c_str())) return false;
    const long reply = Answer("SIZE");
    if (reply == 213) {
        // A 213 whose number is missing or does not fit counts as a broken answer, and the caller
        // must not use `*size`.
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

FtpSession::ListEnd FtpSession::List(FtpListForm form, std::string* text) {
    if (!Ready()) return ListEnd::kBroken;
    const char* verb = form == FtpListForm::kMlsd   ? "MLSD"
                       : form == FtpListForm::kList ? "LIST"
                                                    : "NLST";
    text->clear();
    // One set of options makes all three commands: LIST is what libcurl sends for a URL ending in
    // '/', DIRLISTONLY turns it into NLST, and the custom request puts MLSD in its place. NOBODY
    // must go back to 0, since Login() and Quote() leave it at 1 and no data would come.
    const bool ok =
        SetOpt(m_easy, CURLOPT_URL, m_rootUrl.c_str()) && SetOpt(m_easy, CURLOPT_UPLOAD, 0L) &&
        SetOpt(m_easy, CURLOPT_NOBODY, 0L) &&
        SetOpt(m_easy, CURLOPT_CUSTOMREQUEST, form == FtpListForm::kMlsd ? "MLSD" : nullptr) &&
        SetOpt(m_easy, CURLOPT_DIRLISTONLY, form == FtpListForm::kNames ? 1L : 0L);
    // OnData() appends to the caller's string only while this is set. It is cleared right after
    // the run, so no pointer to that string outlives the call.
    m_listing = text;
    const bool began = ok && Begin(m_setup.cancel);
    if (began) {
        Drive([] { return false; });
        Detach();
    }
    m_listing = nullptr;
    // The listing options are taken back even when setting them failed halfway, so that they do
    // not leak into the next operation on the handle.
    if (!(SetOpt(m_easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr)) &&
          SetOpt(m_easy, CURLOPT_DIRLISTONLY, 0L)) ||
        !ok) {
        Fail(kErrorInternetInternalError, "libcurl refused an option");
        return ListEnd::kBroken;
    }
    if (!began) return ListEnd::kBroken;
    const long reply = Answer(verb);
    if (m_cancelled || m_result != CURLE_OK) {
        // Only a 5xx, a lasting refusal, counts as kRefused: 500 for an unknown MLSD does, while a
        // passing 450 ends as kBroken.
        if (!m_cancelled && reply >= 500) {
            SetLastRefusedCommand(verb, reply);
            Fail(kErrorInternetExtendedError,
                 std::string(verb) + ": reply " + std::to_string(reply));
            return ListEnd::kRefused;
        }
        FailOperation(false, verb);
        return ListEnd::kBroken;
    }
    // A transfer that libcurl calls good is not enough: the closing reply must be 226 or 250 and
    // must not speak of truncation. "226 Output truncated to 2000 matches" is therefore kBroken,
    // although its number is right.
    const long last = m_exchange.LastReply();
    // A server that caps its listings says so in the reply that ends one.
    const bool cut = AsciiLower(m_exchange.LastReplyText()).find("truncat") != std::string::npos;
    if ((last != 226 && last != 250) || cut) {
        Fail(kErrorInternetConnectionAborted,
             std::string(verb) + ": not whole: " + m_exchange.LastReplyText());
        return ListEnd::kBroken;
    }
    return ListEnd::kWhole;
}

}  // namespace inet_impl
