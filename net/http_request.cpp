// HTTP requests over libcurl: header lines, the request sent and answered whole, and what each
// failure (certificates above all) means.
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "net/cookie_store.h"
#include "net/http_connection.h"
#include "net/tls_verdict.h"
#include "platform/tls_roots.h"

namespace inet_impl {
namespace {

// Gives the first match, ignoring ASCII case, or null. The pointer reaches into the vector, so
// adding or erasing headers can invalidate it.
Header* FindHeader(std::vector<Header>& headers, const std::string& name) {
    for (Header& h : headers)
        if (AsciiEqualIgnoringCase(h.name, name)) return &h;
    return nullptr;
}

// libcurl takes a return value other than the byte count as a write error and aborts the transfer,
// so the full count is reported although nothing is kept.
size_t DiscardAnswer(char*, size_t size, size_t count, void*) { return size * count; }

// The code of a failed HTTP request.
uint32_t HttpFailureCode(CURLcode rc, CURL* easy) {
    switch (rc) {
        case CURLE_PEER_FAILED_VERIFICATION: {
            // A chain that fails stops the handshake with OpenSSL's reason. Once the handshake
            // has passed (the chain holds), libcurl compares the names itself, before it records
            // the chain's result: the result is then still its "not checked" value.
            long result = -1;
            if (curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &result) != CURLE_OK)
                result = -1;
            return CertificateCode(result);
        }
        case CURLE_SSL_CACERT_BADFILE:
            return kErrorInternetInvalidCa;
        case CURLE_USE_SSL_FAILED:
            return kErrorInternetSecurityChannelError;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP3:
            return kErrorHttpInvalidServerResponse;
        default:
            // TLS failures are sorted out first; what remains is mapped as a plain network error.
            return IsTlsChannelFailure(rc) ? kErrorInternetSecurityChannelError : NetworkCode(rc);
    }
}

}  // namespace

// Headers are appended to `out` as they are parsed, so after a failure it still holds those from
// before the bad line. "A: x" CR LF "B:" gives A with value "x" and B with an empty value.
bool ParseHeaderLines(const char* text, std::size_t length, std::vector<Header>& out) {
    std::string all(text, length);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        start = end + 1;
        // One CR goes with the LF. A further CR stays in the line and fails the control character
        // test below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // The cast matters where char is signed: bytes from 0x80 up would be negative there, and
        // so count as control characters.
        bool control = std::any_of(line.begin(), line.end(), [](char ch) {
            auto c = static_cast<unsigned char>(ch);
            return (c < 0x20 && c != '\t') || c == 0x7F;
        });
        std::size_t colon = line.find(':');
        // The tests for a missing colon come before the scan of the name, which would otherwise
        // run past the end of the line.
        if (control || colon == 0 || colon == std::string::npos ||
            !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                         IsTokenChar))
            return Fail(kErrorInvalidParameter, "not a header line: " + line);
        // Blanks around the value are cut, inner ones stay: in "A: b c " first is 3 and last is 5,
        // which gives "b c". With nothing but blanks after the colon, first is npos and the value
        // is empty.
        std::size_t first = line.find_first_not_of(" \t", colon + 1);
        std::size_t last = line.find_last_not_of(" \t");
        std::string value = first == std::string::npos || last < first
                                ? std::string()
                                : line.substr(first, last - first + 1);
        out.push_back({line.substr(0, colon), value});
    }
    return true;
}

