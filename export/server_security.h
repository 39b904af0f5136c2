// The run's side of FTP over TLS: which rules the logins follow for the settings' server (from
// what "ovre.tls" remembers, and a certificate the user trusts now), what a failed login says
// about the server's certificate, and what a good login teaches for the next runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "store/server_trust.h"

struct FtpSecurity;

// The FTP rules for a server with this record.
FtpSecurity FtpSecurityFor(const ServerTrust& trust);

class ServerSecurity {
  public:
    // `server`: the settings' server text. `trustNow`: a certificate fingerprint the user
    // trusts from this run on (the command line's --trust-certificate), or empty.
    ServerSecurity(std::string server, const std::string& trustNow);

    // The rules for the logins of this run, from now on.
    void Apply() const;

    // After a login failed with `code`: true when the failure is the server's certificate or
    // its TLS (the run then reports it as an insecure connection, never as a wrong login).
    static bool IsSecurityFailure(uint32_t code);

    // After a certificate that did not verify: asks `trust` (with the question's text); true
    // when the user trusts this one, which then applies. When another certificate of this
    // server was trusted, the question says it changed and shows both fingerprints. Without
    // `trust` (the command line) nothing is trusted.
    bool TrustPresented(const std::function<bool(const std::string& question)>& trust);

    // After a good login on `connection`: remembers that the server speaks TLS (and the
    // certificate trusted), so that it can never be made to go back to plain FTP unnoticed.
    void Remember(bool secure);

    // What went wrong, in a few words for the report's advice (empty when nothing did).
    const std::string& Problem() const { return m_problem; }
    // The presented certificate's fingerprint after a failure, for the command line's advice.
    const std::string& PresentedFingerprint() const { return m_presented; }

  private:
    std::string m_server;
    ServerTrustFile m_file;
    ServerTrust m_trust;
    bool m_trustChanged = false;  // a certificate trusted in this run: written after the login
    std::string m_problem;
    std::string m_presented;
};

// The window's question about a trusted certificate replaced by one that does not verify.
std::string ChangedCertificateQuestion(const std::string& server, const std::string& reason,
                                       const std::string& trusted, const std::string& presented);

// The window's question about a certificate that does not verify.
std::string CertificateQuestion(const std::string& server, const std::string& reason,
                                const std::string& fingerprint);
