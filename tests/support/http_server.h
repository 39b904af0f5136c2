// A real HTTP and HTTPS server for the tests: tests/support/http_server.py, run by
// /usr/bin/python3 in a child process, listening on free ports of 127.0.0.1 and recording every
// request byte for byte, before it answers it.
//
//   TestCertificates certs;                              // only for HTTPS
//   HttpServer server(certs.ServerCert(), certs.ServerKey());
//   ... requests to 127.0.0.1:server.Port() or :server.TlsPort() ...
//   auto requests = server.Requests();
//   EXPECT_EQ(requests[0].requestLine, "GET /x HTTP/1.0");
//
// Answers: "200 OK", or the status NNN for a path beginning with /status/NNN. The server stops
// with the object (or with the test process). Not thread-safe; the server serves any thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

// One request as the server received it.
struct HttpRecord {
    bool tls = false;         // came over HTTPS
    std::string raw;          // every byte: request line, headers, empty line, body
    std::string requestLine;  // "GET /x HTTP/1.0", without its line break
    std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
    std::string body;

    // The values of the headers called `name` (any case), in order.
    std::vector<std::string> Values(const std::string& name) const;
    // The value of the first header called `name`; empty when there is none.
    std::string Header(const std::string& name) const;
};

class HttpServer {
  public:
    // HTTP only.
    HttpServer();
    // HTTP, and HTTPS with this certificate and key (PEM files).
    HttpServer(const std::string& certFile, const std::string& keyFile);
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return m_port; }
    int TlsPort() const { return m_tlsPort; }

    // Every request received so far, in order of arrival.
    std::vector<HttpRecord> Requests() const;
    // The number of TLS handshakes that failed.
    int TlsFailures() const;

  private:
    void Start(std::vector<std::string> extraArgs);

    TempDir m_dir;
    std::unique_ptr<ServerProcess> m_process;
    int m_port = 0;
    int m_tlsPort = 0;
};
