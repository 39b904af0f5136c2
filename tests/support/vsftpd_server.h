// vsftpd with TLS for the tests (tests/support/vsftpd_server.py): a real server with rules
// pyftpdlib lacks. TLS is required for the login and every data connection, and a data
// connection must resume the TLS session of its control connection (require_ssl_reuse).
// Listens on a free port of 127.0.0.1 and serves a fresh temporary folder to a local account
// made for the tests ("ovrtest"). Needs root, as vsftpd logs local users in through PAM.
//
//   TestCertificates certificates;
//   VsftpdServer server(certificates.ServerCert(), certificates.ServerKey());
//   ... connect to server.Address() as server.User() ...
//   EXPECT_EQ(server.ReadFile("a.jpg"), bytes);
//
// Stops when the object is destroyed (or when the test process dies).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

class VsftpdServer {
  public:
    // Throws std::runtime_error when the server cannot be started.
    VsftpdServer(const std::string& certFile, const std::string& keyFile);
    ~VsftpdServer();
    VsftpdServer(const VsftpdServer&) = delete;
    VsftpdServer& operator=(const VsftpdServer&) = delete;

    // Why the server cannot run here (not root, vsftpd missing); empty when it can.
    static std::string Unavailable();

    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    const std::filesystem::path& Root() const { return m_root; }
    const std::string& User() const { return m_user; }
    const std::string& Password() const { return m_password; }

    // vsftpd's log of the commands received, in order ("AUTH TLS", "PROT P", "STOR a.jpg");
    // the password of PASS shows as vsftpd writes it ("PASS <password>").
    std::vector<std::string> Commands() const;
    // Its replies, in order ("234 Proceed with negotiation.").
    std::vector<std::string> Replies() const;
    // The control connections clients made so far.
    int ConnectionCount() const;

    bool HasFile(const std::string& name) const;
    std::string ReadFile(const std::string& name) const;

  private:
    std::vector<std::string> LogQuoted(const std::string& marker) const;

    TempDir m_dir;
    std::filesystem::path m_root;
    std::string m_user = "ovrtest";
    std::string m_password = "tajne-haslo-vs";
    std::unique_ptr<ServerProcess> m_process;
    int m_port = 0;
};
