// The layer's process-wide state (time-outs, authorities, cancel check, libcurl's start), the
// calling thread's last error, and the reading of server texts.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "base/server_address.h"
#include "net/cookie_store.h"
#include "net/inet.h"
#include "net/inet_internal.h"

namespace inet_impl {
namespace {

// Only Fail writes this and no success resets it, so read it right after a failed call, on the
// same thread.
thread_local uint32_t t_lastError = 0;
thread_local std::string t_lastErrorText;

std::mutex g_timeoutsMutex;  // guards g_timeouts, g_caFile and g_cancelCheck
InternetTimeouts g_timeouts;
std::string g_caFile;
InternetCancelCheck g_cancelCheck = nullptr;
thread_local std::string t_lastRefusedCommand;
// Atomic instead of under the mutex, so that Tracing and Trace can look at it without taking a
// lock.
std::atomic<InternetTraceSink> g_trace{nullptr};
thread_local long t_lastRefusedReply = 0;
thread_local std::string t_lastReplyText;

}  // namespace

// The constant false lets a bool function end in "return Fail(...)"; one that returns a pointer
// must add its own nullptr.
bool Fail(uint32_t code, std::string text) {
    t_lastError = code;
    t_lastErrorText = std::move(text);
    return false;
}

bool Tracing() { return g_trace.load(std::memory_order_relaxed) != nullptr; }

void Trace(const std::string& line) {
    // One load serves both the test and the call, so a sink set to null by another thread in
    // between cannot lead to a call through null.
    if (InternetTraceSink sink = g_trace.load(std::memory_order_relaxed)) sink(line);
}

// Only the end is trimmed: "226 Done\r\n" is kept as "226 Done", while line breaks inside a longer
// reply stay.
void SetLastReplyText(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    t_lastReplyText = std::move(text);
}

void SetLastRefusedCommand(std::string verb, long reply) {
    t_lastRefusedCommand = std::move(verb);
    t_lastRefusedReply = reply;
}

// Meant for failures: CURLE_OK has no case of its own and would come out as
// kErrorInternetConnectionAborted, like any other unlisted code.
uint32_t NetworkCode(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kErrorInternetNameNotResolved;
        case CURLE_COULDNT_CONNECT:
            return kErrorInternetCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return kErrorInternetTimeout;
        case CURLE_ABORTED_BY_CALLBACK:
            return kErrorInternetOperationCancelled;
        case CURLE_URL_MALFORMAT:
            return kErrorInternetInvalidUrl;
        case CURLE_OUT_OF_MEMORY:
        case CURLE_FAILED_INIT:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_UNKNOWN_OPTION:
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kErrorInternetInternalError;
        default:
            return kErrorInternetConnectionAborted;
    }
}

bool HasControlChar(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        // Where char is signed, the UTF-8 byte 0xC3 is -61 and would count as below 0x20; the cast
        // makes it 195, which passes.
        auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
}

bool IsTokenChar(char ch) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
        return true;
    // strchr also finds the zero that ends its string, so without the second test '\0' would pass
    // as a token character.
    return std::strchr("!#$%&'*+-.^_`|~", ch) != nullptr && ch != '\0';
}

bool SplitServer(const std::string& server, std::string& urlHost, uint32_t& port) {
    port = 0;
    const std::optional<ServerAddress> address = ParseServerAddress(server);
    if (!address) return false;
    port = address->port;
    // A URL needs brackets round an IPv6 host to tell its colons from the one before the port: ::1
    // becomes [::1].
    urlHost = address->ipv6 ? "[" + address->host + "]" : address->host;
    return true;
}

InternetCancelCheck CurrentCancelCheck() {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    return g_cancelCheck;
}

}  // namespace inet_impl

using namespace inet_impl;

void InternetSetTimeouts(const InternetTimeouts& timeouts) {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    g_timeouts = timeouts;
}

InternetTimeouts InternetGetTimeouts() {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    return g_timeouts;
}

bool InternetGlobalInit() {
    CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) return Fail(kErrorInternetInternalError, curl_easy_strerror(rc));
    return true;
}

void InternetGlobalCleanup() {
    ClearCookies();
    curl_global_cleanup();
}

void InternetSetCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    g_caFile = path;
}

std::string InternetGetCaFile() {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    return g_caFile;
}

uint32_t InternetLastError() { return t_lastError; }

std::string InternetLastErrorText() { return t_lastErrorText; }

// Takes a single path component: "a.txt" and ".profile" pass, "..", "a/b" and the empty name do
// not. A CR or LF in the name would end the FTP command line that carries it.
bool IsSafeRemoteName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && !HasControlChar(name);
}

void InternetSetTrace(InternetTraceSink sink) { g_trace.store(sink, std::memory_order_relaxed); }

std::string FtpLastRefusedCommand() { return t_lastRefusedCommand; }

long FtpLastReplyCode() { return t_lastRefusedReply; }

std::string FtpLastReplyText() { return t_lastReplyText; }

// Of NetworkCode's results, the cancelled, invalid URL and internal error codes answer false here.
bool InternetIsNetworkError(uint32_t code) {
    return code == kErrorInternetNameNotResolved || code == kErrorInternetCannotConnect ||
           code == kErrorInternetTimeout || code == kErrorInternetConnectionAborted ||
           code == kErrorInternetIncorrectHandleState;
}

bool InternetIsCertificateFailure(uint32_t code) {
    return code == kErrorInternetInvalidCa || code == kErrorInternetSecCertDateInvalid ||
           code == kErrorInternetSecCertCnInvalid;
}

void InternetSetCancelCheck(InternetCancelCheck check) {
    std::lock_guard<std::mutex> lock(g_timeoutsMutex);
    g_cancelCheck = check;
}
