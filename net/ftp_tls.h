// TLS on the FTP connections (explicit FTPS): libcurl does the protocol and OpenSSL checks the
// certificate; this only tells libcurl what to ask for, reads the fingerprint of the
// certificate the server presents, and lets one certificate the user trusted through. Only
// files of net/ include this header.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <string>

#include "net/inet.h"

namespace inet_impl {

// The TLS rules of one FTP connection handle and of the extra connections of its batches. Their
// easy handles point their TLS callback at this object, which they share, and shake hands on
// threads of their own: what a handshake records is kept under a lock.
class TlsCheck {
  public:
    // `urlHost`: the host as it goes into the URL ("[v6]" in brackets).
    TlsCheck(const FtpSecurity& security, const std::string& urlHost);
    TlsCheck(const TlsCheck&) = delete;
    TlsCheck& operator=(const TlsCheck&) = delete;

    // AUTH TLS (unless plain FTP was chosen), PROT P, the certificate's checks. `extra`: an
    // extra connection of a batch, which asks for TLS only when the login got it (a plain
    // server would refuse its AUTH TLS and then AUTH SSL, two round trips for nothing). Each
    // easy handle keeps its own TLS sessions, so that a data connection resumes the session of
    // its own control connection (vsftpd's require_ssl_reuse ends the session otherwise).
    bool Apply(CURL* easy, bool extra);
    // The handle's login went over TLS: from now on every login on it (again after a drop,
    // and those of the batch's extra connections) must too. The handle keeps asking with
    // CURLUSESSL_TRY, as libcurl reuses a connection only for the same setting; Refuses stops
    // the login instead.
    void Reached() { m_reached = true; }
    // For the header callbacks of the handle and its copies, on each reply: true when the
    // transfer must stop before libcurl acts on the reply (the callback then returns 0, which
    // libcurl checks before it sends the next command): AUTH refused on a handle that must
    // use TLS (libcurl would go on with USER in clear), or PBSZ or PROT P refused (libcurl
    // would send the files in clear over a TLS control connection).
    bool Refuses(const std::string& verb, long reply);

    // The code of a failed operation when TLS made it fail, else 0. `authReply`: the reply to
    // AUTH in that operation (0 when none). Records what FtpLastCertificate gives.
    uint32_t FailureCode(CURLcode result, long authReply);

  private:
    static CURLcode OnSslContext(CURL* easy, void* sslContext, void* user);
    static int OnVerify(int ok, void* store);

    const FtpSecurity m_security;
    const std::string m_trusted;  // the trusted fingerprint in the form we compute, or empty
    std::string m_host;           // the name (or address) the certificate must carry
    bool m_hostIsAddress = false;
    // The last handshake: the fingerprint of the certificate presented, and the first
    // verification error (OpenSSL's code; 0 for none).
    std::string m_fingerprint;
    int m_verifyError = 0;
    std::atomic<bool> m_reached{false};  // TLS is a must on this handle
    std::string m_stopped;               // the command whose refusal Refuses stopped on
    std::mutex m_mutex;                  // guards m_fingerprint, m_verifyError and m_stopped
};

}  // namespace inet_impl