// The replace flag is looked at first and decides alone when the header exists; the add flag then
// matters just for a missing header. Without replace, a header is appended even if its name is
// already there, unless add-if-new forbids it.
bool ApplyHeader(std::vector<Header>& headers, const Header& header, uint32_t modifiers) {
    Header* existing = FindHeader(headers, header.name);
    if (modifiers & kHttpAddReqFlagReplace) {
        if (existing) {
            if (header.value.empty()) {
                // An empty value removes all headers of that name, not just the one found.
                headers.erase(std::remove_if(headers.begin(), headers.end(),
                                             [&](const Header& h) {
                                                 return AsciiEqualIgnoringCase(h.name, header.name);
                                             }),
                              headers.end());
            } else {
                existing->value = header.value;
            }
            return true;
        }
        if (!(modifiers & kHttpAddReqFlagAdd))
            return Fail(kErrorHttpHeaderNotFound, "no header " + header.name + " to replace");
        // Replacing a missing header with an empty value is a removal with nothing to remove, so
        // it succeeds and adds nothing.
        if (!header.value.empty()) headers.push_back(header);
        return true;
    }
    if ((modifiers & kHttpAddReqFlagAddIfNew) && existing)
        return Fail(kErrorHttpHeaderAlreadyExists, "the request has a header " + header.name);
    headers.push_back(header);
    return true;
}

// Deletes the requests still open, so pointers to them are invalid once the connection is gone.
// Orphan comes before delete to keep the request's destructor from calling Forget on a connection
// that is being destroyed.
HttpConnection::~HttpConnection() {
    std::vector<HttpRequest*> requests;
    requests.swap(m_requests);
    for (HttpRequest* request : requests) {
        request->Orphan();
        delete request;
    }
    if (m_httpEasy) curl_easy_cleanup(m_httpEasy);
}

