// What the files of the network layer share among themselves, and nobody else uses: the base of
// every handle, the calling thread's last error, and small helpers over libcurl. Only files of
// net/ include this header.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

#include "net/inet.h"

// Every handle is one of these. The kind is checked before a handle is used as a session, a
// connection or a remote file.
struct InternetObject {
    enum class Kind { kSession, kFtpConnection, kHttpConnection, kFtpFile, kHttpRequest };
    explicit InternetObject(Kind k) : kind(k) {}
    virtual ~InternetObject() = default;
    InternetObject(const InternetObject&) = delete;
    InternetObject& operator=(const InternetObject&) = delete;

    const Kind kind;
};

namespace inet_impl {

// Records the calling thread's failure (see InternetLastError) and returns false.
bool Fail(uint32_t code, std::string text);
// Records the server's last reply of a failed operation (FtpLastReplyText).
void SetLastReplyText(std::string text);
// Records which command's error reply made the current call fail (FtpLastRefusedCommand), and
// the reply's code (FtpLastReplyCode).
void SetLastRefusedCommand(std::string verb, long reply);
// Hands a line of the FTP conversation to the trace sink, if one is set (InternetSetTrace).
bool Tracing();
void Trace(const std::string& line);

// Runs `f`; an exception (only std::bad_alloc can come) becomes failure 12004.
template <class F, class R>
R Guarded(F f, R onError) {
    try {
        return f();
    } catch (...) {
        Fail(kErrorInternetInternalError, "out of memory");
        return onError;
    }
}

template <class T>
bool SetOpt(CURL* easy, CURLoption option, T value) {
    return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

// The network code (12002, 12007, 12029, 12030...) of a libcurl failure.
uint32_t NetworkCode(CURLcode rc);
bool HasControlChar(const std::string& text);
// A character of an HTTP token (header or cookie name).
bool IsTokenChar(char ch);
// Splits "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address into the host as it
// goes into a URL (IPv6 in brackets) and the port (0 when the text names none).
bool SplitServer(const std::string& server, std::string& urlHost, uint32_t& port);
// The cancel check of InternetSetCancelCheck, for connections opened now.
InternetCancelCheck CurrentCancelCheck();

struct Session final : InternetObject {
    explicit Session(std::string a) : InternetObject(Kind::kSession), agent(std::move(a)) {}
    const std::string agent;
};

}  // namespace inet_impl
