// Certificates for the HTTPS tests, made with openssl (/usr/bin/openssl) in a fresh temporary
// folder when the object is built: a test authority, a server certificate that it signed for
// "localhost" and 127.0.0.1, one that it signed for another name only, one that has expired,
// a second authority that signed nothing here, and two self-signed certificates for
// "localhost" and 127.0.0.1. All but the expired one are valid from now for two days. EC P-256
// keys, so that making them takes milliseconds.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

class TestCertificates {
  public:
    // Throws std::runtime_error when openssl fails (its output is in the message).
    TestCertificates();

    std::string CaFile() const { return m_dir / "ca.pem"; }
    std::string ServerCert() const { return m_dir / "server.pem"; }
    std::string ServerKey() const { return m_dir / "server.key"; }
    // Signed by the test authority for "elsewhere.invalid" alone.
    std::string OtherNameCert() const { return m_dir / "other-name.pem"; }
    std::string OtherNameKey() const { return m_dir / "other-name.key"; }
    // Signed by the test authority for "localhost" and 127.0.0.1, valid in January 2020 only.
    std::string ExpiredCert() const { return m_dir / "expired.pem"; }
    std::string ExpiredKey() const { return m_dir / "expired.key"; }
    // An authority that none of these certificates comes from.
    std::string UnknownCaFile() const { return m_dir / "unknown-ca.pem"; }
    // Self-signed for "localhost" and 127.0.0.1; `second` picks another one (another key).
    std::string SelfSignedCert(bool second = false) const {
        return m_dir / (second ? "self-signed-2.pem" : "self-signed.pem");
    }
    std::string SelfSignedKey(bool second = false) const {
        return m_dir / (second ? "self-signed-2.key" : "self-signed.key");
    }

    // The SHA-256 fingerprint of a PEM certificate as `openssl x509 -fingerprint -sha256`
    // prints it ("AB:CD:..."). Throws std::runtime_error when openssl fails.
    std::string Fingerprint(const std::string& certFile) const;

  private:
    void MakeAuthority(const std::string& name, const std::string& commonName);
    void MakeServer(const std::string& name, const std::string& altNames);
    void MakeExpiredServer();
    void MakeSelfSigned(const std::string& name);
    void Run(const std::vector<std::string>& args);

    TempDir m_dir;
};