bool HttpConnection::PerformHttp(HttpRequest& r, const std::vector<Header>& extra, const char* body,
                                 std::size_t size) {
    bool post = r.m_verb == "POST";
    if (!post && size > 0) return Fail(kErrorInvalidParameter, r.m_verb + " takes no body");
    // Works on a copy: the extra headers and the cookies apply to this sending and leave the
    // request's own headers as they were.
    std::vector<Header> headers = r.m_headers;
    // With both flags set ApplyHeader cannot fail, so its result is not looked at. An extra header
    // overrides one of the same name, and one with an empty value removes it.
    for (const Header& h : extra)
        ApplyHeader(headers, h, kHttpAddReqFlagReplace | kHttpAddReqFlagAdd);
    // The lengths are compared as text before anything is sent: "5" with a 7-byte body is refused,
    // and so is "07".
    if (Header* length = FindHeader(headers, "Content-Length");
        length && length->value != std::to_string(size))
        return Fail(kErrorInvalidParameter, "Content-Length " + length->value +
                                                " but the body has " + std::to_string(size) +
                                                " bytes");
    // Cookies are looked up by path without query or fragment: "/a/b?x=1" becomes "/a/b". With
    // neither present, find_first_of gives npos and the whole path is kept.
    std::string path = r.m_path.substr(0, r.m_path.find_first_of("?#"));
    std::string cookies = CookiesFor(AsciiLower(m_urlHost), path);
    if (!cookies.empty()) {
        if (Header* own = FindHeader(headers, "Cookie"))
            own->value += "; " + cookies;
        else
            headers.push_back({"Cookie", cookies});
    }

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, &curl_slist_free_all);
    auto append = [&list](const std::string& line) {
        // On failure curl_slist_append returns null and leaves the old list intact, still owned by
        // `list`. On success the result contains the old nodes, so ownership is released before
        // reset, which would otherwise free them.
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (!grown) return false;
        list.release();
        list.reset(grown);
        return true;
    };
    bool ok = true;
    // libcurl writes "Name;" for a header with an empty value ("Name:" would remove it).
    for (const Header& h : headers)
        ok = ok && append(h.name + (h.value.empty() ? ";" : ": " + h.value));
    // The request carries only the headers asked for: not the ones libcurl adds by itself.
    for (const char* own : {"Accept", "Expect", "Content-Type"})
        if (!FindHeader(headers, own)) ok = ok && append(std::string(own) + ":");
    if (!ok) return Fail(kErrorInternetInternalError, "out of memory");

    // Created at the first request and kept until the connection is destroyed.
    if (!m_httpEasy) m_httpEasy = curl_easy_init();
    if (!m_httpEasy) return Fail(kErrorInternetInternalError, "libcurl did not start");
    CURL* e = m_httpEasy;
    // Reset keeps the caches of connections, names and TLS sessions.
    curl_easy_reset(e);
    bool secure = (r.m_flags & kInternetFlagSecure) != 0;
    std::string url = std::string(secure ? "https://" : "http://") + m_urlHost + ":" +
                      std::to_string(m_port) + r.m_path;
    std::string caFile = InternetGetCaFile();
    // Cleared so that a failure for which libcurl writes no details does not report the text of an
    // earlier request.
    m_errorText[0] = '\0';
    // The first refused option ends the chain. There is no limit on the total time: a transfer is
    // given up when it stays below lowSpeedBytes per second for lowSpeedSeconds. Redirects are not
    // followed, as that is off after the reset, so a 302 is simply the status of the answer.
    ok = SetOpt(e, CURLOPT_ERRORBUFFER, m_errorText) && SetOpt(e, CURLOPT_NOSIGNAL, 1L) &&
         SetOpt(e, CURLOPT_PROTOCOLS_STR, "http,https") && SetOpt(e, CURLOPT_URL, url.c_str()) &&
         SetOpt(e, CURLOPT_HTTP_VERSION,
                r.m_http10 ? static_cast<long>(CURL_HTTP_VERSION_1_0)
                           : static_cast<long>(CURL_HTTP_VERSION_1_1)) &&
         SetOpt(e, CURLOPT_CONNECTTIMEOUT, m_timeouts.connectSeconds) &&
         SetOpt(e, CURLOPT_LOW_SPEED_LIMIT, m_timeouts.lowSpeedBytes) &&
         SetOpt(e, CURLOPT_LOW_SPEED_TIME, m_timeouts.lowSpeedSeconds) &&
         SetOpt(e, CURLOPT_TCP_KEEPALIVE, 1L) && SetOpt(e, CURLOPT_SSL_VERIFYPEER, 1L) &&
         SetOpt(e, CURLOPT_SSL_VERIFYHOST, 2L) &&
         SetOpt(e, CURLOPT_FORBID_REUSE, (r.m_flags & kInternetFlagKeepConnection) ? 0L : 1L) &&
         SetOpt(e, CURLOPT_WRITEFUNCTION, &DiscardAnswer) &&
         SetOpt(e, CURLOPT_HTTPHEADER, list.get());
    if (ok && !m_agent.empty()) ok = SetOpt(e, CURLOPT_USERAGENT, m_agent.c_str());
    // A configured CA file takes precedence over the system store, and clearing CAPATH keeps a
    // default certificate directory from adding further issuers.
    if (ok && !caFile.empty())
        ok = SetOpt(e, CURLOPT_CAINFO, caFile.c_str()) &&
             SetOpt(e, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    else if (ok && UseSystemCertificateStore())
        ok = SetOpt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    // libcurl does not copy the body, so it must stay valid until the transfer ends. The explicit
    // size lets it contain zero bytes. An empty body is passed as "" because with a null pointer
    // libcurl would ask its read callback for the data.
    if (ok && post)
        ok = SetOpt(e, CURLOPT_POST, 1L) &&
             SetOpt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size)) &&
             SetOpt(e, CURLOPT_POSTFIELDS, size ? body : "");
    else if (ok)
        ok = SetOpt(e, CURLOPT_HTTPGET, 1L);
    if (!ok) return Fail(kErrorInternetInternalError, "libcurl refused an option");

    CURLcode rc = curl_easy_perform(e);
    // Stored on failure too, and 0 when no status line arrived. An HTTP error such as 404 is no
    // failure here: the call returns true and the status tells the caller.
    long status = 0;
    if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
    r.m_status = status;
    // The handle keeps pointers to the header list and the body: drop them with this call.
    // Clearing a pointer option cannot fail.
    (void)SetOpt(e, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    (void)SetOpt(e, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
    if (rc != CURLE_OK) {
        std::string text = r.m_verb + " " + url + ": " + curl_easy_strerror(rc);
        if (m_errorText[0]) text += std::string(" (") + m_errorText + ")";
        return Fail(HttpFailureCode(rc, e), text);
    }
    return true;
}

}  // namespace inet_impl
