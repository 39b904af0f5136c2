// A remote file being written over an FTP session. The caller's bytes collect in a buffer; when
// it is full, the transfer is unpaused and run until the read callback has taken every byte,
// then paused again by the read callback finding the buffer empty. Only files of net/ include
// this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/ftp_session.h"
#include "net/inet_internal.h"

namespace inet_impl {

class FtpFile final : public InternetObject, public FtpUpload {
  public:
    FtpFile(FtpSession* session, FtpTransferType type, InternetCancelCheck cancelled, int64_t size)
        : InternetObject(Kind::kFtpFile),
          m_session(session),
          m_type(type),
          m_cancelCheck(cancelled),
          m_size(size) {
        m_buffer.reserve(kHandOffSize);
    }
    ~FtpFile() override {
        if (m_session) Abandon(kErrorInternetIncorrectHandleState, "file closed");
    }

    bool Write(const char* data, std::size_t size);
    // Completes the transfer; true only when the server confirmed the whole file.
    bool Finish();
    // The session is being closed under the file.
    void Orphan() override {
        m_session = nullptr;
        if (!m_error) {
            m_error = kErrorInternetIncorrectHandleState;
            m_errorText = "the connection was closed while the file was open";
        }
    }

    bool Started() const override { return m_started; }
    size_t Take(char* out, size_t room) override;

  private:
    bool HandOff();
    // Stops the transfer for good: the file keeps `code`, the session is free again.
    bool Abandon(uint32_t code, const std::string& text);
    bool Failed(FtpSession::Outcome outcome, const char* what);

    FtpSession* m_session;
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

// Starts storing `name` over `session`: returns the remote file once the server has accepted the
// STOR and the data connection is open, or null with the failure recorded. `size`: the bytes
// the caller will write, when known (-1).
FtpFile* OpenFtpFile(FtpSession& session, const std::string& name, FtpTransferType type,
                     InternetCancelCheck cancelled, int64_t size);

}  // namespace inet_impl
