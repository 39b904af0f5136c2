// A real FTP server for the tests: pyftpdlib (tests/support/ftp_server.py, run by
// /usr/bin/python3) in a child process, listening on a free port of 127.0.0.1 and serving a
// fresh temporary folder to one user. Faults can be switched on and off while it runs.
//
//   FtpServer server;                       // started and accepting connections
//   CNetClient client;
//   client.Connect(server.Address().c_str(), 0, server.User().c_str(),
//                  server.Password().c_str(), 0, "agent");   // "127.0.0.1:PORT", port 0
//   ... upload ...
//   EXPECT_EQ(server.ReadFile("a.jpg"), bytes);
//   EXPECT_EQ(server.LoginCount(), 1);
//
// The server stops when the object is destroyed (or when the test process dies: it watches
// the pipe of its standard input). Each object is its own server, so tests may run in
// parallel. The class is not thread-safe, but the server itself serves any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

// Faults to inject. The defaults inject nothing.
struct FtpFaults {
    int greeting = 0;   // non-zero: the greeting is this error reply (421...), then the server
                        // closes the connection
    int userReply = 0;  // non-zero: USER is answered with this code (530: user name refused)
    int passReply = 0;  // non-zero: PASS is answered with this code (530: password refused; a
                        // wrong password gives 530 without it, too)
    std::vector<std::string> storRefused;  // STOR of these names is answered with 550
    long dropAfter = -1;   // >= 0: every STOR's data connection is closed after this many
                           // bytes, which stay in the file; reply 426
    long stallAfter = -1;  // >= 0: every STOR's data connection stops reading after this many
                           // bytes (the client's writes block once the socket buffers fill)
    std::vector<std::string> deleRefused;  // DELE of these names is answered with 550
    std::vector<std::string> deleClosed;   // DELE of these names closes the control connection
                                           // without a reply
    std::vector<std::string> deleSilent;   // DELE of these names gets no reply; the connection
                                           // stays open
    bool quitSilent = false;               // QUIT gets no reply and the connection stays open
    std::vector<std::pair<std::string, int>> storReply;  // STOR of a name answered with the code
    std::vector<std::string> storSilent;                 // STOR of these names gets no reply at all
    std::vector<std::string> storClosed;  // STOR of these names closes the control connection
    long diskFullAfter = -1;       // >= 0: every STOR's data connection is closed after this many
                                   // bytes with "452 Insufficient storage space"; the bytes stay
    int rnfrReply = 0;             // non-zero: RNFR is answered with this code (502...)
    bool rntoNoOverwrite = false;  // RNTO onto an existing file is answered with 550
    bool storNoOverwrite = false;  // STOR onto an existing file is answered with 550 (ProFTPD's
                                   // AllowOverwrite off)
    int maxLogins = -1;            // >= 0: after this many logins, new connections get 421
    bool silentGreeting = false;   // new connections get no greeting (a stalled login)
    bool frozen = false;           // nothing more is answered or read, on any connection
    int maxConnections = -1;       // >= 0: a control connection beyond this many gets 421
    bool authRefused = false;      // AUTH is answered with 500, as by a server without TLS
    bool ignoreCase = false;       // names match ignoring case, as on a Windows host: a name
                                   // that differs from a file's only in case is that file, and
                                   // a STOR of a file another connection is still writing
                                   // gets 550
    // The nth arrival (counted from SetFaults; 0: every one) of a command line, as sent ("RNTO
    // oferty.xml"), is not carried out but answered with `reply`, or with the control
    // connection closed when `reply` is 0: RNTO answered 250 renames nothing. With
    // `holdSeconds` it is carried out that much later instead, the other connections served
    // meanwhile (a slow listing, say).
    struct AtCommand {
        std::string line;
        int nth = 0;
        int reply = 0;
        double holdSeconds = 0;
    };
    std::vector<AtCommand> atCommand;
    // Non-empty: the data connections of EPSV and PASV never open; "refuse": nothing listens
    // on the port named, "drop": connecting waits until the client gives up (a firewall).
    std::string pasvDead;
    double downSeconds = 0;  // > 0: from SetFaults on, the server is down this long (a restart):
                             // new connections are reset, open ones closed at their next command
    std::vector<std::string> listRefused;  // these of "MLSD", "LIST", "NLST" are answered 500
    bool listWindows = false;              // LIST writes its lines as a Windows server does
    int listCap = -1;  // >= 0: a listing names this many entries and ends "226 Output truncated"
    int listCut = -1;  // >= 0: a listing breaks off after this many entries with a 426
};

// A server that offers TLS (AUTH TLS) with this certificate and key (PEM files).
struct FtpServerTls {
    std::string certFile;
    std::string keyFile;
};

class FtpServer {
  public:
    // Starts the server and waits until it accepts connections. Throws std::runtime_error
    // when it cannot be started.
    FtpServer();
    // The same, offering TLS with `tls`'s certificate (python3-openssl); a client may also stay
    // in clear.
    explicit FtpServer(const FtpServerTls& tls);
    // Stops the server and removes its folder.
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    int Port() const { return m_port; }
    // "127.0.0.1:PORT": a server text that reaches this server when the port given is 0.
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // The folder in which the login leaves the client.
    const std::filesystem::path& Root() const { return m_root; }
    const std::string& User() const { return m_user; }
    const std::string& Password() const { return m_password; }

    // Replaces the faults in force; they apply from the next command (and data connection) on.
    void SetFaults(const FtpFaults& faults);

    // Every command received so far, in order, as sent ("USER ovr", "STOR a.jpg", "DELE x").
    std::vector<std::string> Commands() const;
    // Every reply sent so far, in order ("230 Login successful.").
    std::vector<std::string> Replies() const;
    // The commands received so far that begin with `verb` ("STOR", "DELE").
    std::vector<std::string> Commands(const std::string& verb) const;
    // The number of successful logins (230 replies): the control connections that logged in.
    int LoginCount() const;
    // What each control connection saw, in the order the connections came: its commands
    // ("> AUTH TLS"), replies ("< 234 ...") and, for each STOR, its data connection
    // ("= data tls a.jpg" or "= data plain a.jpg").
    std::vector<std::vector<std::string>> Sessions() const;

    // The files in Root(), by name, sorted.
    std::vector<std::string> Files() const;
    bool HasFile(const std::string& name) const;
    // The content of Root()/name; empty when there is no such file.
    std::string ReadFile(const std::string& name) const;

  private:
    std::vector<std::string> LogLines(char marker) const;

    TempDir m_dir;
    std::filesystem::path m_root;
    std::filesystem::path m_control;
    std::filesystem::path m_log;
    std::string m_user = "biuro-testowe";
    std::string m_password = "tajne-haslo";
    std::unique_ptr<ServerProcess> m_process;
    int m_port = 0;
};
