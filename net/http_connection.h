// The HTTP connection handle and its requests: the parameters the requests are sent with, and
// each request's line, headers, body and answer. Only files of net/ include this header.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "net/inet_internal.h"

namespace inet_impl {

class HttpRequest;

// One header line of an HTTP request.
struct Header {
    std::string name;
    std::string value;
};

// A connection handle for HTTP and HTTPS: it keeps the server, port and agent; one easy handle
// serves every request, so that its cache of network connections, names and TLS sessions
// serves them all.
class HttpConnection final : public InternetObject {
  public:
    HttpConnection(int service, std::string urlHost, uint32_t port, std::string agent)
        : InternetObject(Kind::kHttpConnection),
          m_service(service),
          m_urlHost(std::move(urlHost)),
          m_port(port),
          m_agent(std::move(agent)),
          m_timeouts(InternetGetTimeouts()) {}
    ~HttpConnection() override;

    int Service() const { return m_service; }

    // The request handles open on this connection, released with it.
    void Adopt(HttpRequest* request) { m_requests.push_back(request); }
    void Forget(HttpRequest* request) {
        m_requests.erase(std::remove(m_requests.begin(), m_requests.end(), request),
                         m_requests.end());
    }
    // Sends `request` with `headers` and `size` bytes of `body` and reads the answer.
    bool PerformHttp(HttpRequest& request, const std::vector<Header>& headers, const char* body,
                     std::size_t size);

  private:
    const int m_service;
    const std::string m_urlHost;
    const uint32_t m_port;
    const std::string m_agent;
    const InternetTimeouts m_timeouts;
    char m_errorText[CURL_ERROR_SIZE] = {};
    CURL* m_httpEasy = nullptr;
    std::vector<HttpRequest*> m_requests;
};

// An HTTP request: its line and headers, collected until it is sent; the body of a request
// begun with HttpSendRequestEx; the status of the last answer.
class HttpRequest final : public InternetObject {
  public:
    HttpRequest(HttpConnection* connection, std::string verb, std::string path, bool http10,
                uint32_t flags)
        : InternetObject(Kind::kHttpRequest),
          m_connection(connection),
          m_verb(std::move(verb)),
          m_path(std::move(path)),
          m_http10(http10),
          m_flags(flags) {}
    ~HttpRequest() override {
        if (m_connection) m_connection->Forget(this);
    }
    // The connection is being closed and releases this request.
    void Orphan() { m_connection = nullptr; }

    HttpConnection* m_connection;
    const std::string m_verb;
    const std::string m_path;  // begins with '/'
    const bool m_http10;
    const uint32_t m_flags;
    std::vector<Header> m_headers;
    bool m_begun = false;  // between HttpSendRequestEx and HttpEndRequest
    std::string m_body;    // the body written since HttpSendRequestEx
    long m_status = 0;
};

// Splits header text into lines ("Name: value"), separated and optionally ended by CR LF
// (a bare LF is taken too); empty lines are skipped. False (87) for a line without a name, a
// name that is no token, or a control character other than a tab.
bool ParseHeaderLines(const char* text, std::size_t length, std::vector<Header>& out);
// Adds, replaces or removes `header` in `headers` as `modifiers` (kHttpAddReqFlag...) say.
bool ApplyHeader(std::vector<Header>& headers, const Header& header, uint32_t modifiers);

}  // namespace inet_impl
