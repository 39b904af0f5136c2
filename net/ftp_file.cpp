// The remote file being written: the caller's bytes handed to libcurl 64 KB at a time, and
// the closing that tells a whole file the server confirmed from anything less.
#include "net/ftp_file.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "net/ftp_exchange.h"

namespace inet_impl {

// Uploads one remote file through a session's easy handle, with the caller pushing bytes while
// libcurl pulls them. OpenFtpFile drives the transfer until libcurl first calls for data, then
// gives the file to the caller. Write gathers bytes in m_buffer, HandOff lifts the pause and
// drives until Take has copied them all, and Finish signals the end and checks the server's
// confirmation. The session must stay attached from open to finish; any failure goes through
// Abandon, which frees the session and makes the error permanent.
FtpFile* OpenFtpFile(FtpSession& session, const std::string& name, FtpTransferType type,
                     InternetCancelCheck cancelled, int64_t size) {
    if (!session.Ready()) return nullptr;
    const std::string url = session.FileUrl(name);
    if (url.empty()) {
        Fail(kErrorInternetInternalError, "out of memory");
        return nullptr;
    }
    CURL* easy = session.Easy();
    if (!(SetOpt(easy, CURLOPT_URL, url.c_str()) && SetOpt(easy, CURLOPT_NOBODY, 0L) &&
          SetOpt(easy, CURLOPT_UPLOAD, 1L) &&
          SetOpt(easy, CURLOPT_TRANSFERTEXT, type == FtpTransferType::kAscii ? 1L : 0L) &&
          SetOpt(easy, CURLOPT_INFILESIZE_LARGE,
                 size < 0 ? curl_off_t{-1}
                          : UploadSizeOption(static_cast<uint64_t>(size),
                                             type == FtpTransferType::kAscii)))) {
        Fail(kErrorInternetInternalError, "libcurl refused an option");
        return nullptr;
    }
    auto file = std::make_unique<FtpFile>(&session, type, cancelled, size);
    // Done before Begin, which keeps the STOR flag; a failed start must not show the previous
    // upload's acceptance.
    session.Exchange().ForgetStore();
    if (!session.Begin(cancelled)) {
        file->Orphan();
        return nullptr;
    }
    // Attached before the first Drive, since libcurl may ask for data within it.
    session.Attach(file.get());
    const FtpSession::Outcome outcome = session.Drive([&file] { return file->Started(); });
    // Stopped means Take has been called: the transfer stays attached and ownership passes to the
    // caller. Any other outcome is a failure, even a clean end.
    if (outcome == FtpSession::Outcome::kStopped) return file.release();
    session.Detach();
    session.ForgetFile();
    file->Orphan();
    session.FailOperation(false, ("STOR " + name).c_str());
    // A refused new login or greeting answered no STOR: that is the network's failure.
    const uint32_t code = InternetLastError();
    // Example: a new login refused with 530 leaves STOR without an answer, so its extended error
    // becomes an aborted connection; a STOR refused with 553 keeps its code.
    if (session.Answer("STOR") == 0 && code != kErrorInternetOperationCancelled &&
        !InternetIsNetworkError(code))
        Fail(kErrorInternetConnectionAborted, InternetLastErrorText());
    return nullptr;
}

size_t FtpFile::Take(char* out, size_t room) {
    m_started = true;
    std::size_t left = m_buffer.size() - m_taken;
    // Pausing keeps the upload open while the caller prepares more; 0 ends it, so it waits for
    // m_end.
    if (left == 0) return m_end ? 0 : CURL_READFUNC_PAUSE;
    std::size_t n = std::min(left, room);
    std::memcpy(out, m_buffer.data() + m_taken, n);
    m_taken += n;
    return n;
}

bool FtpFile::Abandon(uint32_t code, const std::string& text) {
    if (m_session) {
        m_session->Detach();
        m_session->ForgetFile();
        m_session = nullptr;
    }
    // A nonzero m_error makes Write and Finish return early, so neither uses the session pointer
    // cleared above.
    m_error = code;
    m_errorText = text;
    return Fail(code, text);
}

bool FtpFile::Failed(FtpSession::Outcome outcome, const char* what) {
    if (outcome == FtpSession::Outcome::kCancelled)
        return Abandon(kErrorInternetOperationCancelled, std::string(what) + ": cancelled");
    m_session->FailOperation(false, what);
    return Abandon(InternetLastError(), InternetLastErrorText());
}

bool FtpFile::HandOff() {
    if (curl_easy_pause(m_session->Easy(), CURLPAUSE_CONT) != CURLE_OK)
        return Abandon(kErrorInternetConnectionAborted, "the transfer could not be resumed");
    // Once every byte is taken libcurl has its own copy, so the buffer can be emptied and filled
    // again.
    auto outcome = m_session->Drive([this] { return m_taken == m_buffer.size(); });
    // With the size known, libcurl ends the transfer as soon as it has the last byte.
    m_done = outcome == FtpSession::Outcome::kFinished && m_taken == m_buffer.size() &&
             m_size >= 0 && m_total == static_cast<uint64_t>(m_size);
    // With 131072 bytes announced, an end after the second block of 65536 sets m_done; an end
    // after the first is a failure.
    if (outcome != FtpSession::Outcome::kStopped && !m_done) return Failed(outcome, "write");
    m_buffer.clear();
    m_taken = 0;
    return true;
}

bool FtpFile::Write(const char* data, std::size_t size) {
    if (m_error) return Fail(m_error, m_errorText);
    // Example: 10 announced, 8 written, 3 more offered makes 11, and the whole upload is given up.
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
    // Needed even when m_done is set, as no Drive then follows to notice a cancel.
    if (m_cancelCheck && m_cancelCheck())
        return Abandon(kErrorInternetOperationCancelled, "close: cancelled");
    if (!m_done) {
        // Must come before the resume, so that Take ends the file once the rest of the buffer is
        // gone.
        m_end = true;
        if (curl_easy_pause(m_session->Easy(), CURLPAUSE_CONT) != CURLE_OK)
            return Abandon(kErrorInternetConnectionAborted, "the transfer could not be resumed");
        auto outcome = m_session->Drive([] { return false; });
        if (outcome == FtpSession::Outcome::kCancelled) return Failed(outcome, "close");
    }
    // This also covers an upload that ended in HandOff, whose result has not been looked at yet.
    if (m_session->Result() != CURLE_OK) return Failed(FtpSession::Outcome::kFinished, "close");
    const FtpExchange& exchange = m_session->Exchange();
    if (!UploadConfirmed(m_session->Easy(), m_session->Result(), exchange, m_total,
                         m_type == FtpTransferType::kAscii)) {
        const long reply = exchange.LastReply();
        return Abandon(reply >= 400 ? kErrorInternetExtendedError : kErrorInternetConnectionAborted,
                       "close: " + std::to_string(m_total) +
                           " bytes not confirmed whole, last reply " + std::to_string(reply));
    }
    // Reached only after confirmation; the control connection is then free for the next operation.
    m_session->Detach();
    m_session->ForgetFile();
    m_session = nullptr;
    return true;
}

}  // namespace inet_impl
