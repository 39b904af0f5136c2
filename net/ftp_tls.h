// TLS on the FTP connections (explicit FTPS): libcurl does the protocol and OpenSSL checks the
// certificate; this only tells libcurl what to ask for, reads the fingerprint of the
// certificate the server presents, and lets one certificate the user trusted through. Only
// files of net/ include this header.
#pragma once

#include <curl/curl.h>

#include <mutex>
#include <string>

#include "net/inet.h"

namespace inet_impl {

// The TLS rules of one FTP connection handle. Its easy handle and every copy made of it
// (curl_easy_duphandle) point their TLS callback at this object, so it must outlive them all.
// The copies of a batch shake hands on threads of their own: what a handshake records is
// kept under a lock.
class TlsCheck {
  public:
    // `urlHost`: the host as it goes into the URL ("[v6]" in brackets).
    TlsCheck(const FtpSecurity& security, const std::string& urlHost);
    ~TlsCheck();
    TlsCheck(const TlsCheck&) = delete;
    TlsCheck& operator=(const TlsCheck&) = delete;

    // AUTH TLS (unless plain FTP was chosen), PROT P, the certificate's checks.
    bool Apply(CURL* easy);
    // Readies the copy `index` (0, 1, ...) of such a handle for TLS, once its login went over
    // TLS. A data connection must resume the TLS session of its own control connection
    // (vsftpd's require_ssl_reuse ends the session otherwise), while libcurl keeps one session
    // per server and handle and lets every handle of the multi handle take any idle control
    // connection. So copy 0 shares the handle's sessions and connection, and every other copy
    // keeps to control connections of its own: libcurl reuses a connection only for the same
    // TLS settings, so each gets its own spelling of the same cipher list.
    // (CURLOPT_FTP_ACCOUNT would do the same, but libcurl 7.88 leaks it on every reuse.)
    bool ApplyToCopy(CURL* copy, int index);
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
    // The TLS sessions of the handle and of its copy 0.
    CURLSH* m_sessions = nullptr;
    bool m_reached = false;  // TLS is a must on this handle
    std::string m_stopped;   // the command whose refusal Refuses stopped on
    std::mutex m_mutex;      // guards m_fingerprint, m_verifyError and m_stopped
};

// "AB:CD:..." (32 bytes) from any case, with or without colons; empty when not a SHA-256.
std::string FingerprintText(const std::string& text);

}  // namespace inet_impl
