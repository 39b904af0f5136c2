// The network client: one connection to an FTP, HTTP or HTTPS server, with the parameters it
// was made with and the form fields and cookies of the HTTP requests.
//
// Ownership: the object stores its three handles but closes them only when Connect fails;
// destruction closes none. Whoever holds the object closes m_hRequest, m_hConnect and
// m_hInternet, in this order, each only if set, with InternetCloseHandle, before discarding it.
// A request operation overwrites m_hRequest without closing what it held: an HTTP request
// handle belongs to its connection, and closing m_hConnect releases every request still open
// on it, so an overwritten one is not lost (it must not be used after that closing). An FTP
// upload clears m_hRequest itself once its remote file is closed.
//
// Failures: Connect returns false. Get, PostForm and PostMultipart throw NetRequestError, whose
// what() is one of the constant texts below; the layer's InternetLastError() tells the cause.
//
// Threads: an object is made, used and destroyed by one thread; nothing is locked.
#pragma once

#include <cstdint>
#include <list>
#include <stdexcept>
#include <string>

#include "net/inet.h"

// One form field, file part or cookie.
struct RequestParam {
    std::string name;
    std::string value;    // a field's value, the local path of a file part, or a cookie's data
    bool isFile = false;  // a file part of a multipart body; no meaning for cookies
};

// The failure of an HTTP request operation; what() is exactly one of these texts.
inline constexpr const char* kHandleNotOpened = "handle not opened...";
inline constexpr const char* kRequestFailed = "request failed...";
inline constexpr const char* kAdditionalHeaderFailed = "additional header failed...";
inline constexpr const char* kAddCookieFailed = "add cookie failed...";
inline constexpr const char* kMultipartRequestFailed = "request failed";  // begin, write or end

class NetRequestError : public std::runtime_error {
  public:
    explicit NetRequestError(const char* text) : std::runtime_error(text) {}
};

// The boundary of the multipart bodies; each delimiter line is "--" followed by it.
inline constexpr const char* kMultipartBoundary = "--MULTI-PARTS-FORM-DATA-BOUNDARY";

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

    // HTTP requests on a connected object (HTTP or HTTPS service). Each takes the object name
    // (the path on the server with any query, sent as given) and the referrer (may be null),
    // sets every cookie of m_cookies for the request's URL (see CookieUrl), sends the request,
    // reads the answer and returns true, whatever the answer's status. The request handle goes
    // into m_hRequest and stays open, after a failure too; the caller closes it. Failures
    // throw NetRequestError: kHandleNotOpened without a connection (nothing opened then),
    // kRequestFailed when the request cannot be opened or sent, kAdditionalHeaderFailed,
    // kAddCookieFailed, and for PostMultipart kMultipartRequestFailed when its sending fails.
    // The cookies stay in the layer's process-wide store (until InternetGlobalCleanup), so they
    // also go with later requests to the same host and folder.
    //
    // PostMultipart: a multipart/form-data body with one part per entry of m_formFields, in
    // order: a text field as its value, a file part (isFile) with the whole local path as its
    // filename and the file's content (a file that cannot be opened gives an empty content, so
    // the body stays well-formed). The body is built whole in memory and announced with its
    // Content-Length.
    virtual bool PostMultipart(const char* objectName, const char* referrer);
    // PostForm: the body "name=value&name=value" of m_formFields, bytes as they are (no
    // percent-encoding; a file entry sends its path), as application/x-www-form-urlencoded.
    // A send failing with 12168 (a redirect to confirm) would count as sent; the layer follows
    // no redirects, so it never gives that code.
    virtual bool PostForm(const char* objectName, const char* referrer);
    // Get: an HTTP/1.0 GET without body.
    virtual bool Get(const char* objectName, const char* referrer);

    // The URL whose cookies go with a request for `objectName`: "http://" or "https://" by
    // m_serviceType, m_server, ":port" unless m_port is the scheme's default (80, 443), then the
    // object name unchanged. No scheme for the FTP service (the layer then refuses cookies).
    std::string CookieUrl(const char* objectName) const;

  private:
    // The opening common to the three requests: checks the connection, opens the request into
    // m_hRequest (adding the secure flag for HTTPS) and replaces its Accept header.
    void OpenRequest(const char* verb, const char* objectName, const char* version,
                     const char* referrer, uint32_t flags);
    // Sets every cookie of m_cookies, in order, for CookieUrl(objectName).
    void SetCookies(const char* objectName);

  public:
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
