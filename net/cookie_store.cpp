#include "net/cookie_store.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "net/inet_internal.h"

namespace inet_impl {
namespace {

// One cookie of the process's store: sent to `host` for the paths under `path`.
struct Cookie {
    std::string host;  // lower case; an IPv6 address in brackets
    std::string path;  // the folder of the URL it was set for ("/" or "/a/b", no trailing '/')
    std::string name;  // empty for a cookie set as a bare value
    std::string value;
};
std::mutex g_cookiesMutex;
std::vector<Cookie> g_cookies;

// The host (lower case) and the path (without query or fragment, "/" when empty) of an
// "http://" or "https://" URL.
bool ParseHttpUrl(const std::string& url, std::string& host, std::string& path) {
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return false;
    std::string scheme = AsciiLower(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return false;
    std::size_t authorityStart = schemeEnd + 3;
    std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) authorityEnd = url.size();
    std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    uint32_t port = 0;
    if (authority.find('@') != std::string::npos || !SplitServer(authority, host, port))
        return false;
    host = AsciiLower(host);
    path = url.substr(authorityEnd);
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path[0] != '/') path = "/" + path;
    return true;
}

// The folder a cookie set for `path` belongs to, as browsers default a cookie's path: the
// path up to its last '/' ("/" when that is the first character).
std::string CookieFolder(const std::string& path) {
    std::size_t last = path.rfind('/');
    return last == 0 || last == std::string::npos ? "/" : path.substr(0, last);
}

bool PathMatches(const std::string& folder, const std::string& path) {
    if (path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

}  // namespace

std::string CookiesFor(const std::string& host, const std::string& path) {
    std::lock_guard<std::mutex> lock(g_cookiesMutex);
    std::string out;
    for (const Cookie& c : g_cookies) {
        if (c.host != host || !PathMatches(c.path, path)) continue;
        if (!out.empty()) out += "; ";
        out += c.name.empty() ? c.value : c.name + "=" + c.value;
    }
    return out;
}

bool SetCookie(const char* url, const char* name, const char* data) {
    return Guarded(
        [&] {
            std::string host;
            std::string path;
            if (!url || !ParseHttpUrl(url, host, path))
                return Fail(kErrorInternetInvalidUrl, "not an http or https URL");
            if (!data || HasControlChar(data))
                return Fail(kErrorInvalidParameter, "no cookie data, or a control character in it");
            std::string text = data;
            text = text.substr(0, text.find(';'));  // the attributes are not kept
            Cookie cookie{host, CookieFolder(path), "", text};
            if (name) {
                cookie.name = name;
                if (cookie.name.empty())
                    return Fail(kErrorInvalidParameter, "an empty cookie name");
            } else if (std::size_t eq = text.find('='); eq != std::string::npos) {
                cookie.name = text.substr(0, eq);
                cookie.value = text.substr(eq + 1);
            }
            if (!std::all_of(cookie.name.begin(), cookie.name.end(),
                             [](char ch) { return IsTokenChar(ch) && ch != ','; }))
                return Fail(kErrorInvalidParameter, "not a cookie name: " + cookie.name);
            std::lock_guard<std::mutex> lock(g_cookiesMutex);
            for (Cookie& c : g_cookies) {
                if (c.host == cookie.host && c.path == cookie.path && c.name == cookie.name) {
                    c.value = cookie.value;
                    return true;
                }
            }
            g_cookies.push_back(std::move(cookie));
            return true;
        },
        false);
}

void ClearCookies() {
    std::lock_guard<std::mutex> lock(g_cookiesMutex);
    g_cookies.clear();
}

}  // namespace inet_impl
