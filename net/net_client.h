// The network client: one connection to an FTP, HTTP or HTTPS server, with the parameters it
// was made with and the form fields and cookies of the HTTP requests.
//
// Ownership: the object stores its three handles but closes them only when Connect fails;
// destruction closes none. Whoever holds the object closes m_hRequest, m_hConnect and
// m_hInternet, in this order, each only if set, with InternetCloseHandle, before discarding it.
//
// Threads: an object is made, used and destroyed by one thread; nothing is locked.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "net/inet.h"

// One form field, file part or cookie.
struct RequestParam {
    std::string name;
    std::string value;    // a field's value, the local path of a file part, or a cookie's data
    bool isFile = false;  // a file part of a multipart body; no meaning for cookies
};

class CNetClient {
public:
    CNetClient() = default;
    // Empties m_formFields, then m_cookies; closes no handle.
    virtual ~CNetClient();
    CNetClient(const CNetClient&) = delete;
    CNetClient& operator=(const CNetClient&) = delete;

    // Opens the session and the connection (for FTP: connects and logs in). `user` and
    // `password` may be null; `port` 0 means the service's default (21, 80, 443), though the
    // layer still honours a ":port" in `server` then. `serviceType`: kInternetServiceFtp,
    // kInternetServiceHttp or kInternetServiceHttps. On success stores the parameters and
    // empties m_cookies, then m_formFields. On failure sets m_lastError (12013 user refused,
    // 12014 password refused, 12003 other error reply of the server, see net/inet.h for the
    // rest), closes what it opened, leaves both handles null and stores nothing.
    virtual bool Connect(const char* server, uint32_t port, const char* user, const char* password,
                         int32_t serviceType, const char* agent);

    uint32_t m_lastError = 0;  // set by a failed Connect; read it only after one
    InternetHandle m_hInternet = nullptr;
    InternetHandle m_hConnect = nullptr;
    InternetHandle m_hRequest = nullptr;  // the current HTTP request or remote file
    std::string m_server;
    std::string m_user;
    std::string m_password;
    uint32_t m_port = 0;
    int32_t m_serviceType = 0;
    std::list<RequestParam> m_formFields;
    std::list<RequestParam> m_cookies;
};
